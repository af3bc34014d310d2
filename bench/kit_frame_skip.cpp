// An idle frame through the kit (the same draws as the frame on screen, so nothing is drawn or
// presented), a changing frame through the kit, and the same frame drawn and presented on bare
// SDL: the kit's idle and drawn frames as ratios of the bare SDL frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_kit.h"
#include "kit/kit_process.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

KitHandle background = -1, character = -1, window = -1;
SDL_Texture* sdlBackground = nullptr;
SDL_Texture* sdlCharacter = nullptr;
SDL_Texture* sdlWindow = nullptr;
SDL_Texture* sdlTarget = nullptr;
int tick = 0;

SDL_Texture* SolidTexture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    SDL_Texture* t = SDL_CreateTexture(KitRenderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    SDL_UpdateTexture(t, nullptr, rgba.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

// The play screen in miniature: background, a character, the message window with text.
// shift moves the character (0 leaves the frame as it was).
void KitPlayFrame(int shift)
{
    ClearDrawTarget();
    SetBlendModeAndParam(1, 255);
    DrawGraphStretched(0, 0, kWidth, kHeight, background, 1);
    DrawGraphStretched(600 + shift, 100, 1300 + shift, 1080, character, 1);
    SetBlendModeAndParam(1, 200);
    DrawGraphStretched(100, 760, 1820, 1060, window, 1);
    SetBlendModeAndParam(0, 255);
    DrawStringDefaultFont(160, 800, "Idle frames cost nothing.", MakeColorValue(255, 255, 255), 0);
    PresentScreen();
}

void KitIdleFrame() { KitPlayFrame(0); }
void KitChangingFrame() { KitPlayFrame(++tick % 2); }

void SdlFrame()
{
    SDL_Renderer* r = KitRenderer();
    SDL_SetRenderTarget(r, sdlTarget);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_Rect all{0, 0, kWidth, kHeight}, chara{600, 100, 700, 980}, box{100, 760, 1720, 300};
    SDL_RenderCopy(r, sdlBackground, nullptr, &all);
    SDL_RenderCopy(r, sdlCharacter, nullptr, &chara);
    SDL_SetTextureAlphaMod(sdlWindow, 200);
    SDL_RenderCopy(r, sdlWindow, nullptr, &box);
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderCopy(r, sdlTarget, nullptr, nullptr);
    SDL_RenderPresent(r);
}

void BM_KitIdleFrame(benchmark::State& state)
{
    for (auto _ : state) KitIdleFrame();
}
BENCHMARK(BM_KitIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_KitChangingFrame(benchmark::State& state)
{
    for (auto _ : state) KitChangingFrame();
}
BENCHMARK(BM_KitChangingFrame)->Unit(benchmark::kMicrosecond);

void BM_SdlFrame(benchmark::State& state)
{
    for (auto _ : state) SdlFrame();
}
BENCHMARK(BM_SdlFrame)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv)
{
    KitRestartWithHugePages(argv);   // as the game starts
    if (!StartBenchKit(kWidth, kHeight)) return 1;
    background = MakeSolidImage(kWidth, kHeight, 40, 60, 90);
    character = MakeSolidImage(700, 980, 200, 150, 120);
    window = MakeSolidImage(1720, 300, 0, 0, 0);
    sdlBackground = SolidTexture(kWidth, kHeight, 40, 60, 90, 255);
    sdlCharacter = SolidTexture(700, 980, 200, 150, 120, 255);
    sdlWindow = SolidTexture(1720, 300, 0, 0, 0, 255);
    sdlTarget = SDL_CreateTexture(KitRenderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Interleaved rounds, so that a change of machine load hits every path alike.
    double idle = 0, changing = 0, sdl = 0;
    for (int round = 0; round < 5; round++) {
        idle += SecondsFor(KitIdleFrame, 10);
        changing += SecondsFor(KitChangingFrame, 10);
        sdl += SecondsFor(SdlFrame, 10);
    }
    std::printf("kit idle frame %.3f ms, kit drawn frame %.3f ms, bare SDL frame %.3f ms; "
                "idle / SDL ratio %.4f, drawn / SDL ratio %.3f\n",
                idle / 50 * 1000, changing / 50 * 1000, sdl / 50 * 1000, sdl > 0 ? idle / sdl : 0.0,
                sdl > 0 ? changing / sdl : 0.0);
    SDL_DestroyTexture(sdlBackground);
    SDL_DestroyTexture(sdlCharacter);
    SDL_DestroyTexture(sdlWindow);
    SDL_DestroyTexture(sdlTarget);
    benchmark::Shutdown();
    EndLibrary();
    return 0;
}
