// Kit internals shared between the kit's own source files (graphics, input, clock, sound,
// movie, text, automation) and the platform layer. The game never includes this header.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "kit/kit_automation.h"
#include "kit/kit_handles.h"
#include "kit/kit_types.h"

// ---- Kit life ---------------------------------------------------------------------------
// True between a successful StartLibrary and EndLibrary.
bool KitStarted();
// True once EndLibrary ran: every kit call is then a no-op.
bool KitEnded();
SDL_Window* KitWindow();
// A lost display (kit_display_loss.cpp): one line on standard error, then the process ends at
// once with this code, running no destructor. Watched on X11 from the kit's start.
constexpr int kDisplayLostExitCode = 255;
[[noreturn]] void KitDisplayLost(const char* why);
void KitWatchDisplayLoss();
SDL_Renderer* KitRenderer();
// The drawing size (SetScreenMode's width and height).
void KitDrawingSize(int* width, int* height);

// ---- Drawing state ----------------------------------------------------------------------
// The one global drawing state; the clip is half-open (x2, y2 exclusive) in target pixels.
struct KitDrawState {
    int blendMode = 0;      // 0 opaque, 1 alpha, 2 add, 3 subtract
    int blendParam = 255;   // 0-255
    int tintR = 255, tintG = 255, tintB = 255;
    int clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
    KitHandle target = kBackBuffer;
};
const KitDrawState& KitCurrentDrawState();

// ---- Frame recording --------------------------------------------------------------------
// Every draw becomes a command that carries all it depends on: the drawing state, the clip in
// effect, the image's content version. Commands for an off-screen image run at once; commands
// for the back buffer are recorded and run when the frame is presented, and a frame that
// records exactly the commands of the frame on screen is neither drawn nor presented again.
enum class KitDrawKind : uint8_t {
    Clear,
    ImageAt,         // x1, y1, x2, y2: the destination
    ImageStretched,  // x1, y1, x2, y2 (ordered) and flip
    ImageRotated,    // fx, fy, fw, fh, angle (degrees), centre, flip
    PieGauge,        // x1, y1: centre; from, to: turn fractions
    Rectangle,       // x1, y1, x2, y2 (ordered); fill
    Circle,          // x1, y1: centre; radius, fill, thickness
    Text,            // x1, y1; scaleX, scaleY, text, colour, edgeColour, vertical, spacing
};

// A rectangle in target pixels that commands can compare.
struct KitRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const KitRect&) const = default;
    SDL_Rect Sdl() const { return SDL_Rect{x, y, w, h}; }
    bool Empty() const { return w <= 0 || h <= 0; }
};

// The pixels both rectangles hold (empty when none), and the smallest rectangle holding both.
KitRect KitIntersect(const KitRect& a, const KitRect& b);
KitRect KitUnion(const KitRect& a, const KitRect& b);

struct KitDrawCommand {
    KitDrawKind kind = KitDrawKind::Clear;
    KitHandle target = kBackBuffer;
    KitHandle handle = 0;            // image, movie or font
    uint64_t version = 0;            // the image's or movie's content version when recorded
    int blendMode = 0, blendParam = 255;
    int tintR = 255, tintG = 255, tintB = 255;
    KitRect clip;                    // the clip in effect, within the target
    // The target pixels the command can touch, before the clip (the whole target for a clear):
    // a frame that changes some commands is redrawn only where they reach.
    KitRect area;
    bool bilinear = false;
    int trans = 0;
    bool sourceOpaque = false;       // the image has no transparent pixel
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float fx = 0, fy = 0, fw = 0, fh = 0, centreX = 0, centreY = 0;
    double angle = 0;
    int flip = 0;
    double from = 0, to = 0;
    KitColor colour = 0, edgeColour = 0;
    int fill = 0, radius = 0, thickness = 0;
    double scaleX = 1, scaleY = 1;
    int vertical = 0, spacing = 0;
    std::string text;                // code page 932

    bool operator==(const KitDrawCommand&) const = default;
};

// The pixels a command can change: where it reaches, within its clip.
KitRect KitCommandReach(const KitDrawCommand& command);
// Fills the drawing state and the clip in effect into a new command; false when nothing can be
// drawn (kit not started, target gone, an empty clip, or a blend at strength 0).
bool KitBeginCommand(KitDrawKind kind, KitHandle handle, KitDrawCommand& command);
// Runs the command now (an off-screen target) or records it for the frame (the back buffer).
void KitSubmitDraw(KitDrawCommand&& command);
// Carries out one command on the target texture (kit_gfx_draw.cpp; text in kit_font.cpp).
void KitExecuteDraw(const KitDrawCommand& command, SDL_Texture* target);
void KitExecuteText(const KitDrawCommand& command);
// Runs the recorded commands not yet run into the back buffer, so that it can be read.
void KitFrameFlush();
// Called before a handle goes away or an image's content changes: recorded commands that use
// it are run first, so the frame shows what was drawn when it was drawn.
void KitFrameBeforeHandleChange(KitHandle handle);
// Sets the texture's blend mode, alpha, colour modulation and sampling from the command, just
// before the texture is drawn. trans non-zero uses the texture's own alpha; zero draws it as if
// opaque. atOwnSize: the texture is copied at its own size on whole pixels, which samples the
// same with either filter, and the nearest one is far cheaper where GL rasterises on the CPU.
void KitApplyTextureState(SDL_Texture* texture, const KitDrawCommand& command, int trans, bool atOwnSize = false);
// True when subtractive blending is drawn by the renderer itself (not the software renderer,
// where the kit subtracts on the CPU).
bool KitSubtractSupported();
// The custom blend mode that subtracts the source from the destination and keeps the
// destination's alpha.
SDL_BlendMode KitSubtractBlendMode();

// ---- Input -------------------------------------------------------------------------------
// The DirectInput scan code of an SDL scan code (key position); 0 for keys without one.
int KitDirectInputScanCode(SDL_Scancode code);

// ---- Automation hooks used by the kit and the platform ------------------------------------
// Fills the operation, handle, rectangle and the current drawing state.
KitDrawCall KitMakeDrawCall(const char* op, KitHandle handle, int x1, int y1, int x2, int y2);
// Appends to the draw log when the automation is installed; otherwise does nothing.
void KitAutomationLogDraw(const KitDrawCall& call);
// Appends an image file the loader was asked for (UTF-8) when the automation is installed.
void KitAutomationLogImageLoad(const std::string& utf8Path);
// The start-up question's answer set by the test (0 when none was set).
int KitAutomationQuestionAnswer();
// True (and one poll used up) while the test's "Enter held" polls last.
bool KitAutomationConsumeEnterHeld();
// The test's virtual screen size; false when none was set.
bool KitAutomationScreenSize(int* width, int* height);
bool KitAutomationStartShouldFail();
// The test's list of installed font families; false when none was set.
bool KitAutomationInstalledFontNames(std::vector<std::string>* utf8Names);
// The test's string width; false when none was set.
bool KitAutomationStringWidth(int* width);
bool KitAutomationScreenModeRefused();

// ---- Clock ------------------------------------------------------------------------------
// Called with the milliseconds added whenever the virtual clock advances (the mixer pulls its
// output through it under the automation). Null removes it.
void KitSetClockAdvanceListener(void (*listener)(int ms));

// ---- Sound and movie (implemented with the mixer and the movie player) --------------------
// Opens the audio device and starts the mixer; 0 on success, -1 on failure.
int KitSoundStart();
void KitSoundEnd();

// ---- Text -----------------------------------------------------------------------------------
// Frees the default font and its glyph cache (its textures belong to the renderer, which must
// still exist) and closes every font face; called when the kit ends, after the fonts are released.
void KitTextEnd();
// Loads an .mp4 as a movie graph (a handle of kind Movie); -1 on failure.
KitHandle KitLoadMovieGraph(const char* path);
// The texture holding the movie's current frame (decoded up to the kit clock), or null.
SDL_Texture* KitMovieCurrentTexture(void* movie);
// The texture as it was last updated, without decoding; and a number that changes with each
// picture put into it.
SDL_Texture* KitMovieShownTexture(void* movie);
uint64_t KitMovieFrameVersion(void* movie);
// The movie's frame size.
bool KitMovieSize(void* movie, int* width, int* height);
