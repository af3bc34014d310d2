// Kit graphics: the blur filter. Three box passes each way approximate the Gaussian (their
// variances add up to the kernel's), in integers on premultiplied colour, with rows and columns
// shared out among threads: a full-screen image takes milliseconds. The image goes through in
// bands of rows, each read with the few rows above and below that the column passes reach, so
// the memory it needs is a band's, in buffers kept from one blur to the next while blurs follow
// one another.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <system_error>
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

// One box pass down the columns [begin, end) (in channels) for the image rows [top, bottom).
// src and dst hold image rows from first on, row channels apart; src holds every row that the
// window reaches (clamped to the image's height). All the columns' window sums move down
// together, a row at a time, so memory is read in order.
void BoxColumns(const uint16_t* src, uint16_t* dst, size_t row, int first, int height, int top, int bottom,
                size_t begin, size_t end, int radius)
{
    auto line = [&](int y) { return src + static_cast<size_t>(std::clamp(y, 0, height - 1) - first) * row; };
    const size_t n = end - begin;
    std::vector<uint32_t> sum(n, 0);
    for (int k = -radius; k <= radius; k++) {
        const uint16_t* in = line(top + k) + begin;
        for (size_t i = 0; i < n; i++) sum[i] += in[i];
    }
    // The division as a float multiply: exact enough for sums below 2^24 and vectorised.
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    uint32_t* s = sum.data();
    for (int y = top;; y++) {
        uint16_t* out = dst + static_cast<size_t>(y - first) * row + begin;
        for (size_t i = 0; i < n; i++) out[i] = static_cast<uint16_t>(static_cast<float>(s[i]) * scale + 0.5f);
        // The window moves on only while there is a row left: past the band's last row it would
        // reach a row that the band does not hold.
        if (y + 1 >= bottom) break;
        const uint16_t* in = line(y + radius + 1) + begin;
        const uint16_t* gone = line(y - radius) + begin;
        for (size_t i = 0; i < n; i++) s[i] += static_cast<uint32_t>(in[i]) - gone[i];
    }
}

// A few threads that run one piece of work together, the calling thread among them, as often
// as asked: started once for a blur rather than once for every step of every band.
class Crew {
public:
    explicit Crew(int size) : size_(size), start_(size), done_(size)
    {
        try {
            for (int part = 1; part < size; part++) threads_.emplace_back([this, part] { Serve(part); });
        } catch (const std::system_error&) {
            // Fewer threads than asked (the system has no more): the crew is the ones started.
            for (int missing = size - 1 - static_cast<int>(threads_.size()); missing > 0; missing--) {
                start_.arrive_and_drop();
                done_.arrive_and_drop();
            }
            size_ = static_cast<int>(threads_.size()) + 1;
        }
    }
    ~Crew()
    {
        job_ = nullptr;
        start_.arrive_and_wait();
        for (std::thread& thread : threads_) thread.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    int Size() const { return size_; }

    // Runs job(part) for every part 0 .. Size() - 1 at once; returns when all are done.
    void Run(const std::function<void(int)>& job)
    {
        job_ = &job;
        start_.arrive_and_wait();
        job(0);
        done_.arrive_and_wait();
    }

private:
    void Serve(int part)
    {
        for (;;) {
            start_.arrive_and_wait();
            if (!job_) return;
            (*job_)(part);
            done_.arrive_and_wait();
        }
    }

    int size_;
    std::barrier<> start_, done_;
    const std::function<void(int)>* job_ = nullptr;
    std::vector<std::thread> threads_;
};

// Hands out the items [0, count) one at a time to whichever thread asks next, so that a thread
// that the system holds back delays its phase by one item rather than by a fixed share.
class Items {
public:
    explicit Items(int count) : count_(count) {}
    // The next item, or -1 when all are taken.
    int Next()
    {
        const int item = next_.fetch_add(1, std::memory_order_relaxed);
        return item < count_ ? item : -1;
    }

private:
    const int count_;
    std::atomic<int> next_{0};
};

// Rows passed along together: their pixels side by side at each x, so that a pass along them
// moves the sums of all their channels at once, like a pass down the columns.
constexpr int kRowBlock = 4;
constexpr size_t kBlockLanes = kRowBlock * 4;

// The widest box whose mean the float multiply of BoxColumns rounds exactly as Divider does
// (to the nearest; the float error stays below half of 1 / width): passes along the rows with
// wider boxes go one row at a time through BoxLine.
constexpr int kWidestFloatBox = 49;

// Colour times alpha and alpha times 255 (both 0-65025, so transparent pixels weigh nothing).
void Premultiply(const uint8_t* in, uint16_t* out, size_t channels, size_t step)
{
    for (size_t i = 0, o = 0; i < channels; i += 4, o += step) {
        const unsigned alpha = in[i + 3];
        for (size_t c = 0; c < 3; c++) out[o + c] = static_cast<uint16_t>(in[i + c] * alpha);
        out[o + 3] = static_cast<uint16_t>(alpha * 255);
    }
}

// The passes along the rows of source rows [first, last), held in source from first on, into
// the work rows; lanes holds 2 * width * kBlockLanes values.
void BlurRows(const uint8_t* source, uint16_t* work, int width, int first, int last, const std::vector<int>& radii,
              uint16_t* lanes)
{
    const size_t row = static_cast<size_t>(width) * 4;
    uint16_t* spare = lanes + static_cast<size_t>(width) * kBlockLanes;
    const bool floatBoxes =
        std::all_of(radii.begin(), radii.end(), [](int r) { return 2 * r + 1 <= kWidestFloatBox; });
    if (!floatBoxes) {
        for (int y = first; y < last; y++) {
            Premultiply(source + static_cast<size_t>(y - first) * row, lanes, row, 4);
            const uint16_t* from = lanes;
            for (size_t k = 0; k < radii.size(); k++) {
                uint16_t* to = k + 1 == radii.size() ? work + static_cast<size_t>(y - first) * row
                                                     : (from == lanes ? spare : lanes);
                BoxLine(from, to, width, 4, radii[k]);
                from = to;
            }
        }
        return;
    }
    for (int y = first; y < last; y += kRowBlock) {
        const int rows = std::min(kRowBlock, last - y);
        const size_t n = static_cast<size_t>(rows) * 4;
        for (int r = 0; r < rows; r++)
            Premultiply(source + static_cast<size_t>(y - first + r) * row, lanes + r * 4, row, n);
        uint16_t* from = lanes;
        uint16_t* to = spare;
        for (int radius : radii) {
            BoxColumns(from, to, n, 0, width, 0, width, 0, n, radius);
            std::swap(from, to);
        }
        for (int r = 0; r < rows; r++) {
            uint16_t* out = work + static_cast<size_t>(y - first + r) * row;
            for (size_t x = 0; x < static_cast<size_t>(width); x++)
                std::copy_n(from + x * n + r * 4, 4, out + x * 4);
        }
    }
}

// Turns blurred premultiplied rows back into straight colour: (colour * 255 + alpha / 2) / alpha
// through one reciprocal per pixel. In doubles the quotient is off by less than 2^-40, and its
// fraction is 0 or at least 1 / alpha away from the next whole number, so the small nudge up
// before the floor gives exactly the integer quotient.
void Unpremultiply(const uint16_t* in, uint8_t* out, size_t channels)
{
    for (size_t i = 0; i < channels; i += 4) {
        const uint32_t alpha = in[i + 3];
        const double reciprocal = alpha ? 1.0 / alpha : 0.0;
        for (size_t c = 0; c < 3; c++) {
            const double quotient = (in[i + c] * 255u + alpha / 2) * reciprocal + 1e-9;
            out[i + c] = static_cast<uint8_t>(std::min(quotient, 255.0));
        }
        out[i + 3] = static_cast<uint8_t>((alpha + 127) / 255);
    }
}

// One band's geometry: it blurs rows [top, bottom) from source rows [first, last).
struct Band {
    int top, bottom, first, last;
};

Band BandAt(int top, int rows, int margin, int height)
{
    const int bottom = std::min(height, top + rows);
    return {top, bottom, std::max(0, top - margin), std::min(height, bottom + margin)};
}

}  // namespace

bool KitBlurBands(int width, int height, int radius, double sigma, const KitRowsReader& read,
                  const KitRowsWriter& write)
{
    if (width <= 0 || height <= 0) return true;
    const std::vector<int> radii = BoxRadii(TruncatedVariance(radius, sigma));
    int margin = 0;
    for (int r : radii) margin += r;
    // A band at least as tall as the margin: the rows that a band reads above itself then
    // belong to the band just above it, whose blurred rows are written only after that read.
    const int bandRows = std::clamp(kitGfx.blurBandRows, std::max(margin, 1), height);
    const size_t row = static_cast<size_t>(width) * 4;
    const size_t heldRows = static_cast<size_t>(std::min(height, bandRows + 2 * margin));
    KitBlurBuffers& b = kitGfx.blur;
    b.idleFrames = 0;
    // Grown when an image needs more, and kept while blurs follow one another (making them
    // afresh costs more than the blur itself); freed when blurs stop (KitBlurFramePresented).
    if (b.source.size() < heldRows * row) b.source.resize(heldRows * row);
    if (b.work.size() < heldRows * row) b.work.resize(heldRows * row);
    if (b.blurred.size() < static_cast<size_t>(bandRows) * row) b.blurred.resize(static_cast<size_t>(bandRows) * row);

    const size_t pixels = static_cast<size_t>(width) * height;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    Crew crew(static_cast<int>(std::min<size_t>({cores, 8, pixels / kPixelsPerThread + 1, static_cast<size_t>(height)})));
    // Each thread's own: a block of rows side by side, or a strip of columns, twice over.
    const size_t perThread = 2 * std::max(static_cast<size_t>(width) * kBlockLanes, kStripWidth * 4 * heldRows);
    if (b.perThread.size() < perThread * crew.Size()) b.perThread.resize(perThread * crew.Size());

    // The calling thread, which alone may use the renderer, writes the band before during the
    // passes along the rows (they leave the blurred rows alone) and reads the next band during
    // the passes down the columns (they leave the source rows alone), then joins the others.
    // The next band is so read before this one is written: when the source is the target, its
    // top margin is this band's bottom, still unblurred.
    Band band = BandAt(0, bandRows, margin, height);
    if (!read(band.first, band.last - band.first, b.source.data())) return false;
    bool ok = true;
    Band before{};
    bool writeBefore = false;
    for (;;) {
        const int held = band.last - band.first;
        Items blocks((held + kRowBlock - 1) / kRowBlock);
        crew.Run([&](int part) {
            if (part == 0 && writeBefore) ok = write(before.top, before.bottom - before.top, b.blurred.data());
            for (int block; (block = blocks.Next()) >= 0;) {
                const int begin = block * kRowBlock, end = std::min(held, begin + kRowBlock);
                BlurRows(b.source.data() + static_cast<size_t>(begin) * row,
                         b.work.data() + static_cast<size_t>(begin) * row, width, band.first + begin,
                         band.first + end, radii, b.perThread.data() + perThread * part);
            }
        });
        if (!ok) return false;
        // Down the columns, in strips: each strip is copied out, and each pass yields the rows
        // that the passes after it reach.
        const bool last = band.bottom >= height;
        const Band next = last ? band : BandAt(band.bottom, bandRows, margin, height);
        Items strips((width + kStripWidth - 1) / kStripWidth);
        crew.Run([&](int part) {
            if (part == 0 && !last) ok = read(next.first, next.last - next.first, b.source.data());
            uint16_t* strip = b.perThread.data() + perThread * part;
            uint16_t* spare = strip + perThread / 2;
            for (int s; (s = strips.Next()) >= 0;) {
                const size_t x0 = static_cast<size_t>(s) * kStripWidth * 4;
                const size_t n = std::min(row, x0 + kStripWidth * 4) - x0;
                for (int y = 0; y < held; y++)
                    std::copy_n(b.work.data() + y * row + x0, n, strip + y * n);
                uint16_t* from = strip;
                uint16_t* to = spare;
                int reach = margin;
                for (int radius : radii) {
                    reach -= radius;
                    BoxColumns(from, to, n, band.first, height, std::max(0, band.top - reach),
                               std::min(height, band.bottom + reach), 0, n, radius);
                    std::swap(from, to);
                }
                for (int y = band.top; y < band.bottom; y++)
                    Unpremultiply(from + static_cast<size_t>(y - band.first) * n,
                                  b.blurred.data() + static_cast<size_t>(y - band.top) * row + x0, n);
            }
        });
        if (!ok) return false;
        if (last) return write(band.top, band.bottom - band.top, b.blurred.data());
        before = band;
        writeBefore = true;
        band = next;
    }
}

void KitBlurFramePresented()
{
    // About two seconds at the game's pace.
    constexpr int kKeptFrames = 120;
    KitBlurBuffers& b = kitGfx.blur;
    if (b.source.empty() || ++b.idleFrames < kKeptFrames) return;
    b = KitBlurBuffers{};
}
