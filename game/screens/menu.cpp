// The state shared by the save, load and config screens.
#include "game/screens/menu.h"

#include <cstring>

#include "game/screens/config_local.h"
#include "game/screens/screens.h"
#include "kit/kit.h"

int menuHoverId = 0;
unsigned char menuHoverPending = 0;
char menuScreenKeys[256];
int menuMouseX = 0, menuMouseY = 0;
KitColor menuTextColor = 0xFFFFFF;

void ReadMenuKeysOnEntry()
{
    // The pointer is read here as well, so the first frame's hover test has a position.
    GetKeyboardState256(menuScreenKeys);
    GetMousePosition(&menuMouseX, &menuMouseY);
    menuHoverId = 0;
    menuHoverPending = 0;
}

// Puts every menu and extra-room screen's shared state back to its starting values, with -1
// marking a handle that is not loaded.
void ResetScreensState()
{
    menuHoverId = 0;
    menuHoverPending = 0;
    memset(menuScreenKeys, 0, sizeof menuScreenKeys);
    menuMouseX = menuMouseY = 0;
    menuTextColor = 0xFFFFFF;

    for (TitleButtonImages& images : titleButtonImages) images = {-1, -1, -1};
    menuBgm = -1;
    titleBackground = -1;

    savePage = 1;
    memset(slotHasData, 0, sizeof slotHasData);
    chosenLoadSlot = kNoLoadSlot;
    loadRequested = 0;

    memset(musicTitles, 0, sizeof musicTitles);
    musicTitleCount = 0;
    musicPath.clear();
    musicRoomSound = -1;
    musicPlaying = 0;
    musicLoop = 0;
    // 21 and 30 are the music room's "no selection" and "no hover" values.
    musicSelection = 21;
    musicHoverId = 30;
    musicHoverPending = 0;

    configPage = 1;
    leaveConfig = false;
    memset(installedFontNames, 0, sizeof installedFontNames);
    fontListPages = 1;
    fontListOpen = false;
    mutedBgmLevel = mutedSeLevel = mutedMainLevel = 0;
    // Value-initialising sets all three handles of each set to 0, not -1.
    for (ConfigButtonImages& images : configImages) images = ConfigButtonImages{};
    for (KitHandle& shown : configShown) shown = 0;
    memset(configStepShown, 0, sizeof configStepShown);
    configBackgrounds[0] = configBackgrounds[1] = -1;
    configPreviewBackdrop = -1;
    configPreviewWindow = -1;
    configPreviewFunctions = -1;
    installedFontCount = 0;
}
