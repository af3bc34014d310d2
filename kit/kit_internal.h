// Kit internals shared between the kit's own source files (graphics, input, clock, sound,
// movie, text, automation) and the platform layer. The game never includes this header.
#pragma once

#include <SDL.h>

#include "kit/kit_automation.h"
#include "kit/kit_handles.h"
#include "kit/kit_types.h"

// ---- Kit life ---------------------------------------------------------------------------
// True between a successful StartLibrary and EndLibrary.
bool KitStarted();
// True once EndLibrary ran: every kit call is then a no-op.
bool KitEnded();
SDL_Window* KitWindow();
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
// Selects the current draw target and clip on the renderer. False when nothing can be drawn
// (kit not started, target gone, or an empty clip).
bool KitPrepareDraw();
// Sets the texture's blend mode, alpha and colour modulation from the drawing state. trans
// non-zero uses the texture's own alpha; zero draws it as if opaque.
void KitApplyTextureState(SDL_Texture* texture, int trans);
// False when the current blend mode cannot be drawn on this renderer (subtraction on the
// software renderer): the draw is then skipped.
bool KitBlendDrawable();
// True when subtractive blending is drawn exactly (not on the software renderer).
bool KitSubtractSupported();
// The same for untextured geometry (boxes, circles): sets the renderer's draw blend mode.
// Returns the colour to draw with (tint and param applied).
SDL_Color KitApplyShapeState(int r, int g, int b);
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
// Loads an .mp4 as a movie graph (a handle of kind Movie); -1 on failure.
KitHandle KitLoadMovieGraph(const char* path);
// The texture holding the movie's current frame (decoded up to the kit clock), or null.
SDL_Texture* KitMovieCurrentTexture(void* movie);
// The movie's frame size.
bool KitMovieSize(void* movie, int* width, int* height);
