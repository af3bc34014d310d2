// The program's entry: everything happens in the game library's WinMain.
#include "game/core/startup.h"

int main()
{
    return WinMain();
}
