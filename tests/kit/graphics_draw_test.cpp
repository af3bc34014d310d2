// Pixel tests of the kit's drawing: blend modes, tint, clip, pie gauge, shapes, mirroring.
#include "tests/kit/graphics_fixture.h"

#include <algorithm>
#include <functional>

#include "kit/kit_internal.h"
#include "support/image_fixture.h"

namespace {

KitHandle SolidImage(const char* name, int w, int h, uint32_t rgba)
{
    if (!WritePngFile(name, w, h, [&](int, int) { return rgba; })) return -1;
    return LoadImageToGraph(name, 0);
}

}  // namespace

TEST_F(KitGraphicsTest, BlendModesOverAGreyBackground)
{
    KitHandle image = SolidImage("src.png", 8, 8, 0xC83200FF);   // (200, 50, 0), opaque
    ASSERT_GT(image, 0);
    struct Case {
        int mode, param;
        int r, g, b;
    } cases[] = {
        {0, 10, 200, 50, 0},      // opaque: the parameter is ignored
        {1, 128, 150, 75, 50},    // alpha: half way
        {1, 999, 200, 50, 0},     // parameter clamped to 255
        {2, 255, 255, 150, 100},  // add, saturating
        {2, 128, 200, 125, 100},  // add at half strength
        {3, 255, 0, 50, 100},     // subtract, floored at 0
        {3, 128, 0, 75, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " param " << c.param);
        FillScreen(100, 100, 100);
        SetBlendModeAndParam(c.mode, c.param);
        DrawGraphStretched(0, 0, 16, 16, image, 1);
        EXPECT_RGB_NEAR(Pixel(8, 8), c.r, c.g, c.b);
        EXPECT_RGB_NEAR(Pixel(20, 20), 100, 100, 100);
    }
}

TEST_F(KitGraphicsTest, SubtractLeavesTheDestinationAlpha)
{
    KitHandle halfAlpha = SolidImage("half.png", 8, 8, 0x64646480);   // (100, 100, 100, 128)
    KitHandle white = SolidImage("white.png", 8, 8, 0xFFFFFFFF);
    KitHandle canvas = MakeDrawableGraph(8, 8, 1);
    ASSERT_GT(halfAlpha, 0);
    ASSERT_GT(canvas, 0);
    ASSERT_EQ(SetDrawTarget(canvas), 0);
    SetBlendModeAndParam(0, 255);
    DrawGraphAt(0, 0, halfAlpha, 0);   // copied as it is, alpha included
    SetBlendModeAndParam(3, 255);
    DrawGraphAt(0, 0, white, 1);
    SetDrawTarget(kBackBuffer);
    SetBlendModeAndParam(0, 255);
    DrawGraphAt(0, 0, canvas, 0);
    Rgba p = Pixel(4, 4);
    EXPECT_RGB_NEAR(p, 0, 0, 0);
    EXPECT_NEAR(p.a, 128, 2);
}

TEST_F(KitGraphicsTest, AddOnlyBrightensTheDestination)
{
    KitHandle image = SolidImage("src.png", 4, 4, 0x404040FF);
    FillScreen(10, 200, 250);
    SetBlendModeAndParam(2, 255);
    DrawGraphAt(0, 0, image, 1);
    EXPECT_RGB_NEAR(Pixel(1, 1), 74, 255, 255);
}

TEST_F(KitGraphicsTest, TintMultipliesImagesBoxesAndCircles)
{
    KitHandle white = SolidImage("white.png", 8, 8, 0xFFFFFFFF);
    ASSERT_GT(white, 0);
    FillScreen(0, 0, 0);
    SetBlendModeAndParam(0, 255);
    SetDrawTintRGB(255, 128, 0);
    DrawGraphStretched(0, 0, 10, 10, white, 1);
    DrawRectangle(20, 0, 30, 10, MakeColorValue(255, 255, 255), 1);
    DrawRectangle(40, 0, 50, 10, MakeColorValue(200, 100, 255), 1);
    DrawCircleShape(10, 30, 6, MakeColorValue(255, 255, 255), 1, 1);
    EXPECT_RGB_NEAR(Pixel(5, 5), 255, 128, 0);
    EXPECT_RGB_NEAR(Pixel(25, 5), 255, 128, 0);
    EXPECT_RGB_NEAR(Pixel(45, 5), 200, 50, 0);
    EXPECT_RGB_NEAR(Pixel(10, 30), 255, 128, 0);
    // The tint persists until changed, and (255, 255, 255) removes it.
    SetDrawTintRGB(255, 255, 255);
    DrawRectangle(20, 20, 30, 30, MakeColorValue(255, 255, 255), 1);
    EXPECT_RGB_NEAR(Pixel(25, 25), 255, 255, 255);
}

TEST_F(KitGraphicsTest, ClipIsHalfOpenAndSetDrawTargetResetsIt)
{
    FillScreen(0, 0, 0);
    SetClipRectangle(10, 10, 20, 20);
    DrawRectangle(0, 0, kWidth, kHeight, MakeColorValue(255, 0, 0), 1);
    EXPECT_RGB_NEAR(Pixel(10, 10), 255, 0, 0);
    EXPECT_RGB_NEAR(Pixel(19, 19), 255, 0, 0);
    EXPECT_RGB_NEAR(Pixel(20, 20), 0, 0, 0);
    EXPECT_RGB_NEAR(Pixel(9, 15), 0, 0, 0);
    EXPECT_RGB_NEAR(Pixel(15, 20), 0, 0, 0);

    // An empty clip draws nothing at all.
    SetClipRectangle(5, 5, 5, 30);
    DrawRectangle(0, 0, kWidth, kHeight, MakeColorValue(0, 255, 0), 1);
    EXPECT_RGB_NEAR(Pixel(30, 30), 0, 0, 0);

    SetClipRectangle(10, 10, 20, 20);
    SetDrawTarget(kBackBuffer);
    DrawRectangle(0, 0, kWidth, kHeight, MakeColorValue(0, 0, 255), 1);
    EXPECT_RGB_NEAR(Pixel(0, 0), 0, 0, 255);
    EXPECT_RGB_NEAR(Pixel(kWidth - 1, kHeight - 1), 0, 0, 255);
}

TEST_F(KitGraphicsTest, ClipOfADrawableTargetIsItsWholeArea)
{
    KitHandle canvas = MakeDrawableGraph(16, 16, 1);
    SetClipRectangle(0, 0, 2, 2);
    ASSERT_EQ(SetDrawTarget(canvas), 0);
    SetBlendModeAndParam(0, 255);
    DrawRectangle(0, 0, 16, 16, MakeColorValue(255, 255, 0), 1);
    SetDrawTarget(kBackBuffer);
    FillScreen(0, 0, 0);
    DrawGraphAt(0, 0, canvas, 1);
    EXPECT_RGB_NEAR(Pixel(15, 15), 255, 255, 0);
    EXPECT_RGB_NEAR(Pixel(16, 16), 0, 0, 0);
}

TEST_F(KitGraphicsTest, PieGaugeCoversClockwiseFromTwelve)
{
    KitHandle white = SolidImage("white.png", 40, 40, 0xFFFFFFFF);
    ASSERT_GT(white, 0);
    const int cx = 32, cy = 24;
    // Sample points in the middle of each quarter: top right, bottom right, bottom left, top left.
    const int px[4] = {cx + 10, cx + 10, cx - 10, cx - 10};
    const int py[4] = {cy - 10, cy + 10, cy + 10, cy - 10};
    struct Case {
        double start, end;
        bool lit[4];
    } cases[] = {
        {0, 25, {true, false, false, false}},
        {0, 50, {true, true, false, false}},
        {0, 75, {true, true, true, false}},
        {0, 100, {true, true, true, true}},
        {25, 75, {false, true, true, false}},
        {50, 50, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " %");
        FillScreen(0, 0, 0);
        DrawGraphAsPieGauge(cx, cy, c.end, white, c.start);
        for (int q = 0; q < 4; q++) {
            int v = c.lit[q] ? 255 : 0;
            EXPECT_RGB_NEAR(Pixel(px[q], py[q]), v, v, v) << "quarter " << q;
        }
        // Nothing outside the image's own square.
        EXPECT_RGB_NEAR(Pixel(cx - 21, cy), 0, 0, 0);
    }
    // The blend parameter and the tint apply to the gauge as to any image.
    FillScreen(0, 0, 0);
    SetBlendModeAndParam(1, 128);
    SetDrawTintRGB(255, 0, 255);
    DrawGraphAsPieGauge(cx, cy, 100, white, 0);
    EXPECT_RGB_NEAR(Pixel(px[0], py[0]), 128, 0, 128);
    SetDrawTintRGB(255, 255, 255);
    // 12.5 % ends on the diagonal to the top-right corner: just left of it is lit, just right not.
    FillScreen(0, 0, 0);
    DrawGraphAsPieGauge(cx, cy, 12.5, white, 0);
    EXPECT_RGB_NEAR(Pixel(cx + 10, cy - 14), 255, 255, 255);
    EXPECT_RGB_NEAR(Pixel(cx + 14, cy - 10), 0, 0, 0);
}

// A gauge image larger than its full-HD target, as the time-passed wipe draws it: the triangles
// of such a gauge are large enough to overflow the software renderer's triangle fill, which then
// read outside the image and crashed. The target is shown shrunk onto the screen to be checked.
TEST_F(KitGraphicsTest, PieGaugeLargerThanAFullHdTarget)
{
    const int size = 2222;
    KitHandle disc = MakeDrawableGraph(size, size, 0);
    KitHandle target = MakeDrawableGraph(1920, 1080, 0);
    ASSERT_GT(disc, 0);
    ASSERT_GT(target, 0);
    ASSERT_EQ(SetDrawTarget(disc), 0);
    SetBlendModeAndParam(0, 255);
    DrawRectangle(0, 0, size, size, MakeColorValue(255, 255, 255), 1);
    // Sample points in each quarter of the screen: top right, bottom right, bottom left, top left.
    const int px[4] = {48, 48, 16, 16};
    const int py[4] = {12, 36, 36, 12};
    struct Case {
        double start, end;
        bool lit[4];
    } cases[] = {
        {0, 25, {true, false, false, false}},
        {0, 60, {true, true, false, false}},
        {25, 100, {false, true, true, true}},
        {0, 100, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " %");
        ASSERT_EQ(SetDrawTarget(target), 0);
        SetBlendModeAndParam(0, 255);
        DrawRectangle(0, 0, 1920, 1080, MakeColorValue(0, 0, 0), 1);
        ASSERT_EQ(DrawGraphAsPieGauge(960, 540, c.end, disc, c.start), 0);
        SetDrawTarget(kBackBuffer);
        FillScreen(0, 0, 0);
        DrawGraphStretched(0, 0, kWidth, kHeight, target, 0);
        for (int q = 0; q < 4; q++) {
            int v = c.lit[q] ? 255 : 0;
            EXPECT_RGB_NEAR(Pixel(px[q], py[q]), v, v, v) << "quarter " << q;
        }
    }
    ReleaseHandle(target);
    ReleaseHandle(disc);
}

TEST_F(KitGraphicsTest, RectangleOutlineIsTheInnerRingOfTheHalfOpenBox)
{
    FillScreen(0, 0, 0);
    DrawRectangle(10, 10, 20, 20, MakeColorValue(255, 255, 255), 0);
    for (auto [x, y] : {std::pair{10, 10}, {19, 10}, {10, 19}, {19, 19}, {15, 10}, {10, 15}})
        EXPECT_RGB_NEAR(Pixel(x, y), 255, 255, 255) << x << "," << y;
    for (auto [x, y] : {std::pair{20, 20}, {15, 15}, {11, 11}, {20, 15}, {9, 10}})
        EXPECT_RGB_NEAR(Pixel(x, y), 0, 0, 0) << x << "," << y;
}

TEST_F(KitGraphicsTest, CircleFilledAndRing)
{
    FillScreen(0, 0, 0);
    DrawCircleShape(20, 20, 10, MakeColorValue(255, 255, 255), 1, 1);
    EXPECT_RGB_NEAR(Pixel(20, 20), 255, 255, 255);
    EXPECT_RGB_NEAR(Pixel(29, 20), 255, 255, 255);
    EXPECT_RGB_NEAR(Pixel(20, 11), 255, 255, 255);
    EXPECT_RGB_NEAR(Pixel(28, 28), 0, 0, 0);   // outside the disc, inside its square
    DrawCircleShape(45, 20, 10, MakeColorValue(255, 0, 0), 0, 2);
    EXPECT_RGB_NEAR(Pixel(54, 20), 255, 0, 0);
    EXPECT_RGB_NEAR(Pixel(45, 20), 0, 0, 0);
}

TEST_F(KitGraphicsTest, StretchedWithReversedCornersMirrors)
{
    KitHandle image = LoadImageToGraph(
        WritePngFile("lr.png", 2, 1, [](int x, int) { return x == 0 ? 0xFF0000FFu : 0x0000FFFFu; }) ? "lr.png" : "",
        0);
    ASSERT_GT(image, 0);
    FillScreen(0, 0, 0);
    DrawGraphStretched(0, 0, 20, 10, image, 1);
    EXPECT_RGB_NEAR(Pixel(2, 5), 255, 0, 0);
    EXPECT_RGB_NEAR(Pixel(17, 5), 0, 0, 255);
    DrawGraphStretched(20, 20, 0, 30, image, 1);
    EXPECT_RGB_NEAR(Pixel(2, 25), 0, 0, 255);
    EXPECT_RGB_NEAR(Pixel(17, 25), 255, 0, 0);
}

TEST_F(KitGraphicsTest, RotatedTurnsAboutTheGivenPoint)
{
    // 10 x 2 bar, red on the left half; turned a quarter turn clockwise about its left end.
    KitHandle bar = LoadImageToGraph(
        WritePngFile("bar.png", 10, 2, [](int x, int) { return x < 5 ? 0xFF0000FFu : 0x00FF00FFu; }) ? "bar.png"
                                                                                                     : "",
        0);
    ASSERT_GT(bar, 0);
    FillScreen(0, 0, 0);
    DrawGraphRotated(30, 10, 0, 1, 2.0, M_PI / 2, bar, 1, 0, 0);
    EXPECT_RGB_NEAR(Pixel(30, 14), 255, 0, 0);
    EXPECT_RGB_NEAR(Pixel(30, 26), 0, 255, 0);
    EXPECT_RGB_NEAR(Pixel(40, 10), 0, 0, 0);
}

// A draw shows the same whatever the frame draws after it. The renderer queues draws with their
// blend mode and modulation, but a texture's sampling is set on it at once: the cases change it,
// or bind another texture for it, while a draw of that texture still waits in the queue.
TEST_F(KitGraphicsTest, ADrawShowsTheSameWhateverIsDrawnAfterIt)
{
    // Black and white side by side: stretched, nearest and bilinear sampling differ.
    KitHandle duo = LoadImageToGraph(
        WritePngFile("duo.png", 2, 1, [](int x, int) { return x == 0 ? 0x000000FFu : 0xFFFFFFFFu; }) ? "duo.png" : "",
        0);
    KitHandle other = LoadImageToGraph(
        WritePngFile("other.png", 2, 1, [](int x, int) { return x == 0 ? 0xFF0000FFu : 0x00FF00FFu; }) ? "other.png"
                                                                                                       : "",
        0);
    ASSERT_GT(duo, 0);
    ASSERT_GT(other, 0);
    const auto stretched = [duo] { DrawGraphStretched(0, 0, 40, 10, duo, 1); };
    const struct Case {
        const char* after;
        int sampling;
        std::function<void()> drawnBefore;   // and run, so that the renderer's queue ends with it
        std::function<void()> drawnAfter;
    } cases[] = {
        {"another picture, after a run that ended with the same texture", 0, stretched,
         [other] { DrawGraphAt(50, 20, other, 1); }},
        {"the same picture at its own size, which samples it nearest", 1, [] {},
         [duo] { DrawGraphAt(50, 20, duo, 1); }},
    };
    // The red of the stretched draw's middle row.
    const auto row = [&](const Case& c, bool withAfter) {
        SetDrawSamplingMode(c.sampling);
        FillScreen(0, 0, 0);
        SetBlendModeAndParam(1, 255);
        c.drawnBefore();
        Pixel(0, 0);
        stretched();
        if (withAfter) c.drawnAfter();
        std::vector<int> reds;
        for (int x = 0; x < 40; x++) reds.push_back(Pixel(x, 5).r);
        SetDrawSamplingMode(0);
        return reds;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        EXPECT_EQ(row(c, true), row(c, false));
    }
    // Bilinear sampling did blend the two pixels (the second case would show nothing otherwise).
    const std::vector<int> bilinear = row(cases[1], false);
    EXPECT_TRUE(std::any_of(bilinear.begin(), bilinear.end(), [](int red) { return red > 20 && red < 235; }));
}

TEST(KitColour, EachArgumentIsTakenModulo256)
{
    EXPECT_EQ(MakeColorValue(-120, 0, 0), 136u << 16);
    EXPECT_EQ(MakeColorValue(1, 2, 3), 0x010203u);
    EXPECT_EQ(MakeColorValue(256, 257, -1), 0x0001FFu);
}

TEST_F(KitGraphicsTest, DrawLogRecordsOperationRectangleAndState)
{
    KitHandle image = SolidImage("white.png", 4, 4, 0xFFFFFFFF);
    KitAutomationClearDrawLog();
    SetBlendModeAndParam(1, 77);
    SetDrawTintRGB(1, 2, 3);
    SetClipRectangle(1, 2, 30, 40);
    DrawGraphStretched(3, 4, 13, 14, image, 1);
    DrawGraphStretched(0, 0, 1, 1, image + 1000, 1);   // invalid: not drawn, not logged
    ASSERT_EQ(KitAutomationFrameDrawLog().size(), 1u);
    const KitDrawCall& call = KitAutomationFrameDrawLog()[0];
    EXPECT_EQ(call.op, "DrawGraphStretched");
    EXPECT_EQ(call.handle, image);
    EXPECT_EQ(call.path, "white.png");
    EXPECT_EQ((std::vector<int>{call.x1, call.y1, call.x2, call.y2}), (std::vector<int>{3, 4, 13, 14}));
    EXPECT_EQ(call.blendMode, 1);
    EXPECT_EQ(call.blendParam, 77);
    EXPECT_EQ((std::vector<int>{call.tintR, call.tintG, call.tintB}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ((std::vector<int>{call.clipX1, call.clipY1, call.clipX2, call.clipY2}),
              (std::vector<int>{1, 2, 30, 40}));
    // Presenting hands the frame to the hook, then starts a new log.
    size_t seen = 0;
    KitAutomationSetPresentHook([&](int) { seen = KitAutomationFrameDrawLog().size(); });
    PresentScreen();
    EXPECT_EQ(seen, 1u);
    EXPECT_TRUE(KitAutomationFrameDrawLog().empty());
}
