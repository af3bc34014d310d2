// Kit: keyboard, mouse and the millisecond clock.
#pragma once

// DirectInput scan codes of the 256-entry key array.
enum KitKey : int {
    KEY_ESCAPE = 0x01,
    KEY_E = 0x12,
    KEY_RETURN = 0x1C,
    KEY_LCONTROL = 0x1D,
    KEY_A = 0x1E,
    KEY_S = 0x1F,
    KEY_LSHIFT = 0x2A,
    KEY_M = 0x32,
    KEY_RSHIFT = 0x36,
    KEY_AT = 0x91,          // the key that types "@"
    KEY_RCONTROL = 0x9D,
    KEY_UP = 0xC8,
    KEY_LEFT = 0xCB,
    KEY_RIGHT = 0xCD,
    KEY_DOWN = 0xD0,
};

constexpr int MOUSE_LEFT = 1;   // bit 0 of GetMouseButtons
constexpr int MOUSE_RIGHT = 2;  // bit 1

// Fills keys[256] with 1 for each key down, 0 otherwise. Keys read as up while the window is
// inactive.
int GetKeyboardState256(char* keys);
int IsKeyDown(int scanCode);
int GetMouseButtons();
// Drawing-size pixels; negative above or left of the window.
int GetMousePosition(int* x, int* y);
int SetMousePosition(int x, int y);
// Whole wheel notches (positive away from the player) turned since the last ProcessWindowMessages
// and not yet taken; clear != 0 takes them. Each ProcessWindowMessages drops what was not taken.
int GetMouseWheelDelta(int clear);
int IsWindowActive();
// Asks the program to end: from now on ProcessWindowMessages reports quit, as for a closed
// window. Safe to call from a signal handler.
void RequestQuit();

// Milliseconds since the kit started (virtual under the test automation).
int GetMilliseconds();
int WaitMilliseconds(int ms);
