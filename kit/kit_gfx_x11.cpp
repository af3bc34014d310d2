// Kit graphics on X11: the window's background, the frame a window manager puts around it, and
// its keyboard focus. Without a background (SDL makes its windows so) the X server leaves
// whatever the screen held in a part of the window that was resized or exposed until the program
// draws there, which it cannot do while it loads: the start-up question's pixels, another
// window's, or stale blocks. A black background makes the server fill that part at once.
#include <SDL.h>
#include <SDL_syswm.h>

#include <dlfcn.h>

#include "kit/kit_gfx_local.h"

namespace {

// How long a window shown again waits for the keyboard focus it asked for.
constexpr int kFocusWaitMs = 250;

// A function of the Xlib that SDL loaded (null where SDL runs on another window system).
template <typename F>
F Xlib(const char* name)
{
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return nullptr;
    F f = reinterpret_cast<F>(dlsym(xlib, name));
    dlclose(xlib);   // the NOLOAD reference only; SDL keeps the library loaded
    return f;
}

// The kit's window as an X window, on SDL's connection; false when it is not one.
bool KitXWindow(Display** display, Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!kitGfx.window || !SDL_GetWindowWMInfo(kitGfx.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *window = info.info.x11.window;
    return true;
}

}  // namespace

void KitSetWindowBackgroundBlack()
{
    Display* display = nullptr;
    Window window = 0;
    if (!KitXWindow(&display, &window)) return;
    auto setBackground = Xlib<int (*)(Display*, Window, unsigned long)>("XSetWindowBackground");
    auto blackPixel = Xlib<unsigned long (*)(Display*, int)>("XBlackPixel");
    auto defaultScreen = Xlib<int (*)(Display*)>("XDefaultScreen");
    auto flush = Xlib<int (*)(Display*)>("XFlush");
    if (!setBackground || !blackPixel || !defaultScreen || !flush) return;
    setBackground(display, window, blackPixel(display, defaultScreen(display)));
    flush(display);
}

bool KitReadWindowFrame(KitWindowFrame* frame)
{
    Display* display = nullptr;
    Window window = 0;
    if (!KitXWindow(&display, &window)) return false;
    auto sync = Xlib<int (*)(Display*, Bool)>("XSync");
    auto queryTree = Xlib<Status (*)(Display*, Window, Window*, Window*, Window**, unsigned*)>("XQueryTree");
    auto xfree = Xlib<int (*)(void*)>("XFree");
    auto getAttributes = Xlib<Status (*)(Display*, Window, XWindowAttributes*)>("XGetWindowAttributes");
    auto translate = Xlib<Bool (*)(Display*, Window, Window, int, int, int*, int*, Window*)>("XTranslateCoordinates");
    if (!sync || !queryTree || !xfree || !getAttributes || !translate) return false;
    // After every request made so far, the window manager's answers to them included.
    sync(display, False);
    // The frame is the window's ancestor just below the root. A window manager may drop it at any
    // moment (the window leaves the screen); a request about it then fails, and the error
    // handler lets that pass (kit_display_loss.cpp).
    Window outer = window, root = 0;
    for (;;) {
        Window parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!queryTree(display, outer, &root, &parent, &children, &count)) return false;
        if (children) xfree(children);
        if (parent == root || parent == 0) break;
        outer = parent;
    }
    XWindowAttributes outerAttributes, own;
    int x = 0, y = 0;
    Window child = 0;
    if (!getAttributes(display, outer, &outerAttributes) || !getAttributes(display, window, &own) ||
        !translate(display, window, root, 0, 0, &x, &y, &child))
        return false;
    frame->x = outerAttributes.x;
    frame->y = outerAttributes.y;
    frame->width = outerAttributes.width + 2 * outerAttributes.border_width;
    frame->height = outerAttributes.height + 2 * outerAttributes.border_width;
    frame->left = x - frame->x;
    frame->top = y - frame->y;
    frame->right = frame->width - frame->left - own.width;
    frame->bottom = frame->height - frame->top - own.height;
    frame->shown = outerAttributes.map_state == IsViewable;
    return true;
}

bool KitWindowHasFocus()
{
    Display* display = nullptr;
    Window window = 0;
    if (!KitXWindow(&display, &window)) return false;
    auto getFocus = Xlib<int (*)(Display*, Window*, int*)>("XGetInputFocus");
    Window focus = 0;
    int revert = 0;
    return getFocus && getFocus(display, &focus, &revert) && focus == window;
}

void KitAwaitWindowFocus()
{
    Display* display = nullptr;
    Window window = 0;
    if (!KitXWindow(&display, &window) || KitWindowHasFocus()) return;
    // Asked of the window manager (SDL sends it the activation request with the time of the
    // player's last input), which gives it a moment later: a window manager may give no window
    // the focus on its own as it comes on the screen.
    SDL_RaiseWindow(kitGfx.window);
    for (int waited = 0; waited < kFocusWaitMs && !KitWindowHasFocus(); waited += 5) SDL_Delay(5);
}
