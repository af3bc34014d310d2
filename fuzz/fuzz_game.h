// What the fuzz targets that play the sample game share: one game per process, started
// headless in the game folder, drawing into a small window with the design size scaled to it,
// on the virtual clock; script files written as the game's script tool stores them; and the
// line runner that plays a script a few lines per frame, its frames composed without the frame
// pause and the present.
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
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
// positions of its line and elem subtracted at odd ones. Written without the C library's stream
// buffer, whose allocation per input the sanitizer makes costly.
inline bool WriteScrambled(const char* path, const uint8_t* data, size_t size)
{
    static std::string out;
    out.assign(reinterpret_cast<const char*>(data), size);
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
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool written = write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    return close(fd) == 0 && written;
}

// Reads the back buffer, which runs the last frame's recorded drawing. The pixels go into the
// same memory every time.
inline void ReadBackBuffer()
{
    static std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    KitAutomationReadBackBuffer(pixels, width, height);
}

inline std::string ReadWholeFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteWholeFile(const char* path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The database as the game folder held it before a target first started in it, kept beside it:
// a run that ended on a finding leaves that input's writes on disk, and the next run in the same
// folder must start from the same database again.
constexpr const char* kFolderDatabaseCopy = "Description.fuzz-start";

// Puts the folder's database back as it was before the first start here (kept on that start).
inline void PutBackFolderDatabase(const char* name)
{
    std::ifstream kept(kFolderDatabaseCopy, std::ios::binary);
    if (kept) {
        WriteWholeFile(kDescriptionDb, ReadWholeFile(kFolderDatabaseCopy));
        return;
    }
    if (!WriteWholeFile(kFolderDatabaseCopy, ReadWholeFile(kDescriptionDb))) {
        fprintf(stderr, "%s: the database could not be kept as %s\n", name, kFolderDatabaseCopy);
        abort();
    }
}

// The game folder's database as the target's start left it. An input writes to it (the read
// progress, CG unlocks, saves), and the reset at the next input's start stores the read
// progress that the input before left in memory: the next input puts it back after that reset,
// so that every input plays from the same files.
inline std::string keptDatabase;

inline void KeepDatabase()
{
    keptDatabase = ReadWholeFile(kDescriptionDb);
}

// Written back only when it changed, as most inputs write nothing: comparing is cheaper than
// writing, and a file's change time is too coarse to tell two writes apart.
inline void PutBackDatabase()
{
    if (ReadWholeFile(kDescriptionDb) != keptDatabase) WriteWholeFile(kDescriptionDb, keptDatabase);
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

// A finding: what the game would end on (a script line that threw: in a frame, with errors.txt
// and exit code 1; in the quick resume's replay, unguarded) ends the input with an abort, so
// that libFuzzer reports it with the input that made it. The text of the error and the line go
// to standard error first.
inline void AbortOnFinding(const char* what, const char* line)
{
    fprintf(stderr, "fuzz finding: %s\nin the script line: %s\n", what, line ? line : "(none)");
    fflush(stderr);
    abort();
}

// What reports a finding; the tests of the targets record it instead.
inline void (*reportFinding)(const char* what, const char* line) = AbortOnFinding;

// The game's line runner, which the targets run every script line through; the tests put one in
// its place that throws.
inline int (*gameLineRunner)(const char* line, ScriptStore& store) = ExecuteScriptLine;
// Script lines run since the input started.
inline int linesRun = 0;

// The line runner that the fuzz targets give the frame loop and the quick resume's replay (and
// run lines with themselves): a line that throws is a finding, reported with the error's text
// and the line. The frame loop's own guard would only log the line and end the frame, and the
// target would see no more than that; the replay's throw would end the process unreported.
inline int GuardedLineRunner(const char* line, ScriptStore& store)
{
    linesRun++;
    try {
        return gameLineRunner(line, store);
    } catch (const std::exception& e) {
        reportFinding(e.what(), line);
    } catch (...) {
        reportFinding("an exception that is no std::exception", line);
    }
    return 0;
}

// Starts an input's lines: the frame loop and the replay run them through the guarded runner.
inline void GuardScriptLines()
{
    linesRun = 0;
    scriptLineRunner = GuardedLineRunner;
}

// Composes a frame as the frame loop does; a frame whose script line threw is a finding (the
// line runner reports it first when it is the guarded one).
inline void ComposeFrameOrReport()
{
    if (!ComposeFrame()) reportFinding("a frame's script line threw", nullptr);
}

// A frame of the play screen while it waits for a click: no script line runs in it.
inline void ComposeWaitingFrame()
{
    int wait = clickWait;
    clickWait = 1;
    // The draw log keeps the latest frame only.
    KitAutomationClearDrawLog();
    ComposeFrameOrReport();
    clickWait = wait;
}

// A choice on screen is answered as a click on one of its boxes would, the box picked by the
// number of lines run so far.
inline void AnswerChoice(int run)
{
    if (!choicePending) return;
    TakeChoice(1 + run % 3);
    if (choicePending) TakeChoice(1);
}

// SQLite's own memory, taken from the C library's allocator past the address sanitizer's. Every
// script load opens the two databases, and SQLite's many short-lived blocks through the
// sanitizer's allocator (filled, quarantined, fresh pages faulted in) cost more than the rest of
// an input. SQLite is not instrumented, so its own accesses were never checked; only the game's
// reads of what a query returns now go unchecked, and the script targets' queries are the game's
// fixed ones. Each block carries its size ahead of it, 16 bytes for alignment.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

namespace sqlite_memory {
constexpr size_t kHead = 16;
inline void* Malloc(int size)
{
    auto* block = static_cast<char*>(__libc_malloc(kHead + static_cast<size_t>(size)));
    if (!block) return nullptr;
    *reinterpret_cast<size_t*>(block) = static_cast<size_t>(size);
    return block + kHead;
}
inline void Free(void* p)
{
    if (p) __libc_free(static_cast<char*>(p) - kHead);
}
inline void* Realloc(void* p, int size)
{
    auto* block = static_cast<char*>(__libc_realloc(static_cast<char*>(p) - kHead, kHead + static_cast<size_t>(size)));
    if (!block) return nullptr;
    *reinterpret_cast<size_t*>(block) = static_cast<size_t>(size);
    return block + kHead;
}
inline int Size(void* p)
{
    return p ? static_cast<int>(*reinterpret_cast<size_t*>(static_cast<char*>(p) - kHead)) : 0;
}
inline int Roundup(int size)
{
    return (size + 7) & ~7;
}
inline int Init(void*)
{
    return SQLITE_OK;
}
inline void Shutdown(void*) {}
} // namespace sqlite_memory

// Before SQLite's first use in the process; later (a test's second start) it keeps what it has.
inline void UseUncheckedDatabaseMemory()
{
    static const sqlite3_mem_methods methods = {sqlite_memory::Malloc, sqlite_memory::Free,    sqlite_memory::Realloc,
                                                sqlite_memory::Size,   sqlite_memory::Roundup, sqlite_memory::Init,
                                                sqlite_memory::Shutdown, nullptr};
    sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
}

// The drivers of a headless run. The software renderer: in so small a window, a GL driver's
// set-up of each texture costs far more than the drawing. SDL installs no handlers of its own
// for SIGINT and SIGTERM: those would only queue a quit event that no fuzz loop reads, and
// libFuzzer then keeps its own, which end the run on Ctrl-C.
inline void UseHeadlessDrivers()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
}

// Starts the game in the folder, headless in the small window; name is the target's, for the
// messages of a failed start.
inline void StartGame(const char* folder, const char* name)
{
    if (!folder || chdir(folder) != 0) {
        fprintf(stderr, "%s: set MARNEVO_FUZZ_GAME to a copy of the sample game\n", name);
        abort();
    }
    // Before the game first reads the settings from the database.
    PutBackFolderDatabase(name);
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
// maxLines of them and none past lastLine, with a waiting frame after every few lines. A line
// that throws is a finding, as it would end the game.
inline void PlayScriptLines(int maxLines, int lastLine = INT_MAX)
{
    for (int run = 0; run < maxLines; run++) {
        int line = scriptStore.currentLine;
        if (line < 0 || line >= scriptStore.lineCount || line > lastLine) break;
        GuardedLineRunner(scriptStore.lines[line], scriptStore);
        scriptStore.currentLine += 1;
        // "@@end" and a script that does not load leave the play screen.
        if (scene != SCENE_PLAY) break;
        KitAutomationAdvanceClock(kMillisecondsPerLine);
        if (run % kLinesPerFrame == kLinesPerFrame - 1) {
            ComposeWaitingFrame();
            AnswerChoice(run);
        }
    }
}

} // namespace fuzz_game
