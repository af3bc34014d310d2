// The state the menu screens (save, load, config) share: the hovered control, the key array
// and the pointer they read once per frame, and the colour of their texts.
#pragma once

#include "kit/kit_types.h"

extern int menuHoverId;                   // the control showing its hover image, 0 none
extern unsigned char menuHoverPending;    // a hover image was shown this frame
extern char menuScreenKeys[256];          // the menu screens' key array (1 Escape, 0x1C Enter)
extern int menuMouseX, menuMouseY;        // window pixels, read once per frame
extern KitColor menuTextColor;            // white

// Called when a menu screen opens: reads the keys as they are now, so a key still held from
// the screen before (the Escape that left it) is not taken as this screen's first input.
void ReadMenuKeysOnEntry();
