// The timed sequences: the attack cut-in, the time-passed wipe, the shooting sequence and the
// zoom window's view of the stage.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/effects/effects_local.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "kit/kit_codepage.h"
#include "platform/platform.h"

int32_t attackState = 1;
KitHandle attackImage = -1;
// Loaded at program start before the kit runs, which leaves -1; every cut-in loads it again.
KitHandle blackBackImage = -1;
double attackSpeed = 1.0;
int32_t attackFrames;
double attackOffsetX, attackOffsetY;
int32_t attackStartTime, attackEndTime;
uint8_t attackTimed;
char effectImageName[kEffectImageNameBytes];

namespace {

// Frames the cover takes to cross the screen: speed tenths of a second at the frame wait,
// at least one frame and at most one frame per pixel of width, so it always moves.
double CutInFrames(int speed)
{
    int64_t frames = static_cast<int64_t>(speed) * 100;
    if (frameWaitMs != 0) frames /= frameWaitMs;
    int64_t widest = std::max<int64_t>(1, ScreenRight());
    return static_cast<double>(std::clamp<int64_t>(frames, 1, widest));
}

// The cover's offset along one axis after the given frames, stopping once it is off screen.
double CoverOffset(double extent, int direction)
{
    double offset = extent / attackSpeed * attackFrames;
    return direction * std::min(offset, extent);
}

}  // namespace

void StartAttackCutIn(const char* image, int state, int speed)
{
    if (!image) image = "";
    attackFrames = 0;
    attackTimed = 0;
    attackStartTime = GetMilliseconds();
    attackOffsetX = 0.0;
    attackOffsetY = 0.0;
    ReleaseOwnedHandle(blackBackImage);
    ReleaseOwnedHandle(attackImage);
    CopyTextBounded(effectImageName, sizeof effectImageName, "black");
    if (state != 1) {
        // Ending the cut-in draws nothing more: the cover and the image are only loaded to show.
        blackBackImage = LoadImageToGraph("./back/black.jpg", 0);
        attackSpeed = CutInFrames(speed);
        attackImage = LoadImageToGraph(image, 0);
    }
    CopyTextBounded(effectImageName, sizeof effectImageName, image);
    attackState = state;
}

namespace {

// One frame of the cut-in's cover: it moves on, and the time it left the screen is taken.
void AdvanceAttackCutIn(double w, double h)
{
    if (attackSpeed < 1.0) attackSpeed = 1.0;
    switch (attackState) {
    case 2: attackOffsetX = CoverOffset(w, -1); break;
    case 3: attackOffsetX = CoverOffset(w, 1); break;
    case 4: attackOffsetY = CoverOffset(h, -1); break;
    case 5: attackOffsetY = CoverOffset(h, 1); break;
    default: break;
    }
    if (attackFrames < INT32_MAX) attackFrames += 1;
    if (w - attackOffsetX <= 0 && !attackTimed) {
        int now = GetMilliseconds();
        attackEndTime = now;
        TRACE("\nwait time: %d finish time: %d\n", frameWaitMs, now - attackStartTime);
        attackTimed = 1;
    }
}

// The cover has left the screen, or stays over it (a state that does not move it).
bool AttackCoverAtRest(double w, double h)
{
    switch (attackState) {
    case 2:
    case 3: return std::fabs(attackOffsetX) >= w;
    case 4:
    case 5: return std::fabs(attackOffsetY) >= h;
    default: return true;
    }
}

}  // namespace

void UpdateAttackCutIn()
{
    double w = 1920 * xScale;
    double h = 1080 * yScale;
    AdvanceAttackCutIn(w, h);
    SetBlendModeAndParam(0, 255);
    DrawGraphStretched(0, 0, static_cast<int>(w), static_cast<int>(h), attackImage, 0);
    DrawGraphStretched(static_cast<int>(attackOffsetX), static_cast<int>(attackOffsetY),
                       static_cast<int>(w + attackOffsetX), static_cast<int>(h + attackOffsetY),
                       blackBackImage, 0);
}

void SettleAttackCutIn()
{
    if (attackState == 1) return;
    double w = 1920 * xScale;
    double h = 1080 * yScale;
    // The cover crosses the screen in at most one frame per pixel of it.
    for (int frame = 0; frame < 100000 && !AttackCoverAtRest(w, h); frame++) AdvanceAttackCutIn(w, h);
}

bool AttackCutInAtRest()
{
    return attackState == 1 || AttackCoverAtRest(1920 * xScale, 1080 * yScale);
}

void StartTimePassedEffect(const char* next)
{
    if (!next) next = "";
    timePassedOn = 1;
    timePhase = 0;
    // "null" compared over the text's own length: an empty text counts as "null" too.
    if (strncmp(next, "null", strlen(next)) == 0) {
        CopyTextBounded(timeNextBack, sizeof timeNextBack, "null");
    } else {
        CopyTextBounded(timeNextBack, sizeof timeNextBack, next);
    }
    // The next background is loaded now, not in the frame that shows it: a save taken while
    // the disc still covers the old one keeps the background that the wipe brings in.
    ReleaseOwnedHandle(timeNextImage);
    if (strncmp(timeNextBack, "null", sizeof timeNextBack) != 0) timeNextImage = LoadImageToGraph(timeNextBack, 0);
    timeCoverStart = 0.0;
    timeCoverEnd = 0.0;
    // The wipe shows the disc only where it lies on the window, and a disc of half the window's
    // diagonal (plus a margin that keeps its edge off screen) covers the whole window from its
    // centre: so the work image is the window's size, and the disc fills it. (A square image of
    // the disc would hold over twice the pixels, and one of the whole diagonal would exceed the
    // renderer's texture limit at full screen.)
    const int r = static_cast<int>(std::sqrt(static_cast<double>(windowWidth) * windowWidth +
                                             static_cast<double>(windowHeight) * windowHeight) / 2) + 10;
    ReleaseOwnedHandle(timeCircleImage);
    timeCircleImage = MakeDrawableGraph(windowWidth, windowHeight, 1);
    if (SetDrawTarget(timeCircleImage) == 0) {
        DrawCircleShape(windowWidth / 2, windowHeight / 2, r, MakeColorValue(10, 10, 10), 1, 1);
    }
    SetDrawTarget(kBackBuffer);
    sequenceWait = 1;
    if (effectId == 0) effectId = 4;
}

void StartShootingSequence(int n, const int32_t* pauseTimes, const char* sound)
{
    n = std::clamp(n, 1, kShotPauseCount);
    flashAlpha = 0;
    flashStep = 10;
    shotsLeft = n - 1;
    shotPauseStart = 0;
    flashColour = MakeColorValue(-1, 255, 255);
    shotPaused = 0;
    std::memset(shotPauseTimes, 0, sizeof shotPauseTimes);
    if (pauseTimes) std::memcpy(shotPauseTimes, pauseTimes, sizeof shotPauseTimes[0] * n);
    ReleaseOwnedHandle(shotSound);
    if (sound && strncmp(sound, "null", 300) != 0) shotSound = LoadSoundFile(sound, 3, -1);
    if (shotSound <= 0) shotSound = -1;
    sequenceWait = 1;
    if (shotSound != -1) {
        int volume = PlayedVolume(mainLevel, seVolume);
        SetSoundVolume(volume, shotSound);
        TRACE("SE音量を%dに合わせたよ\n", volume);
        if (!replaying) PlaySoundHandle(shotSound, 1, 1);
    }
    effectId = 7;
}

bool SetZoomWindow(int x, int y, int w, int h)
{
    // The view is kept inside the design screen; a rectangle with nothing of it left is refused.
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + w, 1920);
    int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + h, 1080);
    if (w <= 0 || h <= 0 || right <= left || bottom <= top) return false;
    x = static_cast<int>(left);
    y = static_cast<int>(top);
    w = static_cast<int>(right - left);
    h = static_cast<int>(bottom - top);

    UsaHudState& hud = usaHud;
    if (!hud.zoomWindowOn) {
        hud.zoomWindowOn = 1;
        TRACE("遠くを見たいのかい\n仕方ないね、ズームするよ\n");
    }
    std::snprintf(hud.zoomName, sizeof hud.zoomName, "pointed,%d,%d,%d,%d", x, y, w, h);
    hud.zx = x;
    hud.zy = y;
    hud.zw = w;
    hud.zh = h;

    KitHandle stage = MakeDrawableGraph(windowWidth, windowHeight, 1);
    if (SetDrawTarget(stage) == 0) {
        SetClipRectangle(ScaleX(x), ScaleY(y), ScaleX(x + w), ScaleY(y + h));
        DrawStage();
    }
    KitHandle old = hud.zoomImage;
    hud.zoomImage = CreateSubGraph(ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h), stage);
    if (old > 0 && old != hud.zoomImage) ReleaseHandle(old);
    ReleaseHandle(stage);
    SetDrawTarget(kBackBuffer);
    SetClipRectangle(0, 0, windowWidth, windowHeight);
    // Held only while the display will draw the window open, which releases the hold.
    if (usaHudOn && viewpoint == 3 && hud.bootDone) sequenceWait = 1;
    return true;
}
