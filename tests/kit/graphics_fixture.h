// Shared set-up of the kit graphics tests: a temporary working folder, the automation, and a
// small started kit whose back buffer is read back pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit_fixture.h"

struct Rgba {
    int r, g, b, a;
};

class KitGraphicsTest : public KitStartedTest<64, 48> {
protected:
    Rgba Pixel(int x, int y)
    {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        if (!KitAutomationReadBackBuffer(rgba, w, h) || x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1, -1};
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // Fills the whole back buffer opaquely, leaving the drawing state as it was found.
    static void FillScreen(int r, int g, int b)
    {
        SetBlendModeAndParam(0, 255);
        SetDrawTintRGB(255, 255, 255);
        SetClipRectangle(0, 0, kWidth, kHeight);
        DrawRectangle(0, 0, kWidth, kHeight, MakeColorValue(r, g, b), 1);
    }

};

// Colour channels within a small tolerance (GPU blending rounds differently).
inline ::testing::AssertionResult RgbNear(const char* expr, const char*, const char*, const char*, Rgba p, int r,
                                          int g, int b)
{
    if (std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << expr << " is (" << p.r << ", " << p.g << ", " << p.b << ", " << p.a
                                         << "), expected about (" << r << ", " << g << ", " << b << ")";
}
#define EXPECT_RGB_NEAR(pixel, R, G, B) EXPECT_PRED_FORMAT4(RgbNear, pixel, R, G, B)
