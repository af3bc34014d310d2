// Kit graphics: the blur filter. Three box passes each way approximate the Gaussian (their
// variances add up to the kernel's), in integers on premultiplied colour, with rows and columns
// shared out among threads: a full-screen image takes milliseconds.
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "kit/kit_gfx_local.h"

namespace {

constexpr int kPasses = 3;
constexpr size_t kPixelsPerThread = 1 << 17;   // below this, one thread

// The variance of the Gaussian of sigma cut off at radius, as the old float kernel had it.
double TruncatedVariance(int radius, double sigma)
{
    double sum = 0, moment = 0;
    for (int i = -radius; i <= radius; i++) {
        double w = std::exp(-(i * i) / (2.0 * sigma * sigma));
        sum += w;
        moment += w * i * i;
    }
    return moment / sum;
}

// Box radii whose three passes have about the given variance (a box of width w adds
// (w * w - 1) / 12).
std::vector<int> BoxRadii(double variance)
{
    double ideal = std::sqrt(12.0 * variance / kPasses + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) lower--;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m = (12.0 * variance - kPasses * lower * lower - 4.0 * kPasses * lower - 3.0 * kPasses) /
                     (-4.0 * lower - 4.0);
    const int smaller = std::clamp(static_cast<int>(std::lround(m)), 0, kPasses);
    std::vector<int> radii;
    // Capped so that a window sum of 16-bit values stays within 32 bits.
    for (int i = 0; i < kPasses; i++) radii.push_back(std::min(((i < smaller ? lower : upper) - 1) / 2, 4096));
    return radii;
}

// Divides by the window width through a multiply, with rounding.
struct Divider {
    uint64_t multiplier;
    uint32_t half;
    explicit Divider(int width)
        : multiplier(((uint64_t{1} << 32) + width - 1) / width), half(static_cast<uint32_t>(width / 2)) {}
    uint16_t operator()(uint32_t sum) const { return static_cast<uint16_t>(((sum + half) * multiplier) >> 32); }
};

// One box pass along a line of n pixels whose elements are step apart (4 channels each).
void BoxLine(const uint16_t* src, uint16_t* dst, int n, size_t step, int radius)
{
    const Divider divide(2 * radius + 1);
    auto at = [&](int i) { return src + static_cast<size_t>(std::clamp(i, 0, n - 1)) * step; };
    uint32_t sum[4];
    for (int c = 0; c < 4; c++) sum[c] = static_cast<uint32_t>(radius + 1) * src[c];
    for (int i = 1; i <= radius; i++)
        for (int c = 0; c < 4; c++) sum[c] += at(i)[c];
    for (int i = 0; i < n; i++) {
        uint16_t* out = dst + static_cast<size_t>(i) * step;
        for (int c = 0; c < 4; c++) out[c] = divide(sum[c]);
        const uint16_t* in = at(i + radius + 1);
        const uint16_t* gone = at(i - radius);
        for (int c = 0; c < 4; c++) sum[c] += in[c] - gone[c];
    }
}

// Runs work(begin, end) over [0, count) split among threads.
template <typename Work>
void Shared(int count, size_t pixels, Work work)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = static_cast<int>(std::min<size_t>({cores, 8, pixels / kPixelsPerThread + 1,
                                                           static_cast<size_t>(count)}));
    if (threads <= 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> pool;
    const int chunk = (count + threads - 1) / threads;
    for (int t = 1; t < threads; t++) {
        const int begin = std::min(count, t * chunk), end = std::min(count, begin + chunk);
        pool.emplace_back(work, begin, end);
    }
    work(0, std::min(count, chunk));
    for (std::thread& thread : pool) thread.join();
}

}  // namespace

void KitBlurPixels(std::vector<uint8_t>& rgba, int width, int height, int radius, double sigma)
{
    if (width <= 0 || height <= 0) return;
    const std::vector<int> radii = BoxRadii(TruncatedVariance(radius, sigma));
    const size_t count = static_cast<size_t>(width) * height;
    // Colour times alpha and alpha times 255: both 0-65025, so transparent pixels weigh nothing.
    std::vector<uint16_t> a(count * 4), b(count * 4);
    for (size_t i = 0; i < count; i++) {
        const unsigned alpha = rgba[i * 4 + 3];
        for (int c = 0; c < 3; c++) a[i * 4 + c] = static_cast<uint16_t>(rgba[i * 4 + c] * alpha);
        a[i * 4 + 3] = static_cast<uint16_t>(alpha * 255);
    }
    const size_t row = static_cast<size_t>(width) * 4;
    // Rows: the passes one after another within each row.
    Shared(height, count, [&](int begin, int end) {
        for (int y = begin; y < end; y++) {
            uint16_t* line = a.data() + y * row;
            uint16_t* spare = b.data() + y * row;
            for (size_t p = 0; p < radii.size(); p++) {
                BoxLine(line, spare, width, 4, radii[p]);
                std::swap(line, spare);
            }
            if (line != a.data() + y * row) std::copy(line, line + row, a.data() + y * row);
        }
    });
    // Columns: each pass over the whole image, columns shared out.
    for (int r : radii) {
        Shared(width, count, [&](int begin, int end) {
            for (int x = begin; x < end; x++) BoxLine(a.data() + x * 4, b.data() + x * 4, height, row, r);
        });
        a.swap(b);
    }
    for (size_t i = 0; i < count; i++) {
        const uint32_t alpha = a[i * 4 + 3];
        for (int c = 0; c < 3; c++)
            rgba[i * 4 + c] = alpha ? static_cast<uint8_t>(std::min<uint32_t>((a[i * 4 + c] * 255u + alpha / 2) / alpha, 255))
                                    : 0;
        rgba[i * 4 + 3] = static_cast<uint8_t>((alpha + 127) / 255);
    }
}
