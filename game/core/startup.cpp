#include "game/core/startup.h"

int WinMain()
{
    return 0;
}
