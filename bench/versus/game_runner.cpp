// The game side of bench_versus_sdl: runs the whole program (WinMain) on a prepared game
// folder under the test automation, which answers the start-up question and gives the input,
// and reports on standard output when it reaches the state being measured:
//
//   bench_game_runner FOLDER full|window MODE
//     first      wall clock; prints "ready" at the first presented title frame and ends
//     title      wall clock; prints "ready" at the first title frame, then idles at the title
//     message    wall clock; Start, then "ready" once the first message is complete and the
//                stage has settled; then idles there, waiting for a click that never comes
//     minimised  wall clock; as "message", then the window is minimised (hidden where no window
//                manager minimises it) while the pointer moves on and off the Skip button, so
//                that every frame would be drawn; prints "ready" once the window cannot be seen,
//                then goes on so
//     frame N    wall clock; as "message", then N more play-screen frames, each drawn (the
//                pointer moves on and off the Skip button); prints "cpu_ms_per_frame X",
//                "frame_period_ms P" (wall time per frame, as the game paces them), "frames N",
//                "frame_wait_ms W" (the frame sleep the text speed sets) and "renderer NAME"
//     skip N [pick]
//                wall clock; Start, then skips through the story with Ctrl and, from the tenth
//                play-screen frame on, measures N frames; prints the same lines (fewer frames
//                when the story ends first). Up to the choice every line runs in a frame of its
//                own and every layer changes with it; at the choice Ctrl is let go and the
//                pointer rests on the first option without a click, so the frames after it are
//                the choice on screen. These are the frames this mode measured while a click on
//                a choice right after skipping was held (the message took it): the pick came
//                only when one frame happened to take over 100 ms. With "pick" the choice is
//                clicked at once and the frames go on past it, through the next lines into the
//                time-passing wipe, each drawn
//     hud        wall clock; as "message", then a click: the next line, "@@armerOn", starts the
//                heads-up display, and every frame of its start-up is measured, from the first
//                to the one that sets bootDone; prints the same lines
//     alert N    wall clock; as "message", then a click: the heads-up display starts up, and
//                once its red alert pulses over the waiting message 「警告！…」 (every panel
//                open, the message complete), N frames of the pulse are measured; prints the
//                same lines
//     plays N    virtual clock; N whole plays of the story (skipping with Ctrl) from the title
//                back to it; prints "play I peak_kib X rss_kib Y handles H" (live kit handles)
//                at the title after each
//
// The idle modes run until the process is ended. The sleeps of the frame loops are real under
// the wall clock, so the process's CPU time is what a player's machine would spend.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/proc_status.h"
#include "game/core/core.h"
#include "game/core/startup.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_internal.h"
#include "kit/kit_process.h"
#include "tests/support/click_press.h"

namespace {

enum class Mode { First, Title, Message, Minimised, Frame, Skip, Hud, Alert, Plays };

struct Run {
    Mode mode = Mode::First;
    int count = 0;
    double scale = 1.0;   // window pixels per design unit
    bool pick = false;    // "skip": the choice is picked at once
};

Run run;
// The reports; standard output itself takes the game's trace lines and goes to /dev/null.
FILE* report = stdout;

void Say(const char* line)
{
    std::fprintf(report, "%s\n", line);
    std::fflush(report);
}

double ProcessCpuMs()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Waits until the renderer has carried out the frame by reading one pixel back, as the bare
// program does after each of its frames.
void Finish()
{
    uint32_t pixel = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(KitRenderer(), &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
}

int Px(double design) { return static_cast<int>(design * run.scale); }

// No slot is still fading, moving or blurring.
bool StageSettled()
{
    for (const StageSlot& s : stageSlots)
        if (s.slotNumber != 0 && s.state != SlotState::Idle) return false;
    return true;
}

bool MessageWaiting()
{
    return scene == SCENE_PLAY && clickWait && messageComplete && StageSettled();
}

// Input: Start on the title; the message modes then wait; "plays" skips through the story
// with Ctrl, takes the choice, and starts again at the title until the last play, then exits;
// "skip" skips too and stays at the choice unless it picks.
struct Driver {
    ClickPress clicks;
    int titleFrames = 0;
    int plays = 0;
    int reportedPlays = 0;
    int lastScene = -1;
    long decoderKib = 0, withDecoderKib = 0;   // over the movie of the play
    bool ready = false;
    int measuredFrames = 0;
    double cpuStart = 0;
    uint64_t wallStart = 0;
    int skippedFrames = 0;
    bool clicked = false;

    void Input(KitInjectedInput& in)
    {
        in.keys[KEY_LCONTROL] = 0;
        clicks.Begin(in, run.mode == Mode::Plays);
        auto click = [&](int x, int y) { clicks.Click(in, x, y); };
        if (scene == SCENE_TITLE) {
            if (run.mode == Mode::First || run.mode == Mode::Title) return;
            if (++titleFrames > 5) click(Px(1498), Px(run.mode == Mode::Plays && plays >= run.count ? 987 : 527));
            return;
        }
        if ((run.mode == Mode::Frame || run.mode == Mode::Minimised) && ready) {
            // On and off the Skip button: its image changes, so every frame is drawn.
            in.mouseX = Px(measuredFrames % 2 ? 1780 : 1000);
            in.mouseY = Px(measuredFrames % 2 ? 864 : 600);
            return;
        }
        if ((run.mode == Mode::Hud && ready && !clicked) || (run.mode == Mode::Alert && MessageWaiting() && !clicked)) {
            // Releases the waiting message: the display starts up in this very frame.
            click(Px(1000), Px(600));
            clicked = true;
            return;
        }
        if (run.mode != Mode::Plays && run.mode != Mode::Skip) {
            in.mouseX = Px(1000);
            in.mouseY = Px(600);
            return;
        }
        if (scene == SCENE_PLAY && choicePending && choiceUiActive) {
            if (run.mode == Mode::Skip && !run.pick) {
                in.mouseX = 400;
                in.mouseY = 250;
                return;
            }
            click(400, 250);
        } else if (scene == SCENE_PLAY) {
            in.keys[KEY_LCONTROL] = 1;
            in.mouseX = Px(300);
            in.mouseY = Px(900);
        } else if (scene == SCENE_MOVIE && run.mode == Mode::Plays) {
            KitAutomationAdvanceClock(40);
        }
    }

    void Start();
    void End();

    // Once the message waits: minimises the window, and hides it when no window manager has
    // minimised it some frames later; "ready" once it cannot be seen.
    int minimisingFrames = 0;
    bool unseenSaid = false;
    void Minimise()
    {
        if (!ready && MessageWaiting()) {
            ready = true;
            SDL_MinimizeWindow(KitWindow());
        }
        if (!ready || unseenSaid) return;
        measuredFrames++;
        if (SDL_GetWindowFlags(KitWindow()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) {
            unseenSaid = true;
            Say("ready");
        } else if (++minimisingFrames == 30) {
            SDL_HideWindow(KitWindow());
        }
    }

    void Presented()
    {
        const bool enteredTitle = scene == SCENE_TITLE && lastScene != SCENE_TITLE;
        if (enteredTitle) titleFrames = 0;
        if (scene == SCENE_MOVIE && lastScene != SCENE_MOVIE) {
            plays++;
            decoderKib = withDecoderKib = 0;
        }
        // During the movie its decoder runs beside the game: their sum, with the decoder at its
        // own peak, bounds what the two hold together.
        if (scene == SCENE_MOVIE && run.mode == Mode::Plays) {
            long decoders = 0;
            for (int pid : KitAutomationMovieDecoderPids()) decoders += std::max(StatusKib("VmHWM", pid), 0L);
            decoderKib = std::max(decoderKib, decoders);
            withDecoderKib = std::max(withDecoderKib, StatusKib("VmRSS") + decoders);
        }
        lastScene = scene;
        switch (run.mode) {
        case Mode::First:
            if (scene == SCENE_TITLE) {
                Say("ready");
                _exit(0);
            }
            break;
        case Mode::Title:
            if (enteredTitle && !ready) {
                ready = true;
                Say("ready");
            }
            break;
        case Mode::Message:
            if (!ready && MessageWaiting()) {
                ready = true;
                Say("ready");
            }
            break;
        case Mode::Minimised:
            Minimise();
            break;
        case Mode::Frame:
            if (!ready && MessageWaiting()) {
                Start();
            } else if (ready) {
                measuredFrames++;
                Finish();
            }
            if (ready && measuredFrames == run.count) End();
            break;
        case Mode::Skip:
            // Skipping: each line runs in its own frame, and the stage, the message and the
            // effects change with it.
            if (!ready && scene == SCENE_PLAY && ++skippedFrames >= 10) {
                Start();
            } else if (ready && scene == SCENE_PLAY) {
                measuredFrames++;
                Finish();
            }
            if (ready && (measuredFrames == run.count || (scene != SCENE_PLAY && measuredFrames >= 10))) End();
            break;
        case Mode::Hud:
            if (!ready && MessageWaiting()) {
                Start();
            } else if (ready && clicked) {
                measuredFrames++;
                Finish();
                if (usaHud.bootDone) End();
            }
            break;
        case Mode::Alert:
            // The pulse over the waiting message, the display at rest under it.
            if (!ready && clicked && MessageWaiting() && usaHud.alertOn && usaHud.standbyFlag) {
                Start();
            } else if (ready) {
                measuredFrames++;
                Finish();
                if (measuredFrames == run.count) End();
            }
            break;
        case Mode::Plays:
            // A few frames into the title, once its own pictures are loaded and shown (the play's
            // are let go as it is entered).
            if (scene == SCENE_TITLE && plays > reportedPlays && titleFrames >= 5) {
                reportedPlays = plays;
                std::fprintf(report,
                             "play %d peak_kib %ld rss_kib %ld handles %d decoder_kib %ld with_decoder_kib %ld\n",
                             plays, StatusKib("VmHWM"), StatusKib("VmRSS"), KitHandleLiveCount(), decoderKib,
                             withDecoderKib);
                std::fflush(report);
            }
            break;
        }
    }
};

Driver driver;

void Driver::Start()
{
    ready = true;
    Finish();
    cpuStart = ProcessCpuMs();
    wallStart = SDL_GetPerformanceCounter();
}

// Prints the frame figures and ends the process.
void Driver::End()
{
    const double wallMs = (SDL_GetPerformanceCounter() - wallStart) * 1000.0 / SDL_GetPerformanceFrequency();
    std::fprintf(report, "cpu_ms_per_frame %.3f\n", (ProcessCpuMs() - cpuStart) / measuredFrames);
    std::fprintf(report, "frame_period_ms %.3f\n", wallMs / measuredFrames);
    std::fprintf(report, "frames %d\n", measuredFrames);
    std::fprintf(report, "frame_wait_ms %d\n", frameWaitMs);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(KitRenderer(), &info) == 0) std::fprintf(report, "renderer %s\n", info.name);
    std::fflush(report);
    _exit(0);
}

bool ParseMode(int argc, char** argv)
{
    const std::string mode = argv[3];
    const struct {
        const char* name;
        Mode mode;
        bool counted;
    } kModes[] = {{"first", Mode::First, false}, {"title", Mode::Title, false}, {"message", Mode::Message, false},
                  {"minimised", Mode::Minimised, false},
                  {"frame", Mode::Frame, true},  {"skip", Mode::Skip, true},
                  {"hud", Mode::Hud, false},     {"alert", Mode::Alert, true},
                  {"plays", Mode::Plays, true}};
    for (const auto& m : kModes) {
        if (mode != m.name) continue;
        run.mode = m.mode;
        if (!m.counted) return true;
        run.count = argc > 4 ? std::atoi(argv[4]) : 0;
        run.pick = m.mode == Mode::Skip && argc > 5 && std::strcmp(argv[5], "pick") == 0;
        return run.count > 0;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the game's own main does.
    KitRestartWithHugePages(argv);
    if (argc < 4 || !ParseMode(argc, argv) || (std::strcmp(argv[2], "full") != 0 && std::strcmp(argv[2], "window") != 0)) {
        std::fprintf(stderr, "usage: %s FOLDER full|window first|title|message|minimised|frame N|skip N [pick]|hud|alert N|plays N\n", argv[0]);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    report = fdopen(dup(STDOUT_FILENO), "w");
    if (!report || !freopen("/dev/null", "w", stdout)) return 1;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const bool full = std::strcmp(argv[2], "full") == 0;
    run.scale = full ? 1.0 : 1280 / 1920.0;   // the folder stores the 1280 x 720 window size

    KitAutomationInstall();
    KitAutomationSetWallClock(run.mode != Mode::Plays);
    KitAutomationSetQuestionAnswer(full ? 6 : 7);
    KitAutomationSetVirtualScreenSize(1920, 1080);
    KitAutomationSetInputScript([](int, KitInjectedInput& in) { driver.Input(in); });
    KitAutomationSetPresentHook([](int) { driver.Presented(); });
    const int code = WinMain();
    if (run.mode == Mode::Plays && driver.plays < run.count) {
        std::fprintf(stderr, "only %d of %d plays ended\n", driver.plays, run.count);
        return 1;
    }
    return code;
}
