// Kit text: fonts, widths, and strings drawn into the back buffer and read back.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "media_fixture.h"

namespace {

// A lead byte and a trail byte that form one full-width character, used wherever the expected
// width is exactly the font size.
const char* const kRen = "\x97\xF8";   // 漣 in code page 932

// Summary of one back buffer read-back: the count and bounding box of every pixel brighter than
// the near-black threshold, plus channel maxima. The min fields start at 1 << 30 and the max
// fields at -1, so the first ink pixel sets both; with no ink, maxX stays -1 and minX stays huge.
struct Ink {
    int pixels = 0;               // pixels that are not the background
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    int maxR = 0, maxG = 0, maxB = 0;
    // The thresholds are r above 180 and g and b below 60, so white body pixels and antialiased
    // grey never count.
    int edgeLike = 0;             // red pixels (r high, g and b low)
};

class KitTextTest : public KitMediaTest {
protected:
    // Resets blend to mode 0 with parameter 255, tint to white and clip to the full screen before
    // painting black, so a tint, blend or clip set by an earlier step cannot dim or crop the clear
    // or the next draw.
    void ClearBlack()
    {
        SetBlendModeAndParam(0, 255);
        SetDrawTintRGB(255, 255, 255);
        SetClipRectangle(0, 0, kWidth, kHeight);
        DrawRectangle(0, 0, kWidth, kHeight, MakeColorValue(0, 0, 0), 1);
    }

    // Reads the back buffer as row-major RGBA, four bytes per pixel. A pixel is ink when r+g+b
    // reaches 30, so the cleared black and faint fringes are skipped: (10,10,9) sums to 29 and is
    // ignored.
    Ink ReadInk()
    {
        Ink ink;
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(KitAutomationReadBackBuffer(rgba, w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The index is computed in size_t so that y*w*4 cannot overflow int on a large
                // buffer.
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                if (p[0] + p[1] + p[2] < 30) continue;
                ++ink.pixels;
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
                ink.maxR = std::max<int>(ink.maxR, p[0]);
                ink.maxG = std::max<int>(ink.maxG, p[1]);
                ink.maxB = std::max<int>(ink.maxB, p[2]);
                if (p[0] > 180 && p[1] < 60 && p[2] < 60) ++ink.edgeLike;
            }
        return ink;
    }

    // Only name, size and type vary between tests; every other argument stays fixed. The default
    // family is the one the font listing test expects to be installed.
    KitHandle Font(int size, int type, const char* name = "IPAGothic")
    {
        return CreateFontToHandle(name, size, -1, type, -1, -1, 0, -1);
    }
};

}  // namespace

// A 24 px font drawn at (20,30) must keep its ink within x from 20 to 20+width and y from 30 up to
// 57, which allows 4 pixels of slack below the em.
TEST_F(KitTextTest, AStringDrawsInkInsideItsBoxFromTheTopLeft)
{
    KitHandle font = Font(24, FONT_TYPE_ANTIALIAS);
    ASSERT_GT(font, 0);
    ClearBlack();
    // A return of 0 means the draw succeeded; the edge colour and the last argument are both 0.
    ASSERT_EQ(DrawScaledStringWithFont(20, 30, 1.0, 1.0, "Hello\x82\xa0", MakeColorValue(255, 255, 255), font, 0, 0), 0);
    const Ink ink = ReadInk();
    const int width = GetFormattedStringWidth(font, "Hello\x82\xa0");
    EXPECT_GT(ink.pixels, 100);
    EXPECT_GE(ink.minX, 20);
    EXPECT_LE(ink.maxX, 20 + width);
    EXPECT_GE(ink.minY, 30);
    EXPECT_LT(ink.maxY, 30 + 24 + 4);
    EXPECT_GT(ink.maxR, 240);   // full white where a stroke is solid
}

TEST_F(KitTextTest, WidthGrowsWithTheTextAndTheCharSpacing)
{
    KitHandle font = Font(28, FONT_TYPE_ANTIALIAS);
    KitHandle edge = Font(28, FONT_TYPE_ANTIALIAS_EDGE);
    ASSERT_GT(font, 0);
    ASSERT_GT(edge, 0);
    int last = 0;
    // Each string adds one character, either ASCII or a double-byte pair, to the one before it.
    for (const char* text : {"", "a", "ab", "ab\x97\xF8", "ab\x97\xF8\x97\xF8"}) {
        SCOPED_TRACE(text);
        const int w = GetFormattedStringWidth(font, text);
        // The empty string only seeds last; its own width is never compared.
        if (*text) {
            EXPECT_GT(w, last);
        }
        last = w;
    }
    // A full-width character is one em wide; the edge adds its size on both sides.
    EXPECT_EQ(GetFormattedStringWidth(font, kRen), 28);
    EXPECT_EQ(GetFormattedStringWidth(edge, kRen), 30);
    const int before = GetFormattedStringWidth(font, "abcd");
    // A spacing of 1 adds one pixel per character, so the four characters of abcd widen by exactly
    // 4.
    EXPECT_EQ(SetFontCharSpacing(1, font), 0);
    EXPECT_EQ(GetFormattedStringWidth(font, "abcd"), before + 4);
}

// Draws the same glyph at scale 1 and at 3 by 2 and compares the inclusive bounding boxes. For
// example, a 19 px wide glyph should come out near 57 px, within 0.35 of a threefold ratio to
// allow for antialias rounding.
TEST_F(KitTextTest, ScaledTextIsRenderedAtTheScaledSize)
{
    KitHandle font = Font(20, FONT_TYPE_ANTIALIAS);
    ASSERT_GT(font, 0);
    ClearBlack();
    DrawScaledStringWithFont(0, 0, 1.0, 1.0, kRen, MakeColorValue(255, 255, 255), font, 0, 0);
    const Ink small = ReadInk();
    ClearBlack();
    DrawScaledStringWithFont(0, 0, 3.0, 2.0, kRen, MakeColorValue(255, 255, 255), font, 0, 0);
    const Ink large = ReadInk();
    const double wideRatio = double(large.maxX - large.minX + 1) / (small.maxX - small.minX + 1);
    const double tallRatio = double(large.maxY - large.minY + 1) / (small.maxY - small.minY + 1);
    EXPECT_NEAR(wideRatio, 3.0, 0.35);
    EXPECT_NEAR(tallRatio, 2.0, 0.3);
}

// Red is passed as the edge colour to both fonts. Only the edge font paints red pixels, and its
// outline also makes the total ink larger than the plain font's.
TEST_F(KitTextTest, EdgeFontsDrawTheEdgeColourAroundGlyphsOthersDoNot)
{
    KitHandle plain = Font(28, FONT_TYPE_ANTIALIAS);
    KitHandle edged = Font(28, FONT_TYPE_ANTIALIAS_EDGE);
    const KitColor white = MakeColorValue(255, 255, 255), red = MakeColorValue(255, 0, 0);

    ClearBlack();
    DrawScaledStringWithFont(10, 10, 1.0, 1.0, "H\x97\xF8", white, edged, red, 0);
    const Ink withEdge = ReadInk();
    EXPECT_GT(withEdge.edgeLike, 40);
    EXPECT_GT(withEdge.maxG, 240);   // the white body stays on top of its edge

    ClearBlack();
    DrawScaledStringWithFont(10, 10, 1.0, 1.0, "H\x97\xF8", white, plain, red, 0);
    const Ink withoutEdge = ReadInk();
    EXPECT_EQ(withoutEdge.edgeLike, 0);
    EXPECT_GT(withEdge.pixels, withoutEdge.pixels);
}

// ClearBlack between steps resets tint, blend and clip. The blend step therefore runs with a white
// tint, and the clip step runs with no blend.
TEST_F(KitTextTest, TintBlendAndClipApplyToText)
{
    KitHandle font = Font(28, FONT_TYPE_ANTIALIAS);
    const KitColor white = MakeColorValue(255, 255, 255);

    ClearBlack();
    SetDrawTintRGB(100, 100, 100);
    DrawScaledStringWithFont(10, 10, 1.0, 1.0, "\x97\xF8\x97\xF8", white, font, 0, 0);
    Ink ink = ReadInk();
    EXPECT_GT(ink.pixels, 50);
    // A tint of 100 on white caps each channel near 100; 2 is allowed for rounding.
    EXPECT_LE(ink.maxR, 102);

    ClearBlack();
    // Blend mode 1 with parameter 128 draws white at about half strength, so red stays at or below
    // 130.
    SetBlendModeAndParam(1, 128);
    DrawScaledStringWithFont(10, 10, 1.0, 1.0, "\x97\xF8\x97\xF8", white, font, 0, 0);
    ink = ReadInk();
    EXPECT_GT(ink.pixels, 50);
    EXPECT_LE(ink.maxR, 130);

    ClearBlack();
    // The two 28 px characters start at x 10 and would reach past 60, so any ink beyond x 29 means
    // the clip was ignored.
    SetClipRectangle(0, 0, 30, kHeight);
    DrawScaledStringWithFont(10, 10, 1.0, 1.0, "\x97\xF8\x97\xF8", white, font, 0, 0);
    ink = ReadInk();
    EXPECT_GT(ink.pixels, 20);
    EXPECT_LT(ink.maxX, 30);
}

TEST_F(KitTextTest, DrawsAreLoggedWithTheirTextAsUtf8)
{
    KitHandle font = Font(16, FONT_TYPE_ANTIALIAS);
    // Clearing first makes the two draws below the only entries, at indexes 0 and 1.
    KitAutomationClearDrawLog();
    DrawScaledStringWithFont(5, 6, 1.0, 1.0, "ab\x97\xF8", 0xFFFFFF, font, 0, 0);
    DrawStringDefaultFont(7, 8, "x", 0xFFFFFF, 0);
    const std::vector<KitDrawCall>& log = KitAutomationFrameDrawLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].op, "DrawScaledStringWithFont");
    EXPECT_EQ(log[0].handle, font);
    EXPECT_EQ(log[0].text, "ab漣");
    EXPECT_EQ(log[0].x1, 5);
    EXPECT_EQ(log[0].y1, 6);
    // The logged right edge is the start x plus the formatted width of the same text.
    EXPECT_EQ(log[0].x2, 5 + GetFormattedStringWidth(font, "ab\x97\xF8"));
    EXPECT_EQ(log[1].handle, kDefaultFont);
    EXPECT_EQ(log[1].text, "x");
}

// The default font and fonts from missing families both render the kanji. A width of 28 for a 28
// px font shows that the fallback face keeps the requested size.
TEST_F(KitTextTest, TheDefaultFontAndUnknownFamiliesFallBackToAJapaneseFace)
{
    ClearBlack();
    EXPECT_EQ(DrawStringDefaultFont(4, 4, kRen, MakeColorValue(255, 255, 255), 0), 0);
    EXPECT_GT(ReadInk().pixels, 30);
    EXPECT_GT(GetFormattedStringWidth(kDefaultFont, kRen), 0);

    // "ＭＳ ゴシック" is not installed here; neither is a made-up name. Both draw Japanese.
    for (const char* name : {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", "NoSuchFamily", ""}) {
        SCOPED_TRACE(name);
        KitHandle font = Font(28, FONT_TYPE_ANTIALIAS, name);
        ASSERT_GT(font, 0);
        EXPECT_EQ(GetFormattedStringWidth(font, kRen), 28);
    }
}

// After a release, the handle is refused like 0, -1, an arbitrary number and an image handle. The
// width, draw and spacing calls each return -1 for it.
TEST_F(KitTextTest, ReleasedAndInvalidFontsAreRefused)
{
    KitHandle font = Font(20, FONT_TYPE_ANTIALIAS);
    ASSERT_GT(font, 0);
    EXPECT_EQ(ReleaseFontHandle(font), 0);
    EXPECT_EQ(ReleaseFontHandle(font), -1);
    KitHandle image = MakeDrawableGraph(4, 4, 1);
    for (KitHandle bad : {font, 0, -1, 12345, image}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(GetFormattedStringWidth(bad, "abc"), -1);
        EXPECT_EQ(DrawScaledStringWithFont(0, 0, 1, 1, "abc", 0xFFFFFF, bad, 0, 0), -1);
        EXPECT_EQ(SetFontCharSpacing(1, bad), -1);
    }
    EXPECT_EQ(ReleaseFontHandle(image), -1);   // an image is not released as a font
    // A failed font release leaves the image handle usable, so its size can still be queried.
    EXPECT_GT(QueryGraphSize(image, nullptr, nullptr), -1);
}

TEST_F(KitTextTest, BrokenTextDrawsItsGoodCharactersAndTinySizesDoNotFail)
{
    KitHandle font = Font(28, FONT_TYPE_ANTIALIAS);
    // A lone lead byte at the end of the text.
    const int good = GetFormattedStringWidth(font, "ab");
    // The trailing lead byte has no trail byte, so it adds no width.
    EXPECT_EQ(GetFormattedStringWidth(font, "ab\x97"), good);
    ClearBlack();
    EXPECT_EQ(DrawScaledStringWithFont(0, 0, 1, 1, "ab\x97", 0xFFFFFF, font, 0, 0), 0);
    EXPECT_GT(ReadInk().pixels, 10);
    // Ruby fonts of size 3 and 7 drawn at an eighth of their size.
    KitHandle tiny = Font(3, FONT_TYPE_ANTIALIAS_EDGE);
    ASSERT_GT(tiny, 0);
    // Scale 0.125 of a 3 px font is under half a pixel, and scale 0 draws nothing at all; both
    // must still return 0 rather than an error.
    EXPECT_EQ(DrawScaledStringWithFont(0, 0, 0.125, 0.125, "\x82\xa0\x82\xa2", 0xFFFFFF, tiny, 0, 0), 0);
    EXPECT_EQ(DrawScaledStringWithFont(0, 0, 0.0, 0.0, "abc", 0xFFFFFF, tiny, 0, 0), 0);
}

TEST_F(KitTextTest, InstalledFontNamesAreUniqueWithoutVerticalVariantsAndBounded)
{
    char names[200][64];
    // The buffer holds 200 names of 64 bytes each, so every name must fit in 63 characters plus
    // its terminator.
    const int n = ListInstalledFontNames(names, 200, 1);
    ASSERT_GT(n, 0);
    std::set<std::string> seen;
    bool ipa = false;
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(names[i][0], '@');
        EXPECT_LT(std::strlen(names[i]), 64u);
        EXPECT_TRUE(seen.insert(names[i]).second) << names[i];
        if (std::strcmp(names[i], "IPAGothic") == 0) ipa = true;
    }
    EXPECT_TRUE(ipa);
    char one[1][64];
    // The count returned never exceeds the capacity passed in: 1 slot gives 1 and 0 slots give 0.
    EXPECT_EQ(ListInstalledFontNames(one, 1, 1), 1);
    EXPECT_EQ(ListInstalledFontNames(one, 0, 1), 0);
}
