// The reset of everything a play leaves behind, for a program that plays one script after
// another in the same run (the script fuzzer and its tests).
#include <cstring>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/effects/effects_local.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "kit/kit.h"

void ResetGameState()
{
    if (endingMovie != -1) {
        ReleaseHandle(endingMovie);
        endingMovie = -1;
    }
    ResetToTitle();
    // What the return to the title keeps, for the title to resume or to show.
    ReleaseAllSe();
    seRing.next = 0;
    bgmName[0] = 0;
    StopSoundHandle(chimeSound);
    replaying = 0;
    ClearQuickSnapshot();
    clickWait = 0;
    choicePending = 0;
    suspendedGame = 0;
    screenshotPending = 0;
    returnScene = SCENE_TITLE;
    // A play that ended with Ctrl held leaves the skip's short frame wait and its fade step:
    // back to the text speed's frame wait and the fade step of start-up.
    ctrlSkip = 0;
    SetTextSpeed(textSpeed);
    SetStartBgmFadeStep();
    lastInputTime = lastMouseMoveTime = volumeKeyTime = scriptNameTraceTime = screenshotKeyTime = 0;
    // No script loaded and no choice picked: a restore that is refused keeps this, not the
    // script of the play before.
    ResetScriptState();
    ForgetChoicePicks("");
    // The keys as last read: a key held when the play ended is not seen by the next play's first
    // frame, whose clicks and Ctrl are handled before the keys are read again.
    memset(keyState, 0, sizeof keyState);
    wheelNotches = 0;
    // The message, its rubies, the speaker and the choice boxes as before the first message.
    ClearMessage();
    memset(choiceRecords, 0, sizeof choiceRecords);
    memset(choiceTexts, 0, sizeof choiceTexts);
    choiceUiActive = 0;
    choiceSelectLine = -1;
    // The stage's counters and the parameters that its sequences keep between starts.
    ResetStageCounters();
    // The screen effects' parameters, which each effect sets as it starts and leaves as it ends.
    runFrameIndex = runFrameTime = 0;
    flashAlpha = 0;
    flashStep = 10;
    shotsLeft = shotPauseStart = shotPauseLength = 0;
    shotPaused = 0;
    memset(shotPauseTimes, 0, sizeof shotPauseTimes);
    bloodAlpha = 255;
    timePhase = 0;
    timeCoverStart = timeCoverEnd = 0;
    strcpy(timeNextBack, "null");
    attackSpeed = 1.0;
    attackFrames = attackStartTime = attackEndTime = 0;
    attackOffsetX = attackOffsetY = 0;
    attackTimed = 0;
    effectImageName[0] = 0;
    // What the heads-up display's own reset keeps for a save to store.
    UsaHudState& hud = usaHud;
    hud.eumOn = 0;
    hud.zx = hud.zy = hud.zw = hud.zh = 0;
    hud.enmNum = hud.tag1 = hud.tag2 = hud.tag3 = hud.tag4 = hud.tag5 = hud.enm_rot = 0;
    hud.zoomName[0] = hud.comName[0] = 0;
}

