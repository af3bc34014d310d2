// The menu screens: the title, the save and load screens, the config screen and the
// two extra rooms (the music room and the CG gallery); each runs a loop of its own. Also the screenshots.
#pragma once

#include <cstdint>
#include <string>

#include "kit/kit_types.h"

class Statement;

// ---- Title ----------------------------------------------------------------------------------
// The images of one title button: off, on, over.
// Every screen's state (title, save and load, music room, config, the menus' shared input)
// back to its value at program start (a new run in the same process starts from here);
// releases nothing, the kit's end does that.
void ResetScreensState();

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

// ---- Music room (scene 9) -------------------------------------------------------------------
// The tracks of "./bgm/BgmList_1.txt" as bars in two columns of ten: pick, Play, Stop, Loop.
// No menu of this version sets scene 9; an entry stores returnScene first.
extern char musicTitles[40][40];       // the titles as read, without the line end (code page 932)
extern int musicTitleCount;            // 0-40
extern std::string musicPath;          // the track the next Stop loads
extern KitHandle musicRoomSound;       // the loaded track
extern unsigned char musicPlaying;
extern unsigned char musicLoop;
extern int musicSelection;             // the picked bar 0-19, 21 none; kept between visits
extern int musicHoverId;               // 0 Play, 1 Stop, 2 Loop, 3 Exit, 6-25 bar 0-19, 30 none
extern unsigned char musicHoverPending;

// The whole visit; returns returnScene as it was on entry.
int RunMusicRoom();

// ---- CG gallery (scene 7) -------------------------------------------------------------------
// Twelve thumbnails over "./05/CGBack.jpg"; left by Escape. No menu of this version sets
// scene 7; an entry stores returnScene first.
// The whole visit; returns returnScene as it was on entry.
int RunCgGallery();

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
