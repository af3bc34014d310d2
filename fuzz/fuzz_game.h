// What the fuzz targets that play the sample game share: one game per process, started
// headless in the game folder, drawing into a small window with the design size scaled to it,
// on the virtual clock; script files written as the game's script tool stores them; and the
// line runner that plays a script a few lines per frame, its frames composed without the frame
// pause and the present.
#pragma once

#include <unistd.h>

#include <climits>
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

namespace fuzz_game {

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

inline int scrambleElem = 0;
inline int scrambleKey = 0;
// The virtual clock when the game had started: every input starts at this time.
inline int clockAtStart = 0;

inline void ReadScrambleShifts()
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
inline bool WriteScrambled(const char* path, const uint8_t* data, size_t size)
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
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    fwrite(out.data(), 1, out.size(), f);
    return fclose(f) == 0;
}

// The design size scaled to the small window, as the game scales it to any window size.
inline void UseSmallWindow()
{
    windowWidth = kWindowWidth;
    windowHeight = kWindowHeight;
    xScale = windowWidth / 1920.0;
    yScale = windowHeight / 1080.0;
    SetScreenMode(windowWidth, windowHeight, 32, 60);
}

// A frame of the play screen while it waits for a click: no script line runs in it. False
// when the frame's work threw.
inline bool ComposeWaitingFrame()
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
inline void AnswerChoice(int linesRun)
{
    if (!choicePending) return;
    TakeChoice(1 + linesRun % 3);
    if (choicePending) TakeChoice(1);
}

// The drivers of a headless run. The software renderer: in so small a window, a GL driver's
// set-up of each texture costs far more than the drawing.
inline void UseHeadlessDrivers()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
}

// Starts the game in the folder, headless in the small window; name is the target's, for the
// messages of a failed start.
inline void StartGame(const char* folder, const char* name)
{
    if (!folder || chdir(folder) != 0) {
        fprintf(stderr, "%s: set MARNEVO_FUZZ_GAME to a copy of the sample game\n", name);
        abort();
    }
    KitAutomationInstall();
    LoadSettings();
    windowMode = 0;
    fullScreen = 0;
    ChangeWindowMode(1);
    if (StartLibrary() != 0) {
        fprintf(stderr, "%s: the kit did not start\n", name);
        abort();
    }
    InitGame();
    UseSmallWindow();
    ReadScrambleShifts();
    clockAtStart = KitAutomationClock();
}

// Runs the loaded script's lines from its current line in the order its jumps give, at most
// maxLines of them and none past lastLine, with a waiting frame after every few lines. False
// when a frame's work threw; a line that throws ends the run, as the frame loop's guard ends
// the program.
inline bool PlayScriptLines(int maxLines, int lastLine = INT_MAX)
{
    for (int run = 0; run < maxLines; run++) {
        int line = scriptStore.currentLine;
        if (line < 0 || line >= scriptStore.lineCount || line > lastLine) break;
        try {
            ExecuteScriptLine(scriptStore.lines[line], scriptStore);
        } catch (...) {
            break;
        }
        scriptStore.currentLine += 1;
        // "@@end" and a script that does not load leave the play screen.
        if (scene != SCENE_PLAY) break;
        KitAutomationAdvanceClock(kMillisecondsPerLine);
        if (run % kLinesPerFrame == kLinesPerFrame - 1) {
            if (!ComposeWaitingFrame()) return false;
            AnswerChoice(run);
        }
    }
    return true;
}

} // namespace fuzz_game
