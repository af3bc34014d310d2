// The game next to bare SDL2 programs, in one run on this machine: each figure of the game
// is printed with the baseline beside it and their ratio.
//
//   build/bench/bench_versus_sdl [--figure=all|startup|idle|frame|plays] [--rounds=N]
//                                [--seconds=S] [--frames=N] [--plays=N]
//
//   startup  from the start of the process to its first picture: the game at full screen
//            (the start-up question answered at once by the automation) to its first title
//            frame, the bare programs to their first picture
//   idle     CPU seconds per 10 s while the picture stands still: the game at the title and
//            at a message waiting for a click (background, three characters, the message
//            window with text), at full screen and in a 1280 x 720 window; and the peak memory
//            (VmHWM) at that moment; and the game minimised at that message while every frame
//            changes (the pointer moves on and off the Skip button), which draws nothing
//   frame    CPU per drawn play-screen frame next to one full-window texture frame of the
//            bare program with the same SDL renderer at the same size, the bare frames paced
//            at the game's own frame period: at full screen and in a 1280 x 720 window, a
//            frame that redraws the Skip button and the pointer, and a frame while the story
//            animates (skipping: every line in a frame of its own, every layer changing, up to
//            the sample story's choice, which then stays on screen unpicked: the same frames
//            as while a click on a choice right after skipping was held, when the pick came
//            only after a frame that happened to take over 100 ms), beside the same skip with
//            the choice picked at once (its frames go on through the next lines into the
//            time-passing wipe, each drawn), and a frame of the heads-up display's start-up
//            (from "@@armerOn" to bootDone, over a background and a character), with the
//            start-up's whole wall time beside its frames times the frame sleep; and a frame of
//            the red alert pulsing over the display and the stage (one whole pulse of 102
//            frames) next to the bare program drawing the same layers the same number of
//            times, with the CPU of each per 10 s of the scene
//   plays    peak memory over whole plays of the sample story, N plays in one process, at
//            the title after each play
//
// Every figure is the median of the rounds. The game runs as bench_game_runner on a copy of
// the sample game (tools/make-sample-game) made for this run; the baselines are
// bench_bare_sdl, which links SDL2 and libpng only.
//
// The programs run on an X server, as on a player's desktop: the one that DISPLAY names when
// SDL_VIDEODRIVER is x11, else a 1920 x 1080 Xvfb started for the run. Without Xvfb they run
// on SDL's headless driver, whose desktop is 1024 x 768 and which cannot wait for events; the
// figures then say so.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string figure = "all";
    int rounds = 3;
    double seconds = 3;
    int frames = 60;
    int plays = 10;
};

std::string Dirname(std::string path, int levels)
{
    for (int i = 0; i < levels; ++i) path = path.substr(0, path.rfind('/'));
    return path;
}

std::string ExeDir()
{
    char exe[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return ".";
    return Dirname(exe, 1);
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool Sql(const std::string& db, const char* sql)
{
    sqlite3* h = nullptr;
    bool ok = sqlite3_open(db.c_str(), &h) == SQLITE_OK && sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(h);
    return ok;
}

// The script shifts of the folder's "vector" database, for scrambling the bench script.
bool ScriptShifts(const std::string& folder, int* elem, int* key)
{
    sqlite3* h = nullptr;
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_open((folder + "/vector").c_str(), &h) == SQLITE_OK &&
              sqlite3_prepare_v2(h, "SELECT elem, key FROM m_pass", -1, &st, nullptr) == SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW;
    if (ok) {
        *elem = sqlite3_column_int(st, 0);
        *key = sqlite3_column_int(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return ok;
}

// The play screen measured at rest: a background, three characters and a message of three
// lines with a speaker, waiting for a click.
const char* const kBenchScript =
    "@@back,./back/rooftop.jpg\n"
    "@@chara,60,80,2,2,./07/mina_normal.png\n"
    "@@chara,660,80,3,3,./07/usa_normal.png\n"
    "@@chara,1260,80,4,4,./07/mina_smile.png\n"
    "@@name,ミナ\n"
    "@@message,「三人並ぶと、屋上もちょっと狭いね」$夕焼けが、町をゆっくりオレンジ色に染めていく。$風が少しだけ冷たい。\n"
    "@@message,おしまい。$emp$emp\n";

// The heads-up display's start-up over the stage of the sample story's scene: the click on the
// message starts it.
const char* const kHudScript =
    "@@back,./back/rooftop.jpg\n"
    "@@chara,660,80,3,3,./07/usa_normal.png\n"
    "@@name,ウサ\n"
    "@@message,「ボクの目に映る景色も見せてあげるよ」$emp$emp\n"
    "@@armerOn\n"
    "@@message,「各種センサー、感度良好」$emp$emp\n";

// The red alert of the sample story's second script, over its stage: the click on the message
// starts the heads-up display, which is at rest (every panel open, ECM and standby on) when the
// alert pulses over the next message.
const char* const kAlertScript =
    "@@back,./back/town_festival.jpg\n"
    "@@chara,660,80,3,3,./07/usa_normal.png\n"
    "@@name,ウサ\n"
    "@@message,「せっかくのお祭りだ。$ボクの目に映る景色も見せてあげるよ」$emp\n"
    "@@armerOn\n"
    "@@ecm,on\n"
    "@@usaMode,standBy,on,highFration,off,supression,off\n"
    "@@name,ウサ\n"
    "@@usaAlart,on\n"
    "@@message,「警告！　上空に強い熱源反応！」$emp$emp\n";

// What a frame of the alert draws, layer by layer, for the bare program (PATH in the alert
// folder, or the bare program's own picture for the background, which the game has as a JPEG;
// X1 Y1 X2 Y2 in design pixels; alpha): the stage, the display's frame, message panel and
// panels, the alert pulsing over them, then the message window's buttons and click-wait mark,
// the name and the message line (the bare program has no font: a picture of the text's size
// stands for each), and the pointer.
const char* const kAlertLayers[] = {
    "BARE 0 0 1920 1080 255",
    "07/usa_normal.png 660 80 1260 1080 255",
    "06/battleUI_normalMode.png 0 0 1920 1080 200",
    "06/messageWindow3.png 0 770 1920 1090 204",
    "06/stndbyMode_on.png 757 59 879 87 255",
    "06/suppressionMode_off.png 899 59 1021 87 255",
    "06/highFmode_off.png 1041 59 1163 87 255",
    "06/ECM_on.png 190 212 358 369 255",
    "06/raderEon.png 28 282 430 564 255",
    "06/armorBattery_100per.png 60 80 390 136 255",
    "06/CartridgeBattery_100per.png 60 136 390 192 255",
    "06/alert_danger.png 0 0 1920 1080 pulse",
    "01/Skip_Off.png 1691 844 1877 884 255",
    "01/Config_Off.png 1691 900 1877 940 255",
    "01/Save_Off.png 1460 844 1646 884 255",
    "01/Load_Off.png 1460 900 1646 940 255",
    "01/Auto_Off.png 1460 956 1646 996 255",
    "01/Log_Off.png 1691 956 1778 996 255",
    "01/Return_Off.png 1790 956 1877 996 255",
    "01/Click_Wait.png 1340 1000 1396 1054 255",
    "01/Click_Wait.png 116 800 200 842 255",
    "01/Click_Wait.png 206 870 878 912 255",
    "01/Mouse_cursor.png 1000 600 1057 657 255",
};

// The folders of this run: the sample game with the bench script first (window 1280 x 720
// stored, the sample's text speed), the same with the heads-up display's script and with the
// alert's, the sample game as shipped for the plays (messages shown whole), the bare programs'
// 1920 x 1080 PNG and the list of the alert's layers for them.
struct Folders {
    std::string root, screen, hud, alert, story, png, alertLayers;

    bool Make()
    {
        char dir[] = "/tmp/marnevo-versus-XXXXXX";
        if (!mkdtemp(dir)) return false;
        root = dir;
        const std::string tools = Dirname(ExeDir(), 1) + "/tools";   // build/bench -> build/tools
        const std::string source = MARNEVO_SOURCE_DIR;
        screen = root + "/screen";
        hud = root + "/hud";
        alert = root + "/alert";
        story = root + "/story";
        png = root + "/bare/picture.png";
        alertLayers = root + "/alert-layers.txt";
        if (!Shell(Quote(source + "/tools/make-sample-game") + " --plain " + Quote(story) + " " + Quote(tools) +
                   " > /dev/null"))
            return false;
        if (!Shell("cp -a " + Quote(story) + " " + Quote(screen)) || !Shell("cp -a " + Quote(story) + " " + Quote(hud)) ||
            !Shell("cp -a " + Quote(story) + " " + Quote(alert)))
            return false;
        int elem = 0, key = 0;
        if (!ScriptShifts(screen, &elem, &key)) return false;
        std::ofstream(root + "/bench.txt") << kBenchScript;
        std::ofstream(root + "/hud.txt") << kHudScript;
        std::ofstream(root + "/alert.txt") << kAlertScript;
        std::ofstream layers(alertLayers);
        for (const std::string line : kAlertLayers)
            layers << (line.rfind("BARE ", 0) == 0 ? png + line.substr(4) : alert + "/" + line) << "\n";
        layers.close();
        std::ofstream(root + "/bare.txt") << "./picture.png 1920 1080 scene 210 -\n";
        const std::string scramble =
            Quote(tools + "/scramble-script") + " --elem " + std::to_string(elem) + " --key " + std::to_string(key) + " ";
        return Shell(scramble + Quote(root + "/bench.txt") + " " + Quote(screen + "/script/kvo.qdz7")) &&
               Shell(scramble + Quote(root + "/hud.txt") + " " + Quote(hud + "/script/kvo.qdz7")) &&
               Shell(scramble + Quote(root + "/alert.txt") + " " + Quote(alert + "/script/kvo.qdz7")) &&
               Shell(Quote(tools + "/make-images") + " " + Quote(root + "/bare.txt") + " " + Quote(root + "/bare") +
                     " > /dev/null") &&
               Sql(screen + "/Description", "UPDATE t_parameter SET window_size = 1") &&
               Sql(hud + "/Description", "UPDATE t_parameter SET window_size = 1") &&
               Sql(alert + "/Description", "UPDATE t_parameter SET window_size = 1") &&
               Sql(story + "/Description", "UPDATE t_parameter SET window_size = 1, speed = 1");
    }

    ~Folders()
    {
        if (!root.empty()) Shell("rm -rf " + Quote(root));
    }
};

// The X server of the run: a 1920 x 1080 Xvfb on a display of its own choosing, ended with
// the run.
struct XServer {
    pid_t pid = -1;

    // True when it runs; DISPLAY and SDL_VIDEODRIVER then name it for every program started.
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0) {
                dup2(devNull, STDOUT_FILENO);
                dup2(devNull, STDERR_FILENO);
            }
            // -displayfd: the server takes a free display and writes its number to the pipe.
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (pid < 0 || number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return true;
    }

    ~XServer()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// A child process with its standard output on a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string pending;
    Clock::time_point started;

    bool Start(const std::vector<std::string>& args)
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        started = Clock::now();
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        return pid > 0;
    }

    // The next line that starts with prefix (other lines are skipped); "" on end or timeout.
    std::string Line(const std::string& prefix, double timeoutSeconds = 600)
    {
        const Clock::time_point until =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
        for (;;) {
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            const int left = static_cast<int>(std::chrono::duration<double, std::milli>(until - Clock::now()).count());
            if (left <= 0) return "";
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return "";
            char buffer[4096];
            const ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0) return "";
            pending.append(buffer, static_cast<size_t>(n));
        }
    }

    double SecondsSinceStart() const { return std::chrono::duration<double>(Clock::now() - started).count(); }

    // CPU seconds of the process's live threads, to the nanosecond (the scheduler's own count:
    // the clock ticks of /proc/PID/stat are 10 ms, more than a waiting program spends in
    // seconds).
    double CpuSeconds() const
    {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* dir = opendir(tasks.c_str());
        if (!dir) return -1;
        double ns = 0;
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream f(tasks + "/" + e->d_name + "/schedstat");
            double onCpu = 0;
            if (f >> onCpu) ns += onCpu;
        }
        closedir(dir);
        return ns / 1e9;
    }

    long PeakKib() const
    {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }

    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

double Median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One program of a comparison: how to run it.
struct Program {
    std::string name;
    std::vector<std::string> args;   // the mode's arguments follow
};

std::string runner, bare;
Options options;
Folders folders;

Program Game(const char* size)
{
    return {std::string("this game (") + size + ")", {runner, folders.screen, size}};
}

// A bare program in a w x h window; 0 x 0 is a full-screen window on the desktop.
Program Bare(const std::string& how, int w, int h)
{
    const std::string size = w > 0 ? std::to_string(w) + "x" + std::to_string(h) : "full";
    return {"bare SDL2 " + how + " " + size, {bare, how, folders.png, std::to_string(w), std::to_string(h)}};
}

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more)
{
    args.insert(args.end(), more);
    return args;
}

void Row(const std::string& figure, const std::string& what, double game, const std::string& baseName, double base,
         const char* unit, const char* goal)
{
    char ratio[32] = "     -";   // no ratio to a baseline that spent nothing
    if (base > 0) std::snprintf(ratio, sizeof ratio, "%6.2f", game / base);
    std::printf("%-38s %-24s %10.3f %s   %-28s %10.3f %s   ratio %s   %s\n", figure.c_str(), what.c_str(), game, unit,
                baseName.c_str(), base, unit, ratio, goal);
    std::fflush(stdout);
}

// Seconds from the start of the process to "ready".
double StartupSeconds(const Program& p)
{
    std::vector<double> t;
    for (int r = 0; r < options.rounds; r++) {
        Child c;
        if (!c.Start(With(p.args, {"first"})) || c.Line("ready", 120).empty()) return -1;
        t.push_back(c.SecondsSinceStart());
    }
    return Median(t);
}

struct Idle {
    double cpuPer10s = -1;
    double peakMib = -1;
};

// Idle CPU per 10 s after "ready" (and a second to settle), and the peak memory then.
Idle IdleFigures(const Program& p, const char* mode)
{
    std::vector<double> cpu, peak;
    for (int r = 0; r < options.rounds; r++) {
        Child c;
        if (!c.Start(With(p.args, {mode})) || c.Line("ready", 300).empty()) return {};
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double before = c.CpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
        const double after = c.CpuSeconds();
        cpu.push_back((after - before) * 10 / options.seconds);
        peak.push_back(c.PeakKib() / 1024.0);
    }
    return {Median(cpu), Median(peak)};
}

struct Frame {
    double cpuMs = -1;      // CPU per frame
    double periodMs = 0;    // wall time per frame
    int frames = 0;
    int waitMs = 0;         // the game's frame sleep
};

// The medians of the rounds of a frame mode.
Frame FrameFigures(const std::vector<std::string>& args, std::string* renderer = nullptr)
{
    std::vector<double> ms, period, frames, wait;
    for (int r = 0; r < options.rounds; r++) {
        Child c;
        if (!c.Start(args)) return {};
        const std::string line = c.Line("cpu_ms_per_frame", 600);
        if (line.empty()) return {};
        ms.push_back(std::atof(line.c_str() + std::strlen("cpu_ms_per_frame")));
        const std::string periodLine = c.Line("frame_period_ms", 10);
        if (!periodLine.empty()) period.push_back(std::atof(periodLine.c_str() + std::strlen("frame_period_ms")));
        const std::string framesLine = c.Line("frames", 10);
        if (!framesLine.empty()) frames.push_back(std::atof(framesLine.c_str() + std::strlen("frames")));
        const std::string waitLine = c.Line("frame_wait_ms", 10);
        if (!waitLine.empty()) wait.push_back(std::atof(waitLine.c_str() + std::strlen("frame_wait_ms")));
        if (renderer) {
            const std::string name = c.Line("renderer", 10);
            if (!name.empty()) *renderer = name.substr(std::strlen("renderer "));
        }
    }
    return {Median(ms), std::max(0.0, Median(period)), static_cast<int>(std::max(0.0, Median(frames))),
            static_cast<int>(std::max(0.0, Median(wait)))};
}

void StartupFigure()
{
    const double game = StartupSeconds(Game("full"));
    const Program gl = Bare("opengles2", 0, 0);
    const Program sw = Bare("surface", 0, 0);
    const double bareGl = StartupSeconds(gl);
    Row("start to first picture", "this game (full)", game * 1000, gl.name, bareGl * 1000, "ms", "goal: ratio <= 1.2");
    Row("", "", game * 1000, sw.name, StartupSeconds(sw) * 1000, "ms", "");
}

void IdleFigure()
{
    struct Size {
        const char* game;
        int w, h;
    } sizes[] = {{"full", 0, 0}, {"window", 1280, 720}};
    for (const Size& s : sizes) {
        const Program gl = Bare("opengles2", s.w, s.h);
        const Program sw = Bare("surface", s.w, s.h);
        const Idle bareGl = IdleFigures(gl, "idle");
        const Idle bareSw = IdleFigures(sw, "idle");
        for (const char* mode : {"title", "message"}) {
            const Idle game = IdleFigures(Game(s.game), mode);
            const std::string figure = std::string("idle CPU per 10 s at the ") + mode;
            Row(figure, Game(s.game).name, game.cpuPer10s * 1000, gl.name, bareGl.cpuPer10s * 1000, "ms",
                "goal: <= 200 ms (ONScripter 250 ms)");
            Row("", "", game.cpuPer10s * 1000, sw.name, bareSw.cpuPer10s * 1000, "ms", "");
            Row(std::string("peak memory at the ") + mode, Game(s.game).name, game.peakMib, gl.name, bareGl.peakMib,
                "MiB", std::strcmp(mode, "title") == 0 ? "goal: ratio <= 1.3, <= 107 MiB" : "");
            Row("", "", game.peakMib, sw.name, bareSw.peakMib, "MiB", "");
        }
        const Idle minimised = IdleFigures(Game(s.game), "minimised");
        Row("idle CPU per 10 s minimised", Game(s.game).name, minimised.cpuPer10s * 1000, gl.name,
            bareGl.cpuPer10s * 1000, "ms", "goal: the game's pace only, nothing drawn");
        Row("", "", minimised.cpuPer10s * 1000, sw.name, bareSw.cpuPer10s * 1000, "ms", "");
    }
}

// One whole pulse of the alert: up from 0 to 255 and back by 5 a frame.
constexpr int kAlertPulseFrames = 102;

void FrameFigure()
{
    const std::string frames = std::to_string(options.frames);
    struct Size {
        const char* game;
        int w, h;             // the bare window; 0 x 0 full screen, as the game's
        const char* shown;    // the size the player sees
    } sizes[] = {{"full", 0, 0, "full screen"}, {"window", 1280, 720, "1280 x 720"}};
    const char* figure = "CPU per drawn play-screen frame";
    for (const Size& s : sizes) {
        std::string renderer = "opengles2";
        const Program game = Game(s.game);
        const Frame drawn = FrameFigures(With(game.args, {"frame", frames}), &renderer);
        // The bare frames at the game's pace: the same renderer, and each frame started a frame
        // period after the one before, as the game's frame sleep does.
        const Program same = Bare(renderer, s.w, s.h);
        auto bare = [&](const Program& p, const Frame& paced) {
            return FrameFigures(With(p.args, {"frame", frames, std::to_string(paced.periodMs)})).cpuMs;
        };
        const std::string where = std::string(" (") + s.shown + ", " + renderer + ")";
        Row(figure, "Skip button, pointer" + where, drawn.cpuMs, same.name, bare(same, drawn), "ms",
            s.w == 0 ? "goal: ratio <= 1.5" : "");
        char paced[96];
        std::snprintf(paced, sizeof paced, "    (game paced at %.1f ms a frame)", drawn.periodMs);
        std::printf("%-38s%s\n", "", paced);
        auto skipRow = [&](const std::string& what, const Frame& skip) {
            Row("", what + where, skip.cpuMs, same.name, bare(same, skip), "ms", "");
            std::snprintf(paced, sizeof paced, "    (game paced at %.1f ms a frame, %d frames measured)",
                          skip.periodMs, skip.frames);
            std::printf("%-38s%s\n", "", paced);
        };
        skipRow("story animating", FrameFigures({runner, folders.story, s.game, "skip", frames}));
        skipRow("story animating, choice picked", FrameFigures({runner, folders.story, s.game, "skip", frames, "pick"}));
        const Frame hud = FrameFigures({runner, folders.hud, s.game, "hud"});
        Row("", "HUD start-up" + where, hud.cpuMs, same.name, bare(same, hud), "ms", "");
        std::printf("%-38s    (game paced at %.1f ms a frame; the start-up took %.2f s in %d frames, against "
                    "%d x %d ms = %.2f s)\n",
                    "", hud.periodMs, hud.periodMs * hud.frames / 1000, hud.frames, hud.frames, hud.waitMs,
                    hud.frames * hud.waitMs / 1000.0);
        // The alert over the waiting message, against the bare program drawing the same layers.
        const Frame alert = FrameFigures({runner, folders.alert, s.game, "alert", std::to_string(kAlertPulseFrames)});
        std::vector<std::string> layers = same.args;   // the same window, the layer list for the picture
        layers[2] = folders.alertLayers;
        const double bareAlert =
            FrameFigures(With(layers, {"layers", std::to_string(kAlertPulseFrames), std::to_string(alert.periodMs)})).cpuMs;
        Row("", "red alert" + where, alert.cpuMs, same.name + ", its layers", bareAlert, "ms",
            s.w == 0 ? "goal: ratio <= 1.5" : "");
        const double per10s = alert.periodMs > 0 ? 10000 / alert.periodMs / 1000 : 0;   // frames per 10 s, in s per ms
        std::printf("%-38s    (game paced at %.1f ms a frame, %d frames; CPU per 10 s of the scene: %.2f s, the bare "
                    "layers' %.2f s)\n",
                    "", alert.periodMs, alert.frames, alert.cpuMs * per10s, bareAlert * per10s);
        figure = "";
    }
}

void PlaysFigure()
{
    Child c;
    if (!c.Start({runner, folders.story, "full", "plays", std::to_string(options.plays)})) return;
    std::vector<long> peaks, rss, handles;
    long decoderPeak = 0, withDecoderPeak = 0;
    for (int i = 0; i < options.plays; i++) {
        const std::string line = c.Line("play ", 1800);
        long play = 0, peak = 0, now = 0, live = 0, decoder = 0, withDecoder = 0;
        if (line.empty() || std::sscanf(line.c_str(), "play %ld peak_kib %ld rss_kib %ld handles %ld decoder_kib %ld "
                                                      "with_decoder_kib %ld",
                                        &play, &peak, &now, &live, &decoder, &withDecoder) != 6)
            break;
        decoderPeak = std::max(decoderPeak, decoder);
        withDecoderPeak = std::max(withDecoderPeak, withDecoder);
        peaks.push_back(peak);
        rss.push_back(now);
        handles.push_back(live);
    }
    if (peaks.empty()) {
        std::printf("plays: the game did not end a play\n");
        return;
    }
    const Program gl = Bare("opengles2", 0, 0);
    const Idle bareGl = IdleFigures(gl, "idle");
    Row("peak memory over a whole play", "this game (full), play 1", peaks.front() / 1024.0, gl.name, bareGl.peakMib,
        "MiB", "goal: ratio <= 1.6");
    Row("peak memory after " + std::to_string(peaks.size()) + " plays", "this game (full)", peaks.back() / 1024.0, gl.name,
        bareGl.peakMib, "MiB", "flat: last / first play");
    std::printf("%-38s resident at the title after play 1: %.1f MiB, after play %zu: %.1f MiB (ratio %.2f)\n", "",
                rss.front() / 1024.0, rss.size(), rss.back() / 1024.0, static_cast<double>(rss.back()) / rss.front());
    std::printf("%-38s live kit handles at the title after play 1: %ld, after play %zu: %ld\n", "", handles.front(),
                handles.size(), handles.back());
    std::printf("%-38s the movie decoder process: at most %.1f MiB; with the game during the movie at most %.1f MiB\n",
                "", decoderPeak / 1024.0, withDecoderPeak / 1024.0);
}

bool ParseOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            const std::string prefix = std::string("--") + name + "=";
            return a.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
        };
        if (const char* v = value("figure")) options.figure = v;
        else if (const char* v = value("rounds")) options.rounds = std::max(1, std::atoi(v));
        else if (const char* v = value("seconds")) options.seconds = std::max(0.5, std::atof(v));
        else if (const char* v = value("frames")) options.frames = std::max(1, std::atoi(v));
        else if (const char* v = value("plays")) options.plays = std::max(1, std::atoi(v));
        else return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ParseOptions(argc, argv)) {
        std::fprintf(stderr, "usage: %s [--figure=all|startup|idle|frame|plays] [--rounds=N] [--seconds=S] "
                             "[--frames=N] [--plays=N]\n", argv[0]);
        return 2;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    XServer xvfb;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked && !xvfb.Start()) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::string driver = std::getenv("SDL_VIDEODRIVER");
    if (driver == "x11")
        std::printf("on X display %s%s\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(none)",
                    asked ? "" : " (a 1920 x 1080 Xvfb of this run)");
    else
        std::printf("on SDL's %s video driver (Xvfb not found): full screen is its desktop of 1024 x 768, and "
                    "the bare program's wait for events looks every millisecond\n", driver.c_str());
    runner = ExeDir() + "/bench_game_runner";
    bare = ExeDir() + "/bench_bare_sdl";
    if (!folders.Make()) {
        std::fprintf(stderr, "the sample game folders could not be made\n");
        return 1;
    }
    std::printf("medians of %d rounds; idle over %.1f s; %d frames; %d plays\n", options.rounds, options.seconds,
                options.frames, options.plays);
    const std::map<std::string, void (*)()> figures = {
        {"startup", StartupFigure}, {"idle", IdleFigure}, {"frame", FrameFigure}, {"plays", PlaysFigure}};
    auto load = [] {
        double one = -1;
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &one) != 1) one = -1;
            std::fclose(f);
        }
        return one;
    };
    std::printf("load average at the start: %.1f on %ld cores\n", load(), sysconf(_SC_NPROCESSORS_ONLN));
    for (const auto& [name, run] : figures)
        if (options.figure == "all" || options.figure == name) run();
    std::printf("load average at the end: %.1f\n", load());
    return 0;
}
