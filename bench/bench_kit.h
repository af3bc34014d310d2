// What the kit benchmarks share: a headless kit started at a drawing size, solid images, and
// timing a piece of work repeated.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kit/kit.h"
#include "kit/kit_internal.h"

// Starts the kit headless and prints the renderer it chose; false (with a message) on failure.
inline bool StartBenchKit(int width, int height)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetScreenMode(width, height, 32, 60);
    if (StartLibrary() != 0) {
        std::fprintf(stderr, "the kit did not start\n");
        return false;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(KitRenderer(), &info);
    std::printf("renderer: %s\n", info.name);
    return true;
}

// A drawable image filled with one opaque colour.
inline KitHandle MakeSolidImage(int width, int height, int r, int g, int b)
{
    KitHandle image = MakeDrawableGraph(width, height, 1);
    SetDrawTarget(image);
    SetBlendModeAndParam(0, 255);
    DrawRectangle(0, 0, width, height, MakeColorValue(r, g, b), 1);
    SetDrawTarget(kBackBuffer);
    return image;
}

// Seconds that work takes, done times in a row.
inline double SecondsFor(void (*work)(), int times)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; i++) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
