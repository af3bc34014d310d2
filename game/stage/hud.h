// The armour heads-up display: what the rest of the game uses of it.
#pragma once

// Loads the display's images once at start.
void LoadUsaHudImages();
