// The play screen's input: clicks, Enter and the wheel, the keys, the seven window buttons
// and the mouse cursor.
#include <cstdio>

#include "game/core/core.h"
#include "game/core/core_local.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "kit/kit.h"
#include "platform/platform.h"

unsigned char inputLock = 1;
int lastInputTime = 0;
char keyState[256] = {};
int wheelNotches = 0;
int mouseX = 0;
int mouseY = 0;
int windowButtonHover = 0;
unsigned char cursorVisible = 0;
unsigned char systemCursorShown = 0;
int lastMouseX = 0;
int lastMouseY = 0;
int lastMouseMoveTime = 0;
int volumeKeyTime = 0;
int scriptNameTraceTime = 0;
int screenshotKeyTime = 0;
std::string iniFilePath;
unsigned char skipMode = 0;
unsigned char ctrlSkip = 0;
unsigned char autoMode = 0;
unsigned char atKeyHeld = 1;
unsigned char keyPressTaken[256] = {};

namespace {

// The values run 1 to 7 in the order of the window's rows: WindowButtonAt adds the row index to
// BUTTON_SAVE (Save, Load, Auto) and to BUTTON_SKIP (Skip, Config), so reordering them moves
// buttons between rows.
enum WindowButton { BUTTON_NONE, BUTTON_SAVE, BUTTON_LOAD, BUTTON_AUTO, BUTTON_SKIP, BUTTON_CONFIG,
                    BUTTON_LOG, BUTTON_TITLE };

// In a window, clicks and keys count only while the window is active; in full screen they always
// do.
bool InputLive()
{
    return fullScreen || IsWindowActive();
}

bool CtrlDown()
{
    return keyState[KEY_LCONTROL] || keyState[KEY_RCONTROL];
}

bool ShiftDown()
{
    return keyState[KEY_LSHIFT] || keyState[KEY_RSHIFT];
}

// A key that acts once per press: true the first time it is asked while the key is down.
// An ordinary press lasts longer than the input lock that its action sets, so the key state
// alone would act again when the lock opens.
bool TakeKeyPress(int scanCode)
{
    if (!keyState[scanCode] || keyPressTaken[scanCode]) return false;
    keyPressTaken[scanCode] = 1;
    return true;
}

// A key read up may act again at its next press.
void ForgetReleasedKeys()
{
    for (int i = 0; i < 256; ++i)
        if (!keyState[i]) keyPressTaken[i] = 0;
}

// Setting the lock means the next action waits until every button and Enter are up and 100 ms have
// passed (see RunPlayScreenInput).
void AcceptInput(int now)
{
    inputLock = 1;
    lastInputTime = now;
}

void StopSkipping()
{
    skipMode = 0;
    skipButtonImage = ViewpointSet(skipButtonSets).off;
}

// A click, Enter or a wheel turn toward the player.
void Advance(int now)
{
    if (windowHidden) {
        windowHidden = 0;   // the click only brings the window back
        AcceptInput(now);
        return;
    }
    // Example: lastInputTime 1000, now 1150: the click is ignored; at 1201 it acts.
    if (now - lastInputTime <= 200 || IsInClickFreeBand(mouseX, mouseY)) return;
    StopSkipping();
    // The message is still typing: the typewriter jumps to the last line's end, showing the text
    // whole.
    if (!messageComplete) {
        typewriterChars = messageLastLineLength;
        typewriterLine = messageLastLine;
        AcceptInput(now);
    } else if (clickWait != 1) {
        lastInputTime = now;
    } else {
        // A timed sequence or a chime hold keeps the click wait, so the script stays held even
        // though the message is taken.
        if (!sequenceWait && !chimeHold) clickWait = 0;
        messageComplete = 0;
        rubyPending = 0;
        AcceptInput(now);
    }
}

void StartCtrlSkip()
{
    skipMode = 1;
    ctrlSkip = 1;
    rubyPending = 0;
    skipButtonImage = ViewpointSet(skipButtonSets).on;
    frameWaitMs = 5;
    // Example: bgmVolume 150 and mainLevel 10 give a fade step of 150 / 150 × 10 × 0.1 = 1.0.
    bgmFadeStep = static_cast<float>(bgmVolume / 150.0 * mainLevel * 0.1);
}

void EndCtrlSkip()
{
    skipMode = 0;
    ctrlSkip = 0;
    // Restores the frame wait of the text speed that StartCtrlSkip lowered to 5 ms.
    SetTextSpeed(textSpeed);
    skipButtonImage = ViewpointSet(skipButtonSets).off;
}

void ToggleAuto(int now)
{
    autoMode = !autoMode;
    AcceptInput(now);
    const ButtonImageSet& set = ViewpointSet(autoButtonSets);
    // The off image, not the hover image: the key leaves no button under the mouse.
    autoButtonImage = autoMode ? set.on : set.off;
}

// Clicks, Enter, the wheel and the E, Ctrl and A keys, with the input lock clear.
void HandleUnlockedInput(int now, int buttons, bool enter)
{
    // The wheel is read before the InputLive check, so a turn made while the window is inactive
    // does not carry over to a later frame.
    wheelNotches = GetMouseWheelDelta(1);
    if (!InputLive()) return;
    // Only the first branch that applies acts each frame. A negative delta, a turn toward the
    // player, advances; a positive one opens the backlog. CtrlDown reads the keys from the
    // previous frame, since HandleKeys reads them after this.
    if ((buttons & MOUSE_LEFT) || enter || wheelNotches < 0) {
        Advance(now);
    } else if (TakeKeyPress(KEY_E)) {
        edgeText = !edgeText;
        AcceptInput(now);
    } else if (wheelNotches > 0) {
        TRACE("驚かせてごめんね。ログテストとして文字色を変えたよ\n");
        OpenBacklogView(1);
    } else if (CtrlDown() && !windowHidden) {
        StartCtrlSkip();
    } else if (!CtrlDown() && !windowHidden && ctrlSkip) {
        EndCtrlSkip();
    } else if (TakeKeyPress(KEY_A)) {
        ToggleAuto(now);
    }
    // When the chain above took this frame's input and set the lock, a right button pressed with
    // it waits for release.
    if ((buttons & MOUSE_RIGHT) && !inputLock) {
        if (skipMode) {
            StopSkipping();
            SetTextSpeed(textSpeed);
        }
        windowHidden = !windowHidden;
        AcceptInput(now);
    }
}

// One step of a level key. The new level is written to the settings row at once: the config
// screen and every later settings read take the row, so a level kept only in memory would be
// lost at the next read.
void StepLevel(int* level, int delta, void (*apply)(int), const char* limitTrace, int now)
{
    // While an arrow key is held, the level steps at most once per 300 ms.
    if (now - volumeKeyTime <= 300) return;
    int next = *level + delta;
    // Example: level 10 with +1 gives 11, so the limit message is traced and neither the level nor
    // volumeKeyTime changes.
    if (next < 0 || next > 10) {
        TraceSjis("%s", limitTrace);
        return;
    }
    *level = next;
    apply(next);
    SaveSoundLevels();
    volumeKeyTime = now;
}

// The at-sign key: a quick snapshot in memory, and back to the title.
void SuspendToTitle()
{
    TRACE("savingnow...今のファイルパスは%s\n", scriptStore.name);
    TRACE("スタート画面に戻ってみようか\n");
    suspendedGame = 1;
    // Slot 0 is written while suspendedGame is already 1, before ResetToTitle clears the stage and
    // the message.
    WriteSaveSlot(0);
    TRACE("nowScript is %s %s\n", scriptStore.name, saveSlots[kQuickSnapshotEntry].scriptName);
    ResetToTitle();
    ReleaseAllSe();
    SetDrawTintRGB(255, 255, 255);
    // ResetToTitle leaves the blend parameter at 0; this sets 255.
    SetBlendModeAndParam(0, 255);
    scene = SCENE_TITLE;
}

// The keys read this frame; the first that applies takes the frame.
void HandleKeys(int now)
{
    GetKeyboardState256(keyState);
    // Keys are cleared of their taken mark right after the read, so a key let go for a single
    // frame may act again.
    ForgetReleasedKeys();
    // Called before the InputLive check, so atKeyHeld follows the key while the window is
    // inactive, and a press made then does not fire on return.
    bool atPressed = AtKeyPressed();
    if (!InputLive()) return;
    // M acts once per press and at most once per 200 ms.
    if (now - scriptNameTraceTime > 200 && TakeKeyPress(KEY_M)) {
        TRACE("%s\n", scriptStore.name);
        scriptNameTraceTime = now;
    } else if (atPressed && !suspendedGame) {
        SuspendToTitle();
    } else if (keyState[KEY_DOWN]) {
        StepLevel(&bgmLevel, -1, SetBgmLevel, Sjis("ごめんね、BGM音量はこれより下げられないかな・・・\n"), now);
    } else if (keyState[KEY_UP]) {
        StepLevel(&bgmLevel, +1, SetBgmLevel, Sjis("ごめんね、BGM音量はこれより上げられないや・・・\n"), now);
    } else if (keyState[KEY_LEFT]) {
        StepLevel(&seLevel, -1, SetSeLevel, Sjis("ごめんね、SE音量はこれより下げられないかな・・・\n"), now);
    } else if (keyState[KEY_RIGHT]) {
        StepLevel(&seLevel, +1, SetSeLevel, Sjis("ごめんね、SE音量はこれより上げられないかな・・・\n"), now);
    } else if (ShiftDown() && keyState[KEY_S]) {
        // The frame loop takes the screenshot after presenting the frame and clears the flag; 350
        // ms must pass between requests.
        if (!screenshotPending && now - screenshotKeyTime > 350) {
            screenshotPending = 1;
            screenshotKeyTime = now;
        }
    }
}

// The window button under the mouse, BUTTON_NONE for none.
int WindowButtonAt(int x, int y)
{
    auto sx = [](int design) { return static_cast<int>(design * xScale); };
    auto sy = [](int design) { return static_cast<int>(design * yScale); };
    // Rows in 1920 by 1080 design pixels, bounds inclusive. Example at scale 2/3: row 0 spans y
    // 562 to 589, and the first column spans x 973 to 1097 after truncation.
    static const int rowTop[3] = {844, 900, 956};
    static const int rowBottom[3] = {884, 940, 996};
    int row = -1;
    for (int r = 0; r < 3; ++r) {
        if (y >= sy(rowTop[r]) && y <= sy(rowBottom[r])) row = r;
    }
    if (row < 0) return BUTTON_NONE;
    if (x >= sx(1460) && x <= sx(1646)) return BUTTON_SAVE + row;
    if (x >= sx(1691) && x <= sx(1877)) {
        if (row < 2) return BUTTON_SKIP + row;
        // Log and Title share the third row; their inner edges are compared unrounded.
        if (x <= 1778 * xScale) return BUTTON_LOG;
        if (x >= 1790 * xScale) return BUTTON_TITLE;
    }
    return BUTTON_NONE;
}

int PressWindowButton(int button, int now)
{
    switch (button) {
    case BUTTON_SAVE:
        saveButtonImage = ViewpointSet(saveButtonSets).on;
        AcceptInput(now);
        returnScene = scene;
        scene = SCENE_SAVE;
        return 1;
    case BUTTON_LOAD:
        loadButtonImage = ViewpointSet(loadButtonSets).on;
        AcceptInput(now);
        returnScene = scene;
        scene = SCENE_LOAD;
        return 1;
    case BUTTON_AUTO: {
        autoMode = !autoMode;
        AcceptInput(now);
        const ButtonImageSet& set = ViewpointSet(autoButtonSets);
        autoButtonImage = autoMode ? set.on : set.over;
        return 1;
    }
    case BUTTON_SKIP: {
        AcceptInput(now);
        const ButtonImageSet& set = ViewpointSet(skipButtonSets);
        // With skipping limited to read text, a current line beyond readLine refuses the toggle,
        // returns 0 and shows the hover image.
        if (skipReadOnly && scriptStore.currentLine > readLine) {
            skipButtonImage = set.over;   // no skipping into unread text
            return 0;
        }
        skipMode = !skipMode;
        skipButtonImage = skipMode ? set.on : set.over;
        return 1;
    }
    case BUTTON_CONFIG:
        configButtonImage = ViewpointSet(configButtonSets).on;
        // Only the lock is set here; RunPlayScreenInput notes the time for every press that
        // returns 1.
        inputLock = 1;
        returnScene = scene;
        scene = SCENE_CONFIG;
        return 1;
    case BUTTON_LOG:
        logButtonImage = logButtonSet.on;
        returnScene = scene;
        AcceptInput(now);
        OpenBacklogView(0);
        return 1;
    case BUTTON_TITLE:
        // No lock is set here; ResetToTitle clears clickWait unless the mouse is in the click-free
        // band.
        returnButtonImage = returnButtonSet.on;
        ResetToTitle();
        ReleaseAllSe();
        SetDrawTintRGB(255, 255, 255);
        SetBlendModeAndParam(0, 255);
        return 1;
    default: return 0;
    }
}

void HoverWindowButton(int button)
{
    switch (button) {
    case BUTTON_SAVE: saveButtonImage = ViewpointSet(saveButtonSets).over; break;
    case BUTTON_LOAD: loadButtonImage = ViewpointSet(loadButtonSets).over; break;
    case BUTTON_AUTO:
        // An active Auto or Skip keeps its on image while hovered.
        if (!autoMode) autoButtonImage = ViewpointSet(autoButtonSets).over;
        break;
    case BUTTON_SKIP:
        if (!skipMode) skipButtonImage = ViewpointSet(skipButtonSets).over;
        break;
    case BUTTON_CONFIG: configButtonImage = ViewpointSet(configButtonSets).over; break;
    case BUTTON_LOG: logButtonImage = logButtonSet.over; break;
    case BUTTON_TITLE: returnButtonImage = returnButtonSet.over; break;
    default: break;
    }
}

}  // namespace

bool AtKeyPressed()
{
    bool down = keyState[KEY_AT] != 0;
    // True only on the frame where the key goes from up to down.
    bool pressed = down && !atKeyHeld;
    atKeyHeld = down;
    return pressed;
}

bool IsInClickFreeBand(int x, int y)
{
    // Compared unsigned: a position left of or above the window is outside the band.
    return static_cast<unsigned>(x) <= 1280u && static_cast<unsigned>(y) <= 72u;
}

int HandleMessageWindowInput()
{
    int button = WindowButtonAt(mouseX, mouseY);
    if (button == BUTTON_NONE) return 0;
    // Recorded so ApplyWindowButtonHover returns the button to its off image at the frame's end,
    // unless the button's state keeps it lit.
    windowButtonHover = button;
    if ((GetMouseButtons() & MOUSE_LEFT) && !inputLock) return PressWindowButton(button, GetMilliseconds());
    HoverWindowButton(button);
    return 0;
}

void ApplyWindowButtonHover()
{
    switch (windowButtonHover) {
    case BUTTON_SAVE:
        // The frame that pressed Save or Load has already switched the scene, so the on image
        // stays while that screen is open.
        if (scene != SCENE_SAVE) saveButtonImage = ViewpointSet(saveButtonSets).off;
        break;
    case BUTTON_LOAD:
        if (scene != SCENE_LOAD) loadButtonImage = ViewpointSet(loadButtonSets).off;
        break;
    case BUTTON_AUTO:
        if (!autoMode) autoButtonImage = ViewpointSet(autoButtonSets).off;
        break;
    case BUTTON_SKIP:
        if (!skipMode) skipButtonImage = ViewpointSet(skipButtonSets).off;
        break;
    case BUTTON_CONFIG: configButtonImage = ViewpointSet(configButtonSets).off; break;
    case BUTTON_LOG: logButtonImage = logButtonSet.off; break;
    case BUTTON_TITLE: returnButtonImage = returnButtonSet.off; break;
    default: break;
    }
    windowButtonHover = BUTTON_NONE;
}

void UpdateMouseCursor()
{
    int now = GetMilliseconds();
    GetMousePosition(&mouseX, &mouseY);
    if (!fullScreen && mouseDesign) {
        // In a window, a negative y means the pointer is above the client area, where the system
        // cursor is shown in place of the game's own.
        if (mouseY < 0 && !systemCursorShown) {
            systemCursorShown = 1;
            SetMouseCursorVisible(1);
        } else if (mouseY >= 0 && systemCursorShown) {
            systemCursorShown = 0;
            SetMouseCursorVisible(0);
            cursorVisible = 1;
        }
    }
    if (mouseX == lastMouseX && mouseY == lastMouseY) {
        // Example: the mouse resting since 10000 is hidden at the first frame after 15000, if
        // auto-hide is on.
        if (cursorVisible && mouseAutoHide && now - lastMouseMoveTime > 5000) {
            if (!fullScreen) TRACE("マウスを消したよ\n");
            cursorVisible = 0;
            SetMouseCursorVisible(0);
        }
        return;
    }
    // Without the game's own cursor, the system cursor is shown again when the mouse moves.
    if (!cursorVisible && !mouseDesign) {
        SetMouseCursorVisible(1);
        if (!fullScreen) TRACE("マウスを表示し直したよ\n");
    }
    lastMouseX = mouseX;
    lastMouseY = mouseY;
    cursorVisible = 1;
    lastMouseMoveTime = now;
}

void RunPlayScreenInput()
{
    int now = GetMilliseconds();
    // Runs first, so the window buttons and the click-free band check use this frame's mouse
    // position.
    UpdateMouseCursor();
    if (!windowHidden && !centredMode) {
        if (HandleMessageWindowInput() == 1) lastInputTime = now;
    }
    int buttons = GetMouseButtons();
    bool enter = IsKeyDown(KEY_RETURN) != 0;
    if (inputLock) {
        // While anything is held, the time keeps being refreshed unless the wheel turns toward the
        // player, so the lock opens only 100 ms after a full release.
        if ((buttons & (MOUSE_LEFT | MOUSE_RIGHT)) || enter) {
            // The lock holds while anything is pressed.
            wheelNotches = GetMouseWheelDelta(1);
            if (wheelNotches >= 0) lastInputTime = now;
        } else if (InputLive() && now - lastInputTime > 100) {
            inputLock = 0;
            TRACE("ロックを解除したよ\n");
            lastInputTime = now;
        }
    } else {
        HandleUnlockedInput(now, buttons, enter);
    }
    // Keys are read every frame, locked or not, so the volume, screenshot and at-sign keys work
    // during the lock.
    HandleKeys(now);
}

void RunAutoAdvance()
{
    int now = GetMilliseconds();
    // Example: a message completed at 5000 advances on the first frame after 7000.
    if (!messageComplete || !autoMode || now - messageCompleteTime <= 2000) return;
    // In the click-free band or during a hold, the click wait stays, but the message is still
    // marked taken, so the advance happens only once.
    if (!IsInClickFreeBand(mouseX, mouseY) && !sequenceWait && !chimeHold) clickWait = 0;
    messageComplete = 0;
    rubyPending = 0;
}
