// Fuzzes the script path: the input bytes are a script's text, scrambled with the game's
// "vector" shifts and written as a script file; the loader reads it back and the interpreter
// runs its lines in the order the script's jumps give, with a frame of the play screen (input,
// updates, timed sequences and drawing) after every few lines, headless on the virtual clock.
// The game folder (MARNEVO_FUZZ_GAME, a copy of the sample game made by fuzz/run-fuzzers)
// supplies the databases, pictures and sounds.
//
// One game runs for the whole process. For speed it draws into a small window with the design
// size scaled to it, composes its frames without the frame pause and the present, and starts
// every input from the state of a fresh start-up (ResetGameState, and the same virtual time)
// instead of starting the kit again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/core/core_local.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "game/settings/db.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"

namespace {

constexpr const char* kScriptPath = "./script/fuzz.qdz7";
// A bound on the lines one input runs: jumps and scripts that load other scripts run on.
constexpr int kMaxLinesRun = 32;
// A frame after every few lines: enough for the timed sequences to move on.
constexpr int kLinesPerFrame = 2;
// Virtual milliseconds added after each line, so that timed sequences move on.
constexpr int kMillisecondsPerLine = 30;
// The window: the 1920 x 1080 design scaled by 1/20, so that nothing drawn is empty for want
// of pixels while a frame costs little.
constexpr int kWindowWidth = 96;
constexpr int kWindowHeight = 54;

int scrambleElem = 0;
int scrambleKey = 0;
// The virtual clock when the game had started: every input starts at this time.
int clockAtStart = 0;

void ReadScrambleShifts()
{
    Database db(kVectorDb, true);
    Statement st(db, "SELECT elem, key FROM m_pass");
    if (st.ok() && st.step()) {
        scrambleElem = static_cast<int>(st.columnInt(0));
        scrambleKey = static_cast<int>(st.columnInt(1));
    }
}

// As the game's script tool stores text: every byte but a line feed gets key added at even
// positions of its line and elem subtracted at odd ones.
bool WriteScrambled(const uint8_t* data, size_t size)
{
    std::string out(reinterpret_cast<const char*>(data), size);
    int position = 0;
    for (char& c : out) {
        if (c == '\n') {
            position = 0;
            continue;
        }
        uint8_t b = static_cast<uint8_t>(c);
        c = static_cast<char>((position % 2 == 0) ? b + scrambleKey : b - scrambleElem);
        position++;
    }
    FILE* f = fopen(kScriptPath, "wb");
    if (!f) return false;
    fwrite(out.data(), 1, out.size(), f);
    return fclose(f) == 0;
}

// The design size scaled to the small window, as the game scales it to any window size.
void UseSmallWindow()
{
    windowWidth = kWindowWidth;
    windowHeight = kWindowHeight;
    xScale = windowWidth / 1920.0;
    yScale = windowHeight / 1080.0;
    SetScreenMode(windowWidth, windowHeight, 32, 60);
}

// A frame of the play screen while it waits for a click: no script line runs in it. False
// when the frame's work threw.
bool ComposeWaitingFrame()
{
    int wait = clickWait;
    clickWait = 1;
    // The draw log keeps the latest frame only.
    KitAutomationClearDrawLog();
    bool composed = ComposeFrame();
    clickWait = wait;
    return composed;
}

// A choice on screen is answered as a click on one of its boxes would, the box picked by the
// number of lines run so far.
void AnswerChoice(int linesRun)
{
    if (!choicePending) return;
    TakeChoice(1 + linesRun % 3);
    if (choicePending) TakeChoice(1);
}

} // namespace

// Starts the game in the folder, headless, and makes it ready for ScriptFuzzerRun.
void ScriptFuzzerStart(const char* folder)
{
    if (!folder || chdir(folder) != 0) {
        fprintf(stderr, "script_fuzzer: set MARNEVO_FUZZ_GAME to a copy of the sample game\n");
        abort();
    }
    KitAutomationInstall();
    LoadSettings();
    windowMode = 0;
    fullScreen = 0;
    ChangeWindowMode(1);
    if (StartLibrary() != 0) {
        fprintf(stderr, "script_fuzzer: the kit did not start\n");
        abort();
    }
    InitGame();
    UseSmallWindow();
    ReadScrambleShifts();
    clockAtStart = KitAutomationClock();
}

// Plays the bytes as a script from the state of a fresh start-up. Afterwards the kit's trace
// lines hold those of this run, its draw log the last frame's draws and the back buffer the
// last frame.
void ScriptFuzzerRun(const uint8_t* data, size_t size)
{
    ResetGameState();
    KitAutomationClearRecords();
    KitAutomationSetClock(clockAtStart);
    if (!WriteScrambled(data, size)) return;
    if (LoadScenarioScript(kScriptPath, scriptStore) != 0) return;
    scene = SCENE_PLAY;
    inputLock = 0;
    for (int run = 0; run < kMaxLinesRun; run++) {
        int line = scriptStore.currentLine;
        if (line < 0 || line >= scriptStore.lineCount) break;
        try {
            ExecuteScriptLine(scriptStore.lines[line], scriptStore);
        } catch (...) {
            // The frame loop's guard logs such a line and ends the program cleanly.
            break;
        }
        scriptStore.currentLine += 1;
        // "@@end" and a script that does not load leave the play screen.
        if (scene != SCENE_PLAY) break;
        KitAutomationAdvanceClock(kMillisecondsPerLine);
        if (run % kLinesPerFrame == kLinesPerFrame - 1) {
            if (!ComposeWaitingFrame()) return;
            AnswerChoice(run);
        }
    }
    // The last frame, on the play screen or the closing movie's, is drawn into the back buffer.
    if (scene == SCENE_PLAY || scene == SCENE_MOVIE) ComposeWaitingFrame();
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    KitAutomationReadBackBuffer(pixels, width, height);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The software renderer: in so small a window, a GL driver's set-up of each texture costs
    // far more than the drawing.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    ScriptFuzzerStart(getenv("MARNEVO_FUZZ_GAME"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptFuzzerRun(data, size);
    return 0;
}
