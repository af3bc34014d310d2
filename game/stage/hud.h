// The armour heads-up display: what the rest of the game uses of it.
#pragma once

// Loads the display's images once at start.
void LoadUsaHudImages();

#include <cstdint>

extern uint8_t usaHudOn;     // the display is on
// Brings the display back to its state before the first start-up.
void ResetUsaHud();
// The display's message panel is open, so the message window draws its buttons again.
bool IsUsaMessagePanelReady();
