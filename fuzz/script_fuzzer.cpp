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
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_game.h"

namespace {

constexpr const char* kScriptPath = "./script/fuzz.qdz7";

} // namespace

// Starts the game in the folder, headless, and makes it ready for ScriptFuzzerRun.
void ScriptFuzzerStart(const char* folder)
{
    fuzz_game::StartGame(folder, "script_fuzzer");
}

// Plays the bytes as a script from the state of a fresh start-up. Afterwards the kit's trace
// lines hold those of this run, its draw log the last frame's draws and the back buffer the
// last frame.
void ScriptFuzzerRun(const uint8_t* data, size_t size)
{
    ResetGameState();
    KitAutomationClearRecords();
    KitAutomationSetClock(fuzz_game::clockAtStart);
    if (!fuzz_game::WriteScrambled(kScriptPath, data, size)) return;
    if (LoadScenarioScript(kScriptPath, scriptStore) != 0) return;
    scene = SCENE_PLAY;
    inputLock = 0;
    if (!fuzz_game::PlayScriptLines(fuzz_game::kMaxLinesRun)) return;
    // The last frame, on the play screen or the closing movie's, is drawn into the back buffer.
    if (scene == SCENE_PLAY || scene == SCENE_MOVIE) fuzz_game::ComposeWaitingFrame();
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    KitAutomationReadBackBuffer(pixels, width, height);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_game::UseHeadlessDrivers();
    ScriptFuzzerStart(getenv("MARNEVO_FUZZ_GAME"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptFuzzerRun(data, size);
    return 0;
}
