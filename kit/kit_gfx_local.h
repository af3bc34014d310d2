// Private state of the kit's graphics files (kit_gfx_*.cpp, kit_input.cpp, kit_clock.cpp,
// kit_automation.cpp). Nothing outside those files includes it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/kit_internal.h"

// One image: its texture is the only copy of its pixels (the renderer holds them); a kit
// operation that needs them (blur, sub-image) reads them back on demand. A drawable image is a
// render target. A loaded image whose pixels are all one colour (a dimming filter, a black
// screen) keeps a texture of that one pixel: drawn at any size it gives the same picture.
struct KitImage {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool drawable = false;
    bool uniform = false;          // the texture is 1 x 1, holding every pixel's colour
    uint8_t colour[4] = {};        // that colour (RGBA) when uniform
    bool opaque = false;           // every pixel has alpha 255
    uint64_t version = 0;          // changes whenever the pixels change
    std::string path;              // UTF-8, for the draw log
    // A loaded image: the key of its file's bytes, and its version when loaded. While the two
    // versions agree, a load of the same bytes shares its texture instead of decoding again.
    uint64_t contentKey = 0;
    uint64_t loadedVersion = 0;
};

// The frame being recorded and the one on screen (kit_gfx_frame.cpp).
struct KitFrame {
    std::vector<KitDrawCommand> pending;     // recorded since the last present
    size_t executed = 0;                     // of pending, already run into the back buffer
    std::vector<KitDrawCommand> shown;       // the commands whose picture is on screen
    bool comparable = true;                  // false: pending was cut short (too many draws)
    bool backBufferShown = false;            // the back buffer holds exactly what is on screen
    // The last frame was drawn straight into the window: the back buffer lacks it until
    // shown[shownCover...] is run into it (on demand, or before an image it shows changes).
    bool backBufferBehind = false;
    size_t shownCover = 0;
    bool presentNeeded = true;               // the window must be shown again (exposed, resized)
    int outputWidth = 0, outputHeight = 0;   // the window's size at the last present
    bool outputBilinear = false;
    uint64_t presentStartedAt = 0;           // SDL ticks at the start of the last present (or the reset)
    int drawnFrames = 0;                     // frames composed (cleared and drawn)
    int shownFrames = 0;                     // presents that reached the window
    int64_t redrawnPixels = 0;               // drawn again by the last composed frame
    // Pixels covered by draws into the back buffer or the window, each draw counted: since the
    // last composed frame, and up to it (what it cost, with what ran for it before).
    int64_t pixelsSinceCompose = 0;
    int64_t drawnPixels = 0;
    // The layers that frames keep drawing the same below what changes (a pulse over a still
    // stage), from a command that covers the whole back buffer: while the frames are drawn
    // straight into the window, the back buffer holds these commands' picture, and a frame that
    // starts with them copies it instead of drawing them again. Empty when it holds none.
    std::vector<KitDrawCommand> layerCommands;
    size_t lastHead = 0;                     // commands the last composed frame shared with the one before
};

// The blur's band buffers (kit_gfx_blur.cpp): the source rows of a band with their margins, the
// same rows passed along in 16-bit premultiplied colour, the band's blurred rows, and each
// thread's room for the rows or the strip of columns that it passes.
struct KitBlurBuffers {
    std::vector<uint8_t> source;
    std::vector<uint16_t> work;
    std::vector<uint8_t> blurred;
    std::vector<uint16_t> perThread;
    int idleFrames = 0;   // frames presented since the last blur
};

// The whole graphics state of the kit, for the run.
struct KitGraphics {
    // Options recorded before or after start.
    int screenWidth = 640, screenHeight = 480;
    bool windowed = true;
    std::string title;                 // UTF-8
    bool logFile = true;
    bool allowSecondInstance = true;
    bool runWhenInactive = false;
    bool sizable = false;
    bool bilinear = false;
    bool fullResetOnModeChange = true;
    bool keepGraphSource = false;
    bool maximizeToggles = false;

    // Life.
    bool started = false;
    bool ended = false;
    bool unseen = false;               // the window is minimised or hidden
    int windowFrame[4] = {};           // a window manager's frame around it, as last seen: top, left, bottom, right
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* backBuffer = nullptr;  // persistent render target of the drawing size
    SDL_Texture* whitePixel = nullptr;  // 1 x 1 white: boxes and circles are drawn through it
    bool subtractSupported = false;
    bool softwareRenderer = false;
    int maxTextureWidth = 0, maxTextureHeight = 0;

    KitDrawState state;
    int presentedFrames = 0;
    uint64_t nextVersion = 1;
    KitFrame frame;
    // The software renderer cannot blend subtractively: it subtracts on the CPU through a
    // scratch target of the target's size.
    SDL_Texture* subtractScratch = nullptr;
    int scratchWidth = 0, scratchHeight = 0;
    // A static texture cannot be read: it is copied a piece at a time into this target, kept
    // for the next read-back.
    SDL_Texture* readScratch = nullptr;
    int readScratchWidth = 0, readScratchHeight = 0;
    // A 1 x 1 target that a released large image's storage is flushed out through (see
    // KitDropReleasedTextureStorage in kit_gfx_image.cpp).
    SDL_Texture* flushScratch = nullptr;
    bool storageDropPending = false;   // a large image was released since the last present
    // Render-target changes since the last present, and the most that any frame has made. The
    // GL driver may rasterise a frame's targets in a queue of scenes, one a change, and the
    // storage flush must reach as many.
    int frameTargetChanges = 0, mostFrameTargetChanges = 0;
    // The blur works in bands of this many rows (plus the rows its passes reach into above and
    // below), in buffers kept for the blurs that follow: no full-size copy of the image is ever
    // made.
    int blurBandRows = 128;
    KitBlurBuffers blur;
    // Loaded images by the key of their file's bytes, and the textures that more than one image
    // shows, with the number of images beyond the first that show each.
    std::unordered_map<uint64_t, KitImage*> loadedImages;
    std::unordered_map<SDL_Texture*, int> textureSharers;
};

extern KitGraphics kitGfx;

// The image behind a live image handle, or null.
KitImage* KitGetImage(KitHandle handle);
// The window's size in renderer pixels, whatever the render target.
void KitWindowOutputSize(int* width, int* height);
// Sets a texture's sampling, only when it changes and after the draws queued so far have run.
// The renderer keeps a draw's blend mode and modulation with the queued draw, but the sampling
// is the texture's own and the GL renderers set it at once by binding the texture, behind the
// queue's back: set between queued draws, it reached the queued draws of that texture, and the
// first queued draw whose texture the renderer took for still bound sampled this one instead.
// The draw that the sampling is set for must follow it.
void KitSetTextureScaleMode(SDL_Texture* texture, SDL_ScaleMode mode);
// The render target texture of a draw target handle (the back buffer for kBackBuffer).
SDL_Texture* KitTargetTexture(KitHandle target, int* width, int* height);
// Reads a render target's pixels as RGBA (rectangle in target pixels).
bool KitReadTexturePixels(SDL_Texture* texture, const SDL_Rect& rect, std::vector<uint8_t>& rgba);
// Reads any image's pixels as RGBA (a static texture is copied through a scratch target).
bool KitReadImagePixels(const KitImage& image, const SDL_Rect& rect, std::vector<uint8_t>& rgba);
// The same into the caller's memory, pitch bytes a row. Both read a few rows at a time, so
// that neither the scratch target nor the renderer's own temporary copy is ever image-sized.
bool KitReadImageRows(const KitImage& image, const SDL_Rect& rect, uint8_t* rgba, int pitch);
// Makes the GL driver let go of the pixels of released images (after a present that follows
// the release of a large one).
void KitDropReleasedTextureStorage();
// Frees the scratch targets and the blur's buffers (at the end of the kit).
void KitReadBackEnd();
// Marks an image's pixels as changed (after running recorded commands that showed them before).
void KitImageChanged(KitHandle handle, KitImage& image);
// A fresh content version number.
uint64_t KitNewVersion();
// Destroys a texture made as a render target, so that the driver frees its pixels at once.
void KitDestroyTargetTexture(SDL_Texture* texture);
// Makes a static texture from RGBA pixels; null on failure.
SDL_Texture* KitCreateTextureFromPixels(const uint8_t* rgba, int width, int height);
// Registers a new image object; -1 on failure (the image is then destroyed).
KitHandle KitRegisterImage(KitImage* image);

// Separable integer blur of RGBA pixels close to a Gaussian of the given radius and sigma
// (kit_gfx_blur.cpp), on premultiplied colour so transparent pixels do not darken edges. It runs
// band by band: read(y, rows, rgba) fills source rows [y, y + rows) (width * 4 bytes a row) and
// write(y, rows, rgba) takes blurred rows. A blurred row is written only once every read that
// needs the source row it replaces is done, so the source and the target may be one image.
// False when a read or a write fails.
using KitRowsReader = std::function<bool(int y, int rows, uint8_t* rgba)>;
using KitRowsWriter = std::function<bool(int y, int rows, const uint8_t* rgba)>;
bool KitBlurBands(int width, int height, int radius, double sigma, const KitRowsReader& read,
                  const KitRowsWriter& write);
// Counts a presented frame; the blur's buffers are freed once a few seconds pass without a blur.
void KitBlurFramePresented();

// Images decoded ahead on worker threads (kit_gfx_predecode.cpp): takes the decoded pixels of
// path when a pre-decode of it was asked for (waiting for it to finish; decoded tells whether
// it decoded); false when none was asked for.
// contentKey is the key of the file's bytes (KitContentKey).
bool KitTakePredecoded(const char* path, std::vector<uint8_t>& rgba, int& width, int& height, bool& decoded,
                       uint64_t& contentKey);
// The key under which loads of the same file bytes share one texture (never 0).
uint64_t KitContentKey(const std::vector<unsigned char>& data);
void KitPredecodeEnd();

// Frame recording (kit_gfx_frame.cpp).
// How a composed frame reaches the window.
enum class KitFrameShow {
    Nothing,      // the window already shows it: no present
    BackBuffer,   // the back buffer holds it: copy it to the window and present
    Window,       // it was drawn straight into the window: present
};
// Shows the back buffer in the whole window, scaled to it when the window has another size
// (kit_gfx_core.cpp).
void KitCopyBackBufferToWindow();
// Decides at present whether the recorded frame must be drawn, and runs it: straight into the
// window when the window has the drawing size and the frame hides what was below it, else into
// the back buffer.
KitFrameShow KitFrameCompose();
void KitFramePresented();
void KitFrameReset();
// The window must be shown again at the next present (exposed, resized).
void KitFrameNeedsPresent();
// The frame recorded while the window cannot be seen is not drawn: the back buffer keeps what
// the frame needs to build on, and the next frame that is presented is drawn whole.
void KitFrameDropUnseen();
// The back buffer was replaced (a new drawing size): what was recorded for the old one is gone.
void KitFrameBackBufferReplaced();

// Image codecs (kit_image_codec.cpp): by content; false on any decoding error and for an
// image whose size is not allowed: at most 16384 pixels a side and 256 MiB of RGBA.
bool KitImageSizeAllowed(uint64_t width, uint64_t height);
bool KitDecodeImage(const std::vector<unsigned char>& data, std::vector<uint8_t>& rgba, int& width, int& height);
bool KitEncodePng(const char* utf8Path, const uint8_t* rgba, int width, int height);

// On X11, the window's background becomes black: the X server fills what is resized or exposed
// of the window with black until the next present (kit_gfx_x11.cpp).
void KitSetWindowBackgroundBlack();
// What frames the window on an X screen (kit_gfx_x11.cpp): a window manager's frame, or the
// window itself where none frames it, with its place and size on the screen and the window's
// margins in it.
struct KitWindowFrame {
    int x = 0, y = 0, width = 0, height = 0;
    int top = 0, left = 0, bottom = 0, right = 0;
    bool shown = false;   // on the screen (mapped)
};
// The frame as the X server has it after every request made so far; false where the window is
// no X window or the frame cannot be read.
bool KitReadWindowFrame(KitWindowFrame* frame);
// Whether the window has the keyboard focus (false where it is no X window).
bool KitWindowHasFocus();
// Asks for the keyboard focus and waits a moment until the window has it (X11 only).
void KitAwaitWindowFocus();
// On X11, the window system's key events are watched for the key that types the at-sign with
// the modifiers other than Ctrl (kit_input_x11.cpp); nothing elsewhere.
void KitWatchTypedAtSign();
// Whether a window-system event is a key press that types the at-sign (Ctrl left aside).
bool KitKeyEventTypesAtSign(const SDL_SysWMmsg* message);
// Lets a kit ended earlier in the process start again with the options of a new program (a
// fresh run for the next test).
void KitGraphicsAllowRestart();
// Sends drawing back to the back buffer when the image that is the draw target goes away.
void KitForgetDrawTarget(KitHandle handle);

// The window-state events of the message pump, under the automation too: the maximise box
// and whether the window can be seen (kit_input.cpp).
void KitHandleWindowStateEvent(const SDL_WindowEvent& event);

// Input (kit_input.cpp).
void KitInputReset();
void KitInputHandleEvent(const SDL_Event& event);
void KitInputBeginPoll();
void KitInputApplyInjected(const KitInjectedInput& input);
bool KitInputQuitRequested();
// Forgets a close and a requested quit (a new run).
void KitInputClearQuit();

// Clock (kit_clock.cpp).
void KitClockStart();

// Automation (kit_automation.cpp): called by the kit around its own work.
bool KitAutomationRunInputScript(KitInjectedInput& input);
KitInjectedInput& KitAutomationInput();
void KitAutomationFramePresented();
int KitAutomationVirtualClock();
void KitAutomationClockAdvance(int ms);
// Whether frames may keep the layers that they draw the same below a change (see KitFrame).
bool KitAutomationKeepsLayers();
