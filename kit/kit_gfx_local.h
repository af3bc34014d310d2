// Private state of the kit's graphics files (kit_gfx_*.cpp, kit_input.cpp, kit_clock.cpp,
// kit_automation.cpp). Nothing outside those files includes it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit_internal.h"

// One image: a texture plus, for loaded and derived images, the RGBA pixels it was made from
// (kept so that the blur and sub-images work on the CPU and re-upload). A drawable image is a
// render target; its pixels are read back from the texture when they are needed.
struct KitImage {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    bool drawable = false;
    std::vector<uint8_t> pixels;   // RGBA, width * height * 4; empty for drawables
    std::string path;              // UTF-8, for the draw log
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
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* backBuffer = nullptr;  // persistent render target of the drawing size
    SDL_Texture* whitePixel = nullptr;  // 1 x 1 white: boxes and circles are drawn through it
    bool subtractSupported = false;
    bool subtractWarned = false;
    int maxTextureWidth = 0, maxTextureHeight = 0;

    KitDrawState state;
    int presentedFrames = 0;
};

extern KitGraphics kitGfx;

// The image behind a live image handle, or null.
KitImage* KitGetImage(KitHandle handle);
// The texture and size of a live image or movie handle; false when there is nothing to draw.
bool KitGetDrawable(KitHandle handle, SDL_Texture** texture, int* width, int* height, std::string* path);
// The render target texture of a draw target handle (the back buffer for kBackBuffer).
SDL_Texture* KitTargetTexture(KitHandle target, int* width, int* height);
// Reads a render target's pixels as RGBA (rectangle in target pixels).
bool KitReadTexturePixels(SDL_Texture* texture, const SDL_Rect& rect, std::vector<uint8_t>& rgba);
// Makes a static texture from RGBA pixels; null on failure.
SDL_Texture* KitCreateTextureFromPixels(const uint8_t* rgba, int width, int height);
// Registers a new image object; -1 on failure (the image is then destroyed).
KitHandle KitRegisterImage(KitImage* image);

// Image codecs (kit_image_codec.cpp): by content; false on any decoding error and for an
// image whose size is not allowed: at most 16384 pixels a side and 256 MiB of RGBA.
bool KitImageSizeAllowed(uint64_t width, uint64_t height);
bool KitDecodeImage(const std::vector<unsigned char>& data, std::vector<uint8_t>& rgba, int& width, int& height);
bool KitEncodePng(const char* utf8Path, const uint8_t* rgba, int width, int height);

// Lets a kit ended earlier in the process start again (a fresh run for the next test).
void KitGraphicsAllowRestart();
// Sends drawing back to the back buffer when the image that is the draw target goes away.
void KitForgetDrawTarget(KitHandle handle);

// Input (kit_input.cpp).
void KitInputReset();
void KitInputHandleEvent(const SDL_Event& event);
void KitInputBeginPoll();
void KitInputApplyInjected(const KitInjectedInput& input);
bool KitInputQuitRequested();
void KitInputClearQuit();

// Clock (kit_clock.cpp).
void KitClockStart();

// Automation (kit_automation.cpp): called by the kit around its own work.
bool KitAutomationRunInputScript(KitInjectedInput& input);
KitInjectedInput& KitAutomationInput();
void KitAutomationFramePresented();
int KitAutomationVirtualClock();
void KitAutomationClockAdvance(int ms);
