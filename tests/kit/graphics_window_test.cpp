// The window shows the composed frame's colours at every window size: the picture copied (and
// scaled) to the window is the back buffer's within the rounding of the scaling, neither darker
// nor lighter. Read through the renderer on the headless driver, and through X itself (XGetImage
// on an Xvfb of the test's own) where Xvfb is installed.
#include "tests/kit/kit_fixture.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kit/kit_internal.h"
#include "support/image_fixture.h"
#include "support/x_server.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    int At(int x, int y, int channel) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return rgba[(static_cast<size_t>(y) * width + x) * 4 + channel];
    }
};

// How far a window picture is from the frame it shows, scaled: the window pixel at the centre
// (x + 0.5, y + 0.5) samples the frame at ((x + 0.5) * frame / window - 0.5, ...), between four
// frame pixels. Nearest and bilinear sampling both give a value within those four; bilinear
// gives their weighted mean.
struct Match {
    int outside = 0;         // the most any channel lies outside its four frame pixels' range
    double meanShift = 0;    // the mean signed difference from the bilinear value
};

Match Compare(const Picture& window, const Picture& frame)
{
    Match m;
    double shift = 0;
    long count = 0;
    for (int y = 0; y < window.height; y++) {
        const double sy = (y + 0.5) * frame.height / window.height - 0.5;
        const int y0 = static_cast<int>(std::floor(sy));
        const double fy = sy - y0;
        for (int x = 0; x < window.width; x++) {
            const double sx = (x + 0.5) * frame.width / window.width - 0.5;
            const int x0 = static_cast<int>(std::floor(sx));
            const double fx = sx - x0;
            for (int c = 0; c < 3; c++) {
                const int a = frame.At(x0, y0, c), b = frame.At(x0 + 1, y0, c);
                const int d = frame.At(x0, y0 + 1, c), e = frame.At(x0 + 1, y0 + 1, c);
                const int shown = window.At(x, y, c);
                const int low = std::min({a, b, d, e}), high = std::max({a, b, d, e});
                m.outside = std::max({m.outside, low - shown, shown - high});
                const double bilinear = (a * (1 - fx) + b * fx) * (1 - fy) + (d * (1 - fx) + e * fx) * fy;
                shift += shown - bilinear;
                count++;
            }
        }
    }
    m.meanShift = count ? shift / count : 0;
    return m;
}

// The window's pixels as the renderer reads them back (the headless driver keeps them after a
// present).
std::optional<Picture> RendererWindowPixels()
{
    Picture p;
    SDL_GetWindowSizeInPixels(KitWindow(), &p.width, &p.height);
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    SDL_Renderer* r = KitRenderer();
    SDL_Texture* target = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, nullptr);
    const bool read = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, p.rgba.data(), p.width * 4) == 0;
    SDL_SetRenderTarget(r, target);
    if (!read) return std::nullopt;
    return p;
}

// The window's pixels as the X server holds them.
std::optional<Picture> XWindowPixels()
{
    Picture p;
    if (!ReadWindowThroughX(KitWindow(), p.width, p.height, p.rgba)) return std::nullopt;
    return p;
}

class KitWindowColourTest : public KitStartedTest<160, 90> {
protected:
    void SetUp() override
    {
        // A smooth picture with sharp edges, half-transparent and added layers, as the game
        // composes its frames; the game's bilinear sampling is on, as it sets it.
        KitStartedTest::SetUp();
        SetDrawSamplingMode(1);
        ASSERT_TRUE(WritePngFile("back.png", 32, 18, [](int x, int y) {
            return (static_cast<uint32_t>(40 + x * 6) << 24) | (static_cast<uint32_t>(60 + y * 9) << 16) |
                   (static_cast<uint32_t>(200 - x * 3) << 8) | 0xFFu;
        }));
        ASSERT_TRUE(WritePngFile("layer.png", 16, 16,
                                 [](int x, int) { return x < 8 ? 0xF0E0D0C0u : 0x20406080u; }));
        back_ = LoadImageToGraph("back.png", 0);
        layer_ = LoadImageToGraph("layer.png", 0);
        ASSERT_GT(back_, 0);
        ASSERT_GT(layer_, 0);
    }

    void DrawFrame()
    {
        ClearDrawTarget();
        SetBlendModeAndParam(0, 255);
        DrawGraphStretched(0, 0, kWidth, kHeight, back_, 0);
        SetBlendModeAndParam(1, 180);
        DrawGraphStretched(20, 10, 100, 70, layer_, 1);
        SetBlendModeAndParam(2, 60);
        DrawRectangle(90, 40, 150, 85, MakeColorValue(200, 120, 40), 1);
        SetBlendModeAndParam(0, 255);
    }

    // Shows the frame in a window of each size and reads the window back with read; every
    // window must show the frame's colours within the rounding of the scaling.
    // (The headless driver's GL keeps the window's first size: it is read at sizes up to it.)
    void CheckEverySize(const std::function<std::optional<Picture>()>& read, bool larger)
    {
        const struct {
            int w, h;
        } sizes[] = {{kWidth, kHeight}, {120, 68}, {96, 54}, {150, 90}, {240, 135}, {200, 90}};
        for (const auto& size : sizes) {
            if (!larger && (size.w > kWidth || size.h > kHeight)) continue;
            SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
            SDL_SetWindowSize(KitWindow(), size.w, size.h);
            int w = 0, h = 0;
            for (int tries = 0; tries < 100 && (w != size.w || h != size.h); tries++) {
                SDL_PumpEvents();
                SDL_GetWindowSizeInPixels(KitWindow(), &w, &h);
                if (w != size.w || h != size.h) SDL_Delay(10);
            }
            ASSERT_EQ(w, size.w);
            ASSERT_EQ(h, size.h);
            DrawFrame();
            PresentScreen();
            Picture frame;
            ASSERT_TRUE(KitAutomationReadBackBuffer(frame.rgba, frame.width, frame.height));
            // The window may reach the server a moment after the present: read until it holds
            // the frame or stops changing.
            std::optional<Picture> shown, last;
            Match m;
            for (int tries = 0; tries < 50; tries++) {
                shown = read();
                ASSERT_TRUE(shown);
                m = Compare(*shown, frame);
                if ((m.outside <= 2 && std::abs(m.meanShift) <= 0.5) || (last && last->rgba == shown->rgba)) break;
                last = shown;
                SDL_Delay(20);
            }
            ASSERT_EQ(shown->width, size.w);
            EXPECT_LE(m.outside, 2) << "a window pixel lies outside the frame pixels it samples";
            EXPECT_LE(std::abs(m.meanShift), 0.5) << "the window is darker or lighter than the frame on average";
        }
    }

    KitHandle back_ = -1, layer_ = -1;
};

// Started on an Xvfb of its own before the kit starts.
class KitXWindowColourTest : public KitWindowColourTest {
protected:
    void SetUp() override
    {
        if (!server_.Start(640, 480)) GTEST_SKIP() << "Xvfb is not installed (deps.sh installs it)";
        KitWindowColourTest::SetUp();
    }

    PrivateXDisplay server_;
};

}  // namespace

TEST_F(KitWindowColourTest, TheWindowShowsTheFramesColoursAtEverySize)
{
    CheckEverySize(RendererWindowPixels, false);
}

TEST_F(KitXWindowColourTest, WhatXShowsIsTheFramesColoursAtEverySize)
{
    CheckEverySize(XWindowPixels, true);
}
