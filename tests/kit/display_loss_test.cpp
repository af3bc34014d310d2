// A lost display ends the program in one line, with a non-zero code and no crash, while a
// sound plays: the X server ends, the client is killed, or the window is destroyed by another
// client (on a private Xvfb), and the kit's lost-display path itself (without X). A window of
// another client that is gone when the game names it is no loss.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_internal.h"
#include "support/temp_folders.h"
#include "support/x_server.h"

namespace {

bool MakeLoopSound(const std::string& path)
{
    std::string command = std::string(MARNEVO_TOOLS_DIR) + "/make-media ogg '" + path + "' 0.5 440 0 22050 > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts the kit, plays a looping sound and draws frames until the kit reports quit; the
// window's X id goes to idPipe once the first frame is shown. Runs in a child process.
[[noreturn]] void RunKitUntilLost(int idPipe)
{
    SetScreenMode(320, 120, 32, 60);
    ChangeWindowMode(1);
    SetRunWhenInactive(1);   // there is no window manager to give the window the focus
    if (StartLibrary() != 0) {
        fprintf(stderr, "the kit did not start: %s\n", SDL_GetError());
        _exit(5);
    }
    KitHandle sound = LoadSoundFile("loop.ogg", 3, -1);
    if (sound <= 0 || PlaySoundHandle(sound, PLAY_LOOP, 1) != 0) _exit(6);
    for (int frame = 0; frame < 2000; frame++) {
        if (ProcessWindowMessages() != 0) break;
        ClearDrawTarget();
        DrawRectangle(0, 0, 320, 120, MakeColorValue(frame % 256, 64, 128), 1);
        PresentScreen();
        if (frame == 0) {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            unsigned long id = SDL_GetWindowWMInfo(KitWindow(), &info) ? info.info.x11.window : 0;
            if (write(idPipe, &id, sizeof id) != static_cast<ssize_t>(sizeof id)) _exit(8);
        }
        WaitFrameMilliseconds(10);
    }
    _exit(7);   // the loop ended on its own: the loss was never seen
}

// Another client's request on the game's window: XKillClient (what xkill does) or
// XDestroyWindow.
bool ActOnWindow(const std::string& display, unsigned long window, const char* call)
{
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto act = reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(xlib, call));
    auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(xlib, "XSync"));
    auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XCloseDisplay"));
    void* d = nullptr;
    for (int i = 0; i < 100 && open && !d; i++) {
        d = open(display.c_str());
        if (!d) usleep(20 * 1000);
    }
    bool ok = d && act && sync && closeDisplay;
    if (ok) {
        act(d, window);
        sync(d, 0);
        closeDisplay(d);
    }
    return ok;
}

enum class Loss { ServerEnds, ClientKilled, WindowDestroyed };

struct LossCase {
    const char* name;
    Loss loss;
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayLossTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(DisplayLossTest, EndsWithOneLineAndNoCrash)
{
    if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string folder = MakeTestTempFolder("marnevo-display-loss");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(MakeLoopSound(folder + "/loop.ogg"));
    // The loss is what is tested, not the start: on a busy machine a private server or the
    // kit's first frame on it may fail now and then, and is tried again.
    PrivateXServer server;
    pid_t game = -1;
    int errFd = -1;
    unsigned long window = 0;
    bool shown = false;
    std::string startErrors;
    for (int attempt = 0; attempt < 3 && !shown; attempt++) {
        server.Stop();
        if (!server.Start(640, 480)) continue;
        int idPipe[2], errPipe[2];
        ASSERT_EQ(pipe(idPipe), 0);
        ASSERT_EQ(pipe(errPipe), 0);
        game = fork();
        ASSERT_GE(game, 0);
        if (game == 0) {
            close(idPipe[0]);
            close(errPipe[0]);
            dup2(errPipe[1], STDERR_FILENO);
            if (chdir(folder.c_str()) != 0) _exit(4);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("DISPLAY", server.Display().c_str(), 1);
            RunKitUntilLost(idPipe[1]);
        }
        close(idPipe[1]);
        close(errPipe[1]);
        errFd = errPipe[0];
        pollfd waitForId{idPipe[0], POLLIN, 0};
        shown = poll(&waitForId, 1, 20000) == 1 &&
                read(idPipe[0], &window, sizeof window) == static_cast<ssize_t>(sizeof window);
        close(idPipe[0]);
        if (!shown) {
            int status = 0;
            kill(game, SIGKILL);
            waitpid(game, &status, 0);
            startErrors += "attempt " + std::to_string(attempt) + ": status " + std::to_string(status) + "\n";
            close(errFd);
            errFd = -1;
        }
    }
    ASSERT_TRUE(shown) << "the kit did not show its window on a private X server:\n" << startErrors;
    usleep(200 * 1000);   // the sound is mixing
    switch (GetParam().loss) {
    case Loss::ServerEnds: server.Stop(); break;
    case Loss::ClientKilled: EXPECT_TRUE(ActOnWindow(server.Display(), window, "XKillClient")); break;
    case Loss::WindowDestroyed: EXPECT_TRUE(ActOnWindow(server.Display(), window, "XDestroyWindow")); break;
    }
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && ended == 0; i++) {
        ended = waitpid(game, &status, WNOHANG);
        if (ended == 0) usleep(10 * 1000);
    }
    if (ended == 0) {
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
    }
    std::string err;
    char buffer[4096];
    ssize_t n;
    while ((n = read(errFd, buffer, sizeof buffer)) > 0) err.append(buffer, static_cast<size_t>(n));
    close(errFd);
    ASSERT_NE(ended, 0) << "still running 10 s after the display was lost: " << err;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ": " << err;
    EXPECT_EQ(WEXITSTATUS(status), kDisplayLostExitCode) << err;
    size_t lines = 0;
    for (size_t at = err.find("marnevo: "); at != std::string::npos; at = err.find("marnevo: ", at + 1)) lines++;
    EXPECT_EQ(lines, 1u) << err;
    EXPECT_NE(err.find("marnevo: the display was lost"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Kit, DisplayLossTest,
                         ::testing::Values(LossCase{"ServerEnds", Loss::ServerEnds},
                                           LossCase{"ClientKilled", Loss::ClientKilled},
                                           LossCase{"WindowDestroyed", Loss::WindowDestroyed}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// The path the X handlers take, without X: with a sound mixing on the audio thread, the
// process ends at once with the line and the code, and runs no destructor.
TEST(DisplayLossPath, EndsAtOnceWhileTheMixerRuns)
{
    const std::string folder = MakeTestTempFolder("marnevo-display-loss");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(MakeLoopSound(folder + "/loop.ogg"));
    ASSERT_EQ(chdir(folder.c_str()), 0);
    EXPECT_EXIT(
        {
            SetScreenMode(320, 120, 32, 60);
            if (StartLibrary() != 0) _exit(5);
            KitHandle sound = LoadSoundFile("loop.ogg", 3, -1);
            if (sound <= 0 || PlaySoundHandle(sound, PLAY_LOOP, 1) != 0) _exit(6);
            SDL_Delay(100);
            KitDisplayLost("a test");
        },
        ::testing::ExitedWithCode(kDisplayLostExitCode), "^marnevo: the display was lost \\(a test\\); the game ends\n$");
}

// Starts the kit, makes a window on a connection of its own and destroys it, then names that
// window and the game's own in requests on the game's connection; ends with 0 when the first
// failed, the second worked, and the game lived through both.
[[noreturn]] void UseAGoneWindowThenEnd()
{
    SetScreenMode(160, 100, 32, 60);
    ChangeWindowMode(1);
    if (StartLibrary() != 0) _exit(5);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(KitWindow(), &info)) _exit(6);
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    auto root = reinterpret_cast<Window (*)(Display*)>(dlsym(xlib, "XDefaultRootWindow"));
    auto create = reinterpret_cast<Window (*)(Display*, Window, int, int, unsigned, unsigned, unsigned,
                                              unsigned long, unsigned long)>(dlsym(xlib, "XCreateSimpleWindow"));
    auto destroy = reinterpret_cast<int (*)(Display*, Window)>(dlsym(xlib, "XDestroyWindow"));
    auto sync = reinterpret_cast<int (*)(Display*, int)>(dlsym(xlib, "XSync"));
    auto translate = reinterpret_cast<int (*)(Display*, Window, Window, int, int, int*, int*, Window*)>(
        dlsym(xlib, "XTranslateCoordinates"));
    Display* other = open(nullptr);
    if (!other) _exit(7);
    const Window gone = create(other, root(other), 0, 0, 10, 10, 0, 0, 0);
    destroy(other, gone);
    sync(other, 0);
    Display* game = info.info.x11.display;
    int x = 0, y = 0;
    Window child = 0;
    const int onGone = translate(game, gone, root(game), 0, 0, &x, &y, &child);
    const int onOwn = translate(game, info.info.x11.window, root(game), 0, 0, &x, &y, &child);
    sync(game, 0);
    closeDisplay(other);
    EndLibrary();
    _exit(onGone == 0 && onOwn != 0 ? 0 : 8);
}

// A window of another client gone between the request that found it and the one that uses it
// (a window manager's frame, dropped whenever the game's window leaves the screen): the request
// fails and the game goes on, where a request on the game's own window still works.
TEST(DisplayLossPath, AnotherClientsGoneWindowIsNoLoss)
{
    PrivateXDisplay display;
    if (!display.Start(320, 200)) GTEST_SKIP() << "Xvfb is not installed (deps.sh installs it)";
    const std::string folder = MakeTestTempFolder("marnevo-display-loss");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(chdir(folder.c_str()), 0);
    EXPECT_EXIT(UseAGoneWindowThenEnd(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
