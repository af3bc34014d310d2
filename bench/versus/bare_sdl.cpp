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
#include <SDL.h>
#include <png.h>
#include <sys/resource.h>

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
        std::fprintf(stderr, "usage: %s RENDERER|surface PNG WIDTH HEIGHT first|idle|frame N\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[5];
    const int frames = mode == "frame" && argc > 6 ? std::atoi(argv[6]) : 0;
    const double periodMs = mode == "frame" && argc > 7 ? std::atof(argv[7]) : 0;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // SDL shows a window surface through a GL texture when it can, which loads the whole GL
    // stack: the surface program blits to the window's own pixels, with no GL at all.
    if (std::strcmp(argv[1], "surface") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    std::vector<uint8_t> rgba;
    int pw = 0, ph = 0;
    if (!DecodePng(argv[2], rgba, pw, ph)) return 1;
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
    shower.Show();
    if (mode == "first") {
        Say("ready");
        return 0;
    }
    Say("ready");
    if (mode == "frame") {
        const double start = ProcessCpuMs();
        const uint64_t paceStart = SDL_GetPerformanceCounter();
        const double ticksPerMs = SDL_GetPerformanceFrequency() / 1000.0;
        for (int i = 0; i < frames; i++) {
            shower.Show();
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
