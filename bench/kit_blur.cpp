// The blur of a 1920 x 1080 image through the kit (read back, three box passes each way,
// upload), next to uploading the same pixels once into a texture (the least any filter on the
// CPU must pay), and the ratio between the two. Before any timing, the memory that one blur of
// a freshly loaded image takes: the rise of the process's peak resident memory over it, against
// the size of the image's pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "bench/bench_kit.h"
#include "bench/proc_status.h"
#include "kit/kit_gfx_local.h"
#include "kit/kit_process.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

KitHandle image = -1;
KitHandle loaded = -1;   // a static image, as a background the game blurs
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
void BlurLoaded() { ApplyImageFilterToGraph(loaded, loaded, 1, 16, 1000); }

// Loads pixels as a static image through a PNG file, like a background; -1 on failure.
KitHandle LoadPixels(const uint8_t* rgba, int width, int height)
{
    char path[] = "/tmp/bench-blur-XXXXXX.png";
    const int fd = mkstemps(path, 4);
    if (fd < 0) return -1;
    close(fd);
    const KitHandle handle = KitEncodePng(path, rgba, width, height) ? LoadImageToGraph(path, 0) : -1;
    std::remove(path);
    return handle;
}

// The rise of the peak resident memory over the first blur of the loaded image (its kept
// buffers made then included), against the image's pixel bytes. A small image is blurred first:
// the GL renderer's first copy of a static texture builds its drawing code, some megabytes
// whatever the image's size. Writing 5 to clear_refs sets the peak back to the present
// resident size.
void PrintBlurMemory()
{
    const KitHandle small = LoadPixels(pixels.data(), 64, 64);
    ApplyImageFilterToGraph(small, small, 1, 16, 1000);
    ReleaseHandle(small);
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    bool reset = f && std::fputs("5", f) >= 0;
    if (f) reset &= std::fclose(f) == 0;
    const long before = StatusKib("VmRSS");
    BlurLoaded();
    const long peak = StatusKib("VmHWM"), after = StatusKib("VmRSS");
    const double imageKib = kWidth * kHeight * 4 / 1024.0;
    if (!reset || before < 0 || peak < 0) {
        std::printf("blur memory: the peak resident size cannot be read here\n");
        return;
    }
    std::printf("blur memory of a loaded 1920 x 1080 image: peak rise %.1f MiB, kept after it %.1f MiB, "
                "image pixels %.1f MiB, peak rise / image ratio %.2f\n",
                (peak - before) / 1024.0, (after - before) / 1024.0, imageKib / 1024.0, (peak - before) / imageKib);
}

void Upload() { SDL_UpdateTexture(uploadTarget, nullptr, pixels.data(), kWidth * 4); }

void BM_KitBlur(benchmark::State& state)
{
    for (auto _ : state) Blur();
}
BENCHMARK(BM_KitBlur)->Unit(benchmark::kMillisecond);

void BM_KitBlurLoaded(benchmark::State& state)
{
    for (auto _ : state) BlurLoaded();
}
BENCHMARK(BM_KitBlurLoaded)->Unit(benchmark::kMillisecond);

void BM_Upload(benchmark::State& state)
{
    for (auto _ : state) Upload();
}
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv)
{
    KitRestartWithHugePages(argv);   // as the game starts
    if (!StartBenchKit(640, 360)) return 1;
    MakePicture();
    loaded = LoadPixels(pixels.data(), kWidth, kHeight);
    if (loaded < 0) {
        std::fprintf(stderr, "the picture did not load\n");
        return 1;
    }
    PrintBlurMemory();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Interleaved rounds, so that a change of machine load hits both alike.
    double blur = 0, blurLoaded = 0, upload = 0;
    for (int round = 0; round < 5; round++) {
        blur += SecondsFor(Blur, 2);
        blurLoaded += SecondsFor(BlurLoaded, 2);
        upload += SecondsFor(Upload, 2);
    }
    std::printf("blur of 1920 x 1080 %.1f ms (goal: under 30), of a loaded image %.1f ms, upload %.1f ms, "
                "blur / upload ratio %.2f\n",
                blur / 10 * 1000, blurLoaded / 10 * 1000, upload / 10 * 1000, upload > 0 ? blur / upload : 0.0);
    SDL_DestroyTexture(uploadTarget);
    benchmark::Shutdown();
    EndLibrary();
    return 0;
}
