// The menu screens: the title now; each runs a loop of its own and returns the next scene.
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

// ---- Screenshots ----------------------------------------------------------------------------
// Saves the presented frame as the next numbered screenshot.
void TakeScreenshot();
