// Kit input on X11: which key typed the at-sign while Ctrl is held. SDL reports a key by its
// unshifted symbol and sends no text for a key pressed with Ctrl, so on a layout where the
// at-sign takes a modifier (Shift+2, AltGr+Q, ...) Ctrl+at-sign would read as nothing. The X
// key event itself says what the key types with the modifiers other than Ctrl.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include "kit/kit_gfx_local.h"

namespace {

using LookupStringFunction = int (*)(XKeyEvent*, char*, int, KeySym*, XComposeStatus*);
LookupStringFunction lookupString = nullptr;

constexpr KeySym kAtSign = 0x40;   // XK_at

}  // namespace

void KitWatchTypedAtSign()
{
    lookupString = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!kitGfx.window || !SDL_GetWindowWMInfo(kitGfx.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // The Xlib that SDL loaded; SDL keeps it loaded while its video runs.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    lookupString = reinterpret_cast<LookupStringFunction>(dlsym(xlib, "XLookupString"));
    dlclose(xlib);
    // The window system's own events come along with SDL's, each just before SDL's event for it.
    if (lookupString) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool KitKeyEventTypesAtSign(const SDL_SysWMmsg* message)
{
    if (!lookupString || !message || message->subsystem != SDL_SYSWM_X11) return false;
    XEvent event = message->msg.x11.event;
    if (event.type != KeyPress) return false;
    event.xkey.state &= ~ControlMask;
    char text[8];
    KeySym symbol = 0;
    lookupString(&event.xkey, text, sizeof text, &symbol, nullptr);
    return symbol == kAtSign;
}
