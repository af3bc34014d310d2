// A lost display: the X connection broke (the server ended, the client was killed) or the
// window went under the program (destroyed by another client). Xlib's own handlers would call
// exit(), which runs the static destructors while the audio thread still mixes from them. The
// kit's handlers say so in one line and end the process at once instead: no destructor runs,
// and no file of the game is being written on the thread that Xlib calls them on (saves are
// written in SQLite transactions, which a broken-off run leaves whole either way).
// A window of another client that is gone is no loss: SDL asks for the window manager's frame
// around the game's window and then uses it, and the window manager drops that frame whenever
// the window leaves the screen (as it does while it changes its size), so the frame may be gone
// by the time it is used.
#include <SDL.h>
#include <SDL_syswm.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "kit/kit_internal.h"

namespace {

int OnIOError(Display*)
{
    KitDisplayLost("the connection to the X server was lost");
}

// True when the error names a window that is gone but is not the game's own.
bool AboutAnotherGoneWindow(const XErrorEvent& event)
{
    if (event.error_code != BadWindow && event.error_code != BadDrawable) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* window = KitWindow();
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    return event.resourceid != info.info.x11.window;
}

int OnXError(Display*, XErrorEvent* event)
{
    if (event && AboutAnotherGoneWindow(*event)) return 0;
    char why[96];
    snprintf(why, sizeof why, "the X server refused a request to the game's window (error %u, request %u)",
             event ? event->error_code : 0u, event ? event->request_code : 0u);
    KitDisplayLost(why);
}

}  // namespace

void KitDisplayLost(const char* why)
{
    // Only async-signal-safe calls: Xlib may be anywhere in its own state.
    char line[256];
    int n = snprintf(line, sizeof line, "marnevo: the display was lost (%s); the game ends\n", why ? why : "");
    if (n > 0) {
        ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
        (void)ignored;
    }
    _exit(kDisplayLostExitCode);
}

void KitWatchDisplayLoss()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // The Xlib that SDL loaded; the handlers are the process's, whoever set them last. Set
    // after SDL's video start, they take the place of SDL's own error handler, which ends in
    // Xlib's exit() as well.
    // A write to a broken connection would end the process by SIGPIPE before Xlib saw the
    // error; ignored, the write fails and Xlib calls the I/O handler below.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    auto setIOHandler = reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
    auto setHandler = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
    if (setIOHandler) setIOHandler(OnIOError);
    if (setHandler) setHandler(OnXError);
    dlclose(xlib);   // the NOLOAD reference only; SDL keeps the library loaded
}
