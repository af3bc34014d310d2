// The menu screens: the title and the save and load screens; each runs a loop of its own.
#pragma once

#include <cstdint>

#include "kit/kit_types.h"

class Statement;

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

// ---- Save and load screens -------------------------------------------------------------------
constexpr int kNoLoadSlot = 200;
extern int savePage;                    // the shown page, 1-10
extern uint8_t slotHasData[10];         // entry e of the shown page holds a save
extern int chosenLoadSlot;              // the slot index (id - 1) chosen to load, 200 for none
extern uint8_t loadRequested;

// The save screen (scene 4): a click on a slot saves into it. Leaves scene at 1.
void RunSaveScreen();
// The load screen (scene 5): returns 1 when a filled slot was chosen (chosenLoadSlot), else
// the scene it was opened from.
int RunLoadScreen();
// The images of the screen of the current scene (4 or 5); page 1.
void LoadSaveLoadScreenImages();
// Releases every image of the screens and the page's thumbnails; page 1.
void UnloadSaveLoadScreenImages();
// Reads page pageIndex + 1 of t_save into entries 0-9 of saveSlots, slotHasData and
// slotThumbnails.
void LoadSaveSlotPage(int pageIndex);
// One row of the page query (id, name, message, month, day, line, scriptName, Screen, savedYmd).
void FillSaveSlotFromRow(const Statement& row);
void DrawSaveLoadScreen();
void HandleSaveScreenInput();
void HandleLoadScreenInput();
// Puts the hovered button's normal image back.
void ResetSaveLoadHover();

// ---- Screenshots ----------------------------------------------------------------------------
// Saves the presented frame as the next numbered screenshot.
void TakeScreenshot();
