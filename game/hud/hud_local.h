// The heads-up display's own helpers; only game/hud/ includes this.
#pragma once

#include "game/hud/hud.h"

// The start-up sequence's step of one frame (while bootDone is 0), and its drawing.
void StepUsaHudBoot();
void DrawUsaHudBoot();
// The battle frame's strip, opened from the centre by panelWipe.
void DrawBattleFrame();
// The panels, the zoom and comm windows and the alert (once bootDone is 1), as the frame's
// steps left them.
void DrawUsaHudPanels();
// Releases an owned handle and marks the field empty (-1).
void ReleaseHudImage(KitHandle& image);
// Releases the images only the start-up draws (four full screens of pixels and the
// composition canvas); switching the display on loads them again.
void ReleaseUsaHudBootImages();
// Releases every image that LoadUsaHudImages loads or marks to load (not the comm, zoom and
// enemy radar pictures).
void ReleaseUsaHudImages();
// The image of a field that is loaded when first drawn (the alert, the comm and zoom window
// frames, the centre message, the cut-in, its white circle and its composition canvas): loads
// it when the field is 0 (marked to load); -1 when it does not load.
KitHandle DrawnHudImage(KitHandle UsaHudState::*field);
// Releases such an image and marks it to load again when next drawn.
void ReleaseDrawnHudImage(KitHandle& image);
