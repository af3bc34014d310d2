// The whole game's state back to its start: each area resets its own.
#include "game/core/core.h"
#include "game/message/message.h"
#include "game/screens/screens.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"

void ResetProgramState()
{
    ResetSettingsState();
    ResetSoundState();
    ResetStageState();
    ResetMessageState();
    ResetScreensState();
    ResetScriptState();
    ResetCoreState();
}
