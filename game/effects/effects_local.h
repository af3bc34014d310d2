// The effects area's own helpers; only game/effects/ includes this.
#pragma once

#include "game/effects/effects.h"

// Length (ms) of the shooting pause that is running.
extern int32_t shotPauseLength;

// Releases an owned handle and marks the field empty (-1).
void ReleaseOwnedHandle(KitHandle& handle);
// The full-screen rectangle's corner: (trunc(1920 x xScale), trunc(1080 x yScale)).
int ScreenRight();
int ScreenBottom();
