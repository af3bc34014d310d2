// Kit input: window events, the 256-key array of DirectInput scan codes, the mouse and the
// message pump. Under the test automation the injected input replaces the devices.
#include <algorithm>
#include <csignal>
#include <cstring>

#include "kit/kit.h"
#include "kit/kit_gfx_local.h"

namespace {

struct ScanCodeMapping {
    SDL_Scancode sdl;
    uint8_t dik;
};

// SDL scan codes (key positions) to DirectInput scan codes.
const ScanCodeMapping kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
};

struct InputState {
    uint8_t keys[256] = {};
    int mouseButtons = 0;
    int mouseX = 0, mouseY = 0;   // drawing-size pixels
    // Keys and buttons that went down since the last read: a press and release between two
    // reads (a quick tap inside one frame) still reads as down once.
    uint8_t keysPressed[256] = {};
    int buttonsPressed = 0;
    // The pointer as the window's own mouse events report it (window pixels). Tools that move
    // the pointer without a device (XTEST: remote desktops, input tools) reach the window's
    // events but not the global state, which only raw device events refresh.
    int windowMouseX = 0, windowMouseY = 0;
    bool pointerInWindow = false;   // between an enter (or a motion) and a leave
    int wheel = 0;                // notches of this frame (since the last pump) not yet taken
    bool active = true;
    bool quit = false;
    SDL_Scancode lastDown = SDL_SCANCODE_UNKNOWN;
    SDL_Scancode atKey = SDL_SCANCODE_UNKNOWN;   // the key whose press typed "@"
    // The window system said that the key press SDL reports next types "@" (with Ctrl held,
    // SDL sends no text for it).
    bool atPressPending = false;
};

InputState input;
// Set by RequestQuit, possibly from a signal handler.
volatile sig_atomic_t quitRequested = 0;

// Window pixels (the presented picture fills the window) to drawing-size pixels.
void WindowToDrawing(int wx, int wy, int* dx, int* dy)
{
    int ww = 0, wh = 0;
    SDL_GetWindowSize(kitGfx.window, &ww, &wh);
    if (ww <= 0 || wh <= 0) {
        *dx = wx;
        *dy = wy;
        return;
    }
    // Floor division, so that positions left of or above the window stay negative.
    auto scale = [](int v, int to, int from) {
        long long n = static_cast<long long>(v) * to;
        return static_cast<int>(n >= 0 ? n / from : -((-n + from - 1) / from));
    };
    *dx = scale(wx, kitGfx.screenWidth, ww);
    *dy = scale(wy, kitGfx.screenHeight, wh);
}

void DrawingToWindow(int dx, int dy, int* wx, int* wy)
{
    int ww = 0, wh = 0;
    SDL_GetWindowSize(kitGfx.window, &ww, &wh);
    *wx = kitGfx.screenWidth > 0 ? static_cast<int>(static_cast<long long>(dx) * ww / kitGfx.screenWidth) : dx;
    *wy = kitGfx.screenHeight > 0 ? static_cast<int>(static_cast<long long>(dy) * wh / kitGfx.screenHeight) : dy;
}

int ButtonBits(Uint32 sdlButtons)
{
    return ((sdlButtons & SDL_BUTTON_LMASK) ? MOUSE_LEFT : 0) | ((sdlButtons & SDL_BUTTON_RMASK) ? MOUSE_RIGHT : 0) |
           ((sdlButtons & SDL_BUTTON_MMASK) ? 4 : 0);
}

void ReadDevices()
{
    int n = 0;
    const Uint8* state = SDL_GetKeyboardState(&n);
    bool atDown = input.keys[KEY_AT] && input.atKey != SDL_SCANCODE_UNKNOWN;
    std::memset(input.keys, 0, sizeof input.keys);
    for (const ScanCodeMapping& m : kScanCodes)
        if (m.sdl < n && state[m.sdl]) input.keys[m.dik] = 1;
    if (atDown) input.keys[KEY_AT] = 1;
    for (int i = 0; i < 256; i++) input.keys[i] |= input.keysPressed[i];
    std::memset(input.keysPressed, 0, sizeof input.keysPressed);

    if (input.pointerInWindow) {
        WindowToDrawing(input.windowMouseX, input.windowMouseY, &input.mouseX, &input.mouseY);
    } else {
        // Outside the window only the global state knows where the pointer is (above the
        // window, over its title bar, is where the game looks).
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(kitGfx.window, &wx, &wy);
        WindowToDrawing(gx - wx, gy - wy, &input.mouseX, &input.mouseY);
    }
    // The buttons as the window's events left them.
    input.mouseButtons = ButtonBits(SDL_GetMouseState(nullptr, nullptr)) | input.buttonsPressed;
    input.buttonsPressed = 0;
}

void ToggleFullScreenFromMaximise()
{
    SDL_RestoreWindow(kitGfx.window);
    ChangeWindowMode(0);
}

}  // namespace

int KitDirectInputScanCode(SDL_Scancode code)
{
    for (const ScanCodeMapping& m : kScanCodes)
        if (m.sdl == code) return m.dik;
    return 0;
}

void KitInputReset()
{
    input = InputState{};
}

bool KitInputQuitRequested() { return input.quit; }
void KitInputClearQuit()
{
    input.quit = false;
    quitRequested = 0;
}

void KitHandleWindowStateEvent(const SDL_WindowEvent& e)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: kitGfx.unseen = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN: kitGfx.unseen = false; break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        kitGfx.unseen = false;
        if (kitGfx.maximizeToggles) ToggleFullScreenFromMaximise();
        break;
    default: break;
    }
}

void KitInputHandleEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT: input.quit = true; break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) input.quit = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) input.active = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.active = false;
        if (e.window.event == SDL_WINDOWEVENT_ENTER) input.pointerInWindow = true;
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) input.pointerInWindow = false;
        break;
    case SDL_SYSWMEVENT:
        input.atPressPending = KitKeyEventTypesAtSign(e.syswm.msg);
        break;
    case SDL_KEYDOWN:
        if (int dik = KitDirectInputScanCode(e.key.keysym.scancode)) input.keysPressed[dik] = 1;
        if (!e.key.repeat) input.lastDown = e.key.keysym.scancode;
        // A layout whose key types "@" by itself (Japanese) reports that key code directly; on
        // the others the window system names the key that types it, with Ctrl held too.
        if (e.key.keysym.sym == SDLK_AT || input.atPressPending) {
            input.atPressPending = false;
            input.atKey = e.key.keysym.scancode;
            input.keys[KEY_AT] = 1;
            input.keysPressed[KEY_AT] = 1;
        }
        break;
    case SDL_TEXTINPUT:
        // Other layouts: the key pressed last typed "@" (e.g. Shift+2).
        if (std::strchr(e.text.text, '@') && input.lastDown != SDL_SCANCODE_UNKNOWN) {
            input.atKey = input.lastDown;
            input.keys[KEY_AT] = 1;
            input.keysPressed[KEY_AT] = 1;
        }
        break;
    case SDL_KEYUP:
        if (e.key.keysym.scancode == input.atKey) {
            input.atKey = SDL_SCANCODE_UNKNOWN;
            input.keys[KEY_AT] = 0;
        }
        break;
    case SDL_MOUSEMOTION:
        input.windowMouseX = e.motion.x;
        input.windowMouseY = e.motion.y;
        input.pointerInWindow = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        input.windowMouseX = e.button.x;
        input.windowMouseY = e.button.y;
        input.pointerInWindow = true;
        if (e.type == SDL_MOUSEBUTTONDOWN) input.buttonsPressed |= ButtonBits(SDL_BUTTON(e.button.button));
        break;
    case SDL_MOUSEWHEEL: {
        int y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        input.wheel += y;
        break;
    }
    default: break;
    }
}

void KitInputApplyInjected(const KitInjectedInput& injected)
{
    std::memcpy(input.keys, injected.keys, sizeof input.keys);
    input.mouseX = injected.mouseX;
    input.mouseY = injected.mouseY;
    input.mouseButtons = injected.mouseButtons;
    input.wheel += injected.wheel;
    input.active = injected.active;
    if (injected.close) input.quit = true;
}

void RequestQuit()
{
    quitRequested = 1;
}

int ProcessWindowMessages()
{
    if (kitGfx.ended || quitRequested) return -1;
    if (!kitGfx.started) return 0;
    bool automated = KitAutomationActive();
    // Each pump starts a frame: the wheel reads only what turned since the pump before. A turn
    // that the frame before did not take (a screen that does not read the wheel) is dropped
    // here, so it cannot act on the next screen that does.
    input.wheel = 0;
    SDL_Event e;
    for (;;) {
        while (SDL_PollEvent(&e)) {
            // The window's content may be gone or of another size: the picture is shown again
            // at the next present, also under the automation.
            if (e.type == SDL_WINDOWEVENT &&
                (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED))
                KitFrameNeedsPresent();
            // The window's state (minimised, maximised) is the window's own, not input: it
            // counts under the automation too.
            if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(kitGfx.window))
                KitHandleWindowStateEvent(e.window);
            // Under the automation only the injected input counts; the window's own events
            // (focus changes of a headless window and the like) are dropped.
            if (!automated) KitInputHandleEvent(e);
        }
        if (automated || input.quit || input.active || kitGfx.runWhenInactive) break;
        // Not running while inactive: wait here until the window is active again.
        SDL_WaitEventTimeout(nullptr, 100);
    }
    if (automated) {
        KitInjectedInput& injected = KitAutomationInput();
        KitAutomationRunInputScript(injected);
        KitInputApplyInjected(injected);
        injected.wheel = 0;
    } else {
        ReadDevices();
    }
    return input.quit ? -1 : 0;
}

int GetKeyboardState256(char* keys)
{
    if (!keys) return -1;
    for (int i = 0; i < 256; i++) keys[i] = (kitGfx.started && input.active) ? static_cast<char>(input.keys[i]) : 0;
    return 0;
}

int IsKeyDown(int scanCode)
{
    if (!kitGfx.started || scanCode < 0 || scanCode > 255 || !input.active) return 0;
    return input.keys[scanCode] ? 1 : 0;
}

int GetMouseButtons()
{
    if (!kitGfx.started || !input.active) return 0;
    return input.mouseButtons;
}

int GetMousePosition(int* x, int* y)
{
    if (x) *x = kitGfx.started ? input.mouseX : 0;
    if (y) *y = kitGfx.started ? input.mouseY : 0;
    return kitGfx.started ? 0 : -1;
}

int SetMousePosition(int x, int y)
{
    if (!kitGfx.started) return kitGfx.ended ? 0 : -1;
    input.mouseX = x;
    input.mouseY = y;
    if (KitAutomationActive()) {
        KitAutomationInput().mouseX = x;
        KitAutomationInput().mouseY = y;
        return 0;
    }
    int wx = 0, wy = 0;
    DrawingToWindow(x, y, &wx, &wy);
    SDL_WarpMouseInWindow(kitGfx.window, wx, wy);
    return 0;
}

int GetMouseWheelDelta(int clear)
{
    if (!kitGfx.started) return 0;
    int notches = input.wheel;
    if (clear) input.wheel = 0;
    return notches;
}

int SetMouseCursorVisible(int visible)
{
    if (!kitGfx.started) return kitGfx.ended ? 0 : -1;
    if (!KitAutomationActive()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    return 0;
}

int IsWindowActive()
{
    if (!kitGfx.started) return 0;
    return input.active ? 1 : 0;
}
