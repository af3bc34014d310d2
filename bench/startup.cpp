// Start-up and a full play-through of the sample game:
// - the time from the start of a fresh process to the first presented title frame, next to the
//   time a bare SDL program takes to open a window and present one frame (the ratio is printed);
// - the peak memory (resident set) of a process that plays the whole sample story, from the
//   title through the closing movie, skipping with Ctrl.
// Each measurement runs in a forked child, so that every run starts from a fresh program state.
// The sample game is made once with tools/make-sample-game from the build's tools.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/core/core.h"
#include "game/core/startup.h"
#include "game/message/message.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Dirname(std::string path, int levels)
{
    for (int i = 0; i < levels; ++i)
        path = path.substr(0, path.rfind('/'));
    return path;
}

// A private copy of the sample game, made once per run of the benchmark program; "" on failure.
const std::string& SampleGame()
{
    static std::string folder;
    if (!folder.empty())
        return folder;
    char exe[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0)
        return folder;
    const std::string tools = Dirname(exe, 2) + "/tools";   // build/bench/bench_startup -> build/tools
    const std::string source = Dirname(__FILE__, 2);        // bench/startup.cpp -> the source root
    char dir[] = "/tmp/marnevo-bench-XXXXXX";
    if (!mkdtemp(dir))
        return folder;
    const std::string command = "'" + source + "/tools/make-sample-game' --plain '" + dir + "' '" + tools + "' > /dev/null";
    if (std::system(command.c_str()) != 0)
        return folder;
    // A 1280 x 720 window and messages shown whole.
    sqlite3* db = nullptr;
    if (sqlite3_open((std::string(dir) + "/Description").c_str(), &db) == SQLITE_OK)
        sqlite3_exec(db, "UPDATE t_parameter SET window_size = 1, speed = 1", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    folder = dir;
    return folder;
}

// Runs child() in a forked process; returns the seconds from the fork to the moment the child
// reported through the pipe (or -1), and the child's peak resident set in KiB.
double RunChild(void (*child)(int reportFd), long* peakKib = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    char byte = 0;
    double seconds = -1;
    if (pid > 0 && read(fds[0], &byte, 1) == 1 && byte == 1)
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    if (pid > 0)
        wait4(pid, &status, 0, &usage);
    if (peakKib)
        *peakKib = usage.ru_maxrss;
    return seconds;
}

void Report(int fd)
{
    const char ok = 1;
    if (write(fd, &ok, 1) != 1)
        _exit(1);
}

// The game from WinMain to its first presented title frame; the start-up question is answered
// No (a window) by the automation, whose virtual clock lets pauses pass at once.
void GameToFirstTitleFrame(int fd)
{
    if (chdir(SampleGame().c_str()) != 0)
        _exit(1);
    KitAutomationInstall();
    KitAutomationSetQuestionAnswer(7);
    KitAutomationSetVirtualScreenSize(1920, 1080);
    KitAutomationSetPresentHook([fd](int) {
        if (scene == SCENE_TITLE) {
            Report(fd);
            _exit(0);
        }
    });
    WinMain();
}

// A bare SDL program: a 1280 x 720 window, a renderer, one cleared frame presented.
void BareSdlFirstFrame(int fd)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        _exit(1);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer)
        _exit(1);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    Report(fd);
    SDL_Quit();
}

// The whole story with Ctrl held (clicks only for Start, the choice and the title's Exit);
// reports when the program has ended by itself.
void FullPlayThrough(int fd)
{
    if (chdir(SampleGame().c_str()) != 0)
        _exit(1);
    KitAutomationInstall();
    KitAutomationSetQuestionAnswer(7);
    KitAutomationSetVirtualScreenSize(1920, 1080);
    static bool played = false;
    static bool pressed = false;
    KitAutomationSetInputScript([](int poll, KitInjectedInput& in) {
        in.mouseButtons = 0;
        in.keys[KEY_LCONTROL] = 0;
        const bool released = pressed;
        pressed = false;
        if (released)
            KitAutomationAdvanceClock(120);
        auto click = [&](int x, int y) {
            in.mouseX = x;
            in.mouseY = y;
            if (!released) {
                in.mouseButtons = MOUSE_LEFT;
                pressed = true;
            }
        };
        if (poll > 20000) {
            in.close = true;
            return;
        }
        if (scene == SCENE_TITLE && poll > 5) {
            click(1000, played ? 658 : 351);   // Exit after the play, Start before it
        } else if (scene == SCENE_PLAY) {
            if (choicePending && choiceUiActive) {
                click(400, 250);
            } else {
                in.keys[KEY_LCONTROL] = 1;
                in.mouseX = 200;
                in.mouseY = 600;
            }
        } else if (scene == SCENE_MOVIE) {
            played = true;
            KitAutomationAdvanceClock(40);
        }
    });
    if (WinMain() == 0 && played)
        Report(fd);
}

void BM_StartupToFirstTitleFrame(benchmark::State& state)
{
    if (SampleGame().empty()) {
        state.SkipWithError("the sample game could not be made");
        return;
    }
    double game = 0, bare = 0;
    for (auto _ : state) {
        const double g = RunChild(GameToFirstTitleFrame);
        const double b = RunChild(BareSdlFirstFrame);
        if (g < 0 || b < 0) {
            state.SkipWithError("a child did not reach its first frame");
            return;
        }
        state.SetIterationTime(g);
        game += g;
        bare += b;
    }
    state.counters["game_ms"] = benchmark::Counter(game * 1000, benchmark::Counter::kAvgIterations);
    state.counters["bare_sdl_ms"] = benchmark::Counter(bare * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bare > 0 ? game / bare : 0;
}
BENCHMARK(BM_StartupToFirstTitleFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FullPlayThroughPeakMemory(benchmark::State& state)
{
    if (SampleGame().empty()) {
        state.SkipWithError("the sample game could not be made");
        return;
    }
    long peakKib = 0;
    for (auto _ : state) {
        const double seconds = RunChild(FullPlayThrough, &peakKib);
        if (seconds < 0) {
            state.SkipWithError("the play-through did not end at the title");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_MiB"] = peakKib / 1024.0;
}
BENCHMARK(BM_FullPlayThroughPeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!SampleGame().empty())
        std::system(("rm -rf '" + SampleGame() + "'").c_str());
    return 0;
}
