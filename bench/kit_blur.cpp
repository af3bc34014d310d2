// The blur of a 1920 x 1080 image through the kit (read back, three box passes each way,
// upload), next to uploading the same pixels once into a texture (the least any filter on the
// CPU must pay), and the ratio between the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_kit.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

KitHandle image = -1;
SDL_Texture* uploadTarget = nullptr;
std::vector<uint8_t> pixels;

// A picture with edges and some transparency, so that no pass can be skipped.
void MakePicture()
{
    pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            p[3] = (x / 64 + y / 64) % 3 ? 255 : 96;
        }
    image = MakeDrawableGraph(kWidth, kHeight, 1);
    uploadTarget = SDL_CreateTexture(KitRenderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kWidth, kHeight);
    SDL_UpdateTexture(uploadTarget, nullptr, pixels.data(), kWidth * 4);
}

// The game's blur: kernel 16, strength 1000, in place.
void Blur() { ApplyImageFilterToGraph(image, image, 1, 16, 1000); }

void Upload() { SDL_UpdateTexture(uploadTarget, nullptr, pixels.data(), kWidth * 4); }

void BM_KitBlur(benchmark::State& state)
{
    for (auto _ : state) Blur();
}
BENCHMARK(BM_KitBlur)->Unit(benchmark::kMillisecond);

void BM_Upload(benchmark::State& state)
{
    for (auto _ : state) Upload();
}
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv)
{
    if (!StartBenchKit(640, 360)) return 1;
    MakePicture();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Interleaved rounds, so that a change of machine load hits both alike.
    double blur = 0, upload = 0;
    for (int round = 0; round < 5; round++) {
        blur += SecondsFor(Blur, 2);
        upload += SecondsFor(Upload, 2);
    }
    std::printf("blur of 1920 x 1080 %.1f ms (goal: under 30), upload %.1f ms, blur / upload ratio %.2f\n",
                blur / 10 * 1000, upload / 10 * 1000, upload > 0 ? blur / upload : 0.0);
    SDL_DestroyTexture(uploadTarget);
    benchmark::Shutdown();
    EndLibrary();
    return 0;
}
