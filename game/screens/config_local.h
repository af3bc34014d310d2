// The config screen's own state: its controls in design coordinates, their image sets and the
// images they show. Only the config screen's files include this.
#pragma once

#include "game/screens/screens.h"
#include "kit/kit_types.h"

// The three images of one control.
struct ConfigButtonImages {
    KitHandle off, on, over;
};

// The image sets, one per set of files.
enum ConfigImageSet : int {
    SET_EXIT, SET_SIZE1, SET_SIZE2, SET_SIZE3, SET_GS_ON, SET_GS_OFF, SET_VOL_STEP, SET_TAB_GRAPHICS,
    SET_TAB_TEXT, SET_INIT, SET_MUTE, SET_SPEED0, SET_SPEED1, SET_SPEED2, SET_SPEED3, SET_TITLE,
    SET_GAME_END, SET_FONT_FIELD, SET_COUNT
};

// The controls that have a shown image of their own.
enum ConfigControl : int {
    CTRL_EXIT, CTRL_TAB_GRAPHICS, CTRL_TAB_TEXT, CTRL_TITLE, CTRL_GAME_END,
    CTRL_SIZE1, CTRL_SIZE2, CTRL_SIZE3, CTRL_CURSOR_ON, CTRL_CURSOR_OFF, CTRL_AUTO_HIDE_ON,
    CTRL_AUTO_HIDE_OFF, CTRL_MUTE_BGM, CTRL_MUTE_SE, CTRL_MUTE_MAIN, CTRL_DEFAULTS,
    CTRL_SKIP_ON, CTRL_SKIP_OFF, CTRL_SPEED1, CTRL_SPEED2, CTRL_SPEED3, CTRL_SPEED4, CTRL_FONT_FIELD,
    CTRL_COUNT
};

// A control's rectangle (design units, both edges inclusive), its hover id and image set.
struct ConfigControlInfo {
    int x1, y1, x2, y2;
    int hoverId;
    ConfigImageSet set;
};
extern const ConfigControlInfo kConfigControls[CTRL_COUNT];

// The four rows of ten steps: BGM, SE, master (page 1) and opacity (page 2).
enum ConfigStepRow : int { ROW_BGM, ROW_SE, ROW_MAIN, ROW_OPACITY, ROW_COUNT };
struct ConfigStepRowInfo {
    int x0, y1, y2;   // the first step's left edge; each step is 72 wide, one every 78
};
extern const ConfigStepRowInfo kConfigStepRows[ROW_COUNT];
constexpr int kConfigSteps = 10;
constexpr int kStepWidth = 72, kStepPitch = 78;

// The font list: three rows under the field, and the slider's track at their right.
constexpr int kFontRows = 3;
constexpr int kFontListX1 = 113, kFontListX2 = 647, kFontRowTop = 807, kFontRowHeight = 72;
constexpr int kFontBoxX2 = 575;
constexpr int kSliderX = 575, kSliderWidth = 72, kSliderTop = 807, kSliderBottom = 1023;

extern ConfigButtonImages configImages[SET_COUNT];
extern KitHandle configShown[CTRL_COUNT];
extern KitHandle configStepShown[ROW_COUNT][kConfigSteps];
extern KitHandle configBackgrounds[2];       // page 1, page 2
extern KitHandle configPreviewBackdrop;      // "./04/windowChecker.jpg"
extern KitHandle configPreviewWindow;        // a second copy of the message window image
extern KitHandle configPreviewFunctions;     // "./04/sampleFunctions.png"
extern int installedFontCount;               // names listed at this visit's entry

// The pointer (menuMouseX, menuMouseY) within the design rectangle, both edges included.
bool PointerIn(int x1, int y1, int x2, int y2);
bool PointerOn(ConfigControl control);
// The control's shown image becomes its off, on or over image.
void ShowOff(ConfigControl control);
void ShowOn(ConfigControl control);
void ShowOver(ConfigControl control);
// Shows on for the control when selected, else off.
void ShowState(ConfigControl control, bool selected);
// The steps of a row show the level: the first level steps on, the others off.
void ShowStepLevel(ConfigStepRow row, int level);
// Every control's shown image from the settings as they stand.
void SelectConfigShownImages();
// The three window size buttons show the mode in force: full screen lit when fullScreen is
// set, else the window's size.
void ShowWindowSizeInForce();
// fullScreen is set when the kit's window is full screen (the maximise box turns a window full
// screen without the game's knowing); true when it changed.
bool FollowWindowModeInForce();
// The name shown in font list row r (0-2) for the slider's page; empty past the listed names.
const char* FontListRowName(int row);
// Puts the window size setting (1-3) in force at width x height, full screen or in a window:
// the screen mode, the window mode when full screen is entered or left (however it was
// entered), the scales and the flags. A change that the kit refuses keeps the size in force
// (traced); false then.
bool ChangeWindowSize(int size, int width, int height, bool toFull);
