/*
 * Runs a private Xvfb server, and optionally openbox, for tests that need a real X display. It
 * points DISPLAY and SDL_VIDEODRIVER at that server for the object's life and restores them
 * afterwards. Every Xlib and XTest function is looked up at run time with dlopen and dlsym.
 * Functions that take an SDL window get its X display and window from SDL_GetWindowWMInfo and
 * refuse any subsystem but X11. PrivateXDisplay::Start must succeed before StartWindowManager, and
 * the destructor shuts down SDL video before stopping the manager and the server. The readers
 * return window or screen pixels as RGBA; XWindowWatch collects size changes from StructureNotify
 * events, and XTestInput sends fake keys, pointer motion and buttons.
 */
#include "support/x_server.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// After the rest: the X headers define names (None, Bool) that others use.
#include <SDL_syswm.h>

std::string FindXvfb()
{
    // The first executable Xvfb found in the two folders wins; empty when neither has one.
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/Xvfb";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// The server's number is one of its own (from the process id), not the lowest free one: a
// server of a test running beside this one that ends just then could otherwise take the
// socket of the next server given its number along with it.
bool PrivateXServer::Start(int width, int height)
{
    const std::string xvfb = FindXvfb();
    if (xvfb.empty()) return false;
    // A server that ends while the test talks to it (the test's own checks or the kit's) then
    // shows as a lost connection, which Xlib names, and not as a test killed by SIGPIPE without
    // a word. The kit ignores SIGPIPE as well once it is on X.
    signal(SIGPIPE, SIG_IGN);
    for (int tries = 0; tries < 20; tries++) {
        // Numbers run from 200 to 899. With pid 1000 on the first try of a new object, 7000 % 700
        // is 0, giving 200. starts_ keeps counting across calls, so a later Start on the same
        // object tries other numbers.
        const int number = 200 + static_cast<int>((getpid() * 7 + tries * 13 + starts_++ * 29) % 700);
        // A number already in use makes Xvfb exit without writing anything, so StartAs fails and
        // Stop reaps that process before the next try.
        if (StartAs(xvfb, number, width, height) && Connectable()) return true;
        Stop();
    }
    return false;
}

void PrivateXServer::Stop()
{
    // Does nothing when no server runs. waitpid reaps the ended process, and pid_ -1 makes a
    // second Stop a no-op.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool PrivateXServer::StartAs(const std::string& xvfb, int number, int width, int height)
{
    int fds[2];
    // The pipe carries Xvfb's readiness: -displayfd names the child's write end.
    if (pipe(fds) != 0) return false;
    display_ = ":" + std::to_string(number);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        // The server's output is silenced. If exec fails, _exit leaves the child without running
        // the test process's exit handlers.
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        // -noreset: a server resets when its last client goes, and refuses connections while it
        // does, so a client coming just after the readiness check could find no display.
        execl(xvfb.c_str(), "Xvfb", display_.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its own write end. Without this, read would never see end-of-file when the
    // server exits without writing.
    close(fds[1]);
    // The server writes its number when it is ready; it ends without a word when the number is
    // taken.
    char buffer[32] = {};
    // Blocks until the server writes its number or every write end is closed. A failed fork gives
    // -1, and the buffer's last byte stays 0.
    ssize_t n = pid_ > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
    close(fds[0]);
    return n > 0;
}

bool PrivateXServer::Connectable() const
{
    // Opening and closing a connection proves the display accepts clients, beyond having written
    // its number.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XCloseDisplay"));
    void* d = open && closeDisplay ? open(display_.c_str()) : nullptr;
    if (d) closeDisplay(d);
    return d != nullptr;
}

std::string FindOpenbox()
{
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/openbox";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

namespace {

// A function of a loaded library, as the type F.
template <typename F>
F Function(void* library, const char* name)
{
    // Null when the library has no such symbol.
    return reinterpret_cast<F>(dlsym(library, name));
}

// Asks the window manager, every poll while it holds the screen's manager selection, for the
// frame margins of an unmapped window of this function's own; true once it has answered.
bool AnswersFrameRequest(void* xlib, Display* d, pid_t manager)
{
    auto internAtom = Function<Atom (*)(Display*, const char*, Bool)>(xlib, "XInternAtom");
    auto owner = Function<Window (*)(Display*, Atom)>(xlib, "XGetSelectionOwner");
    auto defaultRoot = Function<Window (*)(Display*)>(xlib, "XDefaultRootWindow");
    auto createWindow = Function<Window (*)(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                            unsigned long)>(xlib, "XCreateSimpleWindow");
    auto destroyWindow = Function<int (*)(Display*, Window)>(xlib, "XDestroyWindow");
    auto sendEvent = Function<Status (*)(Display*, Window, Bool, long, XEvent*)>(xlib, "XSendEvent");
    auto sync = Function<int (*)(Display*, Bool)>(xlib, "XSync");
    auto getProperty = Function<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                        unsigned long*, unsigned char**)>(xlib, "XGetWindowProperty");
    auto xfree = Function<int (*)(void*)>(xlib, "XFree");
    // Any missing function makes the check fail rather than call through null.
    if (!internAtom || !owner || !defaultRoot || !createWindow || !destroyWindow || !sendEvent || !sync ||
        !getProperty || !xfree)
        return false;
    const Window root = defaultRoot(d);
    // A 1 x 1 probe window under the root that is never mapped.
    const Window probe = createWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    // WM_S0 is the window-manager selection of screen 0.
    const Atom selection = internAtom(d, "WM_S0", False);
    const Atom request = internAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = internAtom(d, "_NET_FRAME_EXTENTS", False);
    bool answered = false;
    // Up to 200 rounds of 20 ms, about 4 seconds.
    for (int tries = 0; tries < 200 && !answered; tries++) {
        // Stops early when the manager process has exited; WNOHANG returns its pid only then, and
        // the call also reaps it.
        if (waitpid(manager, nullptr, WNOHANG) == manager) break;
        // The request goes only to a manager that holds the selection; before that, the loop just
        // waits and checks.
        if (owner(d, selection)) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = probe;
            e.xclient.message_type = request;
            e.xclient.format = 32;
            sendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            sync(d, False);
        }
        usleep(20000);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for up to four longs of _NET_FRAME_EXTENTS on the probe. A type other than 0 means
        // the property now exists, so the manager answered from its event loop.
        if (getProperty(d, probe, extents, 0, 4, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success)
            answered = type != 0;
        if (data) xfree(data);
    }
    destroyWindow(d, probe);
    return answered;
}

// True once a window manager holds the screen and answers its clients. openbox takes the manager
// selection early in its start-up, and a window mapped before that start-up is over may never be
// managed; it answers a request for a window's frame margins only from its event loop.
bool WindowManagerAnswers(const std::string& display, pid_t manager)
{
    // The check uses its own short-lived connection, which is closed before the library is
    // unloaded.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    auto open = Function<Display* (*)(const char*)>(xlib, "XOpenDisplay");
    auto closeDisplay = Function<int (*)(Display*)>(xlib, "XCloseDisplay");
    Display* d = open && closeDisplay ? open(display.c_str()) : nullptr;
    const bool answered = d && AnswersFrameRequest(xlib, d, manager);
    if (d) closeDisplay(d);
    dlclose(xlib);
    return answered;
}

}  // namespace

bool PrivateXDisplay::StartWindowManager(const char* configuration)
{
    const std::string openbox = FindOpenbox();
    // Start must have run, since the server's display name is empty before then.
    if (openbox.empty() || server_.Display().empty()) return false;
    // The user's own configuration is never read: the test names the one openbox runs on.
    std::string file = "/dev/null";
    if (configuration) {
        // The given text goes into a new file from mkstemp. The path is kept in configurationFile_
        // so the destructor can delete it.
        char path[] = "/tmp/openbox-rc-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return false;
        configurationFile_ = path;
        const size_t length = strlen(configuration);
        const bool written = write(fd, configuration, length) == static_cast<ssize_t>(length);
        close(fd);
        if (!written) return false;
        file = configurationFile_;
    }
    // openbox inherits DISPLAY, which Start set through Keep, so it runs on the private server;
    // its output is discarded.
    windowManager_ = fork();
    if (windowManager_ == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(openbox.c_str(), "openbox", "--config-file", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // True only when the fork worked and the manager answered the frame request.
    return windowManager_ > 0 && WindowManagerAnswers(server_.Display(), windowManager_);
}

bool PrivateXDisplay::Start(int width, int height)
{
    // The environment changes only after the server is up, and each variable's old value is saved
    // by Keep.
    if (!server_.Start(width, height)) return false;
    Keep("DISPLAY", server_.Display().c_str());
    Keep("SDL_VIDEODRIVER", "x11");
    return true;
}

PrivateXDisplay::~PrivateXDisplay()
{
    // SDL lets go of the display before the server ends: a connection still open then is lost,
    // which ends the program.
    while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The manager is stopped and reaped, its configuration file deleted, and only then the server
    // stopped.
    if (windowManager_ > 0) {
        kill(windowManager_, SIGTERM);
        waitpid(windowManager_, nullptr, 0);
    }
    if (!configurationFile_.empty()) unlink(configurationFile_.c_str());
    server_.Stop();
    // Variables that had no value before are unset rather than set to an empty string.
    for (auto& [name, value] : kept_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
}

void PrivateXDisplay::Keep(const char* name, const char* value)
{
    const char* old = std::getenv(name);
    // nullopt marks a variable that was unset, so the destructor can tell it from an empty one.
    kept_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value, 1);
}

namespace {

// Counts the mask's trailing zero bits: 0xff0000 gives 16, and a zero mask gives 0.
int MaskShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

}  // namespace

bool ReadWindowThroughX(SDL_Window* window, int& width, int& height, std::vector<uint8_t>& rgba)
{
    using GetImage = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    using Sync = int (*)(Display*, Bool);
    using GetAttributes = int (*)(Display*, Window, XWindowAttributes*);
    // RTLD_NOLOAD returns a handle only if libX11 is already loaded. dlclose then drops only this
    // handle's reference.
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return false;
    auto getImage = reinterpret_cast<GetImage>(dlsym(lib, "XGetImage"));
    auto sync = reinterpret_cast<Sync>(dlsym(lib, "XSync"));
    auto getAttributes = reinterpret_cast<GetAttributes>(dlsym(lib, "XGetWindowAttributes"));
    dlclose(lib);   // SDL keeps it loaded
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!getImage || !sync || !getAttributes || !window || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    // The size the server gives the window now, which SDL may not have heard of yet.
    sync(info.info.x11.display, False);
    XWindowAttributes attributes;
    // Only a viewable window is read; XGetImage on one that is not viewable is an error in X.
    if (!getAttributes(info.info.x11.display, info.info.x11.window, &attributes) || attributes.map_state != IsViewable)
        return false;
    width = attributes.width;
    height = attributes.height;
    XImage* image = getImage(info.info.x11.display, info.info.x11.window, 0, 0, width, height, ~0UL, ZPixmap);
    if (!image) return false;
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const unsigned long pixel = image->f.get_pixel(image, x, y);
            uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Each channel is masked and shifted down. With red mask 0xff0000, pixel 0x336699
            // gives red 0x33.
            for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>((pixel & masks[c]) >> MaskShift(masks[c]));
            out[3] = 255;
        }
    image->f.destroy_image(image);
    return true;
}

bool ReadScreenThroughX(int x, int y, int width, int height, std::vector<uint8_t>& rgba)
{
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    auto defaultRoot = reinterpret_cast<Window (*)(Display*)>(dlsym(xlib, "XDefaultRootWindow"));
    using GetImage = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    auto getImage = reinterpret_cast<GetImage>(dlsym(xlib, "XGetImage"));
    bool read = false;
    // A null name opens the display named in DISPLAY, the private one while a PrivateXDisplay is
    // alive. The rectangle is in root-window coordinates.
    Display* d = open && closeDisplay && defaultRoot && getImage ? open(nullptr) : nullptr;
    if (d) {
        if (XImage* image = getImage(d, defaultRoot(d), x, y, width, height, ~0UL, ZPixmap)) {
            const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
            const int shifts[3] = {MaskShift(masks[0]), MaskShift(masks[1]), MaskShift(masks[2])};
            // 32-bit pixels are read straight from the image's rows; other depths a pixel at a time.
            const bool direct = image->bits_per_pixel == 32;
            rgba.resize(static_cast<size_t>(width) * height * 4);
            for (int row = 0; row < height; row++) {
                // Rows are stepped by bytes_per_line, which can exceed width times 4 through
                // padding.
                const auto* pixels = reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(row) * image->bytes_per_line);
                for (int column = 0; column < width; column++) {
                    const unsigned long pixel = direct ? pixels[column] : image->f.get_pixel(image, column, row);
                    uint8_t* out = &rgba[(static_cast<size_t>(row) * width + column) * 4];
                    for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>((pixel & masks[c]) >> shifts[c]);
                    out[3] = 255;
                }
            }
            image->f.destroy_image(image);
            read = true;
        }
        closeDisplay(d);
    }
    dlclose(xlib);
    return read;
}

bool MaximiseThroughWindowManager(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Only an SDL window on X11 can be asked.
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return false;
    auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
    auto defaultRoot = reinterpret_cast<Window (*)(Display*)>(dlsym(xlib, "XDefaultRootWindow"));
    auto sendEvent = reinterpret_cast<int (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
    dlclose(xlib);   // SDL keeps it loaded
    if (!internAtom || !defaultRoot || !sendEvent || !flush) return false;
    Display* d = info.info.x11.display;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = info.info.x11.window;
    // A _NET_WM_STATE client message sent to the root, where the window manager picks it up; it
    // has no effect without one.
    e.xclient.message_type = internAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;   // add
    e.xclient.data.l[1] = static_cast<long>(internAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = static_cast<long>(internAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 2;   // asked by the user (a pager, a button)
    sendEvent(d, defaultRoot(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // XFlush sends without waiting for the server, so true means only that the request went out,
    // not that the window is maximised yet.
    flush(d);
    return true;
}

namespace {

template <typename F>
F XFunction(const char* name)
{
    // Looked up in the libX11 that SDL already loaded; null when it is not loaded.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return nullptr;
    auto f = Function<F>(xlib, name);
    dlclose(xlib);   // SDL keeps it loaded
    return f;
}

}  // namespace

bool XWindowWatch::Start(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    auto open = XFunction<Display* (*)(const char*)>("XOpenDisplay");
    auto select = XFunction<int (*)(Display*, Window, long)>("XSelectInput");
    auto getAttributes = XFunction<int (*)(Display*, Window, XWindowAttributes*)>("XGetWindowAttributes");
    auto sync = XFunction<int (*)(Display*, Bool)>("XSync");
    if (!open || !select || !getAttributes || !sync) return false;
    // A connection of its own, separate from SDL's, so these events are not taken from SDL's
    // queue.
    Display* d = open(nullptr);
    if (!d) return false;
    // display_ is stored before any later failure, so the destructor still closes it.
    display_ = d;
    window_ = info.info.x11.window;
    // StructureNotifyMask delivers map, unmap and configure events for the window.
    select(d, window_, StructureNotifyMask);
    XWindowAttributes a;
    if (!getAttributes(d, window_, &a)) return false;
    // The starting map state and size are recorded, so only later changes of size are listed.
    mapped_ = a.map_state != IsUnmapped;
    width_ = a.width;
    height_ = a.height;
    // XSync makes the server apply the selection before Start returns, so no later event is
    // missed.
    sync(d, False);
    return true;
}

const std::vector<XWindowWatch::Change>& XWindowWatch::Changes()
{
    auto pending = XFunction<int (*)(Display*)>("XPending");
    auto next = XFunction<int (*)(Display*, XEvent*)>("XNextEvent");
    auto sync = XFunction<int (*)(Display*, Bool)>("XSync");
    Display* d = static_cast<Display*>(display_);
    if (!d || !pending || !next || !sync) return changes_;
    // XSync brings every event up to now into the local queue, then all of them are drained.
    sync(d, False);
    while (pending(d) > 0) {
        XEvent e;
        next(d, &e);
        if (e.type == MapNotify) mapped_ = true;
        if (e.type == UnmapNotify) mapped_ = false;
        // Only a size change of the watched window itself counts. A move with the same size adds
        // nothing, and each entry records whether the window was mapped then.
        if (e.type == ConfigureNotify && e.xconfigure.window == window_ &&
            (e.xconfigure.width != width_ || e.xconfigure.height != height_)) {
            width_ = e.xconfigure.width;
            height_ = e.xconfigure.height;
            changes_.push_back({mapped_, width_, height_});
        }
    }
    // The list accumulates across calls and is never cleared.
    return changes_;
}

XWindowWatch::~XWindowWatch()
{
    auto closeDisplay = XFunction<int (*)(Display*)>("XCloseDisplay");
    // Closes the connection only if Start opened one.
    if (display_ && closeDisplay) closeDisplay(static_cast<Display*>(display_));
}

bool ReadFrameThroughX(SDL_Window* window, SDL_Rect& frame)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    auto open = XFunction<Display* (*)(const char*)>("XOpenDisplay");
    auto closeDisplay = XFunction<int (*)(Display*)>("XCloseDisplay");
    auto queryTree = XFunction<Status (*)(Display*, Window, Window*, Window*, Window**, unsigned*)>("XQueryTree");
    auto getAttributes = XFunction<Status (*)(Display*, Window, XWindowAttributes*)>("XGetWindowAttributes");
    auto xfree = XFunction<int (*)(void*)>("XFree");
    if (!open || !closeDisplay || !queryTree || !getAttributes || !xfree) return false;
    Display* d = open(nullptr);
    if (!d) return false;
    // Up from the window to the child of the root that holds it.
    Window outer = info.info.x11.window;
    bool read = true;
    // Walks up through parents until the parent is the root. Under a reparenting manager this
    // reaches its frame; otherwise it stays at the window itself.
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!queryTree(d, outer, &root, &parent, &children, &count)) {
            read = false;
            break;
        }
        // The child list returned by XQueryTree is freed each round.
        if (children) xfree(children);
        if (parent == root) break;
        outer = parent;
    }
    XWindowAttributes a;
    read = read && getAttributes(d, outer, &a);
    // x and y are relative to the root, its parent. The size includes the border on both sides.
    if (read) frame = {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    // The connection is closed whether or not the frame could be read.
    closeDisplay(d);
    return read;
}

bool XTestInput::Open()
{
    xlib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    // Both libraries are loaded locally, with handles kept until the destructor.
    if (!xlib_ || !xtst_) return false;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib_, "XOpenDisplay"));
    display_ = open ? open(nullptr) : nullptr;
    // True only with an open display and all three fake-event functions present. Key, MoveTo and
    // Button call through without checking, so they are for use after Open returned true.
    return display_ && dlsym(xtst_, "XTestFakeKeyEvent") && dlsym(xtst_, "XTestFakeButtonEvent") &&
           dlsym(xtst_, "XTestFakeMotionEvent");
}

XTestInput::~XTestInput()
{
    // The display is closed while libX11 is still loaded, since XCloseDisplay lives in it.
    if (display_) reinterpret_cast<int (*)(void*)>(dlsym(xlib_, "XCloseDisplay"))(display_);
    if (xtst_) dlclose(xtst_);
    if (xlib_) dlclose(xlib_);
}

bool XTestInput::Focus(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!display_ || !window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Focus goes to the SDL window at CurrentTime, reverting to the pointer root. XSync waits
    // until the server has done it.
    reinterpret_cast<int (*)(void*, Window, int, Time)>(dlsym(xlib_, "XSetInputFocus"))(
        display_, info.info.x11.window, RevertToPointerRoot, CurrentTime);
    reinterpret_cast<int (*)(void*, Bool)>(dlsym(xlib_, "XSync"))(display_, False);
    return true;
}

void XTestInput::Key(unsigned long keysym, bool down)
{
    // The keysym is mapped to this display's keycode on each call.
    auto keycode = reinterpret_cast<KeyCode (*)(void*, KeySym)>(dlsym(xlib_, "XKeysymToKeycode"));
    reinterpret_cast<int (*)(void*, unsigned, Bool, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"))(
        display_, keycode(display_, keysym), down, CurrentTime);
    // Every fake event is synced, so it has reached the server when the method returns.
    reinterpret_cast<int (*)(void*, Bool)>(dlsym(xlib_, "XSync"))(display_, False);
}

void XTestInput::MoveTo(int x, int y)
{
    // Screen -1 means the current screen; x and y are root-window coordinates.
    reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst_, "XTestFakeMotionEvent"))(
        display_, -1, x, y, CurrentTime);
    reinterpret_cast<int (*)(void*, Bool)>(dlsym(xlib_, "XSync"))(display_, False);
}

void XTestInput::Button(unsigned button, bool down)
{
    // X button numbers: 1 is left, 2 middle, 3 right.
    reinterpret_cast<int (*)(void*, unsigned, Bool, unsigned long)>(dlsym(xtst_, "XTestFakeButtonEvent"))(
        display_, button, down, CurrentTime);
    reinterpret_cast<int (*)(void*, Bool)>(dlsym(xlib_, "XSync"))(display_, False);
}
