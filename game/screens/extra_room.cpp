// The frame of the extra rooms: the pieces the music room and the CG gallery share.
#include "game/core/core.h"
#include "game/screens/screens_local.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

namespace {

// The pause at the end of each room frame, and also between the Escape polls in CloseExtraRoom.
constexpr int kRoomFrameMs = 40;
// The own cursor's side in design units, scaled to window pixels when drawn.
constexpr int kCursorSize = 57;

}  // namespace

// Scales the design rectangle's corners to window pixels and includes both edges, so a pointer on
// the right or bottom edge still counts.
bool InDesignRect(int x, int y, int left, int top, int right, int bottom)
{
    return x >= ScaleX(left) && x <= ScaleX(right) && y >= ScaleY(top) && y <= ScaleY(bottom);
}

void OpenExtraRoom(ExtraRoom& room, const char* background)
{
    // Value-initialising zeroes the key array, so the first frame's Escape test cannot fire on a
    // key from an earlier screen.
    room = ExtraRoom{};
    room.background = LoadImageToGraph(background, 0);
}

bool BeginExtraRoomFrame(ExtraRoom& room)
{
    // A closed window ends the room without setting leftByEscape, so CloseExtraRoom does not wait
    // for Escape.
    if (ProcessWindowMessages() != 0) return false;
    // These are the keys read in the previous frame, because the new ones are read only after the
    // clear.
    if (room.keys[KEY_ESCAPE]) {
        room.leftByEscape = true;
        return false;
    }
    ClearDrawTarget();
    GetMousePosition(&room.mouseX, &room.mouseY);
    GetKeyboardState256(room.keys);
    // In a window with the own cursor, the system cursor serves over the title bar.
    if (!fullScreen && mouseDesign) {
        if (room.mouseY < 0 && !systemCursorShown) {
            systemCursorShown = 1;
            SetMouseCursorVisible(1);
        } else if (room.mouseY >= 0 && systemCursorShown) {
            systemCursorShown = 0;
            SetMouseCursorVisible(0);
        }
    }
    DrawGraphStretched(0, 0, windowWidth, windowHeight, room.background, 1);
    return true;
}

bool ExtraRoomInputLive(const ExtraRoom& room)
{
    if (!inputLock) return true;
    // The lock lifts only once both Enter and the left button are up, and the frame that lifts it
    // still takes no input.
    if (!room.keys[KEY_RETURN] && !(GetMouseButtons() & MOUSE_LEFT)) {
        inputLock = 0;
        TRACE("ロックを解除したよ\n");
    }
    return false;
}

void EndExtraRoomFrame(const ExtraRoom& room)
{
    if (mouseDesign && !systemCursorShown) {
        DrawGraphStretched(room.mouseX, room.mouseY, room.mouseX + ScaleX(kCursorSize),
                           room.mouseY + ScaleY(kCursorSize), cursorImage, 1);
    }
    Sleep(kRoomFrameMs);
    PresentScreen();
}

void CloseExtraRoom(ExtraRoom& room)
{
    ReleaseHandle(room.background);
    room.background = -1;
    // After an Escape exit, this waits until the key is released or the window closes, so the next
    // screen does not take the held Escape.
    while (room.leftByEscape && ProcessWindowMessages() == 0) {
        GetKeyboardState256(room.keys);
        if (!room.keys[KEY_ESCAPE]) break;
        Sleep(kRoomFrameMs);
    }
}
