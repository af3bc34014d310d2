// What the window shows, for tests that compare pictures: its own pixels read straight from
// the renderer's default target (the headless video driver keeps them after a present), and
// how far two pictures differ.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "kit/kit_automation.h"
#include "kit/kit_internal.h"

// The window's pixels (RGBA); empty when they cannot be read.
inline std::vector<uint8_t> WindowPixels(int width, int height)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    SDL_Renderer* r = KitRenderer();
    SDL_Texture* target = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, nullptr);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4) != 0) rgba.clear();
    SDL_SetRenderTarget(r, target);
    return rgba;
}

// The largest difference of a colour channel between two RGBA pictures (alpha left out: the
// screen is opaque), or 256 when their sizes differ.
inline int ColourDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); i++)
        if (i % 4 != 3) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// Frames drawn twice, first with every layer drawn each time (KitAutomationSetKeepLayers off),
// then with still layers kept: each frame of the second run must show exactly what the same
// frame of the first showed, while drawing a frame in the first costs more than `leastDrawn`
// pixels.
class FramesDrawnTwice {
public:
    FramesDrawnTwice(int width, int height, int64_t leastDrawn) : width_(width), height_(height), leastDrawn_(leastDrawn) {}

    // Runs `frames` (which calls Presented after each present) both ways; the layers are kept
    // after, as at install.
    void BothWays(const std::function<void()>& frames)
    {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(keep ? "layers kept" : "every layer drawn");
            keep_ = keep;
            KitAutomationSetKeepLayers(keep);
            frames();
        }
        KitAutomationSetKeepLayers(true);
    }

    // After the present of the frame; true in the run with the layers kept.
    bool Presented(int frame)
    {
        std::vector<uint8_t> shown = WindowPixels(width_, height_);
        if (!keep_) {
            EXPECT_GT(KitAutomationDrawnPixels(), leastDrawn_);
            reference_.push_back(std::move(shown));
            return false;
        }
        EXPECT_EQ(ColourDifference(shown, reference_.at(static_cast<size_t>(frame))), 0);
        return true;
    }

private:
    int width_, height_;
    int64_t leastDrawn_;
    bool keep_ = false;
    std::vector<std::vector<uint8_t>> reference_;
};
