// make-images: draws the placeholder pictures of a game folder from a list, each a readable,
// distinct picture of the size the game shows it at: gradients and shapes with a clear label,
// buttons in their states, characters with transparency, full-screen effect overlays.
//
//   make-images [--font FILE] LIST DIR
//
// LIST has one picture per line (blank lines and lines starting with "#" are skipped):
//   PATH WIDTH HEIGHT STYLE HUE LABEL...
// PATH is relative to DIR ("./01/01_bg.jpg"); ".jpg" files are written as JPEG, everything
// else as PNG with an alpha channel. STYLE is one of
//   scene, logo, cg[:meteor|fireworks|window], thumb, window, panel, checker, cursor, solid:RRGGBB,
//   button:off|on|over|out, tab:off|on|over, hud:off|on|frame|circle, char:normal|smile|sad|surprised,
//   overlay:past|blue|blood|lines|lines2|circle|dim, config:graphics|text (a config screen page's
//   background with its row names), functions (the message window's buttons in outline)
// HUE (0-359) colours the picture; LABEL (UTF-8, may hold blanks, "-" for none) is drawn on it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Colour with channels meant to lie in 0 to 1. Alpha is straight, not premultiplied. The defaulted
// constructor is not user-provided, so a value-initialised Rgba, as in Canvas's pixel vector, is
// all zeros: transparent black.
struct Rgba {
    float r, g, b, a; // 0-1
    Rgba() = default;
    // Takes doubles and narrows them, so callers can brace-initialise with double expressions
    // without narrowing errors.
    Rgba(double r_, double g_, double b_, double a_)
        : r(static_cast<float>(r_)), g(static_cast<float>(g_)), b(static_cast<float>(b_)), a(static_cast<float>(a_)) {}
};

// Converts hue in degrees (any value, wrapped), saturation and value in 0 to 1 to RGB. For example
// h = -30, s = v = 1: the hue wraps to 330, the sector is 5.5, the default case gives r = 1, b = x
// = 1 * (1 - |1.5 - 1|) = 0.5, so the result is (1, 0, 0.5).
Rgba hsv(double h, double s, double v, double a = 1.0)
{
    // The double fmod brings negative or large hues into [0, 360) before dividing into six
    // 60-degree sectors. Callers can therefore pass hue + 180 and the like freely.
    h = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 60.0;
    double c = v * s, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    // The sector index is 0 to 5. Each case places the chroma c and the intermediate x on the two
    // channels of that sector, and m lifts all three to the requested value.
    switch (static_cast<int>(h)) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
    }
    return {r + m, g + m, b + m, a};
}

// Linear interpolation of all four channels, alpha included. t = 0 gives a and t = 1 gives b; t is
// not clamped.
Rgba mix(const Rgba& a, const Rgba& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Replaces the alpha rather than scaling it. withAlpha(kEdge, 0.5) has alpha 0.5, not 0.425.
Rgba withAlpha(Rgba c, double a)
{
    c.a = a;
    return c;
}

// Deterministic pseudo-random numbers, so the same list always draws the same pictures.
struct Random {
    // Xorshift state; it must stay nonzero, because zero maps to zero forever.
    uint32_t s;
    // FNV-1a hash of the seed bytes. Each picture path gives its own sequence, and the same path
    // gives the same one on every run. A zero hash is bumped to 1 to keep the xorshift alive.
    explicit Random(const std::string& seed) : s(2166136261u)
    {
        for (unsigned char c : seed)
            s = (s ^ c) * 16777619u;
        if (!s)
            s = 1;
    }
    // One xorshift32 step (shifts 13, 17, 5). The low 24 bits are divided by 2^24, giving a value
    // in [0, 1). Drawing code consumes these in a fixed order, so adding or removing a next() call
    // shifts every later value of that picture.
    double next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (s & 0xFFFFFF) / static_cast<double>(0x1000000);
    }
};

// An RGBA picture in straight (not premultiplied) alpha, drawn with source-over blending.
class Canvas {
public:
    // Pixels are stored row-major, w * h of them, and start as transparent black. Index (x, y) is
    // y * w + x, computed in size_t so large pictures do not overflow int.
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}
    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<Rgba>& pixels() const { return px_; }

    // Source-over blending in straight alpha. coverage scales the source alpha, which is how
    // antialiased edges and glyph grey levels arrive. Points outside the picture are dropped, so
    // shapes may extend past the edges.
    void blend(int x, int y, const Rgba& c, double coverage = 1.0)
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_)
            return;
        double sa = std::clamp(c.a * coverage, 0.0, 1.0);
        if (sa <= 0)
            return;
        Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
        // A fully covering opaque source simply replaces the pixel.
        if (sa >= 1.0) {
            d = {c.r, c.g, c.b, 1.0};
            return;
        }
        // Output alpha follows the usual over rule, and colour is divided back out so it stays
        // unpremultiplied. For example, white at 0.5 over opaque black gives oa = 1 and r = 0.5.
        // The same white over a transparent pixel gives oa = 0.5 and r = 1, so the pure colour is
        // kept.
        double oa = sa + d.a * (1 - sa);
        if (oa <= 0) {
            d = {0, 0, 0, 0};
            return;
        }
        d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
        d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
        d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
        d.a = oa;
    }

    // Overwrites every pixel without blending, so a translucent colour sets the alpha exactly (the
    // dim overlay is 0.7 throughout).
    void fill(const Rgba& c)
    {
        for (Rgba& p : px_)
            p = c;
    }

    // Overwrites, not blends. Row y gets t = y / (h - 1), so the first row is exactly top and the
    // last exactly bottom. A one-row canvas gets top.
    void verticalGradient(const Rgba& top, const Rgba& bottom)
    {
        for (int y = 0; y < h_; ++y) {
            Rgba c = mix(top, bottom, h_ > 1 ? y / double(h_ - 1) : 0.0);
            for (int x = 0; x < w_; ++x)
                px_[static_cast<size_t>(y) * w_ + x] = c;
        }
    }

    // Shapes are drawn from a signed distance (negative inside) with one pixel of smoothing.
    template <typename Distance>
    void shape(double x0, double y0, double x1, double y1, const Rgba& c, Distance dist)
    {
        // The bounding box is widened by one pixel for the smoothing fringe and clamped to the
        // canvas. The distance is then sampled at each pixel centre.
        int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
        int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
        int ix1 = std::min(w_ - 1, static_cast<int>(std::ceil(x1)) + 1);
        int iy1 = std::min(h_ - 1, static_cast<int>(std::ceil(y1)) + 1);
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x) {
                double d = dist(x + 0.5, y + 0.5);
                // Coverage runs linearly from full at distance -0.5 to none at +0.5. A centre
                // lying exactly on the edge (d = 0) gets half coverage.
                double cov = std::clamp(0.5 - d, 0.0, 1.0);
                if (cov > 0)
                    blend(x, y, c, cov);
            }
    }

    // Filled rounded rectangle from its signed-distance function. The radius is clamped to the
    // half-extents, so r = 0 gives sharp corners (used for walls) and r >= half the height gives
    // pill ends.
    void roundRect(double x0, double y0, double x1, double y1, double r, const Rgba& c)
    {
        double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        r = std::min({r, hx, hy});
        shape(x0, y0, x1, y1, c, [=](double x, double y) {
            // q is how far the point lies outside the rectangle shrunk by r on each side. The
            // rounded corner is the r-wide band around that inner box.
            double qx = std::fabs(x - cx) - (hx - r), qy = std::fabs(y - cy) - (hy - r);
            double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
            return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
        });
    }

    // A rounded outline of the given thickness.
    void roundFrame(double x0, double y0, double x1, double y1, double r, double t, const Rgba& c)
    {
        // The outline lies inside the rectangle: |d + t/2| - t/2 is negative only for -t < d < 0.
        // With t = 4, d = -2 gives -2 (inside the band) and d = -5 gives +1 (outside it, towards
        // the middle).
        double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        r = std::min({r, hx, hy});
        shape(x0, y0, x1, y1, c, [=](double x, double y) {
            double qx = std::fabs(x - cx) - (hx - r), qy = std::fabs(y - cy) - (hy - r);
            double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
            double d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
            return std::fabs(d + t / 2) - t / 2;
        });
    }

    // Uses an approximate distance: the normalised radius minus 1, scaled by the smaller radius.
    // It is exact for circles; on long thin ellipses the soft edge is wider or narrower along the
    // axes.
    void ellipse(double cx, double cy, double rx, double ry, const Rgba& c)
    {
        shape(cx - rx, cy - ry, cx + rx, cy + ry, c, [=](double x, double y) {
            double dx = (x - cx) / rx, dy = (y - cy) / ry;
            double k = std::sqrt(dx * dx + dy * dy);
            return (k - 1) * std::min(rx, ry);
        });
    }

    // The band is centred on radius r with total thickness t, so it spans r - t/2 to r + t/2.
    void ring(double cx, double cy, double r, double t, const Rgba& c)
    {
        shape(cx - r - t, cy - r - t, cx + r + t, cy + r + t, c, [=](double x, double y) {
            return std::fabs(std::hypot(x - cx, y - cy) - r) - t / 2;
        });
    }

    // A band of the ring of radius r and thickness t from angle a0 to a1 (radians, clockwise
    // from the top, 0 <= a0 < a1 <= 2 pi).
    void arc(double cx, double cy, double r, double t, double a0, double a1, const Rgba& c)
    {
        // The bounding box uses r + t, which more than covers the band's outer edge at r + t/2.
        shape(cx - r - t, cy - r - t, cx + r + t, cy + r + t, c, [=](double x, double y) {
            double d = std::hypot(x - cx, y - cy);
            // atan2 of (dx, -dy) gives 0 straight up and pi/2 to the right, because screen y grows
            // downward. This makes the angle clockwise from the top.
            double a = std::atan2(x - cx, cy - y);
            if (a < 0)
                a += 2 * M_PI;
            // Along the ring: negative inside the band's angles, else the way to its nearer end.
            double along = a >= a0 && a <= a1 ? -std::min(a - a0, a1 - a)
                                              : std::min(std::fmod(a0 - a + 2 * M_PI, 2 * M_PI), std::fmod(a - a1 + 2 * M_PI, 2 * M_PI));
            // Intersects the ring band with the angular range. The angular distance is multiplied
            // by the radius d to turn radians into pixels, so the ends are cut along radial lines
            // with the same one-pixel smoothing.
            return std::max(std::fabs(d - r) - t / 2, along * d);
        });
    }

    // A convex polygon given clockwise or counter-clockwise.
    void polygon(const std::vector<std::pair<double, double>>& pts, const Rgba& c)
    {
        // The bounding box of the points limits the pixels visited.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (auto [x, y] : pts) {
            x0 = std::min(x0, x); y0 = std::min(y0, y);
            x1 = std::max(x1, x); y1 = std::max(y1, y);
        }
        // The shoelace sum (twice the signed area) tells the winding. sign then makes each edge's
        // perpendicular distance positive outward for either order.
        double area = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            auto [ax, ay] = pts[i];
            auto [bx, by] = pts[(i + 1) % pts.size()];
            area += ax * by - bx * ay;
        }
        double sign = area >= 0 ? 1 : -1;
        shape(x0, y0, x1, y1, c, [&](double x, double y) {
            double d = -1e9;
            for (size_t i = 0; i < pts.size(); ++i) {
                auto [ax, ay] = pts[i];
                auto [bx, by] = pts[(i + 1) % pts.size()];
                double ex = bx - ax, ey = by - ay, len = std::hypot(ex, ey);
                if (len == 0)
                    continue;
                // Signed distance to the edge's infinite line. The maximum over all edges is the
                // convex shape's distance: exact inside, approximate beyond corners. Zero-length
                // edges from repeated points are skipped above.
                d = std::max(d, -sign * (ex * (y - ay) - ey * (x - ax)) / len);
            }
            return d;
        });
    }

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// Text drawn with FreeType from one font face.
class Font {
public:
    // Creates a FreeType library and loads face 0 of the file. It reports false if either step
    // fails.
    bool open(const std::string& path)
    {
        if (FT_Init_FreeType(&lib_) != 0)
            return false;
        return FT_New_Face(lib_, path.c_str(), 0, &face_) == 0;
    }
    // Frees the face before the library that owns it.
    ~Font()
    {
        if (face_)
            FT_Done_Face(face_);
        if (lib_)
            FT_Done_FreeType(lib_);
    }

    // Measures text by laying it out with no canvas. The result is the sum of glyph advances in
    // pixels, with no kerning.
    double width(const std::string& text, int size) { return run(nullptr, text, 0, 0, size, {}); }

    // Draws text with its left edge at x and its baseline at y; returns the advance.
    double draw(Canvas& c, const std::string& text, double x, double y, int size, const Rgba& col)
    {
        // Same layout as width(), with glyphs blended onto the canvas.
        return run(&c, text, x, y, size, col);
    }

    // Draws text centred on (cx, cy) with a dark edge, shrunk to fit maxWidth.
    void centred(Canvas& c, const std::string& text, double cx, double cy, int size, double maxWidth,
                 const Rgba& col, const Rgba& edge, int edgeSize = 2)
    {
        // "-" is the list's marker for no label, so it is drawn as nothing.
        if (text.empty() || text == "-")
            return;
        size = std::max(6, size);
        double w = width(text, size);
        // Shrinks in proportion to the overflow. For example, size 40 measuring 300 against
        // maxWidth 240 becomes 32, with a floor of 6. Advances do not scale exactly, so the width
        // is measured again.
        if (w > maxWidth && w > 0)
            size = std::max(6, static_cast<int>(size * maxWidth / w));
        w = width(text, size);
        // The baseline goes 0.36 of the size below cy, so typical glyphs sit roughly centred on
        // that point.
        double x = cx - w / 2, y = cy + size * 0.36;
        // The edge is the text drawn at every offset in a disc of radius edgeSize, before the fill
        // so the fill lands on top. With edgeSize 2 that is 20 copies, and with 1 it is 8. A fully
        // transparent edge skips all of them.
        if (edge.a > 0)
            for (int dy = -edgeSize; dy <= edgeSize; ++dy)
                for (int dx = -edgeSize; dx <= edgeSize; ++dx)
                    if (dx * dx + dy * dy <= edgeSize * edgeSize + 1 && (dx || dy))
                        draw(c, text, x + dx, y + dy, size, edge);
        draw(c, text, x, y, size, col);
    }

    // Draws text with its left edge at x (right edge when alignRight) and its baseline at y,
    // with a dark edge around it.
    void edged(Canvas& c, const std::string& text, double x, double y, int size, const Rgba& col, const Rgba& edge,
               bool alignRight = false)
    {
        // Right alignment moves the start left by the measured width, so the text ends at the
        // given x.
        if (alignRight)
            x -= width(text, size);
        // The same 20-offset disc as centred() with edgeSize 2.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dx * dx + dy * dy <= 5 && (dx || dy))
                    draw(c, text, x + dx, y + dy, size, edge);
        draw(c, text, x, y, size, col);
    }

private:
    // Minimal UTF-8 to code points. The lead byte sets the length and each continuation byte adds
    // its low six bits. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A sequence cut off at
    // the string's end keeps only the bytes present.
    static std::vector<uint32_t> decode(const std::string& s)
    {
        std::vector<uint32_t> out;
        for (size_t i = 0; i < s.size();) {
            unsigned char c = s[i];
            int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
            for (int k = 1; k < n && i + k < s.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            out.push_back(cp);
            i += n;
        }
        return out;
    }

    // Shared by width() and draw(): with a null canvas it only sums advances. The pixel size is
    // set on every call because one face serves all sizes.
    double run(Canvas* c, const std::string& text, double x, double y, int size, const Rgba& col)
    {
        if (!face_)
            return 0;
        FT_Set_Pixel_Sizes(face_, 0, size);
        double pen = 0;
        for (uint32_t cp : decode(text)) {
            // Glyphs that fail to load are skipped without advancing the pen.
            if (FT_Load_Char(face_, cp, FT_LOAD_RENDER) != 0)
                continue;
            FT_GlyphSlot g = face_->glyph;
            if (c) {
                // bitmap_left is the glyph's offset right of the pen, and bitmap_top its height
                // above the baseline. Subtracting the latter turns it into a top row in screen
                // coordinates.
                int ox = static_cast<int>(std::lround(x + pen)) + g->bitmap_left;
                int oy = static_cast<int>(std::lround(y)) - g->bitmap_top;
                for (unsigned r = 0; r < g->bitmap.rows; ++r)
                    for (unsigned k = 0; k < g->bitmap.width; ++k) {
                        // Rows are pitch bytes apart. Each byte is the glyph's coverage, passed to
                        // blend as 0 to 1.
                        unsigned char v = g->bitmap.buffer[r * g->bitmap.pitch + k];
                        if (v)
                            c->blend(ox + static_cast<int>(k), oy + static_cast<int>(r), col, v / 255.0);
                    }
            }
            // Advances are in 26.6 fixed point; dividing by 64 gives pixels.
            pen += g->advance.x / 64.0;
        }
        return pen;
    }

    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

// Tries a few fixed font paths first, then asks fontconfig for its best match for the Japanese
// language. Returns an empty string when neither yields a file.
std::string findJapaneseFont()
{
    const char* known[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                           "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"};
    for (const char* p : known) {
        struct stat st;
        if (stat(p, &st) == 0)
            return p;
    }
    std::string found;
    if (FcInit()) {
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
        // Fontconfig needs the configuration and default substitutions applied to a pattern before
        // matching.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcPattern* m = FcFontMatch(nullptr, pat, &res);
        FcChar8* file = nullptr;
        // The file name belongs to the match pattern, so it is copied into the string before the
        // pattern is destroyed below.
        if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch)
            found = reinterpret_cast<const char*>(file);
        if (m)
            FcPatternDestroy(m);
        FcPatternDestroy(pat);
    }
    return found;
}

const Rgba kWhite{1, 1, 1, 1};
const Rgba kBlack{0, 0, 0, 1};
// Nearly black, slightly see-through colour used for text outlines throughout.
const Rgba kEdge{0.05, 0.05, 0.1, 0.85};

// One parsed list line. style is the part before the colon and variant the part after it (empty if
// there is none); label is "-" when the line has none.
struct Item {
    std::string path;
    int width = 0, height = 0;
    std::string style, variant;
    double hue = 0;
    std::string label;
};

// --- The styles ---------------------------------------------------------------------------

// A location caption in the top-right corner, as a story game shows where a scene plays. The
// heads-up display leaves it readable there: its battery gauges take the top left, its mode
// indicators the top middle, and its comm and zoom windows start below the caption.
void drawCaption(Canvas& c, Font& f, const std::string& label, double u)
{
    // u is the scale against 1920 x 1080, so at full size the text is 44 pixels.
    if (label.empty() || label == "-")
        return;
    const int size = static_cast<int>(44 * u);
    const double w = f.width(label, size);
    // The pill ends 28u from the right edge and is 64u wider than the text: 52u before the text
    // for the dot, 12u after it.
    const double right = c.width() - 28 * u, left = right - w - 64 * u;
    // The radius is half the 80u height, so the ends are round.
    c.roundRect(left, 28 * u, right, 28 * u + 80 * u, 40 * u, withAlpha(kBlack, 0.4));
    c.ellipse(left + 30 * u, 68 * u, 8 * u, 8 * u, withAlpha(kWhite, 0.9));
    f.draw(c, label, left + 52 * u, 68 * u + size * 0.36, size, kWhite);
}

// Three hill bands drawn back to front. Each lower band is darker and more saturated and covers
// the ones behind, with bases at 62, 73 and 84 percent of the height. value scales the brightness:
// 1 by day, 0.5 or 0.35 at night.
void drawHills(Canvas& c, Random& rnd, double hue, double value)
{
    const int w = c.width(), h = c.height();
    for (int layer = 0; layer < 3; ++layer) {
        double base = h * (0.62 + 0.11 * layer), amp = h * (0.05 + 0.02 * layer);
        // Two draws per layer, six per call. freq gives 1.5 to 3.5 full waves across the width
        // (6.28 is about 2 pi).
        double ph = rnd.next() * 6.28, freq = (1.5 + rnd.next() * 2) * 6.28 / w;
        Rgba col = hsv(hue + 20 + 15 * layer, 0.45 + 0.1 * layer, value * (0.55 - 0.14 * layer));
        for (int x = 0; x < w; ++x) {
            double top = base + amp * std::sin(x * freq + ph) + amp * 0.4 * std::sin(x * freq * 2.7 + ph * 2);
            // Fills each column from the wavy top down to the bottom. The top pixel gets partial
            // coverage for a smooth edge: top = 100.3 gives row 100 a coverage of 0.7.
            for (int y = std::max(0, static_cast<int>(top)); y < h; ++y)
                c.blend(x, y, col, y == static_cast<int>(top) ? 1 - (top - std::floor(top)) : 1.0);
        }
    }
}

void drawStars(Canvas& c, Random& rnd, double u, int count)
{
    for (int i = 0; i < count; ++i) {
        // Stars stay in the upper 70 percent of the picture, where the hills do not reach. Radii
        // are 1.5u to 4.5u.
        double r = (1.5 + 3 * rnd.next()) * u;
        c.ellipse(c.width() * rnd.next(), c.height() * 0.7 * rnd.next(), r, r, Rgba(1, 1, 0.9, 0.5 + 0.5 * rnd.next()));
    }
}

// A streak of light from (x, y) along the direction (dx, dy), fading towards its tail.
void drawStreak(Canvas& c, double x, double y, double dx, double dy, double len, double width, const Rgba& col)
{
    // Twenty-four quads along the streak. Segment i has alpha col.a * (1 - i/24) and half-width
    // width * (1 - i/24), so it thins and fades in steps. (dx, dy) is expected to be a unit
    // vector; its perpendicular (-dy, dx) gives the width.
    const int steps = 24;
    for (int i = 0; i < steps; ++i) {
        double t0 = i / double(steps), t1 = (i + 1) / double(steps);
        double a = col.a * (1 - t0);
        double nx = -dy * width * (1 - t0), ny = dx * width * (1 - t0);
        c.polygon({{x + dx * len * t0 + nx, y + dy * len * t0 + ny}, {x + dx * len * t1 + nx, y + dy * len * t1 + ny},
                   {x + dx * len * t1 - nx, y + dy * len * t1 - ny}, {x + dx * len * t0 - nx, y + dy * len * t0 - ny}},
                  withAlpha(col, a));
    }
    // A white head at the start point, with the streak's opacity.
    c.ellipse(x, y, width * 1.6, width * 1.6, withAlpha(kWhite, col.a));
}

void drawScene(Canvas& c, Font& f, const Item& it, bool illustration)
{
    const int w = c.width(), h = c.height();
    // u scales design sizes to the smaller of the two ratios to 1920 x 1080, so a 960 x 540
    // picture uses u = 0.5 and shapes keep their proportions.
    const double u = std::min(w / 1920.0, h / 1080.0);
    // Seeded with the picture's path, so every file looks different and redrawing it gives the
    // same picture.
    Random rnd(it.path);
    const std::string& motif = it.variant;
    // The night sky applies only to cg pictures with one of the three motifs. A scene is always
    // the daylight version.
    const bool night = illustration && (motif == "meteor" || motif == "fireworks" || motif == "window");
    if (night)
        c.verticalGradient(hsv(it.hue, 0.7, 0.18), hsv(it.hue + 25, 0.55, 0.45));
    else
        c.verticalGradient(hsv(it.hue, 0.35, 0.98), hsv(it.hue + 35, 0.65, 0.42));
    if (night) {
        drawStars(c, rnd, u, 160);
    } else {
        // A sun or moon, soft glow first, and floating specks (petals, stars or dust).
        double sx = w * (0.18 + 0.64 * rnd.next()), sy = h * (0.18 + 0.12 * rnd.next());
        // Glow from the largest disc (radius 40u * 3.1 = 124u) down to the smallest. Each adds
        // 0.06 alpha, so the light builds towards the core drawn next.
        for (int k = 6; k >= 1; --k)
            c.ellipse(sx, sy, 40 * u * (1 + k * 0.35), 40 * u * (1 + k * 0.35), hsv(it.hue + 50, 0.25, 1.0, 0.06));
        c.ellipse(sx, sy, 70 * u, 70 * u, hsv(it.hue + 50, 0.15, 1.0, 0.95));
        for (int i = 0; i < 40; ++i) {
            double r = (3 + 7 * rnd.next()) * u;
            c.ellipse(w * rnd.next(), h * 0.75 * rnd.next(), r, r, hsv(it.hue + 180 * rnd.next(), 0.2, 1.0, 0.35));
        }
    }
    if (motif == "meteor") {
        // Fourteen meteors start in the right three quarters of the width and the top 45 percent
        // of the height. They run down-left along (-0.8, 0.6), a unit vector, and are drawn before
        // the hills so the hills hide their lower ends.
        for (int i = 0; i < 14; ++i)
            drawStreak(c, w * (0.25 + 0.75 * rnd.next()), h * 0.45 * rnd.next(), -0.8, 0.6, (180 + 260 * rnd.next()) * u,
                       (2 + 3 * rnd.next()) * u, Rgba(0.9, 0.95, 1.0, 0.9));
        drawHills(c, rnd, it.hue, 0.5);
    } else if (motif == "fireworks") {
        const double hues[] = {350, 45, 190};
        for (int b = 0; b < 3; ++b) {
            // Bursts centred at 22, 50 and 78 percent of the width. Their heights alternate
            // between 22 and 34 percent, and their radii are 200u, 260u and 320u.
            double cx = w * (0.22 + 0.28 * b), cy = h * (0.22 + 0.12 * (b % 2)), r = (200 + 60 * b) * u;
            for (int k = 0; k < 36; ++k) {
                double a = k * 2 * M_PI / 36;
                // Each of the 36 streaks starts with its head on the burst's circle and points
                // back towards the centre over 0.8 of the radius.
                drawStreak(c, cx + std::cos(a) * r, cy + std::sin(a) * r, -std::cos(a), -std::sin(a), r * 0.8, 3 * u,
                           hsv(hues[b] + 20 * rnd.next(), 0.6, 1.0, 0.85));
            }
            c.ellipse(cx, cy, 14 * u, 14 * u, hsv(hues[b], 0.2, 1.0));
        }
        drawHills(c, rnd, it.hue, 0.35);
    } else if (motif == "window") {
        // A window frame in a dim room, the night sky with falling stars beyond it.
        for (int i = 0; i < 6; ++i)
            drawStreak(c, w * (0.4 + 0.3 * rnd.next()), h * (0.15 + 0.3 * rnd.next()), -0.8, 0.6, 200 * u, 3 * u,
                       Rgba(0.95, 0.95, 1.0, 0.9));
        // Streaks are drawn first, then the wall as four rectangles around an opening from 22 to
        // 78 percent across and 10 to 78 percent down. Anything outside the window is covered.
        const Rgba wall = hsv(it.hue + 180, 0.25, 0.3);
        const double x0 = w * 0.22, x1 = w * 0.78, y0 = h * 0.1, y1 = h * 0.78;
        c.roundRect(0, 0, w, y0, 0, wall);
        c.roundRect(0, y1, w, h, 0, wall);
        c.roundRect(0, y0, x0, y1, 0, wall);
        c.roundRect(x1, y0, w, y1, 0, wall);
        const Rgba frame = hsv(30, 0.45, 0.55);
        // The frame is 28u thick and centred 14u outside the opening, so half of it overlaps the
        // glass.
        c.roundFrame(x0 - 14 * u, y0 - 14 * u, x1 + 14 * u, y1 + 14 * u, 6 * u, 28 * u, frame);
        c.roundRect(w / 2.0 - 10 * u, y0, w / 2.0 + 10 * u, y1, 2 * u, frame);
        c.roundRect(x0 - 40 * u, y1 + 10 * u, x1 + 40 * u, y1 + 40 * u, 6 * u, hsv(30, 0.4, 0.45));
    } else {
        drawHills(c, rnd, it.hue, 1.0);
        if (illustration) {
            // cg pictures without a motif add two rings and a triangle in the opposite hue as a
            // stand-out figure.
            c.ring(w / 2.0, h * 0.45, 260 * u, 10 * u, hsv(it.hue + 180, 0.3, 1.0, 0.8));
            c.ring(w / 2.0, h * 0.45, 300 * u, 4 * u, hsv(it.hue + 180, 0.3, 1.0, 0.6));
            c.polygon({{w / 2.0, h * 0.45 - 200 * u}, {w / 2.0 + 170 * u, h * 0.45 + 100 * u}, {w / 2.0 - 170 * u, h * 0.45 + 100 * u}},
                      hsv(it.hue + 180, 0.4, 1.0, 0.55));
        }
    }
    // The caption comes last so it stays readable over any motif.
    drawCaption(c, f, it.label, u);
    // Every scene, cg and config background carries its own path in small text at the bottom left,
    // with the size floored at 10.
    f.draw(c, it.path, 16 * u, h - 16 * u, std::max(10, static_cast<int>(24 * u)), withAlpha(kWhite, 0.6));
}

// The title logo: the game's name large, its subtitle and the edition below.
void drawLogo(Canvas& c, Font& f, const Item& it)
{
    // A translucent plate with rounded corners, then a lighter inner outline 6 pixels in.
    const int w = c.width(), h = c.height();
    c.roundRect(0, 0, w, h, h * 0.12, hsv(it.hue, 0.6, 0.2, 0.55));
    c.roundFrame(6, 6, w - 6, h - 6, h * 0.1, 3, hsv(it.hue, 0.3, 1.0, 0.8));
    // Two fixed title lines at 34 and 62 percent of the height, each shrunk to fit.
    f.centred(c, "Marnevo", w / 2.0, h * 0.34, static_cast<int>(h * 0.3), w * 0.85, kWhite, hsv(it.hue, 0.8, 0.3), 3);
    f.centred(c, "~ Dorvenhal ~", w / 2.0, h * 0.62, static_cast<int>(h * 0.14), w * 0.8, hsv(it.hue + 30, 0.3, 1.0), kEdge, 2);
    c.roundRect(w * 0.36, h * 0.74, w * 0.64, h * 0.9, h * 0.08, hsv(350, 0.7, 0.85));
    // The label sits in a red pill over the lower part. The edge is fully transparent, so no
    // outline copies are drawn.
    f.centred(c, it.label, w / 2.0, h * 0.82, static_cast<int>(h * 0.1), w * 0.26, kWhite, Rgba(0, 0, 0, 0), 1);
}

void drawThumb(Canvas& c, Font& f, const Item& it)
{
    const int w = c.width(), h = c.height();
    // Hue is ignored here: the thumbnail is a grey lock placeholder.
    c.verticalGradient(hsv(0, 0, 0.55), hsv(0, 0, 0.3));
    c.roundFrame(4, 4, w - 4, h - 4, 12, 4, withAlpha(kWhite, 0.6));
    // A padlock.
    double cx = w / 2.0, cy = h * 0.42, s = std::min(w, h) / 5.0;
    c.ring(cx, cy - s * 0.6, s * 0.55, s * 0.22, hsv(0, 0, 0.85));
    c.roundRect(cx - s, cy - s * 0.4, cx + s, cy + s * 0.9, s * 0.15, hsv(0, 0, 0.85));
    c.ellipse(cx, cy + s * 0.2, s * 0.15, s * 0.2, hsv(0, 0, 0.35));
    f.centred(c, it.label, cx, h * 0.85, static_cast<int>(h * 0.12), w * 0.9, kWhite, kEdge);
}

void drawWindow(Canvas& c, Font& f, const Item& it)
{
    const int w = c.width(), h = c.height();
    // u scales a 320-pixel-high design window.
    const double u = h / 320.0;
    Canvas& k = c;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double t = y / double(h);
            // Blending onto the still transparent canvas just stores the colour and its alpha. The
            // window's opacity runs from 0.78 at the top to about 0.92 at the bottom.
            k.blend(x, y, mix(hsv(it.hue, 0.55, 0.28, 0.78), hsv(it.hue + 20, 0.6, 0.12, 0.92), t));
        }
    c.roundFrame(12 * u, 10 * u, w - 12 * u, h - 10 * u, 18 * u, 3 * u, hsv(it.hue, 0.3, 0.95, 0.9));
    // A thin accent bar along the top, from 40u to 45 percent of the width.
    c.roundRect(40 * u, 24 * u, w * 0.45, 28 * u, 2 * u, hsv(it.hue + 40, 0.5, 1.0, 0.8));
    // The label is drawn faintly 340u from the right edge, near the bottom.
    f.draw(c, it.label, w - 340 * u, h - 30 * u, static_cast<int>(22 * u), hsv(it.hue, 0.2, 1.0, 0.55));
}

void drawPanel(Canvas& c, Font& f, const Item& it)
{
    const int w = c.width(), h = c.height();
    const double m = std::min(w, h);
    // Inset 2 pixels, with a radius of 12 percent of the smaller side. The frame is at least 2
    // pixels wide.
    c.roundRect(2, 2, w - 2, h - 2, m * 0.12, hsv(it.hue, 0.55, 0.25, 0.82));
    c.roundFrame(2, 2, w - 2, h - 2, m * 0.12, std::max(2.0, m * 0.025), hsv(it.hue, 0.3, 1.0, 0.9));
    f.centred(c, it.label, w / 2.0, h / 2.0, static_cast<int>(std::min(h * 0.3, 64.0)), w * 0.85, kWhite, kEdge);
}

void drawChecker(Canvas& c, Font& f, const Item& it)
{
    // Cell is a twelfth of the height, at least 8 pixels: 90 for a 1080-high picture.
    const int w = c.width(), h = c.height(), cell = std::max(8, h / 12);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.blend(x, y, ((x / cell + y / cell) % 2) ? hsv(it.hue, 0.15, 0.85) : hsv(it.hue, 0.15, 0.6));
    f.centred(c, it.label, w / 2.0, h * 0.3, h / 10, w * 0.8, kWhite, kEdge);
}

void drawCursor(Canvas& c, const Item& it)
{
    // The arrow is designed on a 57-unit grid and scaled by the width alone. The tip is near the
    // top left at (4, 3).
    const double s = c.width() / 57.0;
    std::vector<std::pair<double, double>> arrow = {{4 * s, 3 * s}, {4 * s, 46 * s}, {16 * s, 35 * s}, {38 * s, 33 * s}};
    c.polygon(arrow, withAlpha(kBlack, 0.9));
    // A smaller tinted quad over the black one leaves a dark rim around the arrow.
    std::vector<std::pair<double, double>> inner = {{8 * s, 12 * s}, {8 * s, 38 * s}, {17 * s, 30 * s}, {30 * s, 29 * s}};
    c.polygon(inner, hsv(it.hue, 0.25, 1.0));
}

void drawButton(Canvas& c, Font& f, const Item& it, bool round)
{
    const int w = c.width(), h = c.height();
    const double m = std::min(w, h);
    Rgba fillCol, border, text = kWhite;
    // The variant picks the state's colours. "on" is bright with dark text, "out" is faded grey,
    // and "off" or anything else takes the last branch.
    if (it.variant == "on") {
        fillCol = hsv(it.hue, 0.75, 0.95, 0.97);
        border = hsv(it.hue + 20, 0.2, 1.0);
        text = hsv(it.hue, 0.9, 0.2);
    } else if (it.variant == "over") {
        fillCol = hsv(it.hue, 0.55, 0.7, 0.93);
        border = hsv(it.hue + 30, 0.1, 1.0);
    } else if (it.variant == "out") {
        fillCol = hsv(it.hue, 0.05, 0.35, 0.55);
        border = hsv(it.hue, 0.05, 0.7, 0.7);
        text = hsv(0, 0, 0.8);
    } else {
        fillCol = hsv(it.hue, 0.45, 0.3, 0.85);
        border = hsv(it.hue, 0.3, 0.85, 0.9);
    }
    // Border width is 6 percent of the smaller side, at least 1.5: a 200 x 60 button gets 3.6.
    double bw = std::max(1.5, m * 0.06);
    if (round) {
        c.ellipse(w / 2.0, h / 2.0, w / 2.0 - 1, h / 2.0 - 1, fillCol);
        // The ring's radius is pulled in by bw, so the border spans m/2 - 1.5 bw to m/2 - 0.5 bw
        // and stays inside the picture.
        c.ring(w / 2.0, h / 2.0, m / 2.0 - bw, bw, border);
    } else {
        c.roundRect(1, 1, w - 1, h - 1, m * 0.3, fillCol);
        c.roundFrame(1, 1, w - 1, h - 1, m * 0.3, bw, border);
        // Raised states get a faint white gloss over the upper 42 percent.
        if (it.variant == "on" || it.variant == "over")
            c.roundRect(m * 0.3, 2 + bw, w - m * 0.3, h * 0.42, m * 0.15, withAlpha(kWhite, 0.18));
    }
    // Tabs are round and leave less width for text. The "on" state drops the dark edge because its
    // text is already dark on a bright fill.
    f.centred(c, it.label, w / 2.0, h / 2.0, static_cast<int>(h * 0.55), w * (round ? 0.7 : 0.88), text,
              it.variant == "on" ? Rgba{0, 0, 0, 0} : kEdge, 1);
}

// The start-up circle of the heads-up display: a gauge ring with its scale, on a clear ground.
// The display turns it about its middle and starts its angle again at 0 after each half turn,
// so the picture is the same turned by half a turn (its scale, two gauge arcs and two pointers
// opposite each other) and it does not jump back; for any smaller turn it is lopsided, that
// the turning shows.
void drawCircleGraph(Canvas& c, Font& f, const Item& it)
{
    // Radius is 94 percent of half the smaller side, leaving a small margin for the outer ring.
    const double cx = c.width() / 2.0, cy = c.height() / 2.0, r = std::min(cx, cy) * 0.94;
    const Rgba line = hsv(it.hue, 0.6, 1.0, 0.9), dim = hsv(it.hue, 0.4, 0.9, 0.45);
    c.ring(cx, cy, r, r * 0.025, line);
    c.ring(cx, cy, r * 0.62, r * 0.015, dim);
    // Seventy-two ticks, 5 degrees apart (pi/36). Every sixth, one per 30 degrees, is long (12
    // percent of r) and bright; the rest are 5 percent and dim. All end at 0.95 r.
    for (int k = 0; k < 72; ++k) {
        double a = k * M_PI / 36, len = k % 6 == 0 ? r * 0.12 : r * 0.05;
        double x0 = cx + std::sin(a) * (r * 0.95 - len), y0 = cy - std::cos(a) * (r * 0.95 - len);
        double x1 = cx + std::sin(a) * r * 0.95, y1 = cy - std::cos(a) * r * 0.95;
        // (nx, ny) is perpendicular to the tick's direction and sets its half-width at 0.006 r.
        double nx = std::cos(a) * r * 0.006, ny = std::sin(a) * r * 0.006;
        c.polygon({{x0 - nx, y0 - ny}, {x1 - nx, y1 - ny}, {x1 + nx, y1 + ny}, {x0 + nx, y0 + ny}}, k % 6 == 0 ? line : dim);
    }
    for (const double side : {1.0, -1.0}) {
        // The second pass repeats the arcs half a turn on and mirrors the pointer with side = -1.
        // Its arcs end at pi + 0.78 pi = 1.78 pi, inside arc()'s 0 to 2 pi range.
        const double turn = side > 0 ? 0 : M_PI;
        c.arc(cx, cy, r * 0.74, r * 0.14, turn, turn + M_PI * 0.6, hsv(it.hue, 0.75, 1.0, 0.7));
        c.arc(cx, cy, r * 0.74, r * 0.14, turn + M_PI * 0.68, turn + M_PI * 0.78, hsv(it.hue + 150, 0.75, 1.0, 0.8));
        // The pointer triangle has its tip at 0.58 r from the centre and its base at 0.46 r: above
        // the centre in the first pass, below it in the second.
        c.polygon({{cx, cy - side * r * 0.58}, {cx + side * r * 0.06, cy - side * r * 0.46},
                   {cx - side * r * 0.06, cy - side * r * 0.46}},
                  line);
    }
    f.centred(c, it.label, cx, cy, static_cast<int>(r * 0.16), r * 0.9, kWhite, kEdge, 2);
}

void drawHud(Canvas& c, Font& f, const Item& it)
{
    if (it.variant == "circle") {
        drawCircleGraph(c, f, it);
        return;
    }
    const int w = c.width(), h = c.height();
    // Line thickness is 4 percent of the smaller side, clamped to 2 to 10. A 1920 x 1080 frame
    // gets 10.
    const double m = std::min(w, h), t = std::clamp(m * 0.04, 2.0, 10.0);
    // Every variant but "off" counts as lit, including "frame".
    bool on = it.variant != "off";
    Rgba line = on ? hsv(it.hue, 0.7, 1.0, 0.95) : hsv(it.hue, 0.1, 0.6, 0.7);
    // A frame leaves its middle clear: it is laid over the whole screen.
    if (it.variant != "frame")
        c.roundRect(0, 0, w, h, m * 0.08, on ? hsv(it.hue, 0.8, 0.35, 0.55) : hsv(it.hue, 0.1, 0.15, 0.5));
    c.roundFrame(1, 1, w - 1, h - 1, m * 0.08, t, line);
    // Corner brackets.
    double k = m * 0.22;
    struct Corner {
        double x, y, sx, sy;
    };
    // Each corner gives its point and the inward directions along x and y. The two bars below form
    // an L of length k = 22 percent of the smaller side and width 1.5 t.
    const Corner corners[] = {{0, 0, 1, 1}, {double(w), 0, -1, 1}, {0, double(h), 1, -1}, {double(w), double(h), -1, -1}};
    for (const auto& [x, y, sx, sy] : corners) {
        c.polygon({{x, y}, {x + sx * k, y}, {x + sx * k, y + sy * t * 1.5}, {x, y + sy * t * 1.5}}, line);
        c.polygon({{x, y}, {x + sx * t * 1.5, y}, {x + sx * t * 1.5, y + sy * k}, {x, y + sy * k}}, line);
    }
    f.centred(c, it.label, w / 2.0, h / 2.0, static_cast<int>(std::min(h * 0.5, 72.0)), w * 0.85,
              on ? kWhite : hsv(0, 0, 0.75), kEdge, 1);
}

// The config screen's backgrounds carry what its images do not: the name of each row, over a
// dark band that sets the row apart, at the place where the screen draws the row's controls
// (design units, the size of the background). Japanese names with an English gloss, as the
// story is Japanese and the buttons speak English.
struct ConfigRow {
    // Name of the row and its English gloss. Coordinates below are in 1920-wide design units.
    const char* label;
    const char* gloss;
    double x1, y1, x2, y2;         // the controls of the row
    // Rows given without scale ends keep these null defaults, and no legend is drawn for them.
    const char* low = nullptr;     // the ends of a scale, under the row
    const char* high = nullptr;
};

// Rows with two trailing strings show a scale legend under their controls.
const ConfigRow kGraphicsRows[] = {
    {"画面サイズ", "Window size", 113, 182, 894, 254},
    {"マウスカーソル", "Game cursor", 113, 347, 625, 419},
    {"カーソルの自動非表示", "Hide cursor when idle", 113, 509, 625, 581},
    {"BGM", "Music volume", 986, 298, 1803, 330, "× 消音", "大"},
    {"効果音", "Sound effects volume", 986, 460, 1803, 492, "× 消音", "大"},
    {"全体の音量", "Master volume", 986, 622, 1803, 654, "× 消音", "大"},
};

const ConfigRow kTextRows[] = {
    {"既読スキップ", "Skip read text only", 113, 232, 625, 304},
    {"文字の表示速度", "Text speed", 113, 425, 895, 497, "速い", "遅い"},
    {"ウィンドウの濃さ", "Message window opacity", 117, 623, 891, 653, "薄い", "濃い"},
    {"プレビュー", "Preview", 1008, 292, 1824, 785},
    {"フォント", "Font", 113, 807, 647, 879},
};

void drawConfigBackground(Canvas& c, Font& f, const Item& it)
{
    // The plain daylight scene comes first, with its caption and path. The row bands are laid over
    // it.
    drawScene(c, f, it, false);
    // Scaled by width alone against 1920.
    const double u = c.width() / 1920.0;
    // Variant "text" selects the text page's rows; anything else gets the graphics page.
    const bool text = it.variant == "text";
    const ConfigRow* rows = text ? kTextRows : kGraphicsRows;
    const size_t count = text ? std::size(kTextRows) : std::size(kGraphicsRows);
    const Rgba gloss{1, 1, 1, 0.75};
    for (size_t i = 0; i < count; ++i) {
        const ConfigRow& r = rows[i];
        const double x1 = r.x1 * u, y1 = r.y1 * u, x2 = r.x2 * u, y2 = r.y2 * u;
        const int size = static_cast<int>(34 * u), glossSize = static_cast<int>(22 * u);
        // Names sit on a baseline 20u above the top of the row's controls.
        const double baseline = y1 - 20 * u;
        // The gloss starts 20u after the name, which is indented 18u from the controls' left edge.
        const double glossAt = x1 + 18 * u + f.width(r.label, size) + 20 * u;
        // The band holds the row's controls and its name, whichever reaches further.
        const double right = std::max(x2, glossAt + f.width(r.gloss, glossSize)) + 24 * u;
        // Rows with a scale legend (drawn at y2 + 32u) need 44u below the controls; others need
        // 16u.
        const double bottom = y2 + (r.low ? 44 : 16) * u;
        c.roundRect(x1 - 24 * u, y1 - 62 * u, right, bottom, 18 * u, withAlpha(kBlack, 0.5));
        c.roundFrame(x1 - 24 * u, y1 - 62 * u, right, bottom, 18 * u, 2 * u, hsv(it.hue, 0.3, 1.0, 0.35));
        // A short bar in the hue marks the start of each row, left of its name.
        c.roundRect(x1, y1 - 50 * u, x1 + 6 * u, y1 - 16 * u, 2 * u, hsv(it.hue, 0.6, 1.0));
        f.edged(c, r.label, x1 + 18 * u, baseline, size, kWhite, kEdge);
        f.edged(c, r.gloss, glossAt, baseline, glossSize, gloss, kEdge);
        if (r.low) {
            f.edged(c, r.low, x1, y2 + 32 * u, glossSize, gloss, kEdge);
            // The high end is right-aligned to the controls' right edge, the low end left-aligned
            // to their left edge.
            f.edged(c, r.high, x2, y2 + 32 * u, glossSize, gloss, kEdge, true);
        }
    }
}

// The function buttons of the message window, as light outlines at their places in the window
// (a 1920 x 320 window scaled to the picture): laid over the config screen's preview of the
// window, they show the buttons and leave the sample text and the window's opacity in view.
void drawFunctions(Canvas& c, Font& f, const Item& it)
{
    // Separate x and y scales map the 1920 x 320 window onto the picture. A 960 x 160 picture puts
    // SKIP at x 845.5 to 938.5 and y 37 to 57.
    const double sx = c.width() / 1920.0, sy = c.height() / 320.0;
    struct Button {
        const char* label;
        double x1, y1, x2, y2;     // in the window, from its top left at (0, 770)
    };
    const Button buttons[] = {
        {"SKIP", 1691, 74, 1877, 114}, {"CONFIG", 1691, 130, 1877, 170}, {"SAVE", 1460, 74, 1646, 114},
        {"LOAD", 1460, 130, 1646, 170}, {"AUTO", 1460, 186, 1646, 226},  {"LOG", 1691, 186, 1778, 226},
        {"TITLE", 1790, 186, 1877, 226},
    };
    const Rgba line = hsv(it.hue, 0.15, 1.0, 0.85);
    // A thin outline of the whole window gives the buttons their frame of reference.
    c.roundFrame(1, 1, c.width() - 1, c.height() - 1, 10, 2, line);
    for (const Button& b : buttons) {
        double x1 = b.x1 * sx, y1 = b.y1 * sy, x2 = b.x2 * sx, y2 = b.y2 * sy;
        c.roundRect(x1, y1, x2, y2, (y2 - y1) * 0.3, withAlpha(kWhite, 0.12));
        c.roundFrame(x1, y1, x2, y2, (y2 - y1) * 0.3, 1.5, line);
        // Text is 62 percent of the button's height, so a 40-high button gets size 24 before any
        // shrinking to fit.
        f.centred(c, b.label, (x1 + x2) / 2, (y1 + y2) / 2, static_cast<int>((y2 - y1) * 0.62), (x2 - x1) * 0.85,
                  kWhite, kEdge, 1);
    }
}

void drawCharacter(Canvas& c, Font& f, const Item& it)
{
    const int w = c.width(), h = c.height();
    // u scales a 600-wide design. The head's centre is at 22 percent of the height with a radius
    // of 130u.
    const double u = w / 600.0;
    const double cx = w / 2.0;
    const Rgba hair = hsv(it.hue, 0.55, 0.45), cloth = hsv(it.hue + 160, 0.45, 0.75), skin{1.0, 0.88, 0.78, 1};
    const Rgba dark = hsv(it.hue, 0.6, 0.18);
    const double hy = h * 0.22, hr = 130 * u;
    // Long hair behind everything, then the body: a soft outline, shoulders and torso.
    c.roundRect(cx - hr * 1.22, hy - hr * 1.1, cx + hr * 1.22, hy + hr * 2.2, hr, hair);
    // A dark quad 8u wider than the clothing, drawn under it, reads as an outline.
    c.polygon({{cx - 70 * u, h * 0.36}, {cx + 70 * u, h * 0.36}, {cx + 230 * u, h * 0.98}, {cx - 230 * u, h * 0.98}}, withAlpha(dark, 0.9));
    c.polygon({{cx - 62 * u, h * 0.37}, {cx + 62 * u, h * 0.37}, {cx + 220 * u, h * 0.97}, {cx - 220 * u, h * 0.97}}, cloth);
    c.ellipse(cx, h * 0.43, 150 * u, 55 * u, cloth);
    c.polygon({{cx - 40 * u, h * 0.37}, {cx + 40 * u, h * 0.37}, {cx, h * 0.47}}, skin); // collar
    c.polygon({{cx - 18 * u, h * 0.45}, {cx + 18 * u, h * 0.45}, {cx + 8 * u, h * 0.60}, {cx - 8 * u, h * 0.60}}, hsv(it.hue, 0.7, 0.8)); // ribbon
    // Face and bangs.
    c.ellipse(cx, hy + 10 * u, hr * 0.95, hr * 1.05, skin);
    c.polygon({{cx - hr * 1.05, hy - hr * 0.1}, {cx - hr * 0.75, hy - hr * 0.95}, {cx, hy - hr * 1.15}, {cx + hr * 0.75, hy - hr * 0.95}, {cx + hr * 1.05, hy - hr * 0.1}}, hair);
    c.polygon({{cx - hr * 0.55, hy + hr * 0.02}, {cx, hy - hr * 0.5}, {cx + hr * 0.55, hy + hr * 0.02}}, skin); // parting
    // Eyes and mouth by expression.
    const double ey = hy + 20 * u, ex = 45 * u;
    const Rgba iris = hsv(it.hue + 200, 0.7, 0.5);
    if (it.variant == "smile") {
        for (int s : {-1, 1})
            c.ring(cx + s * ex, ey + 8 * u, 16 * u, 6 * u, dark); // closed, happy eyes (upper half hidden below)
        // The skin strip from each ring's centre downward covers the lower halves, leaving arcs as
        // closed, smiling eyes.
        c.roundRect(cx - 60 * u, ey + 8 * u, cx + 60 * u, ey + 30 * u, 2, skin);
        c.ellipse(cx, hy + 75 * u, 26 * u, 16 * u, hsv(350, 0.6, 0.8));
        // The skin strip hides the top of the mouth oval (which spans hy + 59u to hy + 91u),
        // leaving an open smile.
        c.roundRect(cx - 28 * u, hy + 58 * u, cx + 28 * u, hy + 74 * u, 2, skin);
    } else if (it.variant == "sad") {
        for (int s : {-1, 1}) {
            c.ellipse(cx + s * ex, ey + 6 * u, 14 * u, 12 * u, iris);
            // Slanted brows, thick at the inner end and raised towards the outside, over lowered
            // irises.
            c.polygon({{cx + s * (ex - 24 * u), ey - 14 * u}, {cx + s * (ex + 22 * u), ey - 26 * u}, {cx + s * (ex + 22 * u), ey - 20 * u}, {cx + s * (ex - 24 * u), ey - 8 * u}}, dark);
        }
        c.ring(cx, hy + 88 * u, 18 * u, 4 * u, dark);
        // The strip covers the lower half of the mouth ring, leaving an arc curved upward as a
        // frown.
        c.roundRect(cx - 26 * u, hy + 88 * u, cx + 26 * u, hy + 112 * u, 2, skin);
    } else if (it.variant == "surprised") {
        for (int s : {-1, 1}) {
            // White eyes with smaller irises inside, and a small round mouth.
            c.ellipse(cx + s * ex, ey, 18 * u, 24 * u, withAlpha(kWhite, 1));
            c.ellipse(cx + s * ex, ey, 12 * u, 16 * u, iris);
        }
        c.ellipse(cx, hy + 78 * u, 12 * u, 16 * u, hsv(350, 0.6, 0.55));
    } else {
        for (int s : {-1, 1}) {
            c.ellipse(cx + s * ex, ey, 14 * u, 20 * u, iris);
            // A small white highlight up and to the right of each iris.
            c.ellipse(cx + s * ex + 4 * u, ey - 6 * u, 5 * u, 5 * u, kWhite);
        }
        c.roundRect(cx - 20 * u, hy + 72 * u, cx + 20 * u, hy + 77 * u, 2 * u, hsv(350, 0.5, 0.6));
    }
    for (int s : {-1, 1})
        c.ellipse(cx + s * 80 * u, hy + 55 * u, 22 * u, 10 * u, hsv(350, 0.5, 1.0, 0.45)); // cheeks
    // A small name tag at the top left.
    c.roundRect(12 * u, 12 * u, 170 * u, 66 * u, 26 * u, withAlpha(kBlack, 0.4));
    f.centred(c, it.label, 91 * u, 39 * u, static_cast<int>(32 * u), 140 * u, kWhite, kEdge, 1);
}

void drawOverlay(Canvas& c, Font& f, const Item& it)
{
    const int w = c.width(), h = c.height();
    // diag is half the diagonal, so d below runs from 0 at the centre to 1 at the corners.
    const double diag = std::hypot(w / 2.0, h / 2.0);
    const std::string& v = it.variant;
    if (v == "past") {
        // Sepia with a dark vignette, opaque: the game fades it over the stage.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double d = std::hypot(x - w / 2.0, y - h / 2.0) / diag;
                // Using d squared keeps the middle light and darkens mostly towards the corners.
                c.blend(x, y, mix(Rgba{0.86, 0.74, 0.55, 1}, Rgba{0.35, 0.24, 0.12, 1}, d * d));
            }
    } else if (v == "blue") {
        // The translucent gradient replaces the transparent pixels outright.
        c.verticalGradient(Rgba{0.15, 0.3, 0.75, 0.35}, Rgba{0.05, 0.1, 0.4, 0.55});
    } else if (v == "blood") {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double d = std::hypot(x - w / 2.0, y - h / 2.0) / diag;
                // Transparent out to d = 0.45, then rising 2.2 per unit up to 0.95, which is
                // reached near d = 0.88. For example, d = 0.7 gives 0.55.
                double a = std::clamp((d - 0.45) * 2.2, 0.0, 0.95);
                c.blend(x, y, Rgba{0.6, 0.0, 0.02, a});
            }
    } else if (v == "lines" || v == "lines2") {
        // Speed lines converging on the centre; the second frame is turned half a step.
        Random rnd(it.path);
        // Ninety wedges 4 degrees apart. lines2 starts each half a step (2 degrees) on, and a
        // random jitter of up to 0.3 of a step is added.
        const int n = 90;
        for (int i = 0; i < n; ++i) {
            double ang = (i + (v == "lines2" ? 0.5 : 0.0) + 0.3 * rnd.next()) * 2 * M_PI / n;
            // Each wedge runs from a random inner radius of 0.45 to 0.7 of the half-diagonal to
            // just past the corners. Its angular half-width is 0.006 to 0.016 radians.
            double r0 = diag * (0.45 + 0.25 * rnd.next()), r1 = diag * 1.05, spread = 0.006 + 0.01 * rnd.next();
            double cx = w / 2.0, cy = h / 2.0;
            c.polygon({{cx + std::cos(ang) * r0, cy + std::sin(ang) * r0},
                       {cx + std::cos(ang + spread) * r1, cy + std::sin(ang + spread) * r1},
                       {cx + std::cos(ang - spread) * r1, cy + std::sin(ang - spread) * r1}},
                      Rgba{1, 1, 1, 0.75});
        }
    } else if (v == "circle") {
        // White disc on black: subtracted from a picture it cuts a growing hole. The start-up
        // stretches this picture over the screen grown by a tenth of the screen on each side
        // per frame, for 100 frames (21 times the screen at the end). The disc is small enough
        // that the hole grows through all of them and covers the screen's corners only near
        // their end: its radius reaches half the picture's diagonal at about 19.5 times.
        c.fill(kBlack);
        // At 1920 x 1080 the half-diagonal is about 1101, giving a radius of about 56.5.
        const double radius = std::hypot(w / 2.0, h / 2.0) / 19.5;
        c.ellipse(w / 2.0, h / 2.0, radius, radius, kWhite);
    } else { // dim
        c.fill(Rgba{0, 0, 0, 0.7});
    }
    // Only the past, blue, blood and dim overlays get a faint label at the bottom left, with the
    // size a fortieth of the height but at least 12.
    if (it.label != "-" && v != "circle" && v != "lines" && v != "lines2")
        f.draw(c, it.label, 24, h - 24, std::max(12, h / 40), Rgba{1, 1, 1, 0.5});
}

void drawSolid(Canvas& c, Font& f, const Item& it)
{
    // The variant is read as hex RRGGBB. "FF8000" gives (1, 0.502, 0). Text that is not hex reads
    // as 0, so the picture is black.
    unsigned long v = std::strtoul(it.variant.c_str(), nullptr, 16);
    Rgba col{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1};
    c.fill(col);
    if (it.label != "-") {
        // A weighted brightness picks faint dark text on light colours and faint white text on
        // dark ones. FF8000 gives 0.3 + 0.59 * 0.502 = 0.596, so its text is dark.
        double lum = 0.3 * col.r + 0.59 * col.g + 0.11 * col.b;
        f.draw(c, it.label, 16, c.height() - 16, std::max(10, c.height() / 45),
               lum > 0.5 ? Rgba{0, 0, 0, 0.25} : Rgba{1, 1, 1, 0.25});
    }
}

bool knownStyle(const std::string& s)
{
    // This list must name the same styles draw() dispatches on. main checks it while parsing, so
    // an unknown style stops the run before anything is drawn.
    for (const char* k : {"scene", "logo", "cg", "thumb", "window", "panel", "checker", "cursor", "button", "tab", "hud", "char", "overlay", "solid", "config", "functions"})
        if (s == k)
            return true;
    return false;
}

// Dispatches on the style part. Variants are read inside each drawing function, and an unknown
// style returns false with nothing drawn.
bool draw(Canvas& c, Font& f, const Item& it)
{
    const std::string& s = it.style;
    if (s == "scene") drawScene(c, f, it, false);
    else if (s == "logo") drawLogo(c, f, it);
    else if (s == "cg") drawScene(c, f, it, true);
    else if (s == "thumb") drawThumb(c, f, it);
    else if (s == "window") drawWindow(c, f, it);
    else if (s == "panel") drawPanel(c, f, it);
    else if (s == "checker") drawChecker(c, f, it);
    else if (s == "cursor") drawCursor(c, it);
    else if (s == "button") drawButton(c, f, it, false);
    else if (s == "tab") drawButton(c, f, it, true);
    else if (s == "hud") drawHud(c, f, it);
    else if (s == "char") drawCharacter(c, f, it);
    else if (s == "overlay") drawOverlay(c, f, it);
    else if (s == "solid") drawSolid(c, f, it);
    else if (s == "config") drawConfigBackground(c, f, it);
    else if (s == "functions") drawFunctions(c, f, it);
    else return false;
    return true;
}

// --- Writing ------------------------------------------------------------------------------

uint8_t byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Writes 8-bit RGBA in straight alpha, matching the canvas, one row at a time through a reused
// buffer.
bool writePng(const std::string& path, const Canvas& c)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng jumps back here on any later error. Both creation failures and those errors free the
    // structures and close the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, c.width(), c.height(), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A low compression level favours speed over size.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(c.width()) * 4);
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const Rgba& p = c.pixels()[static_cast<size_t>(y) * c.width() + x];
            // byte() clamps to 0 to 1 and rounds, so 0.5 becomes 128.
            row[x * 4 + 0] = byte(p.r);
            row[x * 4 + 1] = byte(p.g);
            row[x * 4 + 2] = byte(p.b);
            row[x * 4 + 3] = byte(p.a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(fp) == 0;
}

bool writeJpeg(const std::string& path, const Canvas& c)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // libjpeg's standard error manager ends the process on a fatal error. Only failures to open or
    // close the file come back as false.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, fp);
    cinfo.image_width = c.width();
    cinfo.image_height = c.height();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 88; TRUE keeps the quantisation tables within baseline limits.
    jpeg_set_quality(&cinfo, 88, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(c.width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = cinfo.next_scanline;
        for (int x = 0; x < c.width(); ++x) {
            // A JPEG has no alpha: the picture is flattened onto black.
            const Rgba& p = c.pixels()[static_cast<size_t>(y) * c.width() + x];
            // Multiplying by alpha flattens onto black: white at alpha 0.5 becomes 128 grey.
            row[x * 3 + 0] = byte(p.r * p.a);
            row[x * 3 + 1] = byte(p.g * p.a);
            row[x * 3 + 2] = byte(p.b * p.a);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(fp) == 0;
}

// Creates each ancestor directory in turn by cutting the path at every slash after the first
// character. The file's own name is left alone. "out/./01/a.jpg" makes "out", "out/." and
// "out/./01", and folders that already exist are accepted.
bool makeParents(const std::string& path)
{
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Reads whitespace-separated fields. For example, "./b.png 200 60 button:on 210 Start game" gives
// style "button", variant "on", hue 210 and the label "Start game" with its blank intact.
bool parseLine(const std::string& line, Item& it)
{
    std::istringstream in(line);
    std::string style;
    if (!(in >> it.path >> it.width >> it.height >> style >> it.hue))
        return false;
    std::getline(in >> std::ws, it.label);
    // An empty label becomes "-", which the drawing code treats as none.
    if (it.label.empty())
        it.label = "-";
    size_t colon = style.find(':');
    it.style = style.substr(0, colon);
    it.variant = colon == std::string::npos ? "" : style.substr(colon + 1);
    // Sizes must be 1 to 8192 on each side. The hue may be any number, because hsv() wraps it.
    return it.width > 0 && it.height > 0 && it.width <= 8192 && it.height <= 8192;
}

} // namespace

int main(int argc, char** argv)
{
    std::string fontPath;
    std::vector<std::string> args;
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option needs its file after it. A trailing "--font" falls through to the next test
        // and marks the call as bad.
        if (a == "--font" && i + 1 < argc)
            fontPath = argv[++i];
        else if (a.size() > 1 && a[0] == '-')
            bad = true;   // an unknown option, or --font without its file
        else
            args.push_back(a);
    }
    // A lone "-" is not taken as an option, since that test needs two characters. Exactly two
    // plain arguments are required.
    if (bad || args.size() != 2) {
        std::fprintf(stderr, "usage: make-images [--font FILE] LIST DIR\n");
        return 2;
    }
    if (fontPath.empty())
        fontPath = findJapaneseFont();
    Font font;
    // The font is opened once here to fail early with a message. The workers open their own copies
    // from the same path.
    if (fontPath.empty() || !font.open(fontPath)) {
        std::fprintf(stderr, "make-images: no usable font (%s); pass one with --font\n", fontPath.c_str());
        return 1;
    }
    std::ifstream list(args[0]);
    if (!list) {
        std::fprintf(stderr, "make-images: cannot read %s\n", args[0].c_str());
        return 1;
    }
    std::vector<Item> items;
    std::string line;
    int lineNo = 0;
    while (std::getline(list, line)) {
        ++lineNo;
        // Strips the carriage return of CRLF lists so it does not end up in the label.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only a "#" in the first column marks a comment. Lines of blanks and tabs are skipped as
        // empty.
        if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos)
            continue;
        Item it;
        if (!parseLine(line, it) || !knownStyle(it.style)) {
            std::fprintf(stderr, "make-images: %s:%d: expected PATH WIDTH HEIGHT STYLE HUE LABEL with a known style\n",
                         args[0].c_str(), lineNo);
            return 1;
        }
        // Every line is parsed and every output folder made before any drawing starts. A bad line
        // therefore stops the run before any picture is written.
        items.push_back(it);
        std::string out = args[1] + "/" + it.path;
        if (!makeParents(out)) {
            std::fprintf(stderr, "make-images: cannot create the folder of %s\n", out.c_str());
            return 1;
        }
    }
    // Full-screen pictures take a while each: draw them on a few threads, each with its own font.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&]() {
        Font font;
        if (!font.open(fontPath)) {
            failed = true;
            return;
        }
        // The atomic counter hands each index to exactly one worker. After a failure no new items
        // are taken, though items in progress finish. Pictures are written in no fixed order.
        for (size_t i = next++; i < items.size() && !failed; i = next++) {
            const Item& it = items[i];
            Canvas canvas(it.width, it.height);
            draw(canvas, font, it);
            std::string out = args[1] + "/" + it.path;
            // Only the exact lowercase ".jpg" suffix selects JPEG; ".JPG" or ".jpeg" are written
            // as PNG data.
            bool jpeg = out.size() > 4 && out.compare(out.size() - 4, 4, ".jpg") == 0;
            if (!(jpeg ? writeJpeg(out, canvas) : writePng(out, canvas))) {
                std::fprintf(stderr, "make-images: cannot write %s\n", out.c_str());
                failed = true;
            }
        }
    };
    // hardware_concurrency may report 0, so the count is clamped to 1 to 4 threads.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < n; ++i)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    // Checked only after every thread has joined, so no worker is still writing when the run
    // reports failure.
    if (failed)
        return 1;
    // Counts the listed pictures; reaching here means every one was written.
    int made = static_cast<int>(items.size());
    std::printf("make-images: %d pictures in %s\n", made, args[1].c_str());
    return 0;
}
