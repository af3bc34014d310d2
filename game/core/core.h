// The program's spine: start-up state, the scene value, the flags that gate the interpreter,
// the frame loop and the play screen's input. What the rest of the game may use of game/core.
#pragma once

#include <string>

#include "kit/kit_types.h"

// ---- Scenes -------------------------------------------------------------------------------
enum : int {
    SCENE_TITLE = 0,
    SCENE_PLAY = 1,
    SCENE_BACKLOG = 2,
    SCENE_SAVE = 4,
    SCENE_LOAD = 5,
    SCENE_CONFIG = 6,
    SCENE_CG_GALLERY = 7,
    SCENE_MUSIC_ROOM = 9,
    SCENE_MOVIE = 11,
    SCENE_EXIT_CHOSEN = 20,
    SCENE_QUIT = 9999,
};

extern int scene;
extern int returnScene;   // where the save, load, config and backlog screens go back to

// ---- Start-up -------------------------------------------------------------------------------
extern int instanceMutex;          // the named lock "VALT"
extern int windowMode;             // 20 ask at start, 1 full screen chosen, 0 window chosen
extern int virtualScreenWidth, virtualScreenHeight;
extern KitHandle cursorImage;      // the own mouse cursor
extern KitHandle configClickSe;    // the config screen's click sound
extern KitHandle chimeSound;       // the chime of "@@chaim"

// Game initialisation once the kit runs.
void InitGame();
// The BGM fade step that game initialisation sets, for the frame wait in force.
void SetStartBgmFadeStep();

// ---- Interpreter gates (all start at 0) -----------------------------------------------------
extern int clickWait;              // 1: the play screen waits for a click
extern int choicePending;          // 1: a choice is shown, no line runs
extern unsigned char sequenceWait; // a timed sequence holds the script
extern unsigned char chimeHold;    // "@@chaim" with "wait" holds until the chime stops
extern unsigned char suspendedGame;
extern unsigned char windowHidden; // the player hid the message window
extern unsigned char screenshotPending;
extern KitHandle endingMovie;

// Runs frames until the window closes, Escape is down or the scene is 9999. Returns the exit
// code of the program: 0, or 1 when a script line threw.
int RunFrameLoop();
// One frame without its pacing and presentation: the screen cleared, the scene's work and the
// drawing. False when a script line threw.
bool ComposeFrame();
struct ScriptStore;
// The interpreter call (ExecuteScriptLine) of the play-screen frame and of the quick resume's
// replay; tests and the fuzz targets put one of their own in its place.
extern int (*scriptLineRunner)(const char* line, ScriptStore& store);
// The start-up, frame-loop and play-input state back to its value before a run (a new run of
// the game in the same process starts from here). Releases nothing: the kit's end does that.
void ResetCoreState();
// Every area's state back to its value at program start (each area's reset in turn), so that
// a second run in the same process starts as the first did. Releases nothing.
void ResetProgramState();
// The common way back to the title: resets the whole scenario state.
void ResetToTitle();
// The return to the title and all that it keeps besides (the sound effects, the message, the
// choices, the quick snapshot, the stage's counters): the state of a fresh start-up, for a
// program that plays one script after another in one run.
void ResetGameState();
// Loads "tester.mp4" for the closing movie; on failure goes back to the title.
void LoadEndingMovie();

// ---- Play-screen input --------------------------------------------------------------------
extern unsigned char inputLock;    // clicks wait until the buttons were let go
extern int lastInputTime;          // kit clock of the last accepted input
// Set in a play-screen frame whose click, a new press, went to the message (it stops skipping
// and may show the text whole and take the lock): a choice on screen takes the same click.
extern unsigned char advanceClickTaken;
extern char keyState[256];         // read once per frame
extern int wheelNotches;
extern int mouseX, mouseY;         // window pixels, read once per frame
extern int windowButtonHover;      // 1-7 the window button under the mouse, 0 none
extern unsigned char cursorVisible;
extern unsigned char systemCursorShown;
extern int lastMouseX, lastMouseY, lastMouseMoveTime;
extern int volumeKeyTime, scriptNameTraceTime, screenshotKeyTime;
extern std::string iniFilePath;
extern unsigned char skipMode;     // skipping text
extern unsigned char ctrlSkip;     // skipping because Ctrl is held
extern unsigned char autoMode;
// The at-sign key was down when keyState was last read (it starts held, so a key still down
// from the screen before does nothing).
extern unsigned char atKeyHeld;
// Per scan code: the press of the key that is down has already acted (E, A and M act once per
// press, however long the key is held); cleared when the key is read up.
extern unsigned char keyPressTaken[256];

// The input step at the start of every play-screen frame.
void RunPlayScreenInput();
// The seven window buttons: 1 when one acted.
int HandleMessageWindowInput();
// End of every frame: a hovered window button goes back to its off image.
void ApplyWindowButtonHover();
// Start of every play-screen and backlog frame: position, system cursor and auto-hide.
void UpdateMouseCursor();
// Auto mode's advance, after the choice poll.
void RunAutoAdvance();
// The at-sign key went down since keyState was last read before (suspend on the play screen,
// resume on the title); updates atKeyHeld.
bool AtKeyPressed();
// The band at the top left in which clicks and auto mode do not advance (window pixels).
bool IsInClickFreeBand(int x, int y);
