#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/kit_codepage.h"

namespace {

std::string RoundTrip(const std::string& utf8, int via)
{
    char middle[256], back[256];
    EXPECT_GE(ConvertStringCodePage(CP_UTF8, utf8.c_str(), via, middle, sizeof middle), 0);
    EXPECT_GE(ConvertStringCodePage(via, middle, CP_UTF8, back, sizeof back), 0);
    return back;
}

} // namespace

TEST(CodePage, RoundTripsThroughEveryCodePage)
{
    struct Case {
        const char* text;
        int codePage;
    } cases[] = {
        {"Marnevo", CP_SJIS},
        {"フルウィンドウで起動しますか？", CP_SJIS},
        {"ｱｲｳｴｵ ﾊﾝｶｸ", CP_SJIS},   // half-width katakana: one byte each in code page 932
        {"漣", CP_SJIS},
        {"体験版", CP_UTF16LE},
        {"体験版", CP_UTF16BE},
        {"体験版", CP_UTF32LE},
        {"体験版", CP_UTF32BE},
        {"中文", 936},
        {"한국어", 949},
        {"繁體", 950},
        {"café", 1252},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundTrip(c.text, c.codePage), c.text) << c.codePage;
}

TEST(CodePage, HalfWidthKatakanaIsOneByteAndKanjiTwo)
{
    char sjis[32];
    EXPECT_EQ(ConvertStringCodePage(CP_UTF8, "ｱ漣", CP_SJIS, sjis, sizeof sjis), 3);
    EXPECT_EQ(static_cast<unsigned char>(sjis[0]), 0xB1);
    EXPECT_EQ(static_cast<unsigned char>(sjis[1]), 0x97);
    EXPECT_EQ(static_cast<unsigned char>(sjis[2]), 0xF8);
    EXPECT_EQ(CharBytes(CP_SJIS, sjis), 1);
    EXPECT_EQ(CharBytes(CP_SJIS, sjis + 1), 2);
}

TEST(CodePage, TruncatedLeadByteIsDropped)
{
    const char text[] = {'A', '\x97', 0};   // a lone lead byte at the end
    char utf8[16];
    EXPECT_EQ(ConvertStringCodePage(CP_SJIS, text, CP_UTF8, utf8, sizeof utf8), 1);
    EXPECT_STREQ(utf8, "A");
    EXPECT_EQ(CharBytes(CP_SJIS, text + 1), 1);   // never steps over the terminator
}

TEST(CodePage, DestinationIsBoundedAndCutAtCharacterBoundary)
{
    char small[6];
    memset(small, 'x', sizeof small);
    // "あいう" is 9 UTF-8 bytes: only one character fits in 5 bytes plus the terminator.
    int n = ConvertStringCodePage(CP_SJIS, "\x82\xa0\x82\xa2\x82\xa4", CP_UTF8, small, sizeof small);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(small, "あ");

    char wide[5];   // room for one UTF-16 unit and the two-byte terminator
    EXPECT_EQ(ConvertStringCodePage(CP_UTF8, "ab", CP_UTF16LE, wide, sizeof wide), 2);
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(wide[3], 0);
}

TEST(CodePage, InvalidInputGivesEmptyTextAndMinusOne)
{
    char out[16] = "junk";
    EXPECT_EQ(ConvertStringCodePage(CP_UTF8, "\xff\xfe", CP_SJIS, out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ConvertStringCodePage(12345, "a", CP_SJIS, out, sizeof out), -1);
}

TEST(CodePage, CopyTextBoundedCutsAtCharacterBoundary)
{
    char dst[4];
    // "aあい": 'a' + two double-byte characters; only "aあ" fits in 3 bytes.
    EXPECT_EQ(CopyTextBounded(dst, sizeof dst, "a\x82\xa0\x82\xa2"), 3u);
    EXPECT_STREQ(dst, "a\x82\xa0");
    EXPECT_EQ(CopyTextBounded(dst, 3, "a\x82\xa0"), 1u);   // the lead byte alone would not fit
    EXPECT_STREQ(dst, "a");

    EXPECT_TRUE(IsCharBoundary(CP_SJIS, "\x82\x40@", 2));
    EXPECT_FALSE(IsCharBoundary(CP_SJIS, "\x82\x40@", 1));   // 0x40 is a trail byte here
}
