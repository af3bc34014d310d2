// One frame of the screen effects over the stage: the tints, the run lines, the shooting
// flashes, the blood pulse and the time-passed wipe, then the heads-up display.
#include <algorithm>
#include <cstring>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/effects/effects_local.h"
#include "game/hud/hud.h"
#include "game/save/save.h"
#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "platform/platform.h"

int32_t effectId;
uint8_t pastOn;
uint8_t blueOn;
uint8_t runOn;
int32_t runFrameIndex;
int32_t runFrameTime;

int32_t flashAlpha = 0;
int32_t flashStep = 10;
KitColor flashColour = MakeColorValue(-1, 255, 255);
int32_t shotsLeft;
uint8_t shotPaused;
int32_t shotPauseStart;
int32_t shotPauseTimes[kShotPauseCount];
int32_t shotPauseLength;
KitHandle shotSound = -1;
int32_t bloodAlpha = 255;
// (-120, 0, 0) taken byte by byte: red 136.
KitColor bloodColour = MakeColorValue(-120, 0, 0);

uint8_t timePassedOn;
uint8_t timePhase;
double timeCoverEnd;
double timeCoverStart;
char timeNextBack[kTimeNextBackBytes] = "null";
KitHandle timeNextImage = -1;
KitHandle timeCircleImage = -1;

namespace {

// The drawing state a caller had, put back when the effects are done.
class DrawStateKeeper {
public:
    DrawStateKeeper()
    {
        target_ = GetDrawTarget();
        GetDrawBlendMode(&mode_, &param_);
        GetClipRectangle(&x1_, &y1_, &x2_, &y2_);
    }
    ~DrawStateKeeper()
    {
        SetDrawTarget(target_);
        SetClipRectangle(x1_, y1_, x2_, y2_);
        SetBlendModeAndParam(mode_, param_);
    }
    DrawStateKeeper(const DrawStateKeeper&) = delete;
    DrawStateKeeper& operator=(const DrawStateKeeper&) = delete;

private:
    KitHandle target_;
    int mode_ = 0, param_ = 0;
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

void DrawTints()
{
    if (effectId == 1 || pastOn) {
        SetBlendModeAndParam(1, 85);
        DrawGraphStretched(0, 0, ScreenRight(), ScreenBottom(), EffectImage(pastImage), 1);
    }
    if (effectId == 8 || blueOn) {
        SetBlendModeAndParam(1, 180);
        DrawGraphStretched(0, 0, ScreenRight(), ScreenBottom(), EffectImage(blueImage), 1);
    }
}

// The run lines keep the blend mode the tints left.
void DrawRunLines()
{
    if (effectId != 6 && !runOn) return;
    int now = GetMilliseconds();
    if (now - runFrameTime > 200) {
        runFrameIndex = (runFrameIndex + 1) % 2;
        runFrameTime = now;
    }
    DrawGraphStretched(0, 0, ScreenRight(), ScreenBottom(), EffectImage(runFrameImages[runFrameIndex & 1]), 1);
}

void DrawFlashBox(int alpha, KitColor colour)
{
    SetBlendModeAndParam(1, alpha);
    DrawRectangle(0, 0, ScreenRight(), ScreenBottom(), colour, 1);
    SetBlendModeAndParam(0, alpha);
}

// One frame of the shooting sequence at the clock `now`; true when the frame shows the flash.
bool AdvanceShooting(int now)
{
    if (effectId != 7) return false;
    if (shotPaused) {
        if (now - shotPauseStart >= shotPauseLength) {
            if (shotSound != -1 && !replaying) PlaySoundHandle(shotSound, 1, 1);
            shotPaused = 0;
        }
        return false;
    }
    flashAlpha += flashStep;
    if (flashAlpha >= 255) {
        flashStep = -flashStep;
        flashAlpha = 255;
    } else if (flashAlpha <= 0) {
        if (shotsLeft <= 0) {
            effectId = 0;
            sequenceWait = 0;
            TRACE("射撃訓練終了\n");
        } else if (flashStep < 0) {
            flashStep = -flashStep;
            flashAlpha = 0;
            // shotsLeft never exceeds 9: the sequence takes at most ten shots.
            shotPauseLength = shotPauseTimes[shotsLeft < kShotPauseCount ? shotsLeft : 0];
            shotsLeft -= 1;
            shotPauseStart = now;
            shotPaused = 1;
        }
    }
    return true;
}

void StepShooting()
{
    if (AdvanceShooting(GetMilliseconds())) DrawFlashBox(flashAlpha, flashColour);
}

// One frame of the blood pulse; true when it ran (the red box is drawn, and the blood image
// while the box fades).
bool AdvanceBlood()
{
    if (effectId != 5) return false;
    flashAlpha += flashStep;
    if (flashAlpha >= 255) {
        flashStep = -flashStep;
        flashAlpha = 255;
    }
    if (flashStep < 0) bloodAlpha -= 3;
    if (bloodAlpha <= 0) {
        effectId = 0;
        sequenceWait = 0;
    }
    return true;
}

void StepBlood()
{
    if (!AdvanceBlood()) return;
    DrawFlashBox(flashAlpha, bloodColour);
    if (flashStep < 0) {
        SetBlendModeAndParam(1, bloodAlpha);
        DrawGraphStretched(0, 0, ScreenRight(), ScreenBottom(), EffectImage(bloodImage), 1);
        SetBlendModeAndParam(0, bloodAlpha);
    }
    if (effectId != 5) ReleaseEffectImage(bloodImage);
}

bool BringsTimePassedBackground()
{
    return strncmp(timeNextBack, "null", sizeof timeNextBack) != 0;
}

// The wipe has covered the screen: its background takes the place of the old one. One that
// did not load leaves the old background, still registered, so that a save keeps it too.
void ShowTimePassedBackground()
{
    if (!BringsTimePassedBackground()) return;
    KitHandle image = timeNextImage;
    timeNextImage = -1;
    if (image <= 0) {
        TRACE("ごめんね、画像読み込みに失敗したみたいだ(id %d)\n", 1);
        return;
    }
    RegisterLoadedImage(1, timeNextBack, image);
    PlaceImageInSlot(1, 1, 0, 0, 1);
}

void StepTimePassed()
{
    if (effectId == 4 && !timePassedOn) effectId = 0;
    if (!timePassedOn) return;
    bool ended = false;
    if (timePhase == 0) {
        timeCoverEnd += 1.0;
        if (timeCoverEnd >= 100.0) {
            timeCoverEnd = 100.0;
            timePhase = 1;
            ShowTimePassedBackground();
        }
    } else {
        timeCoverStart += 1.0;
        if (timeCoverStart >= 100.0) {
            timeCoverStart = 99.0;
            timePassedOn = 0;
            sequenceWait = 0;
            ended = true;
        }
    }
    DrawGraphAsPieGauge(windowWidth / 2, windowHeight / 2, timeCoverEnd, timeCircleImage, timeCoverStart);
    // The disc is drawn for the last time in the frame the wipe ends; it is not kept after.
    if (ended) ReleaseOwnedHandle(timeCircleImage);
}

}  // namespace

int64_t ShotPauseLeft(int now)
{
    if (effectId != 7 || !shotPaused) return 0;
    return std::max<int64_t>(0, static_cast<int64_t>(shotPauseStart) + shotPauseLength - now);
}

void ReleaseOwnedHandle(KitHandle& handle)
{
    if (handle > 0) ReleaseHandle(handle);
    handle = -1;
}

int ScreenRight()
{
    return ScaleX(1920);
}

int ScreenBottom()
{
    return ScaleY(1080);
}

void DrawScreenEffects()
{
    DrawStateKeeper keeper;
    DrawTints();
    DrawRunLines();
    StepShooting();
    StepBlood();
    StepTimePassed();
    DrawUsaHud();
}

const char* TimePassedPendingBackground()
{
    bool pending = timePassedOn && timePhase == 0 && BringsTimePassedBackground() && timeNextImage > 0;
    return pending ? timeNextBack : nullptr;
}

void FinishTimePassedEffect()
{
    if (!timePassedOn) return;
    if (timePhase == 0) ShowTimePassedBackground();
    timePhase = 1;
    timeCoverEnd = 100.0;
    timeCoverStart = 99.0;
    timePassedOn = 0;
    sequenceWait = 0;
    if (effectId == 4) effectId = 0;
    ReleaseOwnedHandle(timeCircleImage);
}

void SettleScreenEffects()
{
    const bool blood = effectId == 5;
    // The bound stands far above the longest sequence: ten flashes of 52 frames.
    for (int frame = 0; frame < 10000 && (effectId == 5 || effectId == 7); frame++) {
        // A pause between two shots has passed: the replay waits for no clock.
        AdvanceShooting(shotPaused ? shotPauseStart + shotPauseLength : GetMilliseconds());
        AdvanceBlood();
    }
    if (blood && effectId != 5) ReleaseEffectImage(bloodImage);
    SettleAttackCutIn();
}

void ResetScreenEffects()
{
    attackState = 1;
    ReleaseOwnedHandle(attackImage);
    ReleaseOwnedHandle(blackBackImage);
    effectId = 0;
    pastOn = 0;
    blueOn = 0;
    runOn = 0;
    timePassedOn = 0;
    ReleaseOwnedHandle(timeNextImage);
    ReleaseOwnedHandle(timeCircleImage);
    ReleaseOwnedHandle(shotSound);
}
