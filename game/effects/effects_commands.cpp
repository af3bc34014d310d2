// The script commands that start the screen effects and the timed sequences: "@@attack",
// "@@blood", "@@shoot", "@@filter", "@@run" and "@@timePassed".
#include <algorithm>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/script/script.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "platform/platform.h"

int CommandAttack(const ScriptFields& fields)
{
    int state = 0, speed = 0;
    // With an image the state and the speed are required. Any state is taken: 1 ends the
    // cut-in, 2-5 slide the cover off, and any other keeps the cover over the whole screen.
    if (fields.has(1) && (!ReadScriptNumber(fields.at(2), &state) || !ReadScriptNumber(fields.at(3), &speed))) {
        return 0;
    }
    TRACE("攻撃エフェクト上手くいくかな？\n");
    if (!fields.has(1)) {
        StartAttackCutIn("", 1, 0);
        return 1;
    }
    StartAttackCutIn(fields.at(1), state, speed);
    if (fields.has(4)) LoadAndPlaySe(fields.at(4));
    return 1;
}

int CommandBlood(const ScriptFields&)
{
    effectId = 5;
    bloodAlpha = 255;
    flashAlpha = 0;
    flashStep = 10;
    sequenceWait = 1;
    TRACE("あはは、綺麗だね\n");
    return 1;
}

int CommandShoot(const ScriptFields& fields)
{
    int n = 0;
    // The pause list holds ten entries: one to ten shots.
    if (!ReadScriptNumber(fields.at(1), &n) || n < 1 || n > kShotPauseCount) return 0;
    ScriptList parts;
    SplitDollarList(fields.at(2), parts);
    int32_t pauses[kShotPauseCount] = {};
    // The pauses fill entries n - 1 down to 1 in script order; a missing or non-numeric pause
    // (or a negative one) counts as 0.
    for (int i = 0; i < n - 1; i++) {
        int pause = 0;
        if (i < parts.count && ReadScriptNumber(parts.part[i], &pause)) pause = std::max(pause, 0);
        pauses[n - 1 - i] = pause;
        TRACE("StopTemer %d = %d\n", i, pause);
    }
    StartShootingSequence(n, pauses, fields.has(3) ? fields.at(3) : "null");
    TRACE("あはは、綺麗だね\n");
    return 1;
}

int CommandFilter(const ScriptFields& fields)
{
    if (!fields.has(1)) {
        TRACE("フィルター指定間違っていないかな？\n");
        return 0;
    }
    if (fields.is(1, "past")) {
        pastOn = 1;
        effectId = 1;
        TRACE("振り返ってみよう\n");
    } else if (fields.is(1, "blue")) {
        effectId = 8;
        blueOn = 1;
        TRACE("鬱だ、シズメヨウ\n");
    } else if (fields.is(1, "UnBlue")) {
        if (blueOn) {
            blueOn = 0;
            effectId = 0;
        }
        ReleaseEffectImage(blueImage);
        TRACE("もう欝々とした雰囲気はごめんだね\n");
    } else if (fields.is(1, "normal")) {
        // The blue tint stays: only "UnBlue" ends it.
        effectId = 0;
        pastOn = 0;
        ReleaseEffectImage(pastImage);
        TRACE("現在かな\n");
    } else {
        return 0;
    }
    return 1;
}

int CommandRun(const ScriptFields& fields)
{
    if (fields.has(1)) {
        runOn = 0;
        effectId = 0;
        for (KitHandle& image : runFrameImages) ReleaseEffectImage(image);
        return 1;
    }
    effectId = 6;
    runFrameTime = GetMilliseconds();
    runFrameIndex = 0;
    runOn = 1;
    return 1;
}

int CommandTimePassed(const ScriptFields& fields)
{
    StartTimePassedEffect(fields.has(1) ? fields.at(1) : "null");
    TRACE("時間経過エフェクトをやってみよう\n");
    return 1;
}
