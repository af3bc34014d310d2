// The state shared by the save, load and config screens.
#include "game/screens/menu.h"

#include "kit/kit.h"

int menuHoverId = 0;
unsigned char menuHoverPending = 0;
char menuScreenKeys[256];
int menuMouseX = 0, menuMouseY = 0;
KitColor menuTextColor = 0xFFFFFF;

void ReadMenuKeysOnEntry()
{
    GetKeyboardState256(menuScreenKeys);
    GetMousePosition(&menuMouseX, &menuMouseY);
    menuHoverId = 0;
    menuHoverPending = 0;
}
