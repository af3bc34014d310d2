// The program's entry: everything happens in the game library's WinMain.
#include "game/core/startup.h"
#include "kit/kit_process.h"

int main(int, char** argv)
{
    KitRestartWithHugePages(argv);
    return WinMain();
}
