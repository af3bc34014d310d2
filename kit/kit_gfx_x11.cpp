// Kit graphics on X11: the window's background and its place on the screen. Without a
// background (SDL makes its windows so) the X server leaves whatever the screen held in a part
// of the window that was resized or exposed until the program draws there, which it cannot do
// while it loads: the start-up question's pixels, another window's, or stale blocks. A black
// background makes the server fill that part at once.
#include <SDL.h>
#include <SDL_syswm.h>

#include <dlfcn.h>

#include "kit/kit_gfx_local.h"

void KitSetWindowBackgroundBlack()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!kitGfx.window || !SDL_GetWindowWMInfo(kitGfx.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // The Xlib that SDL loaded.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    auto setBackground = reinterpret_cast<int (*)(Display*, Window, unsigned long)>(dlsym(xlib, "XSetWindowBackground"));
    auto blackPixel = reinterpret_cast<unsigned long (*)(Display*, int)>(dlsym(xlib, "XBlackPixel"));
    auto defaultScreen = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XDefaultScreen"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
    if (setBackground && blackPixel && defaultScreen && flush) {
        Display* display = info.info.x11.display;
        setBackground(display, info.info.x11.window, blackPixel(display, defaultScreen(display)));
        flush(display);
    }
    dlclose(xlib);   // the NOLOAD reference only; SDL keeps the library loaded
}

namespace {

// Where the X server has the window's top left pixel on the screen now, after every request
// made so far (the window manager's placement included, once the window is mapped).
bool WindowPlaceOnScreen(int* x, int* y)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!kitGfx.window || !SDL_GetWindowWMInfo(kitGfx.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return false;
    auto sync = reinterpret_cast<int (*)(Display*, int)>(dlsym(xlib, "XSync"));
    auto defaultRoot = reinterpret_cast<Window (*)(Display*)>(dlsym(xlib, "XDefaultRootWindow"));
    auto translate = reinterpret_cast<int (*)(Display*, Window, Window, int, int, int*, int*, Window*)>(
        dlsym(xlib, "XTranslateCoordinates"));
    bool known = false;
    if (sync && defaultRoot && translate) {
        Display* display = info.info.x11.display;
        Window child = 0;
        sync(display, 0);
        known = translate(display, info.info.x11.window, defaultRoot(display), 0, 0, x, y, &child) != 0;
    }
    dlclose(xlib);
    return known;
}

}  // namespace

void KitAwaitWindowPlace(int x, int y)
{
    // SDL has waited for the window to be mapped, so a window manager has placed it by now. One
    // that placed it elsewhere is asked again, by as much further as it missed (SDL may take a
    // frame it no longer has into account), and SDL waits for each move.
    int askX = x, askY = y;
    for (int tries = 0; tries < 3; tries++) {
        int shownX = 0, shownY = 0;
        if (!WindowPlaceOnScreen(&shownX, &shownY) || (shownX == x && shownY == y)) return;
        askX += x - shownX;
        askY += y - shownY;
        SDL_SetWindowPosition(kitGfx.window, askX, askY);
    }
}
