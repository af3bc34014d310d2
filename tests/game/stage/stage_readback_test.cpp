// A composed stage read back from the back buffer at two window sizes: the background fills
// the window and a character sits at its scaled design position.
#include "stage_fixture.h"

class StageReadbackTest : public StageTest, public ::testing::WithParamInterface<int> {};

TEST_P(StageReadbackTest, BackgroundAndCharacterAtScaledPositions)
{
    int width = GetParam();
    UseWindowSize(width, width * 9 / 16);
    WriteSolidPng("./back/bg.png", 192, 108, 0, 0, 255);
    WriteSolidPng("./01/chara.png", 300, 600, 255, 0, 0);
    ShowBackground("./back/bg.png");
    ShowCharacter(3, 3, 600, 300, "./01/chara.png");
    Frame();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(KitAutomationReadBackBuffer(rgba, w, h));
    ASSERT_EQ(w, width);
    auto pixel = [&](double designX, double designY) {
        int x = static_cast<int>(designX * xScale), y = static_cast<int>(designY * xScale);
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> blue{0, 0, 255}, red{255, 0, 0};
    EXPECT_EQ(pixel(10, 10), blue);
    EXPECT_EQ(pixel(1910, 1070), blue);
    EXPECT_EQ(pixel(605, 305), red);
    EXPECT_EQ(pixel(895, 895), red);
    EXPECT_EQ(pixel(590, 500), blue);
    EXPECT_EQ(pixel(910, 500), blue);
    EXPECT_EQ(pixel(700, 910), blue);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, StageReadbackTest, ::testing::Values(1280, 1920));
