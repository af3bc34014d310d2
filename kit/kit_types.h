// Basic kit types shared by every kit header.
#pragma once

#include <cstdint>

using KitHandle = int;

constexpr KitHandle kInvalidHandle = -1;
constexpr KitHandle kBackBuffer = -2;   // SetDrawTarget(kBackBuffer) draws to the back buffer
constexpr KitHandle kDefaultFont = -2;  // the kit's default font

// A colour made by MakeColorValue: 0x00RRGGBB.
using KitColor = uint32_t;
