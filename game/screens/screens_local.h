// What the files of game/screens share: the frame of the two extra rooms (the music room and
// the CG gallery), which run their own 40 ms loops.
#pragma once

#include "game/settings/settings.h"
#include "kit/kit_types.h"

// Whether window pixel (x, y) lies in the design rectangle, both edges included.
bool InDesignRect(int x, int y, int left, int top, int right, int bottom);

// One visit of an extra room. The room reads keys into an array of its own, so the Escape
// that leaves it is never seen by the play screen's key array.
struct ExtraRoom {
    char keys[256] = {};         // read once per frame; Escape in it ends the room
    int mouseX = 0, mouseY = 0;  // window pixels, read once per frame
    KitHandle background = -1;
    bool leftByEscape = false;
};

// Loads the background (drawn over the whole window each frame).
void OpenExtraRoom(ExtraRoom& room, const char* background);
// The start of a frame: false when the room ends (the message pump reports the end, or Escape
// was down in the keys of the previous frame). Otherwise clears the screen, reads the mouse and
// the keys, shows the system cursor above the window and draws the background.
bool BeginExtraRoomFrame(ExtraRoom& room);
// True when the input lock is clear and this frame's input counts; otherwise releases the lock
// once Enter and the left button are up (the input counts from the next frame).
bool ExtraRoomInputLive(const ExtraRoom& room);
// The end of a frame: the own cursor, the 40 ms frame wait and the presentation.
void EndExtraRoomFrame(const ExtraRoom& room);
// Releases the background; after an Escape, waits (pumping messages at the frame pace) until
// the key is let go, so the same press does not also end the program on the play screen.
void CloseExtraRoom(ExtraRoom& room);
