// The menu screens: the title and the config screen; each runs a loop of its own and returns
// the next scene.
#pragma once

#include "kit/kit_types.h"

// ---- Title ----------------------------------------------------------------------------------
// The images of one title button: off, on, over.
struct TitleButtonImages {
    KitHandle off, on, over;
};
extern TitleButtonImages titleButtonImages[5];   // Start, Load, Options, Gift, Exit
extern KitHandle menuBgm;                        // "./bgm/Menu.mp3"
extern KitHandle titleBackground;                // "./01/01_bg.jpg"

// The title menu: returns the next scene (1 play, 5 load, 6 config), or 9999 when the player
// chose Exit, pressed Escape or closed the window.
int RunTitleScreen();
void LoadTitleButtonImages();
// Releases the title button images (the frame loop, once the title returned).
void ReleaseTitleButtonImages();

// ---- Config screen (scene 6) ----------------------------------------------------------------
constexpr int kInstalledFontSlots = 40;
extern int configPage;                   // 1 graphics and sound, 2 text
extern bool leaveConfig;                 // the screen is left after this frame
extern char installedFontNames[kInstalledFontSlots][64];
extern int fontListPages;                // the font list slider's page count
extern bool fontListOpen;                // the font drop-down list is open (kept across visits)
extern int mutedBgmLevel, mutedSeLevel, mutedMainLevel;   // the levels a mute put aside

// The screen's loop: returns the next scene (0 title, 9999 quit, or the scene it was entered
// from).
int RunConfigScreen();
// Loads every image of the screen, shows page 1 and selects each control's image.
void LoadConfigScreenImages();
// The current page, then the shared bottom row and the exit button.
void DrawConfigScreen();
// The pointer handling of every control but the exit button.
void HandleConfigInput();
// Puts the hovered control's state image back and clears the hover.
void ResetConfigHover();
// Releases every image of the screen (the frame loop, once the screen returned).
void UnloadConfigScreenImages();

// ---- Screenshots ----------------------------------------------------------------------------
// Saves the presented frame as the next numbered screenshot.
void TakeScreenshot();
