// Fuzzes the script path: the input bytes are a script's text, scrambled with the game's
// "vector" shifts and written as a script file; the loader reads it back and the interpreter
// runs every line it holds, each followed by one frame of the play screen (updates, timers and
// drawing), headless on the virtual clock. The game folder (MARNEVO_FUZZ_GAME, a copy of the
// sample game made by fuzz/run-fuzzers) supplies the databases, pictures and sounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
// A bound on the lines one input runs: a script that loads another runs on into that one.
constexpr int kMaxLinesRun = 40;
// A frame after every few lines: drawing is the slow part of an input.
constexpr int kLinesPerFrame = 8;
// Virtual milliseconds added after each line, so that timed sequences move on.
constexpr int kMillisecondsPerLine = 120;

int scrambleElem = 0;
int scrambleKey = 0;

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

void StartGameHeadless()
{
    const char* folder = getenv("MARNEVO_FUZZ_GAME");
    if (!folder || chdir(folder) != 0) {
        fprintf(stderr, "script_fuzzer: set MARNEVO_FUZZ_GAME to a copy of the sample game\n");
        abort();
    }
    KitAutomationInstall();
    // One presented frame per frame-loop call: the present hook ends the loop.
    KitAutomationSetPresentHook([](int) { scene = SCENE_QUIT; });
    LoadSettings();
    windowMode = 0;
    fullScreen = 0;
    ChangeWindowMode(1);
    if (StartLibrary() != 0) {
        fprintf(stderr, "script_fuzzer: the kit did not start\n");
        abort();
    }
    InitGame();
    ReadScrambleShifts();
}

// Lines run by the interpreter below, never by the frame loop's own gate.
int SkipLine(const char*, ScriptStore&)
{
    return 1;
}

void RunOneFrame()
{
    scene = SCENE_PLAY;
    inputLock = 0;
    RunFrameLoop();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    StartGameHeadless();
    scriptLineRunner = SkipLine;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteScrambled(data, size)) return 0;
    if (LoadScenarioScript(kScriptPath, scriptStore) != 0) return 0;
    scene = SCENE_PLAY;
    int run = 0;
    for (int i = 0; i < scriptStore.lineCount && run < kMaxLinesRun; i++, run++) {
        scriptStore.currentLine = i;
        try {
            ExecuteScriptLine(scriptStore.lines[i], scriptStore);
        } catch (...) {
            // The frame loop's guard logs such a line and ends the program cleanly.
            break;
        }
        KitAutomationAdvanceClock(kMillisecondsPerLine);
        if (i % kLinesPerFrame == kLinesPerFrame - 1) RunOneFrame();
    }
    RunOneFrame();
    ResetToTitle();
    return 0;
}
