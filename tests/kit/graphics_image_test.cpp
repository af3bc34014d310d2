// Tests of the kit's images: loading, handles, drawable images, sub-images, blur, saving,
// screen mode changes and the life of the kit.
#include "tests/kit/graphics_fixture.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>

#include <jpeglib.h>
#include <zlib.h>

#include "kit/kit_gfx_local.h"
#include "kit/kit_handles.h"
#include "support/image_fixture.h"
#include "support/mapped_libraries.h"

namespace {

bool WriteSolidJpeg(const char* path, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; x++) {
        row[x * 3] = r;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = b;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// Left half black, right half white, opaque.
uint32_t HalfAndHalf(int x, int, int width) { return x < width / 2 ? 0x000000FFu : 0xFFFFFFFFu; }


}  // namespace

TEST_F(KitGraphicsTest, LoadsPngAndJpegByContent)
{
    ASSERT_TRUE(WriteSolidPng("a.png", 7, 5, 10, 200, 30));
    ASSERT_TRUE(WriteSolidJpeg("b.jpg", 9, 3, 200, 40, 40));
    // The content decides, not the name.
    ASSERT_TRUE(WriteSolidPng("png-named.jpg", 3, 2, 0, 0, 255));
    struct Case {
        const char* path;
        int w, h;
        int r, g, b;
    } cases[] = {
        {"a.png", 7, 5, 10, 200, 30},
        {"./b.jpg", 9, 3, 200, 40, 40},
        {"png-named.jpg", 3, 2, 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        KitHandle image = LoadImageToGraph(c.path, 0);
        ASSERT_GT(image, 0);
        int w = 0, h = 0;
        EXPECT_EQ(QueryGraphSize(image, &w, &h), 0);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        FillScreen(0, 0, 0);
        DrawGraphAt(0, 0, image, 1);
        Rgba p = Pixel(1, 1);
        EXPECT_NEAR(p.r, c.r, 6);
        EXPECT_NEAR(p.g, c.g, 6);
        EXPECT_NEAR(p.b, c.b, 6);
    }
}

TEST_F(KitGraphicsTest, UnreadableImagesFailWithMinusOne)
{
    std::ofstream("garbage.png") << "not an image at all";
    std::ofstream("empty.png");
    ASSERT_TRUE(WriteSolidPng("whole.png", 16, 16, 1, 2, 3));
    std::ifstream whole("whole.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    std::ofstream("cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::string jpeg = "\xFF\xD8\xFF\xE0 truncated jpeg";
    std::ofstream("cut.jpg", std::ios::binary) << jpeg;
    for (const char* path : {"missing.png", "garbage.png", "empty.png", "cut.png", "cut.jpg", ""})
        EXPECT_EQ(LoadImageToGraph(path, 0), -1) << path;
    EXPECT_EQ(LoadImageToGraph(nullptr, 0), -1);
}

TEST_F(KitGraphicsTest, StaleAndZeroHandlesAreRefused)
{
    ASSERT_TRUE(WriteSolidPng("a.png", 4, 4, 255, 255, 255));
    KitHandle first = LoadImageToGraph("a.png", 0);
    ASSERT_GT(first, 0);
    EXPECT_EQ(ReleaseHandle(first), 0);
    KitHandle second = LoadImageToGraph("a.png", 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first) << "a released number is never handed out again";
    int w = -7, h = -7;
    for (KitHandle bad : {first, 0, -1, -2, 123456}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ReleaseHandle(bad), -1);
        EXPECT_EQ(QueryGraphSize(bad, &w, &h), -1);
        EXPECT_EQ(DrawGraphAt(0, 0, bad, 1), -1);
        EXPECT_EQ(DrawGraphStretched(0, 0, 4, 4, bad, 1), -1);
        EXPECT_EQ(DrawGraphAsPieGauge(4, 4, 50, bad, 0), -1);
        EXPECT_EQ(CreateSubGraph(0, 0, 1, 1, bad), -1);
        EXPECT_EQ(ApplyImageFilterToGraph(bad, bad, 1, 16, 1000), -1);
        if (bad != kBackBuffer) {
            EXPECT_EQ(SetDrawTarget(bad), -1);
        }
    }
    EXPECT_EQ(w, -7);
    // The live handle is untouched by all that.
    EXPECT_EQ(QueryGraphSize(second, &w, &h), 0);
    EXPECT_EQ(w, 4);
}

TEST_F(KitGraphicsTest, ReleasingTheDrawTargetSendsDrawingBackToTheScreen)
{
    KitHandle canvas = MakeDrawableGraph(8, 8, 1);
    ASSERT_EQ(SetDrawTarget(canvas), 0);
    ReleaseHandle(canvas);
    SetBlendModeAndParam(0, 255);
    DrawRectangle(0, 0, kWidth, kHeight, MakeColorValue(0, 255, 0), 1);
    EXPECT_RGB_NEAR(Pixel(40, 40), 0, 255, 0);
}

TEST_F(KitGraphicsTest, DrawableImageStartsTransparent)
{
    KitHandle canvas = MakeDrawableGraph(10, 10, 1);
    ASSERT_GT(canvas, 0);
    int w = 0, h = 0;
    EXPECT_EQ(QueryGraphSize(canvas, &w, &h), 0);
    EXPECT_EQ(w, 10);
    FillScreen(50, 60, 70);
    SetBlendModeAndParam(1, 255);
    DrawGraphAt(0, 0, canvas, 1);
    EXPECT_RGB_NEAR(Pixel(5, 5), 50, 60, 70);
    for (auto [bw, bh] : {std::pair{0, 10}, {10, -1}})
        EXPECT_EQ(MakeDrawableGraph(bw, bh, 1), -1);
}

TEST_F(KitGraphicsTest, ReleasedDrawableImagesGiveTheirMemoryBack)
{
    // Each of a different size, drawn into and released: none may stay behind in the driver
    // (about 1 MiB each; malloc serves them as mappings of their own).
    auto mapped = [] { return mallinfo2().hblkhd; };
    const size_t before = mapped();
    for (int i = 0; i < 40; i++) {
        KitHandle canvas = MakeDrawableGraph(512 + i, 512, 1);
        ASSERT_GT(canvas, 0);
        ASSERT_EQ(SetDrawTarget(canvas), 0);
        DrawRectangle(0, 0, 8, 8, MakeColorValue(i, 0, 0), 1);
        SetDrawTarget(kBackBuffer);
        SetBlendModeAndParam(1, 255);
        DrawGraphAt(0, 0, canvas, 1);
        PresentScreen();
        ReleaseHandle(canvas);
    }
    FillScreen(1, 2, 3);
    PresentScreen();
    EXPECT_LT(mapped(), before + (8u << 20));
}

TEST_F(KitGraphicsTest, ReleasedLoadedImagesGiveTheirMemoryBack)
{
    // Loaded pictures of 4 MiB drawn through several targets in a frame, so that the driver has
    // drawing queued behind, then released: the driver must not keep their pixels (malloc
    // serves each as a mapping of its own). Frames through many large targets make it queue
    // more drawing than light frames ever do again; light frames follow before the count.
    // Not of one colour: such a picture would be kept as a single pixel.
    ASSERT_TRUE(WritePngFile("big.png", 1024, 1024, [](int x, int y) { return static_cast<uint32_t>(x ^ y) << 8 | 0xFFu; }));
    auto mapped = [] { return mallinfo2().hblkhd; };
    struct Case {
        int canvasSide, canvases;
    } cases[] = {{64, 1}, {1024, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canvases);
        std::vector<KitHandle> canvases;
        for (int i = 0; i < c.canvases; i++) canvases.push_back(MakeDrawableGraph(c.canvasSide, c.canvasSide, 1));
        for (KitHandle canvas : canvases) ASSERT_GT(canvas, 0);
        FillScreen(1, 2, 3);
        PresentScreen();
        const size_t before = mapped();
        for (int i = 0; i < 20; i++) {
            KitHandle picture = LoadImageToGraph("big.png", 0);
            ASSERT_GT(picture, 0);
            for (int frame = 0; frame < 3; frame++) {
                SetBlendModeAndParam(1, 255);
                for (KitHandle canvas : canvases) {
                    ASSERT_EQ(SetDrawTarget(canvas), 0);
                    DrawGraphStretched(frame, 0, c.canvasSide, c.canvasSide, picture, 1);
                }
                SetDrawTarget(kBackBuffer);
                DrawGraphStretched(frame, 0, kWidth, kHeight, picture, 1);
                for (KitHandle canvas : canvases) DrawGraphAt(0, 0, canvas, 1);
                PresentScreen();
            }
            ReleaseHandle(picture);
            for (int frame = 0; frame < 3; frame++) {
                FillScreen(i, frame, 3);
                PresentScreen();
            }
        }
        // One 4 MiB picture kept by the driver would show. (Less than that may be the driver's
        // own scenes: it makes more when a loaded machine leaves its rasteriser behind.)
        EXPECT_LT(mapped(), before + (4u << 20) - (256u << 10));
        for (KitHandle canvas : canvases) ReleaseHandle(canvas);
    }
}

TEST_F(KitGraphicsTest, AOneColourImageIsKeptAsOnePixelAndDrawsAsTheWholeImage)
{
    // A translucent one-colour picture beside the same picture with one other pixel, in the
    // corner that every draw below puts off the 64 x 48 screen: each kind of draw must give
    // the same screen from both, pixel for pixel.
    const uint32_t colour = 0x1E3C5A96u;
    ASSERT_TRUE(WritePngFile("one.png", 100, 80, [&](int, int) { return colour; }));
    ASSERT_TRUE(WritePngFile("almost.png", 100, 80, [&](int x, int y) { return x == 99 && y == 79 ? 0xFF0000FFu : colour; }));
    const KitHandle one = LoadImageToGraph("one.png", 0), almost = LoadImageToGraph("almost.png", 0);
    ASSERT_GT(one, 0);
    ASSERT_GT(almost, 0);
    auto textureWidth = [](KitHandle h) {
        int w = 0;
        SDL_QueryTexture(KitGetImage(h)->texture, nullptr, nullptr, &w, nullptr);
        return w;
    };
    if (!kitGfx.softwareRenderer) {
        EXPECT_EQ(textureWidth(one), 1);
    }
    EXPECT_EQ(textureWidth(almost), 100);
    int w = 0, h = 0;
    EXPECT_EQ(QueryGraphSize(one, &w, &h), 0);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    std::vector<uint8_t> read;
    ASSERT_TRUE(KitReadImagePixels(*KitGetImage(one), SDL_Rect{3, 2, 5, 4}, read));
    for (size_t i = 0; i < read.size(); i += 4)
        ASSERT_EQ(uint32_t{read[i]} << 24 | read[i + 1] << 16 | read[i + 2] << 8 | read[i + 3], colour);

    auto screen = [&](const std::function<void(KitHandle)>& draw, KitHandle image) {
        SetDrawTarget(kBackBuffer);
        FillScreen(0, 0, 0);
        DrawRectangle(10, 10, 40, 30, MakeColorValue(200, 250, 20), 1);
        SetBlendModeAndParam(1, 180);
        draw(image);
        SetBlendModeAndParam(0, 255);
        std::vector<uint8_t> rgba;
        int sw = 0, sh = 0;
        KitAutomationReadBackBuffer(rgba, sw, sh);
        return rgba;
    };
    const KitHandle blurred[2] = {MakeDrawableGraph(100, 80, 1), MakeDrawableGraph(100, 80, 1)};
    struct Case {
        const char* name;
        std::function<void(KitHandle)> draw;
    } cases[] = {
        {"at its size", [](KitHandle i) { DrawGraphAt(-3, -2, i, 1); }},
        {"at its size, no alpha", [](KitHandle i) { DrawGraphAt(-3, -2, i, 0); }},
        {"stretched", [](KitHandle i) { DrawGraphStretched(-7, -5, 150, 130, i, 1); }},
        {"mirrored", [](KitHandle i) { DrawGraphStretched(70, -5, -60, 120, i, 1); }},
        {"turned", [](KitHandle i) { DrawGraphRotated(32, 24, 50, 40, 1.3, 0.4, i, 1, 0, 0); }},
        {"pie gauge", [](KitHandle i) { DrawGraphAsPieGauge(32, 24, 70.0, i, 15.0); }},
        {"tinted", [](KitHandle i) { SetDrawTintRGB(100, 200, 50); DrawGraphAt(0, 0, i, 1); SetDrawTintRGB(255, 255, 255); }},
        {"a sub-image", [](KitHandle i) {
             KitHandle sub = CreateSubGraph(10, 10, 64, 48, i);
             DrawGraphAt(0, 0, sub, 1);
             ReleaseHandle(sub);
         }},
        {"blurred into", [&](KitHandle i) {
             // The image is written into: it must hold every pixel first.
             const KitHandle other = blurred[i == one ? 0 : 1];
             SetDrawTarget(other);
             SetBlendModeAndParam(0, 255);
             DrawRectangle(0, 0, 100, 80, MakeColorValue(0, 90, 255), 1);
             DrawRectangle(20, 20, 40, 30, MakeColorValue(255, 255, 255), 1);
             SetDrawTarget(kBackBuffer);
             ApplyImageFilterToGraph(other, i, 1, 5, 200);
             SetBlendModeAndParam(1, 180);
             DrawGraphAt(-3, -2, i, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screen(c.draw, one), screen(c.draw, almost));
    }
    if (!kitGfx.softwareRenderer) {
        EXPECT_EQ(textureWidth(one), 100);   // made whole by the blur
    }
    for (KitHandle image : {one, almost, blurred[0], blurred[1]}) ReleaseHandle(image);
}

TEST_F(KitGraphicsTest, OversizedDrawableImageWorksOrFailsCleanly)
{
    KitHandle huge = MakeDrawableGraph(100000, 4, 1);
    if (huge == -1) return;   // above the renderer's limit: refused
    int w = 0, h = 0;
    EXPECT_EQ(QueryGraphSize(huge, &w, &h), 0);
    EXPECT_EQ(w, 100000);
    EXPECT_EQ(ReleaseHandle(huge), 0);
}

TEST_F(KitGraphicsTest, SubImageOutlivesItsParent)
{
    // From a drawable image (read back from the GPU) and from a loaded one (its kept pixels).
    KitHandle canvas = MakeDrawableGraph(20, 20, 1);
    SetDrawTarget(canvas);
    SetBlendModeAndParam(0, 255);
    DrawRectangle(5, 5, 10, 10, MakeColorValue(255, 0, 0), 1);
    SetDrawTarget(kBackBuffer);
    ASSERT_TRUE(WritePngFile("quad.png", 20, 20, [](int x, int y) {
        return (x >= 5 && x < 10 && y >= 5 && y < 10) ? 0xFF0000FFu : 0x0000FFFFu;
    }));
    KitHandle loaded = LoadImageToGraph("quad.png", 0);
    for (KitHandle parent : {canvas, loaded}) {
        SCOPED_TRACE(parent);
        KitHandle sub = CreateSubGraph(5, 5, 5, 5, parent);
        ASSERT_GT(sub, 0);
        EXPECT_EQ(ReleaseHandle(parent), 0);
        int w = 0, h = 0;
        EXPECT_EQ(QueryGraphSize(sub, &w, &h), 0);
        EXPECT_EQ(w, 5);
        EXPECT_EQ(h, 5);
        FillScreen(0, 0, 0);
        EXPECT_EQ(DrawGraphAt(0, 0, sub, 1), 0);
        EXPECT_RGB_NEAR(Pixel(0, 0), 255, 0, 0);
        EXPECT_RGB_NEAR(Pixel(4, 4), 255, 0, 0);
        EXPECT_RGB_NEAR(Pixel(5, 5), 0, 0, 0);
    }
    // A rectangle outside the parent is refused.
    KitHandle other = MakeDrawableGraph(8, 8, 1);
    EXPECT_EQ(CreateSubGraph(4, 4, 5, 5, other), -1);
    EXPECT_EQ(CreateSubGraph(-1, 0, 2, 2, other), -1);
}

TEST_F(KitGraphicsTest, BlurKeepsTheMeanAndSoftensTheEdge)
{
    const int n = 32;
    ASSERT_TRUE(WritePngFile("edge.png", n, n, [](int x, int y) { return HalfAndHalf(x, y, n); }));
    KitHandle loaded = LoadImageToGraph("edge.png", 0);
    KitHandle canvas = MakeDrawableGraph(n, n, 1);
    SetDrawTarget(canvas);
    SetBlendModeAndParam(0, 255);
    DrawRectangle(0, 0, n / 2, n, MakeColorValue(0, 0, 0), 1);
    DrawRectangle(n / 2, 0, n, n, MakeColorValue(255, 255, 255), 1);
    SetDrawTarget(kBackBuffer);
    for (KitHandle image : {loaded, canvas}) {
        SCOPED_TRACE(image);
        ASSERT_EQ(ApplyImageFilterToGraph(image, image, 1, 16, 1000), 0);
        FillScreen(0, 0, 0);
        DrawGraphAt(0, 0, image, 0);
        double sum = 0;
        int previous = -1;
        for (int x = 0; x < n; x++) {
            Rgba p = Pixel(x, n / 2);
            sum += p.r;
            EXPECT_GE(p.r, previous) << "x " << x;   // still rising left to right
            previous = p.r;
            EXPECT_EQ(p.a, 255);
        }
        EXPECT_NEAR(sum / n, 127.5, 2.0);
        EXPECT_GT(Pixel(n / 2 - 1, n / 2).r, 60);
        EXPECT_LT(Pixel(n / 2, n / 2).r, 195);
        EXPECT_LT(Pixel(0, n / 2).r, Pixel(n / 2 - 1, n / 2).r);
    }
    EXPECT_EQ(ApplyImageFilterToGraph(loaded, loaded, 2, 16, 1000), -1);   // only the Gaussian
    EXPECT_EQ(ApplyImageFilterToGraph(loaded, MakeDrawableGraph(4, 4, 1), 1, 16, 1000), -1);
}

TEST_F(KitGraphicsTest, BlurDoesNotDarkenTransparentEdges)
{
    ASSERT_TRUE(WritePngFile("dot.png", 16, 16, [](int x, int y) {
        return (x >= 4 && x < 12 && y >= 4 && y < 12) ? 0xFFFFFFFFu : 0x00000000u;
    }));
    KitHandle image = LoadImageToGraph("dot.png", 0);
    ASSERT_EQ(ApplyImageFilterToGraph(image, image, 1, 16, 1000), 0);
    FillScreen(255, 255, 255);
    SetBlendModeAndParam(1, 255);
    DrawGraphAt(0, 0, image, 1);
    // White blurred into transparency, over white, stays white.
    EXPECT_RGB_NEAR(Pixel(2, 8), 255, 255, 255);
}

TEST_F(KitGraphicsTest, TheBlursBuffersGoWhenBlursStop)
{
    KitHandle image = MakeDrawableGraph(200, 100, 1);
    ASSERT_GT(image, 0);
    auto held = [] { return kitGfx.blur.source.capacity() + kitGfx.blur.perThread.capacity(); };
    // Kept from one blur to the next while blurs come within two seconds of frames...
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(ApplyImageFilterToGraph(image, image, 1, 9, 300), 0);
        EXPECT_GT(held(), 0u);
        for (int frame = 0; frame < 100; frame++) PresentScreen();
        EXPECT_GT(held(), 0u);
    }
    // ...and freed when they stop.
    for (int frame = 0; frame < 20; frame++) PresentScreen();
    EXPECT_EQ(held(), 0u);
    ReleaseHandle(image);
}

TEST_F(KitGraphicsTest, BlurInBandsGivesTheWholeImageBlur)
{
    // Wide enough that a read-back goes in several pieces of rows, tall enough for several
    // bands; a colour edge and an alpha edge cross the band boundaries.
    const int w = 1100, h = 90;
    auto colour = [](int x, int y) -> uint32_t {
        if (y < 37) return (x * 7 & 0xFFu) << 24 | 40u << 16 | 200u << 8 | 0xFFu;
        return 30u << 24 | (y * 2u) << 16 | (x & 0xFFu) << 8 | (x % 3 ? 160u : 0u);
    };
    ASSERT_TRUE(WritePngFile("bands.png", w, h, colour));
    struct BandRowsKept {
        int rows = kitGfx.blurBandRows;
        ~BandRowsKept() { kitGfx.blurBandRows = rows; }
    } kept;
    auto pixels = [](KitHandle handle) {
        std::vector<uint8_t> rgba;
        KitImage* image = KitGetImage(handle);
        if (image) KitReadImagePixels(*image, SDL_Rect{0, 0, image->width, image->height}, rgba);
        return rgba;
    };
    auto differences = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
        for (size_t i = 0; i < std::min(a.size(), b.size()); i++) n += a[i] != b[i];
        return n;
    };

    const KitHandle source = LoadImageToGraph("bands.png", 0);
    std::vector<uint8_t> original(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++)
                original[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(colour(x, y) >> (24 - 8 * c));
    ASSERT_EQ(differences(pixels(source), original), 0u);

    // The reference: the whole image as one band.
    kitGfx.blurBandRows = h + 100;
    const KitHandle whole = MakeDrawableGraph(w, h, 1);
    ASSERT_EQ(ApplyImageFilterToGraph(source, whole, 1, 16, 1000), 0);
    const std::vector<uint8_t> reference = pixels(whole);
    ASSERT_NE(differences(reference, original), 0u);

    const struct {
        int bandRows;   // below the passes' reach, it is raised to it
        bool inPlace;
    } cases[] = {{1, true}, {16, true}, {40, true}, {16, false}, {89, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bandRows << (c.inPlace ? " rows, in place" : " rows, into another"));
        kitGfx.blurBandRows = c.bandRows;
        const KitHandle target = c.inPlace ? LoadImageToGraph("bands.png", 0) : MakeDrawableGraph(w, h, 1);
        ASSERT_EQ(ApplyImageFilterToGraph(c.inPlace ? target : source, target, 1, 16, 1000), 0);
        EXPECT_EQ(differences(pixels(target), reference), 0u);
        EXPECT_EQ(ReleaseHandle(target), 0);
    }
    EXPECT_EQ(differences(pixels(source), original), 0u);   // a source apart from the target stays
}

TEST_F(KitGraphicsTest, BlurRoundsEveryPixelAsBefore)
{
    // Digests of the blurred pixels of one noisy picture (with opaque, transparent and almost
    // transparent pixels) as the blur has always rounded them: a change of rounding anywhere,
    // in either direction or in the return to straight colour, changes them. The widest kernel
    // takes the boxes too wide for the fast passes along the rows.
    const int w = 157, h = 61;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 4);
    uint32_t state = 12345;
    for (uint8_t& byte : picture) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    for (size_t i = 3; i < picture.size(); i += 4)
        picture[i] = picture[i] < 64 ? 255 : picture[i] < 96 ? 0 : picture[i] < 100 ? 1 : picture[i];
    struct BandRowsKept {
        int rows = kitGfx.blurBandRows;
        ~BandRowsKept() { kitGfx.blurBandRows = rows; }
    } kept;
    const struct {
        int kernel, strength;
        uint64_t digest;
    } cases[] = {{16, 1000, 0x980137fc2cb11385ull}, {4, 100, 0x0837a2f2bad6688cull}, {200, 10000, 0x6a8e8585138c79e0ull}};
    for (const auto& c : cases) {
        for (int bandRows : {16, h}) {
            SCOPED_TRACE(testing::Message() << "kernel " << c.kernel << ", bands of " << bandRows << " rows");
            kitGfx.blurBandRows = bandRows;
            std::vector<uint8_t> blurred(picture.size());
            const size_t row = static_cast<size_t>(w) * 4;
            ASSERT_TRUE(KitBlurBands(
                w, h, std::max(c.kernel / 2, 1), c.strength / 100.0,
                [&](int y, int rows, uint8_t* rgba) {
                    std::copy_n(picture.data() + y * row, rows * row, rgba);
                    return true;
                },
                [&](int y, int rows, const uint8_t* rgba) {
                    std::copy_n(rgba, rows * row, blurred.data() + y * row);
                    return true;
                }));
            uint64_t digest = 1469598103934665603ull;   // FNV-1a
            for (uint8_t byte : blurred) digest = (digest ^ byte) * 1099511628211ull;
            EXPECT_EQ(digest, c.digest);
        }
    }
}

TEST_F(KitGraphicsTest, SavedAreaReloadsWithTheSamePixels)
{
    FillScreen(0, 0, 0);
    DrawRectangle(10, 10, 20, 20, MakeColorValue(30, 140, 250), 1);
    ASSERT_EQ(SaveScreenAreaToPng(10, 10, 30, 25, "shot.png", -1), 0);
    KitHandle shot = LoadImageToGraph("shot.png", 0);
    ASSERT_GT(shot, 0);
    int w = 0, h = 0;
    QueryGraphSize(shot, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 15);
    FillScreen(255, 255, 255);
    DrawGraphAt(0, 0, shot, 1);
    EXPECT_RGB_NEAR(Pixel(0, 0), 30, 140, 250);
    EXPECT_RGB_NEAR(Pixel(12, 12), 0, 0, 0);
    EXPECT_EQ(Pixel(12, 12).a, 255);
    EXPECT_EQ(SaveScreenAreaToPng(0, 0, 10, 10, "no-such-folder/x.png", -1), -1);
    EXPECT_EQ(SaveScreenAreaToPng(5, 5, 5, 10, "empty.png", -1), -1);
}

TEST_F(KitGraphicsTest, BackBufferStaysReadableAfterPresenting)
{
    FillScreen(12, 34, 56);
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_RGB_NEAR(Pixel(3, 3), 12, 34, 56);
    ClearDrawTarget();
    EXPECT_RGB_NEAR(Pixel(3, 3), 0, 0, 0);
}

TEST_F(KitGraphicsTest, ScreenModeChangeAfterStartKeepsHandles)
{
    ASSERT_TRUE(WriteSolidPng("a.png", 4, 4, 255, 0, 255));
    KitHandle image = LoadImageToGraph("a.png", 0);
    KitHandle canvas = MakeDrawableGraph(4, 4, 1);
    FillScreen(9, 9, 9);
    // An unchanged size is a no-op: the picture survives.
    ASSERT_EQ(SetScreenMode(kWidth, kHeight, 32, 60), 0);
    EXPECT_RGB_NEAR(Pixel(1, 1), 9, 9, 9);

    ASSERT_EQ(SetScreenMode(80, 60, 32, 60), 0);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(KitAutomationReadBackBuffer(rgba, w, h));
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
    int iw = 0, ih = 0;
    EXPECT_EQ(QueryGraphSize(image, &iw, &ih), 0);
    EXPECT_EQ(QueryGraphSize(canvas, &iw, &ih), 0);
    SetBlendModeAndParam(0, 255);
    EXPECT_EQ(DrawGraphStretched(60, 40, 80, 60, image, 1), 0);
    EXPECT_RGB_NEAR(Pixel(79, 59), 255, 0, 255);

    // Switching to full screen and back changes the window, not the drawing size.
    EXPECT_EQ(ChangeWindowMode(0), 0);
    EXPECT_EQ(ChangeWindowMode(1), 0);
    ASSERT_TRUE(KitAutomationReadBackBuffer(rgba, w, h));
    EXPECT_EQ(w, 80);
    EXPECT_RGB_NEAR(Pixel(79, 59), 255, 0, 255);
}

TEST_F(KitGraphicsTest, EverythingIsANoOpAfterEndLibrary)
{
    ASSERT_TRUE(WriteSolidPng("a.png", 4, 4, 255, 0, 255));
    KitHandle image = LoadImageToGraph("a.png", 0);
    ASSERT_EQ(EndLibrary(), 0);
    EXPECT_NE(ProcessWindowMessages(), 0);
    EXPECT_EQ(LoadImageToGraph("a.png", 0), -1);
    EXPECT_EQ(MakeDrawableGraph(4, 4, 1), -1);
    EXPECT_EQ(DrawGraphAt(0, 0, image, 1), -1);
    DrawRectangle(0, 0, 4, 4, 0, 1);
    ClearDrawTarget();
    PresentScreen();
    SetScreenMode(100, 100, 32, 60);
    ReleaseHandle(image);
    EXPECT_EQ(EndLibrary(), 0);
    EXPECT_EQ(StartLibrary(), -1);
    EXPECT_NE(ProcessWindowMessages(), 0);
}

TEST(KitStart, ForcedFailureAndOptionsBeforeStart)
{
    KitAutomationInstall();
    KitAutomationFailStartLibrary(true);
    EXPECT_EQ(StartLibrary(), -1);
    KitAutomationFailStartLibrary(false);
    // Options before start are recorded; the drawing size is the recorded one.
    SetScreenMode(32, 24, 32, 60);
    SetWindowTitle("\x83\x65\x83\x58\x83\x67");   // テスト in code page 932
    SetDrawSamplingMode(1);
    ASSERT_EQ(StartLibrary(), 0);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(KitAutomationReadBackBuffer(rgba, w, h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    EndLibrary();
    KitAutomationUninstall();
}

namespace {

std::string ReadFileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void PutBigEndian(std::string& bytes, size_t at, uint32_t value, int count)
{
    for (int i = 0; i < count; i++) bytes[at + i] = static_cast<char>(value >> (8 * (count - 1 - i)));
}

// A small PNG whose header claims width x height (the header's checksum made to match).
std::string PngClaiming(uint32_t width, uint32_t height)
{
    EXPECT_TRUE(WriteSolidPng("small.png", 4, 4, 1, 2, 3));
    std::string png = ReadFileBytes("small.png");
    PutBigEndian(png, 16, width, 4);
    PutBigEndian(png, 20, height, 4);
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    PutBigEndian(png, 29, crc, 4);
    return png;
}

// A small JPEG whose frame header claims width x height.
std::string JpegClaiming(uint32_t width, uint32_t height)
{
    EXPECT_TRUE(WriteSolidJpeg("small.jpg", 8, 8, 1, 2, 3));
    std::string jpeg = ReadFileBytes("small.jpg");
    size_t sof = jpeg.find("\xFF\xC0", 2);
    EXPECT_NE(sof, std::string::npos);
    PutBigEndian(jpeg, sof + 5, height, 2);
    PutBigEndian(jpeg, sof + 7, width, 2);
    return jpeg;
}

} // namespace

TEST_F(KitGraphicsTest, ImagesTooLargeToDecodeFailToLoad)
{
    // Damaged headers asking for gigabytes are refused before any pixel is allocated.
    struct Case {
        const char* path;
        std::string bytes;
    } cases[] = {
        {"wide.png", PngClaiming(100000, 100000)},
        {"tall.png", PngClaiming(1, 16385)},
        {"big.png", PngClaiming(8192, 8193)},   // 16384 a side at most, but over 256 MiB
        {"wide.jpg", JpegClaiming(65000, 65000)},
        {"tall.jpg", JpegClaiming(16385, 1)},
    };
    for (const Case& c : cases) {
        std::ofstream(c.path, std::ios::binary) << c.bytes;
        EXPECT_EQ(LoadImageToGraph(c.path, 0), -1) << c.path;
    }
    // The limits themselves.
    EXPECT_TRUE(KitImageSizeAllowed(16384, 4096));
    EXPECT_TRUE(KitImageSizeAllowed(8192, 8192));
    EXPECT_FALSE(KitImageSizeAllowed(16385, 1));
    EXPECT_FALSE(KitImageSizeAllowed(8192, 8193));
    EXPECT_FALSE(KitImageSizeAllowed(0, 10));
}

TEST_F(KitGraphicsTest, PredecodedImagesLoadTheSamePixelsOnce)
{
    ASSERT_TRUE(WriteSolidPng("a.png", 6, 4, 250, 10, 20));
    ASSERT_TRUE(WriteSolidJpeg("b.jpg", 8, 8, 20, 200, 40));
    ASSERT_TRUE(WriteSolidPng("never.png", 4, 4, 1, 2, 3));
    const char* paths[] = {"a.png", "b.jpg", "missing.png", "never.png", nullptr};
    EXPECT_EQ(PredecodeImageFiles(paths, 5), 3);   // the missing file is left to its load
    EXPECT_EQ(PredecodeImageFiles(paths, 2), 0);   // already on their way
    const int live = KitHandleLiveCount();
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);   // the second round loads the plain files again
        KitHandle a = LoadImageToGraph("a.png", 0), b = LoadImageToGraph("b.jpg", 0);
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        EXPECT_EQ(LoadImageToGraph("missing.png", 0), -1);
        int w = 0, h = 0;
        QueryGraphSize(a, &w, &h);
        EXPECT_EQ(w, 6);
        EXPECT_EQ(h, 4);
        FillScreen(0, 0, 0);
        DrawGraphAt(0, 0, a, 0);
        DrawGraphAt(10, 0, b, 0);
        EXPECT_RGB_NEAR(Pixel(1, 1), 250, 10, 20);
        EXPECT_NEAR(Pixel(12, 2).g, 200, 4);
        ReleaseHandle(a);
        ReleaseHandle(b);
        EXPECT_EQ(KitHandleLiveCount(), live);
    }
    // "never.png" is never loaded: its pixels go when the kit ends (the fixture ends it).
}

TEST_F(KitGraphicsTest, LoadsOfTheSameBytesShareOneTextureUntilOneIsWritten)
{
    // Left half black, right half white: a blur changes the middle columns.
    auto halves = [](int x, int) { return HalfAndHalf(x, 0, 20); };
    ASSERT_TRUE(WritePngFile("pic.png", 20, 10, halves));
    ASSERT_TRUE(WritePngFile("copy.png", 20, 10, halves));   // other name, same bytes
    ASSERT_TRUE(WritePngFile("other.png", 20, 10, [](int, int) { return 0x00FF00FFu; }));
    auto texture = [](KitHandle h) { return KitGetImage(h)->texture; };
    auto showsHalves = [&](KitHandle image) {
        FillScreen(0, 0, 255);
        DrawGraphAt(0, 0, image, 0);
        EXPECT_RGB_NEAR(Pixel(9, 5), 0, 0, 0);
        EXPECT_RGB_NEAR(Pixel(10, 5), 255, 255, 255);
    };
    const KitHandle first = LoadImageToGraph("pic.png", 0), again = LoadImageToGraph("pic.png", 0);
    const KitHandle copy = LoadImageToGraph("copy.png", 0), other = LoadImageToGraph("other.png", 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(again, 0);
    ASSERT_GT(copy, 0);
    ASSERT_GT(other, 0);
    EXPECT_NE(again, first);   // handles of their own
    EXPECT_EQ(texture(again), texture(first));
    EXPECT_EQ(texture(copy), texture(first));
    EXPECT_NE(texture(other), texture(first));
    // The first load goes; the others still show the picture.
    ReleaseHandle(first);
    showsHalves(again);
    // A blurred one gets pixels of its own; the other keeps the loaded picture.
    ASSERT_EQ(ApplyImageFilterToGraph(again, again, 1, 9, 300), 0);
    EXPECT_NE(texture(again), texture(copy));
    showsHalves(copy);
    FillScreen(0, 0, 255);
    DrawGraphAt(0, 0, again, 0);
    EXPECT_GT(Pixel(9, 5).r, 20);
    // A load after the blur does not share the blurred pixels.
    const KitHandle later = LoadImageToGraph("pic.png", 0);
    ASSERT_GT(later, 0);
    EXPECT_NE(texture(later), texture(again));
    showsHalves(later);
    for (KitHandle h : {again, copy, other, later}) EXPECT_EQ(ReleaseHandle(h), 0);
    EXPECT_TRUE(kitGfx.textureSharers.empty());
    EXPECT_TRUE(kitGfx.loadedImages.empty());
}

TEST_F(KitGraphicsTest, TheSoftwareRendererLoadsNoGl)
{
    if (!kitGfx.softwareRenderer) GTEST_SKIP() << "a GL renderer";
    // A drawn and shown frame: the window's pixels reach it without GL (which would load some
    // 65 MiB of libraries where it rasterises on the CPU).
    FillScreen(10, 20, 30);
    PresentScreen();
    EXPECT_RGB_NEAR(Pixel(3, 3), 10, 20, 30);
    for (const char* gl : {"libGL", "libEGL", "_dri.so"}) EXPECT_FALSE(LibraryMapped(gl)) << gl;
}
