// Kit graphics: start and end, the window, screen mode, drawing state, clear and present.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <malloc.h>
#include <string>

#include "kit/kit.h"
#include "kit/kit_gfx_local.h"

KitGraphics kitGfx;

namespace {

// Renderers in order of preference: opengles2 first because it has the custom blend modes
// that subtraction needs; the software renderer is the last resort (no GL at all). GL is kept
// even where it is a software rasteriser (llvmpipe), which spreads the drawing over the cores:
// the software renderer draws on one, and every scaled, blended or rotated draw costs it a
// temporary surface, so a frame of the play screen's effects takes it about three times as
// long and they fall below 60 frames a second. It would hold about 65 MiB less (no GL libraries).
const char* const kRendererOrder[] = {"opengles2", "opengl", "software"};

// True when the software renderer is the one asked for (SDL_RENDER_DRIVER, when set, wins over
// the kit's own choice).
bool SoftwareRendererAsked()
{
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    return asked && std::strcmp(asked, "software") == 0;
}

std::string SjisToUtf8(const char* text)
{
    if (!text) return {};
    size_t size = std::strlen(text) * 3 + 1;
    std::string out(size, '\0');
    int n = ConvertStringCodePage(CP_SJIS, text, CP_UTF8, out.data(), size);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

SDL_Texture* CreateBackBuffer(int width, int height)
{
    SDL_Texture* t = SDL_CreateTexture(kitGfx.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                       width, height);
    if (!t) return nullptr;
    SDL_SetRenderTarget(kitGfx.renderer, t);
    SDL_SetRenderDrawColor(kitGfx.renderer, 0, 0, 0, 255);
    SDL_RenderClear(kitGfx.renderer);
    return t;
}

void ResetClipToTarget()
{
    int w = 0, h = 0;
    KitTargetTexture(kitGfx.state.target, &w, &h);
    kitGfx.state.clipX1 = 0;
    kitGfx.state.clipY1 = 0;
    kitGfx.state.clipX2 = w;
    kitGfx.state.clipY2 = h;
}

bool CreateRenderer()
{
    // Naming the render driver turns SDL's draw batching off unless it is asked for.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    for (const char* name : kRendererOrder) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, name);
        // The software renderer draws into the window's own pixels; SDL would show those through
        // a GL texture, which loads the whole GL stack (some 65 MiB where GL rasterises on the
        // CPU) for one copy a frame.
        if (SoftwareRendererAsked()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        Uint32 flags = SDL_RENDERER_TARGETTEXTURE |
                       (std::strcmp(name, "software") == 0 ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
        kitGfx.renderer = SDL_CreateRenderer(kitGfx.window, -1, flags);
        if (kitGfx.renderer) break;
    }
    if (!kitGfx.renderer) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(kitGfx.renderer, &info) == 0) {
        kitGfx.maxTextureWidth = info.max_texture_width;
        kitGfx.maxTextureHeight = info.max_texture_height;
        kitGfx.softwareRenderer = std::strcmp(info.name, "software") == 0;
    }
    return true;
}

void ProbeSubtract()
{
    SDL_Texture* probe = SDL_CreateTexture(kitGfx.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
    kitGfx.subtractSupported = probe && SDL_SetTextureBlendMode(probe, KitSubtractBlendMode()) == 0;
    if (probe) SDL_DestroyTexture(probe);
}

void DestroyVideo()
{
    if (kitGfx.subtractScratch) SDL_DestroyTexture(kitGfx.subtractScratch);
    kitGfx.subtractScratch = nullptr;
    KitReadBackEnd();
    kitGfx.storageDropPending = false;
    kitGfx.frameTargetChanges = kitGfx.mostFrameTargetChanges = 0;
    kitGfx.loadedImages.clear();
    kitGfx.textureSharers.clear();
    if (kitGfx.whitePixel) SDL_DestroyTexture(kitGfx.whitePixel);
    if (kitGfx.backBuffer) SDL_DestroyTexture(kitGfx.backBuffer);
    if (kitGfx.renderer) SDL_DestroyRenderer(kitGfx.renderer);
    if (kitGfx.window) SDL_DestroyWindow(kitGfx.window);
    kitGfx.whitePixel = nullptr;
    kitGfx.backBuffer = nullptr;
    kitGfx.renderer = nullptr;
    kitGfx.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Uint32 WindowFlags()
{
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (kitGfx.sizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!kitGfx.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    return flags;
}

}  // namespace

void KitCopyBackBufferToWindow()
{
    SDL_Renderer* r = kitGfx.renderer;
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderSetClipRect(r, nullptr);
    // No clear first: the copy covers the whole window and replaces every pixel.
    SDL_SetTextureBlendMode(kitGfx.backBuffer, SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(kitGfx.backBuffer, 255);
    SDL_SetTextureColorMod(kitGfx.backBuffer, 255, 255, 255);
    int outputW = 0, outputH = 0;
    KitWindowOutputSize(&outputW, &outputH);
    const bool scaled = outputW != kitGfx.screenWidth || outputH != kitGfx.screenHeight;
    KitSetTextureScaleMode(kitGfx.backBuffer, kitGfx.bilinear && scaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_RenderCopy(r, kitGfx.backBuffer, nullptr, nullptr);
}

namespace {

// The place of a frame of this size centred on the usable area of the window's display; a frame
// larger than that area keeps its top left corner on it, so that its title bar can be reached.
// False when the display is not known.
bool CentredFramePlace(int width, int height, int* x, int* y)
{
    SDL_Rect bounds;
    int display = SDL_GetWindowDisplayIndex(kitGfx.window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) return false;
    *x = bounds.x + std::max(0, (bounds.w - width) / 2);
    *y = bounds.y + std::max(0, (bounds.h - height) / 2);
    return true;
}

// Keeps the frame that a window manager puts around the window, as X has it while the window is
// on the screen or else as SDL last heard of it. A window at full screen, or just back from it,
// has none yet: the frame seen before stands.
void RememberWindowFrame()
{
    int frame[4] = {0, 0, 0, 0};
    KitWindowFrame seen;
    if (KitReadWindowFrame(&seen) && seen.shown) {
        const int fromX[4] = {seen.top, seen.left, seen.bottom, seen.right};
        std::copy(fromX, fromX + 4, frame);
    } else if (SDL_GetWindowBordersSize(kitGfx.window, &frame[0], &frame[1], &frame[2], &frame[3]) != 0) {
        return;
    }
    if (frame[0] || frame[1] || frame[2] || frame[3]) std::copy(frame, frame + 4, kitGfx.windowFrame);
}

// Moves the window so that its frame's top left corner stands at (x, y). SDL moves the window by
// the frame's top left corner as it last heard of the frame; the window is asked for the place
// that, less that frame, is (x, y). So SDL's own record of the window's place, which it uses
// again when the window becomes sizable, names where the frame stands.
void MoveFrameTo(int x, int y)
{
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(kitGfx.window, &top, &left, nullptr, nullptr) != 0) top = left = 0;
    SDL_SetWindowPosition(kitGfx.window, x + left, y + top);
}

// Once the window is on the screen: its frame as X has it, which the window manager may have made
// of another size than the one the place was worked out for, is moved to the centred place while
// it stands elsewhere, or while SDL's record of the place names another.
void SettleFramePlace()
{
    for (int tries = 0; tries < 4; tries++) {
        KitWindowFrame frame;
        int x = 0, y = 0;
        if (!KitReadWindowFrame(&frame) || !frame.shown || !CentredFramePlace(frame.width, frame.height, &x, &y))
            return;
        int recordX = 0, recordY = 0, top = 0, left = 0;
        SDL_GetWindowPosition(kitGfx.window, &recordX, &recordY);
        if (SDL_GetWindowBordersSize(kitGfx.window, &top, &left, nullptr, nullptr) != 0) top = left = 0;
        if (frame.x == x && frame.y == y && recordX - left == x && recordY - top == y) return;
        MoveFrameTo(x, y);
    }
}

// A window's size and place, centred on its display with its frame (the start-up question's
// small window grows into the game's). A window on screen is taken off it while it changes its
// size: a window manager grows its frame before the window, and for a moment that frame shows
// its own background around the old picture. Off the screen no window manager stands between the
// window and its size and place, so both are set as asked; once the window is shown again its
// frame is checked against the place asked for, and it gets back the keyboard focus it had (a
// window manager need not give the focus to a window as it comes on the screen, and the first
// click would then only give it back).
void PlaceWindow(int width, int height, bool evenAtItsSize)
{
    SDL_Window* window = kitGfx.window;
    int oldWidth = 0, oldHeight = 0;
    SDL_GetWindowSize(window, &oldWidth, &oldHeight);
    const bool resized = oldWidth != width || oldHeight != height;
    if (!resized && !evenAtItsSize) return;
    const Uint32 flags = SDL_GetWindowFlags(window);
    const bool onScreen = (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
    RememberWindowFrame();
    const int* frame = kitGfx.windowFrame;
    int x = 0, y = 0;
    const bool placed = CentredFramePlace(width + frame[1] + frame[3], height + frame[0] + frame[2], &x, &y);
    const bool hadFocus = onScreen && resized && KitWindowHasFocus();
    if (onScreen && resized) SDL_HideWindow(window);
    if (resized) SDL_SetWindowSize(window, width, height);
    if (placed) MoveFrameTo(x, y);
    else SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (!onScreen) return;
    if (resized) SDL_ShowWindow(window);
    if (placed) SettleFramePlace();
    if (hadFocus) KitAwaitWindowFocus();
}

}  // namespace

// ---- Internal interface ---------------------------------------------------------------------

bool KitStarted() { return kitGfx.started; }
bool KitEnded() { return kitGfx.ended; }
SDL_Window* KitWindow() { return kitGfx.window; }
SDL_Renderer* KitRenderer() { return kitGfx.renderer; }

void KitDrawingSize(int* width, int* height)
{
    if (width) *width = kitGfx.screenWidth;
    if (height) *height = kitGfx.screenHeight;
}

const KitDrawState& KitCurrentDrawState() { return kitGfx.state; }

SDL_BlendMode KitSubtractBlendMode()
{
    // destination colour minus source colour (weighted by the source alpha); destination alpha kept
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDFACTOR_ONE,
                                      SDL_BLENDOPERATION_REV_SUBTRACT, SDL_BLENDFACTOR_ZERO,
                                      SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
}

void KitWindowOutputSize(int* width, int* height)
{
    // The window's own pixels: the renderer's output size would be the render target's while
    // one is set, and switching the target away to ask costs a flush every frame.
    SDL_GetWindowSizeInPixels(kitGfx.window, width, height);
}

SDL_Texture* KitTargetTexture(KitHandle target, int* width, int* height)
{
    if (target == kBackBuffer) {
        if (width) *width = kitGfx.screenWidth;
        if (height) *height = kitGfx.screenHeight;
        return kitGfx.backBuffer;
    }
    KitImage* image = KitGetImage(target);
    if (!image || !image->drawable) {
        if (width) *width = 0;
        if (height) *height = 0;
        return nullptr;
    }
    if (width) *width = image->width;
    if (height) *height = image->height;
    return image->texture;
}

void KitSetTextureScaleMode(SDL_Texture* texture, SDL_ScaleMode mode)
{
    SDL_ScaleMode current = SDL_ScaleModeNearest;
    if (SDL_GetTextureScaleMode(texture, &current) == 0 && current == mode) return;
    SDL_RenderFlush(kitGfx.renderer);
    SDL_SetTextureScaleMode(texture, mode);
}

void KitApplyTextureState(SDL_Texture* texture, const KitDrawCommand& c, int trans, bool atOwnSize)
{
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    Uint8 alpha = static_cast<Uint8>(c.blendParam);
    switch (c.blendMode) {
    case 0:
        mode = trans ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
        alpha = 255;
        break;
    case 2: mode = SDL_BLENDMODE_ADD; break;
    case 3: mode = KitSubtractBlendMode(); break;   // the software renderer subtracts on the CPU
    default: break;
    }
    // An opaque image drawn at full strength gives the same pixels without blending, and
    // blending costs a read of every covered pixel on a GL that rasterises on the CPU.
    if (mode == SDL_BLENDMODE_BLEND && alpha == 255 && c.sourceOpaque) mode = SDL_BLENDMODE_NONE;
    SDL_SetTextureBlendMode(texture, mode);
    SDL_SetTextureAlphaMod(texture, alpha);
    SDL_SetTextureColorMod(texture, static_cast<Uint8>(c.tintR), static_cast<Uint8>(c.tintG),
                           static_cast<Uint8>(c.tintB));
    KitSetTextureScaleMode(texture, c.bilinear && !atOwnSize ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

bool KitSubtractSupported() { return kitGfx.subtractSupported; }

KitDrawCall KitMakeDrawCall(const char* op, KitHandle handle, int x1, int y1, int x2, int y2)
{
    const KitDrawState& s = kitGfx.state;
    KitDrawCall call;
    call.op = op;
    call.handle = handle;
    call.x1 = x1;
    call.y1 = y1;
    call.x2 = x2;
    call.y2 = y2;
    call.blendMode = s.blendMode;
    call.blendParam = s.blendParam;
    call.tintR = s.tintR;
    call.tintG = s.tintG;
    call.tintB = s.tintB;
    call.clipX1 = s.clipX1;
    call.clipY1 = s.clipY1;
    call.clipX2 = s.clipX2;
    call.clipY2 = s.clipY2;
    call.target = s.target;
    return call;
}

// ---- Start options ------------------------------------------------------------------------

int SetLogFileEnabled(int enabled)
{
    if (kitGfx.ended) return 0;
    kitGfx.logFile = enabled != 0;
    return 0;
}

int SetAllowSecondInstance(int allow)
{
    if (kitGfx.ended) return 0;
    kitGfx.allowSecondInstance = allow != 0;
    return 0;
}

int SetScreenMode(int width, int height, int /*bits*/, int /*hz*/)
{
    if (kitGfx.ended) return 0;
    if (width <= 0 || height <= 0) return -1;
    if (width == kitGfx.screenWidth && height == kitGfx.screenHeight && (!kitGfx.started || kitGfx.backBuffer))
        return 0;
    if (!kitGfx.started) {
        kitGfx.screenWidth = width;
        kitGfx.screenHeight = height;
        return 0;
    }
    if (KitAutomationScreenModeRefused()) return -1;
    // In place: only the back buffer and the window change; every handle stays valid.
    SDL_Texture* fresh = CreateBackBuffer(width, height);
    if (!fresh) return -1;
    KitFrameBackBufferReplaced();
    KitDestroyTargetTexture(kitGfx.backBuffer);
    kitGfx.backBuffer = fresh;
    kitGfx.screenWidth = width;
    kitGfx.screenHeight = height;
    if (kitGfx.windowed) PlaceWindow(width, height, false);
    if (kitGfx.state.target == kBackBuffer) ResetClipToTarget();
    return 0;
}

int ChangeWindowMode(int windowed)
{
    if (kitGfx.ended) return 0;
    if (!kitGfx.started) {
        kitGfx.windowed = windowed != 0;
        return 0;
    }
    // A refused change leaves the window as it was and says so.
    if (KitAutomationScreenModeRefused() ||
        SDL_SetWindowFullscreen(kitGfx.window, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return -1;
    const bool leftFullScreen = !kitGfx.windowed && windowed;
    kitGfx.windowed = windowed != 0;
    // Back from full screen the window stands centred too, wherever it stood before.
    if (kitGfx.windowed) PlaceWindow(kitGfx.screenWidth, kitGfx.screenHeight, leftFullScreen);
    return 0;
}

int IsFullScreenMode()
{
    return kitGfx.windowed ? 0 : 1;
}

int SetWindowTitle(const char* title)
{
    if (kitGfx.ended) return 0;
    kitGfx.title = SjisToUtf8(title);
    if (kitGfx.started) SDL_SetWindowTitle(kitGfx.window, kitGfx.title.c_str());
    return 0;
}

int SetRunWhenInactive(int run)
{
    if (kitGfx.ended) return 0;
    kitGfx.runWhenInactive = run != 0;
    return 0;
}

int SetWindowSizable(int sizable, int /*rescalePicture*/)
{
    // The presented picture is always scaled to the window, so a border drag never changes the
    // drawing size.
    if (kitGfx.ended) return 0;
    kitGfx.sizable = sizable != 0;
    if (kitGfx.started) SDL_SetWindowResizable(kitGfx.window, kitGfx.sizable ? SDL_TRUE : SDL_FALSE);
    return 0;
}

int SetDrawSamplingMode(int mode)
{
    if (kitGfx.ended) return 0;
    kitGfx.bilinear = mode == 1;
    return 0;
}

int SetFullResetOnScreenModeChange(int reset)
{
    if (kitGfx.ended) return 0;
    kitGfx.fullResetOnModeChange = reset != 0;
    return 0;
}

int SetKeepGraphSourceForRestore(int keep)
{
    if (kitGfx.ended) return 0;
    kitGfx.keepGraphSource = keep != 0;
    return 0;
}

int SetMaximizeBoxToggle(int enable, void* /*onFullScreen*/, void* /*onWindow*/)
{
    if (kitGfx.ended) return 0;
    kitGfx.maximizeToggles = enable != 0;
    return 0;
}

// ---- Start and end --------------------------------------------------------------------------

int StartLibrary()
{
    if (kitGfx.ended) return -1;
    if (kitGfx.started) return 0;
    if (KitAutomationStartShouldFail()) return -1;
    // Image pixels come and go in blocks of megabytes. A fixed threshold keeps each block in a
    // mapping of its own, handed back to the system when freed; glibc's moving threshold would
    // keep them in the heap once the first such block was freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return -1;
    KitWatchDisplayLoss();

    auto createWindow = [](Uint32 flags) {
        return SDL_CreateWindow(kitGfx.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                kitGfx.screenWidth, kitGfx.screenHeight, flags);
    };
    // The window is made for the first renderer tried, GL ES 2, from the start: else SDL makes
    // it a second time when the renderer comes, and at full screen on X11 each making waits
    // about 0.1 s for a window manager's answer. Without GL it is made without.
    if (!SoftwareRendererAsked()) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        kitGfx.window = createWindow(WindowFlags() | SDL_WINDOW_OPENGL);
    }
    if (!kitGfx.window) kitGfx.window = createWindow(WindowFlags());
    if (!kitGfx.window || !CreateRenderer()) {
        DestroyVideo();
        return -1;
    }
    KitSetWindowBackgroundBlack();
    KitWatchTypedAtSign();
    ProbeSubtract();
    kitGfx.backBuffer = CreateBackBuffer(kitGfx.screenWidth, kitGfx.screenHeight);
    const uint8_t white[4] = {255, 255, 255, 255};
    kitGfx.whitePixel = KitCreateTextureFromPixels(white, 1, 1);
    if (!kitGfx.backBuffer || !kitGfx.whitePixel) {
        DestroyVideo();
        return -1;
    }
    kitGfx.state = KitDrawState{};
    kitGfx.started = true;
    kitGfx.unseen = false;
    ResetClipToTarget();
    kitGfx.presentedFrames = 0;
    KitFrameReset();

    KitClockStart();
    KitInputReset();
    KitFileLayerStart();
    // Without an audio device the game still runs, silently.
    if (KitSoundStart() != 0) SDL_Log("the sound device could not be opened; running without sound");
    return 0;
}

int EndLibrary()
{
    if (kitGfx.ended) return 0;
    kitGfx.ended = true;
    // Objects first (their textures and voices need the renderer and the mixer), then devices.
    // Fonts may be made before the start (the game reads its settings first): a run that ends
    // before the kit starts releases them too.
    KitFrameReset();
    KitPredecodeEnd();
    KitHandleReleaseAll();
    KitTextEnd();
    if (!kitGfx.started) return 0;
    KitSoundEnd();
    KitFileLayerEnd();
    DestroyVideo();
    kitGfx.started = false;
    return 0;
}

void KitGraphicsAllowRestart()
{
    if (kitGfx.started) return;
    // Everything of the ended run is released: its options (window title, screen mode, ...) go
    // too, as in a new program.
    kitGfx = KitGraphics{};
}

// ---- Frame ----------------------------------------------------------------------------------

int ClearDrawTarget()
{
    if (!kitGfx.started) return kitGfx.ended ? 0 : -1;
    KitDrawCommand c;
    if (!KitBeginCommand(KitDrawKind::Clear, -1, c)) return -1;
    KitSubmitDraw(std::move(c));
    return 0;
}

int PresentScreen()
{
    if (!kitGfx.started) return kitGfx.ended ? 0 : -1;
    const uint64_t started = SDL_GetTicks64();
    // A window that cannot be seen shows nothing: the frame is not drawn, and the pace goes on.
    const KitFrameShow show = kitGfx.unseen ? KitFrameShow::Nothing : KitFrameCompose();
    if (kitGfx.unseen) KitFrameDropUnseen();
    if (show != KitFrameShow::Nothing) {
        if (show == KitFrameShow::BackBuffer) KitCopyBackBufferToWindow();
        SDL_RenderPresent(kitGfx.renderer);
        KitFramePresented();
    }
    kitGfx.mostFrameTargetChanges = std::max(kitGfx.mostFrameTargetChanges, kitGfx.frameTargetChanges);
    kitGfx.frameTargetChanges = 0;
    if (kitGfx.storageDropPending) {
        KitDropReleasedTextureStorage();
        // The heap's free pages go back to the system too: what was freed among the renderer's
        // and the decoders' small blocks would otherwise stay resident, and a long play would
        // keep a little more of it after each scene.
        malloc_trim(0);
    }
    kitGfx.frame.presentStartedAt = started;
    KitAutomationFramePresented();
    KitBlurFramePresented();
    kitGfx.presentedFrames++;
    return 0;
}

int WaitFrameMilliseconds(int ms)
{
    if (kitGfx.ended || ms <= 0) return 0;
    if (KitAutomationVirtualTime()) return WaitMilliseconds(ms);
    // Counted from the start of the last present, so the drawing and the game's work of the
    // frame are part of the wait instead of coming on top of it. The first frame counts from the
    // kit's start: its set-up has taken longer than a frame, and the first picture waits for
    // nothing.
    const uint64_t due = kitGfx.frame.presentStartedAt + static_cast<uint64_t>(ms);
    const uint64_t now = SDL_GetTicks64();
    return due > now ? WaitMilliseconds(static_cast<int>(due - now)) : 0;
}

// ---- Drawing state ----------------------------------------------------------------------------

KitColor MakeColorValue(int r, int g, int b)
{
    return (static_cast<KitColor>(r & 0xFF) << 16) | (static_cast<KitColor>(g & 0xFF) << 8) |
           static_cast<KitColor>(b & 0xFF);
}

int SetBlendModeAndParam(int mode, int param)
{
    if (kitGfx.ended) return 0;
    if (mode < 0 || mode > 3) return -1;
    kitGfx.state.blendMode = mode;
    kitGfx.state.blendParam = std::clamp(param, 0, 255);
    return 0;
}

int SetDrawTintRGB(int r, int g, int b)
{
    if (kitGfx.ended) return 0;
    kitGfx.state.tintR = std::clamp(r, 0, 255);
    kitGfx.state.tintG = std::clamp(g, 0, 255);
    kitGfx.state.tintB = std::clamp(b, 0, 255);
    return 0;
}

int SetClipRectangle(int x1, int y1, int x2, int y2)
{
    if (kitGfx.ended) return 0;
    kitGfx.state.clipX1 = x1;
    kitGfx.state.clipY1 = y1;
    kitGfx.state.clipX2 = x2;
    kitGfx.state.clipY2 = y2;
    return 0;
}

int GetDrawBlendMode(int* mode, int* param)
{
    if (mode) *mode = kitGfx.state.blendMode;
    if (param) *param = kitGfx.state.blendParam;
    return 0;
}

int GetClipRectangle(int* x1, int* y1, int* x2, int* y2)
{
    if (x1) *x1 = kitGfx.state.clipX1;
    if (y1) *y1 = kitGfx.state.clipY1;
    if (x2) *x2 = kitGfx.state.clipX2;
    if (y2) *y2 = kitGfx.state.clipY2;
    return 0;
}

KitHandle GetDrawTarget()
{
    return kitGfx.state.target;
}

int SetDrawTarget(KitHandle target)
{
    if (kitGfx.ended) return 0;
    if (target != kBackBuffer && !KitTargetTexture(target, nullptr, nullptr)) return -1;
    kitGfx.state.target = target;
    ResetClipToTarget();
    return 0;
}

void KitDestroyTargetTexture(SDL_Texture* texture)
{
    if (!texture) return;
    // SDL's GL renderers draw into a texture through one framebuffer object per target size and
    // leave the last texture drawn into attached to it. A deleted texture that is still attached
    // keeps its pixels alive in the driver until another target of that size is drawn into, so
    // a one-off target (a large effect disc, a read-back scratch) would hold its memory for the
    // rest of the run. It is detached first.
    using AttachTexture = void (*)(unsigned target, unsigned attachment, unsigned textarget, unsigned texture, int level);
    SDL_Renderer* r = kitGfx.renderer;
    // Looked up each time (targets are destroyed rarely), so that it always belongs to the
    // renderer of this start of the kit.
    AttachTexture attach = nullptr;
    if (!kitGfx.softwareRenderer) {
        attach = reinterpret_cast<AttachTexture>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
        if (!attach) attach = reinterpret_cast<AttachTexture>(SDL_GL_GetProcAddress("glFramebufferTexture2DEXT"));
    }
    if (attach) {
        constexpr unsigned kFramebuffer = 0x8D40, kColourAttachment = 0x8CE0, kTexture2d = 0x0DE1;
        SDL_Texture* previous = SDL_GetRenderTarget(r);
        if (previous == texture) previous = nullptr;
        // Making it the target binds its framebuffer object with it attached (and runs what SDL
        // had batched), so the attachment can be cleared.
        if (SDL_SetRenderTarget(r, texture) == 0) attach(kFramebuffer, kColourAttachment, kTexture2d, 0, 0);
        SDL_SetRenderTarget(r, previous);
    }
    SDL_DestroyTexture(texture);
}

void KitForgetDrawTarget(KitHandle handle)
{
    // A released image can no longer be drawn into: drawing goes back to the back buffer.
    if (kitGfx.state.target != handle) return;
    kitGfx.state.target = kBackBuffer;
    ResetClipToTarget();
}
