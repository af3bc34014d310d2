// The baselines of bench_versus_sdl: the least an SDL2 program does to show one picture.
// It decodes a PNG with libpng, opens a window and shows the picture stretched over it, either
// through an SDL renderer (a texture; "opengles2", "opengl" or "software") or on the window's
// own software surface (a blit). It links SDL2 and libpng only.
//
//   bench_bare_sdl RENDERER|surface PNG WIDTH HEIGHT MODE
//                (WIDTH and HEIGHT 0: a full-screen window on the desktop, as the game's)
//     first      prints "ready" once the first picture is presented and ends
//     idle       prints "ready" at the first picture, then waits for events (a window that
//                shows a still picture) until the process is ended
//     frame N [P]  prints "ready", then draws N more frames (clear, the full-window picture,
//                present), one every P milliseconds when P is given (as the game paces its
//                frames; else one after the other), and prints "cpu_ms_per_frame X"
//     layers N [P] with a renderer, PNG names a list of layers instead, one a line:
//                "PNG X1 Y1 X2 Y2 ALPHA" in a 1920 x 1080 design space scaled to the window,
//                ALPHA 0-255 or "pulse" (up and down by 5 a frame between 0 and 255); as
//                frame, but each frame clears and draws every layer of the list in its order,
//                each a blended copy of its picture at its alpha
#include <SDL.h>
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double ProcessCpuMs()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

bool DecodePng(const char* path, std::vector<uint8_t>& rgba, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

// Waits until the renderer has carried out the frame by reading one pixel back: a GL driver
// may otherwise queue the work past the measurement. The game's runner does the same.
void Finish(SDL_Renderer* renderer)
{
    uint32_t pixel = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
}

// One picture of a layered frame, where it is drawn and how strongly.
struct Layer {
    SDL_Texture* texture = nullptr;
    SDL_Rect place{};
    int alpha = 255;
    bool pulses = false;
};

// The layers of a list file, their pictures loaded into the renderer's textures and placed in
// the window of w x h pixels; empty on any failure.
std::vector<Layer> LoadLayers(SDL_Renderer* renderer, const char* list, int w, int h)
{
    std::vector<Layer> layers;
    FILE* f = std::fopen(list, "r");
    if (!f) return layers;
    char path[4096], alpha[16];
    int x1, y1, x2, y2;
    bool ok = true;
    while (ok && std::fscanf(f, "%4095s %d %d %d %d %15s", path, &x1, &y1, &x2, &y2, alpha) == 6) {
        std::vector<uint8_t> rgba;
        int pw = 0, ph = 0;
        Layer layer;
        ok = DecodePng(path, rgba, pw, ph);
        SDL_Surface* picture =
            ok ? SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), pw, ph, 32, pw * 4, SDL_PIXELFORMAT_RGBA32) : nullptr;
        layer.texture = picture ? SDL_CreateTextureFromSurface(renderer, picture) : nullptr;
        SDL_FreeSurface(picture);
        ok = layer.texture != nullptr;
        layer.place = SDL_Rect{x1 * w / 1920, y1 * h / 1080, (x2 - x1) * w / 1920, (y2 - y1) * h / 1080};
        layer.pulses = std::strcmp(alpha, "pulse") == 0;
        layer.alpha = layer.pulses ? 0 : std::atoi(alpha);
        layers.push_back(layer);
    }
    std::fclose(f);
    if (!ok) layers.clear();
    return layers;
}

// One frame of the layers: each drawn blended at its alpha; a pulsing layer's alpha moves on.
void ShowLayers(SDL_Renderer* renderer, std::vector<Layer>& layers, int& pulseStep)
{
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (Layer& layer : layers) {
        if (layer.pulses) {
            layer.alpha += pulseStep;
            if (layer.alpha >= 255 || layer.alpha <= 0) pulseStep = -pulseStep;
        }
        SDL_SetTextureAlphaMod(layer.texture, static_cast<Uint8>(std::clamp(layer.alpha, 0, 255)));
        SDL_RenderCopy(renderer, layer.texture, nullptr, &layer.place);
    }
    SDL_RenderPresent(renderer);
    Finish(renderer);
}

// One way of putting the picture on the window.
struct Shower {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Surface* picture = nullptr;

    bool Open(const char* how, std::vector<uint8_t>& rgba, int w, int h)
    {
        picture = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
        if (!picture) return false;
        if (std::strcmp(how, "surface") == 0) return true;
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, how);
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) return false;
        texture = SDL_CreateTextureFromSurface(renderer, picture);
        return texture != nullptr;
    }

    void Show()
    {
        if (renderer) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            Finish(renderer);
            return;
        }
        SDL_Surface* screen = SDL_GetWindowSurface(window);
        if (!screen) return;
        SDL_FillRect(screen, nullptr, 0);
        SDL_BlitScaled(picture, nullptr, screen, nullptr);
        SDL_UpdateWindowSurface(window);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s RENDERER|surface PNG WIDTH HEIGHT first|idle|frame N|layers N\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[5];
    const bool layered = mode == "layers";
    const bool framed = mode == "frame" || layered;
    const int frames = framed && argc > 6 ? std::atoi(argv[6]) : 0;
    const double periodMs = framed && argc > 7 ? std::atof(argv[7]) : 0;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // SDL shows a window surface through a GL texture when it can, which loads the whole GL
    // stack: the surface program blits to the window's own pixels, with no GL at all.
    if (std::strcmp(argv[1], "surface") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    std::vector<uint8_t> rgba(4, 0);
    int pw = 1, ph = 1;   // a layered frame's own pictures come from its list
    if (!layered && !DecodePng(argv[2], rgba, pw, ph)) return 1;
    Shower shower;
    int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const bool full = width <= 0 || height <= 0;
    SDL_DisplayMode desktop;
    if (full && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        // Made at the desktop's size, as the game makes its full-screen window at its own.
        width = desktop.w;
        height = desktop.h;
    }
    shower.window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                     full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!shower.window || !shower.Open(argv[1], rgba, pw, ph)) return 1;
    std::vector<Layer> layers;
    int pulseStep = 5;
    if (layered) {
        SDL_GetWindowSize(shower.window, &width, &height);
        layers = LoadLayers(shower.renderer, argv[2], width, height);
        if (layers.empty()) return 1;
    }
    auto show = [&] { layered ? ShowLayers(shower.renderer, layers, pulseStep) : shower.Show(); };
    show();
    if (mode == "first") {
        Say("ready");
        return 0;
    }
    Say("ready");
    if (framed) {
        const double start = ProcessCpuMs();
        const uint64_t paceStart = SDL_GetPerformanceCounter();
        const double ticksPerMs = SDL_GetPerformanceFrequency() / 1000.0;
        for (int i = 0; i < frames; i++) {
            show();
            // Each frame starts a period after the one before, as the game's frame sleep counts
            // from its last present.
            const double dueMs = (i + 1) * periodMs;
            const double nowMs = (SDL_GetPerformanceCounter() - paceStart) / ticksPerMs;
            if (dueMs > nowMs) SDL_Delay(static_cast<Uint32>(dueMs - nowMs));
        }
        std::printf("cpu_ms_per_frame %.3f\n", frames > 0 ? (ProcessCpuMs() - start) / frames : 0.0);
        return 0;
    }
    // Waits for the next event, as an idle program does: on X the process sleeps until one
    // comes. (On the headless driver, which cannot wait, SDL looks every millisecond.)
    for (SDL_Event e; SDL_WaitEvent(&e);) {
        if (e.type == SDL_QUIT) break;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) shower.Show();
    }
    SDL_Quit();
    return 0;
}
