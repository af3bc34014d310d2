// What the window shows, for tests that compare pictures: its own pixels read straight from
// the renderer's default target (the headless video driver keeps them after a present), and
// how far two pictures differ.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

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
