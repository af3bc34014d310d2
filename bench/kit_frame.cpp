// Composes a 1920 x 1080 frame of ten stretched, blended layers through the kit, next to the
// same draws made directly on SDL's renderer, and prints the kit's overhead ratio.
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
constexpr int kLayers = 10;

struct Scene {
    std::vector<KitHandle> kitLayers;       // kit images
    std::vector<SDL_Texture*> sdlLayers;    // the same pictures as plain SDL textures
    SDL_Texture* sdlTarget = nullptr;       // the direct path's own back buffer
};

Scene scene;

// Layer i: a 480 x 270 picture (stretched 4x) with a coloured box; alternately alpha and add.
void MakeLayers()
{
    SDL_Renderer* r = KitRenderer();
    for (int i = 0; i < kLayers; i++) {
        KitHandle image = MakeDrawableGraph(480, 270, 1);
        SetDrawTarget(image);
        SetBlendModeAndParam(0, 255);
        DrawRectangle(i * 20, i * 10, 300 + i * 10, 200, MakeColorValue(25 * i, 255 - 20 * i, 128), 1);
        scene.kitLayers.push_back(image);

        SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, 480, 270);
        SDL_SetRenderTarget(r, t);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
        SDL_RenderClear(r);
        SDL_SetRenderDrawColor(r, 25 * i, 255 - 20 * i, 128, 255);
        SDL_Rect box{i * 20, i * 10, 300 + i * 10 - i * 20, 200 - i * 10};
        SDL_RenderFillRect(r, &box);
        scene.sdlLayers.push_back(t);
    }
    SetDrawTarget(kBackBuffer);
    scene.sdlTarget = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
}

// Waits for the GPU by reading one pixel back, so both paths are timed to completion.
void Finish()
{
    uint32_t pixel = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(KitRenderer(), &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
}

void KitFrame()
{
    ClearDrawTarget();
    for (int i = 0; i < kLayers; i++) {
        SetBlendModeAndParam(i % 2 ? 2 : 1, 128 + i * 10);
        SetDrawTintRGB(255, 255 - i * 10, 255);
        DrawGraphStretched(0, 0, kWidth, kHeight, scene.kitLayers[i], 1);
    }
    SetBlendModeAndParam(0, 255);
    SetDrawTintRGB(255, 255, 255);
    KitFrameFlush();   // the kit runs back-buffer draws at present: run them now, as SDL does
    Finish();
}

void SdlFrame()
{
    SDL_Renderer* r = KitRenderer();
    SDL_SetRenderTarget(r, scene.sdlTarget);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (int i = 0; i < kLayers; i++) {
        SDL_Texture* t = scene.sdlLayers[i];
        SDL_SetTextureBlendMode(t, i % 2 ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(t, static_cast<Uint8>(128 + i * 10));
        SDL_SetTextureColorMod(t, 255, static_cast<Uint8>(255 - i * 10), 255);
        SDL_Rect dst{0, 0, kWidth, kHeight};
        SDL_RenderCopy(r, t, nullptr, &dst);
    }
    Finish();
}

void BM_KitFrame(benchmark::State& state)
{
    for (auto _ : state) KitFrame();
}
BENCHMARK(BM_KitFrame)->Unit(benchmark::kMillisecond);

void BM_SdlFrame(benchmark::State& state)
{
    for (auto _ : state) SdlFrame();
}
BENCHMARK(BM_SdlFrame)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv)
{
    KitRestartWithHugePages(argv);   // as the game starts
    if (!StartBenchKit(kWidth, kHeight)) return 1;
    MakeLayers();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Interleaved rounds, so that a change of machine load hits both paths alike.
    double kit = 0, sdl = 0;
    for (int round = 0; round < 5; round++) {
        kit += SecondsFor(KitFrame, 10);
        sdl += SecondsFor(SdlFrame, 10);
    }
    std::printf("kit frame %.3f ms, direct SDL frame %.3f ms, kit overhead ratio %.3f\n", kit / 50 * 1000,
                sdl / 50 * 1000, sdl > 0 ? kit / sdl : 0.0);
    benchmark::Shutdown();
    EndLibrary();
    return 0;
}
