// The window shows the composed frame's colours at every window size: the picture copied (and
// scaled) to the window is the back buffer's within the rounding of the scaling, neither darker
// nor lighter. Read through the renderer on the headless driver, and through X itself (XGetImage
// on an Xvfb of the test's own) where Xvfb is installed.
#include "tests/kit/kit_fixture.h"

#include <SDL.h>
#include <dlfcn.h>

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

// After the test framework: the X headers that it brings define names (None, Bool) that the
// framework's own headers use.
#include <SDL_syswm.h>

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

// XGetImage and XSync from the X library that SDL has loaded (the test program does not link it).
struct XLib {
    using GetImage = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    using Sync = int (*)(Display*, Bool);
    GetImage getImage = nullptr;
    Sync sync = nullptr;

    bool Load()
    {
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return false;
        getImage = reinterpret_cast<GetImage>(dlsym(lib, "XGetImage"));
        sync = reinterpret_cast<Sync>(dlsym(lib, "XSync"));
        dlclose(lib);   // SDL keeps it loaded
        return getImage && sync;
    }
};

int MaskShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

// The window's pixels as the X server holds them.
std::optional<Picture> XWindowPixels()
{
    XLib x;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!x.Load() || !SDL_GetWindowWMInfo(KitWindow(), &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    Picture p;
    SDL_GetWindowSizeInPixels(KitWindow(), &p.width, &p.height);
    x.sync(info.info.x11.display, False);
    XImage* image = x.getImage(info.info.x11.display, info.info.x11.window, 0, 0, p.width, p.height, ~0UL, ZPixmap);
    if (!image) return std::nullopt;
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; y++)
        for (int x0 = 0; x0 < p.width; x0++) {
            const unsigned long pixel = image->f.get_pixel(image, x0, y);
            uint8_t* out = &p.rgba[(static_cast<size_t>(y) * p.width + x0) * 4];
            for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>((pixel & masks[c]) >> MaskShift(masks[c]));
            out[3] = 255;
        }
    image->f.destroy_image(image);
    return p;
}

// A private Xvfb for one test; DISPLAY and SDL_VIDEODRIVER name it while it runs and are put
// back after.
class OwnXServer {
public:
    bool Start()
    {
        if (!server_.Start(640, 480)) return false;
        Keep("DISPLAY", server_.Display().c_str());
        Keep("SDL_VIDEODRIVER", "x11");
        return true;
    }

    ~OwnXServer()
    {
        for (auto& [name, value] : kept_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void Keep(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        kept_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value, 1);
    }

    PrivateXServer server_;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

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
        if (!server_.Start()) GTEST_SKIP() << "Xvfb is not installed (deps.sh installs it)";
        KitWindowColourTest::SetUp();
    }

    OwnXServer server_;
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
