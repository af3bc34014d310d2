// Stand-ins for the screen effects and the heads-up display until they are built.
#include "game/stage/effects.h"
#include "game/stage/hud.h"

int32_t effectId;      // pending: stage ("@@back" tints)
uint8_t pastOn;        // pending: stage ("@@back" tints)
uint8_t blueOn;        // pending: stage ("@@back" tints)
int32_t attackState = 1;   // pending: stage ("@@back" ends the cut-in)

// pending: stage ("@@back" ends the cut-in)
void StartAttackCutIn(const char*, int state, int)
{
    attackState = state;
}

// pending: stage (LoadEffectImages)
void LoadUsaHudImages()
{
}

uint8_t usaHudOn;      // pending: script (message window, "@@nescript")

// pending: script ("@@nescript")
void ResetUsaHud()
{
    usaHudOn = 0;
}

// pending: script (message window buttons)
bool IsUsaMessagePanelReady()
{
    return false;
}
