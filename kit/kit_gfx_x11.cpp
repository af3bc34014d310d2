// Kit graphics on X11: the window's background. Without one (SDL makes its windows so) the X
// server leaves whatever the screen held in a part of the window that was resized or exposed
// until the program draws there, which it cannot do while it loads: the start-up question's
// pixels, another window's, or stale blocks. A black background makes the server fill that
// part at once.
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
