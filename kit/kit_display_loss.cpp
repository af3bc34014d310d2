// A lost display: the X connection broke (the server ended, the client was killed) or the
// window went under the program (destroyed by another client). Xlib's own handlers would call
// exit(), which runs the static destructors while the audio thread still mixes from them. The
// kit's handlers say so in one line and end the process at once instead: no destructor runs,
// and no file of the game is being written on the thread that Xlib calls them on (saves are
// written in SQLite transactions, which a broken-off run leaves whole either way).
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "kit/kit_internal.h"

namespace {

// The parts of Xlib's error event that the line names (the layout of XErrorEvent).
struct XErrorEventHead {
    int type;
    void* display;
    unsigned long resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};

using XIOErrorHandler = int (*)(void*);
using XErrorHandler = int (*)(void*, XErrorEventHead*);

int OnIOError(void*)
{
    KitDisplayLost("the connection to the X server was lost");
}

int OnXError(void*, XErrorEventHead* event)
{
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
