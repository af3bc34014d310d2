// Fuzzes the script path: the input bytes are a script's text, scrambled with the game's
// "vector" shifts and written as a script file; the loader reads it back and the interpreter
// runs its lines, headless on the virtual clock. The game folder (MARNEVO_FUZZ_GAME, a copy of
// the sample game made by fuzz/run-fuzzers) supplies the databases, pictures and sounds.
//
// Two targets are built from this file. The fast one (script_fuzzer) runs the lines in the
// order the script's jumps give, with a frame of the play screen (input, updates, timed
// sequences and drawing) after every few lines. The deep one (script_deep_fuzzer, built with
// SCRIPT_FUZZER_DEEP=1) plays the script as the frame loop does, one frame after another, and
// gives the frames that what a line starts needs: after each line the frames run on until the
// stage, the effects and the cut-in, the CG layers, the heads-up display and the typewriter are
// at rest and no choice is open, with clicks, Ctrl held for a stretch and picked choices as a
// player gives them. In both, a line that throws (the game would end on it) is a finding.
//
// One game runs for the whole process. For speed it draws into a small window with the design
// size scaled to it, composes its frames without the frame pause and the present, and starts
// every input from the state of a fresh start-up (ResetGameState, and the same virtual time)
// instead of starting the kit again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_game.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/stage/stage.h"

#ifndef SCRIPT_FUZZER_DEEP
#define SCRIPT_FUZZER_DEEP 0
#endif

namespace {

constexpr const char* kScriptPath = "./script/fuzz.qdz7";

// The state of a fresh start-up, the bytes loaded as the script and the play screen shown.
// False when the script does not load.
bool StartInput(const uint8_t* data, size_t size)
{
    ResetGameState();
    KitAutomationClearRecords();
    KitAutomationSetClock(fuzz_game::clockAtStart);
    if (!fuzz_game::WriteScrambled(kScriptPath, data, size)) return false;
    if (LoadScenarioScript(kScriptPath, scriptStore) != 0) return false;
    fuzz_game::GuardScriptLines();
    scene = SCENE_PLAY;
    inputLock = 0;
    return true;
}

// ---- The deep target ----------------------------------------------------------------------

// Lines one input runs at most; after the last the frames go on until all is at rest.
constexpr int kDeepMaxLines = 40;
// Frames one input runs at most, and frames without a line run before the player clicks to
// go on, then gives up. The time-passed wipe needs 200 frames, the display's start-up about
// 200 and its panels some 30 more; the longest shooting sequence ten flashes of 52 frames,
// with its nine pauses waited out in a frame each (see WaitOutShotPause).
constexpr int kDeepMaxFrames = 3000;
constexpr int kDeepFramesPerLine = 560;
// Frames a choice stays open before the player gives up on it: its label may be missing, and
// then no pick ends it. The clicks on its boxes come every few frames.
constexpr int kDeepChoiceFrames = 90;
// The longest pause between two shots that the player waits out at once, as if the frame took
// that long; a longer one is given up on with the hold. Keeps the clock far from its limit.
constexpr int kLongestShotPauseMs = 10 * 60 * 1000;
// Where the pointer rests: outside the window, so that it is neither over a window button nor
// in the band at the top left where clicks do not advance (window pixels up to 1280 x 72,
// which covers all of the small window).
constexpr int kPointerX = -1;
constexpr int kPointerY = -1;

// The middle of a choice box (1-3) in window pixels, where the player clicks to pick it.
constexpr int kChoiceBoxMiddleX = 960;
int ChoiceBoxMiddleY(int box)
{
    return 250 + 100 * (box - 1);
}

// The backlog view's close button and the middle of its scroll slider, in design units; the
// slider's knob runs from 89 to 989.
constexpr int kBacklogCloseX = 1666, kBacklogCloseY = 565;
constexpr int kSliderX = 1388, kSliderTop = 89, kSliderBottom = 989;

// How the player looks back at the backlog: the wheel turned away for some frames (older
// pages), then toward the player until the view closes; a right click; the close button; or
// the slider's knob dragged up, then a right click.
enum class BacklogLook { Wheel, RightClick, CloseButton, Drag };

// The player's hand for the next frame, read by the kit at the frame's window-message pump.
KitInjectedInput playerInput;

// The player's whims, drawn from the input's bytes so that an input always plays the same and
// a mutation may play it otherwise.
struct Whims {
    uint64_t state;
    explicit Whims(const uint8_t* data, size_t size) : state(1469598103934665603ull)
    {
        for (size_t k = 0; k < size; k++) state = (state ^ data[k]) * 1099511628211ull;
        if (state == 0) state = 1;
    }
    // A number below n.
    int Below(int n)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<uint64_t>(n));
    }
};

// The display, when it is drawn, has started up, opened its panels and its comm and zoom
// windows.
bool HudAtRest()
{
    const UsaHudState& h = usaHud;
    if (!usaHudOn || viewpoint != 3) return true;
    if (!h.bootDone || !h.standbyFlag) return false;
    return !(h.comWindowOn && h.comOpen < 169) && !(h.zoomWindowOn && h.zoomOpen < 258);
}

// Nothing that runs over frames is under way: no sequence holds the script, no slot animates,
// no CG fades, the cut-in's cover has left the screen, the display is at rest and the
// typewriter has shown the whole message.
bool ShownAtRest()
{
    if (sequenceWait || chimeHold || timePassedOn || !StageAtRest() || !HudAtRest()) return false;
    if ((cgShown && !CgLayersAtRest()) || !AttackCutInAtRest()) return false;
    return messageComplete != 0;
}

// All that is shown is at rest and no choice waits for its pick.
bool AtRest()
{
    return ShownAtRest() && !choicePending;
}

// A pause between two shots draws nothing: the player waits it out, as in one long frame.
void WaitOutShotPause()
{
    int64_t left = ShotPauseLeft(KitAutomationClock());
    if (left > 0 && left <= kLongestShotPauseMs) KitAutomationAdvanceClock(static_cast<int>(left));
}

// The press of the left button for a click that the play screen accepts this frame or the
// next: the lock that an earlier click set is let go first (the button up for more than 100 ms),
// then clicks come no closer than 200 ms. The clock is moved on to those times, as a player's
// hand would take them.
void PrepareClick()
{
    int now = KitAutomationClock();
    if (inputLock) {
        if (now - lastInputTime <= 100) KitAutomationAdvanceClock(lastInputTime + 101 - now);
        return;
    }
    if (now - lastInputTime <= 200) KitAutomationAdvanceClock(lastInputTime + 201 - now);
    playerInput.mouseButtons = MOUSE_LEFT;
}

} // namespace

// Plays the bytes as a script as the frame loop would, frame after frame, from the state of a
// fresh start-up, until its lines are run (or the bound) and all they started is at rest.
// Afterwards the kit's trace lines hold those of this run, its draw log the last frame's draws
// and the back buffer the last frame.
void ScriptFuzzerDeepRun(const uint8_t* data, size_t size)
{
    playerInput = KitInjectedInput{};
    playerInput.mouseX = kPointerX;
    playerInput.mouseY = kPointerY;
    KitAutomationSetInputScript([](int, KitInjectedInput& input) { input = playerInput; });
    if (!StartInput(data, size)) return;
    Whims whims(data, size);
    int lastLineFrame = 0;
    int linesSeen = 0;
    int ctrlFrames = 0;
    // A look back at the backlog, with the frames its wheel turns or its drag take.
    BacklogLook look = BacklogLook::Wheel;
    int backlogTurns = 0;
    for (int frame = 0; frame < kDeepMaxFrames && (scene == SCENE_PLAY || scene == SCENE_BACKLOG); frame++) {
        if (fuzz_game::linesRun != linesSeen) {
            linesSeen = fuzz_game::linesRun;
            lastLineFrame = frame;
        }
        int line = scriptStore.currentLine;
        bool linesOver = fuzz_game::linesRun >= kDeepMaxLines || line < 0 || line >= scriptStore.lineCount;
        bool rest = AtRest();
        if (linesOver && rest) break;
        // A hold that has not ended in so many frames will not: a click cannot release it. Nor
        // will a choice that its clicks have not ended.
        int idle = frame - lastLineFrame;
        if (idle >= 2 * kDeepFramesPerLine || (idle >= kDeepFramesPerLine && (sequenceWait || chimeHold))) break;
        if (choicePending && idle >= kDeepChoiceFrames && ShownAtRest()) break;
        // A button pressed last frame is let go; Ctrl is held for a stretch now and then.
        bool released = playerInput.mouseButtons != 0;
        playerInput.mouseButtons = 0;
        playerInput.wheel = 0;
        playerInput.mouseX = kPointerX;
        playerInput.mouseY = kPointerY;
        if (ctrlFrames > 0) {
            ctrlFrames--;
        } else if (whims.Below(64) == 0) {
            ctrlFrames = 8 + whims.Below(56);
        }
        playerInput.keys[KEY_LCONTROL] = ctrlFrames > 0 ? 1 : 0;
        if (scene == SCENE_BACKLOG) {
            switch (look) {
            case BacklogLook::Wheel:
                playerInput.wheel = backlogTurns > 0 ? 1 : -1;
                if (backlogTurns > 0) backlogTurns--;
                break;
            case BacklogLook::RightClick:
                if (!released) playerInput.mouseButtons = MOUSE_RIGHT;
                break;
            case BacklogLook::CloseButton:
                playerInput.mouseX = static_cast<int>(kBacklogCloseX * xScale);
                playerInput.mouseY = static_cast<int>(kBacklogCloseY * yScale);
                if (!released) PrepareClick();
                break;
            case BacklogLook::Drag:
                // The button stays down while the knob moves from the bottom to the top.
                playerInput.mouseX = static_cast<int>(kSliderX * xScale);
                playerInput.mouseY =
                    static_cast<int>((kSliderTop + (kSliderBottom - kSliderTop) * backlogTurns / 12) * yScale);
                playerInput.mouseButtons = MOUSE_LEFT;
                if (--backlogTurns <= 0) look = BacklogLook::RightClick;
                break;
            }
        } else if (!released && choicePending && choiceUiActive) {
            // A click in the middle of one of the boxes (one that is not shown picks nothing).
            int box = 1 + whims.Below(3);
            playerInput.mouseX = static_cast<int>(kChoiceBoxMiddleX * xScale);
            playerInput.mouseY = static_cast<int>(ChoiceBoxMiddleY(box) * yScale);
            PrepareClick();
        } else if (!released && !linesOver) {
            // A click goes on from a waiting message once all is at rest (or after a long wait
            // for a sequence that does not end), and now and then completes the typewriter;
            // now and then the player looks back at the backlog instead.
            bool waiting = clickWait == 1 && (rest || idle >= kDeepFramesPerLine);
            bool hurry = !messageComplete && whims.Below(16) == 0;
            if (waiting && whims.Below(8) == 0) {
                look = static_cast<BacklogLook>(whims.Below(4));
                backlogTurns = look == BacklogLook::Drag ? 12 : whims.Below(6);
                playerInput.wheel = 1;
            } else if (waiting || hurry) {
                PrepareClick();
            }
        }
        if (ProcessWindowMessages() != 0) break;
        WaitOutShotPause();
        int wait = clickWait;
        // After the last line the frames only let what runs come to rest.
        if (linesOver) clickWait = 1;
        KitAutomationClearDrawLog();
        fuzz_game::ComposeFrameOrReport();
        if (linesOver && scene == SCENE_PLAY) clickWait = wait;
        KitAutomationAdvanceClock(frameWaitMs);
    }
    playerInput = KitInjectedInput{};
    playerInput.mouseX = kPointerX;
    playerInput.mouseY = kPointerY;
    // A backlog still open is closed, as the player's right click closes it.
    for (int frame = 0; frame < 2 && scene == SCENE_BACKLOG; frame++) {
        playerInput.mouseButtons = frame == 0 ? MOUSE_RIGHT : 0;
        if (ProcessWindowMessages() != 0) break;
        fuzz_game::ComposeFrameOrReport();
    }
    playerInput.mouseButtons = 0;
    ProcessWindowMessages();
    if (scene == SCENE_PLAY || scene == SCENE_MOVIE) fuzz_game::ComposeWaitingFrame();
    fuzz_game::ReadBackBuffer();
}

// Starts the game in the folder, headless, and makes it ready for ScriptFuzzerRun.
void ScriptFuzzerStart(const char* folder)
{
    fuzz_game::StartGame(folder, SCRIPT_FUZZER_DEEP ? "script_deep_fuzzer" : "script_fuzzer");
}

// Plays the bytes as a script from the state of a fresh start-up. Afterwards the kit's trace
// lines hold those of this run, its draw log the last frame's draws and the back buffer the
// last frame.
void ScriptFuzzerRun(const uint8_t* data, size_t size)
{
    if (!StartInput(data, size)) return;
    fuzz_game::PlayScriptLines(fuzz_game::kMaxLinesRun);
    // The last frame, on the play screen or the closing movie's, is drawn into the back buffer.
    if (scene == SCENE_PLAY || scene == SCENE_MOVIE) fuzz_game::ComposeWaitingFrame();
    fuzz_game::ReadBackBuffer();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_game::UseHeadlessDrivers();
    fuzz_game::UseUncheckedDatabaseMemory();
    ScriptFuzzerStart(getenv("MARNEVO_FUZZ_GAME"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (SCRIPT_FUZZER_DEEP)
        ScriptFuzzerDeepRun(data, size);
    else
        ScriptFuzzerRun(data, size);
    return 0;
}
