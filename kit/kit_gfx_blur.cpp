// Kit graphics: the blur filter. Three box passes each way approximate the Gaussian (their
// variances add up to the kernel's), in integers on premultiplied colour, with rows and columns
// shared out among threads: a full-screen image takes milliseconds.
#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "kit/kit_gfx_local.h"

namespace {

constexpr int kPasses = 3;
constexpr size_t kPixelsPerThread = 1 << 17;   // below this, one thread
constexpr int kStripWidth = 32;                 // columns passed down together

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

// One box pass along a row of n pixels (4 channels each).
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

// One box pass down the columns [x0, x1) of an image, a row at a time: the window sums of all
// those columns move down together, so memory is read in order (a column at a time would
// stride through it and thrash the cache).
void BoxColumns(const uint16_t* src, uint16_t* dst, int width, int height, int x0, int x1, int radius)
{
    const size_t row = static_cast<size_t>(width) * 4;
    const size_t begin = static_cast<size_t>(x0) * 4, end = static_cast<size_t>(x1) * 4;
    auto line = [&](int y) { return src + static_cast<size_t>(std::clamp(y, 0, height - 1)) * row; };
    std::vector<uint32_t> sum(end - begin);
    for (size_t i = begin; i < end; i++) sum[i - begin] = static_cast<uint32_t>(radius + 1) * src[i];
    for (int y = 1; y <= radius; y++) {
        const uint16_t* in = line(y);
        for (size_t i = begin; i < end; i++) sum[i - begin] += in[i];
    }
    // The division as a float multiply: exact enough for sums below 2^24 and vectorised.
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < height; y++) {
        uint16_t* out = dst + static_cast<size_t>(y) * row + begin;
        const uint16_t* in = line(y + radius + 1) + begin;
        const uint16_t* gone = line(y - radius) + begin;
        uint32_t* s = sum.data();
        const size_t n = end - begin;
        for (size_t i = 0; i < n; i++) {
            out[i] = static_cast<uint16_t>(static_cast<float>(s[i]) * scale + 0.5f);
            s[i] += static_cast<uint32_t>(in[i]) - gone[i];
        }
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
    const size_t row = static_cast<size_t>(width) * 4;
    // One 16-bit copy of the image between the two directions; every other buffer is a row or
    // a strip of columns, so that little fresh memory is touched.
    std::unique_ptr<uint16_t[]> middle(new uint16_t[count * 4]);

    // Rows: colour times alpha and alpha times 255 (both 0-65025, so transparent pixels weigh
    // nothing), then the passes one after another.
    Shared(height, count, [&](int begin, int end) {
        std::vector<uint16_t> line(row), spare(row);
        for (int y = begin; y < end; y++) {
            const uint8_t* in = rgba.data() + y * row;
            for (size_t i = 0; i < row; i += 4) {
                const unsigned alpha = in[i + 3];
                for (size_t c = 0; c < 3; c++) line[i + c] = static_cast<uint16_t>(in[i + c] * alpha);
                line[i + 3] = static_cast<uint16_t>(alpha * 255);
            }
            for (int r : radii) {
                BoxLine(line.data(), spare.data(), width, 4, r);
                line.swap(spare);
            }
            std::copy(line.begin(), line.end(), middle.get() + y * row);
        }
    });

    // Columns, in strips: each strip is copied out, passed down three times and turned back into
    // straight colour.
    const int strips = (width + kStripWidth - 1) / kStripWidth;
    Shared(strips, count, [&](int begin, int end) {
        std::vector<uint16_t> strip, spare;
        for (int s = begin; s < end; s++) {
            const int x0 = s * kStripWidth, w = std::min(kStripWidth, width - x0);
            const size_t stripRow = static_cast<size_t>(w) * 4;
            strip.resize(stripRow * height);
            spare.resize(stripRow * height);
            for (int y = 0; y < height; y++)
                std::copy_n(middle.get() + y * row + x0 * 4, stripRow, strip.data() + y * stripRow);
            for (int r : radii) {
                BoxColumns(strip.data(), spare.data(), w, height, 0, w, r);
                strip.swap(spare);
            }
            for (int y = 0; y < height; y++) {
                const uint16_t* in = strip.data() + y * stripRow;
                uint8_t* out = rgba.data() + y * row + x0 * 4;
                for (size_t i = 0; i < stripRow; i += 4) {
                    const uint32_t alpha = in[i + 3];
                    for (size_t c = 0; c < 3; c++)
                        out[i + c] = alpha ? static_cast<uint8_t>(std::min<uint32_t>((in[i + c] * 255u + alpha / 2) / alpha, 255))
                                           : 0;
                    out[i + 3] = static_cast<uint8_t>((alpha + 127) / 255);
                }
            }
        }
    });
}
