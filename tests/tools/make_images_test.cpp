// make-images: each listed picture is written in its format and size, states and labels make
// distinct pictures, and a bad list is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/game_fixture.h"
#include "support/image_fixture.h"
#include "support/sample_game.h"
#include "support/script_fixture.h"

namespace {

int MakeImages(const std::string& args)
{
    return RunCommand(std::string(MARNEVO_TOOLS_DIR) + "/make-images " + args + " > /dev/null 2>&1");
}

class MakeImagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(EnterTempGameFolder().empty()); }
};

}  // namespace

TEST_F(MakeImagesTest, DrawsEachPictureInItsFormatAndSize)
{
    ASSERT_TRUE(WriteFileBytes("list.txt",
                               "# comment\n\n"
                               "./01/a_off.png 200 40 button:off 200 START\n"
                               "./01/a_on.png 200 40 button:on 200 START\n"
                               "./01/b_off.png 200 40 button:off 200 LOAD\n"
                               "./07/c.png 120 200 char:smile 15 ミナ\n"
                               "./back/d.jpg 192 108 scene 20 屋上\r\n"));
    ASSERT_EQ(MakeImages("list.txt out"), 0);
    int w = 0, h = 0;
    const std::vector<unsigned char> off = ReadPngFile("out/01/a_off.png", w, h);
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 40);
    // Another state or another label gives another picture.
    EXPECT_NE(ReadPngFile("out/01/a_on.png", w, h), off);
    EXPECT_NE(ReadPngFile("out/01/b_off.png", w, h), off);
    // A character: transparent around the figure, opaque in its middle.
    const std::vector<unsigned char> chara = ReadPngFile("out/07/c.png", w, h);
    ASSERT_EQ(static_cast<int>(chara.size()), 120 * 200 * 4);
    EXPECT_EQ(chara[3], 0);
    EXPECT_EQ(chara[(100 * 120 + 60) * 4 + 3], 255);
    // A ".jpg" path is a JPEG.
    const std::string jpeg = [] {
        FILE* f = std::fopen("out/back/d.jpg", "rb");
        std::string head(3, '\0');
        if (!f || std::fread(head.data(), 1, 3, f) != 3)
            head.clear();
        if (f)
            std::fclose(f);
        return head;
    }();
    EXPECT_EQ(jpeg, "\xFF\xD8\xFF");
}

TEST_F(MakeImagesTest, RefusesABadList)
{
    const char* lists[] = {
        "./a.png 10 10 sparkle 0 x\n",    // unknown style
        "./a.png 10 ten button:on 0 x\n", // not a size
        "./a.png 0 10 button:on 0 x\n",   // empty picture
        "./a.png 10 10\n",                // fields missing
    };
    for (const char* list : lists) {
        ASSERT_TRUE(WriteFileBytes("list.txt", list));
        EXPECT_NE(MakeImages("list.txt out"), 0) << list;
    }
    EXPECT_NE(MakeImages("missing.txt out"), 0);
    EXPECT_NE(MakeImages("list.txt"), 0);
}
