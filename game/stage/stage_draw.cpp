// The stage's per-frame step: every slot's animation advances once and the background and the
// characters are drawn, each with its own alpha.
#include <algorithm>
#include <cstring>

#include "game/core/core.h"
#include "game/save/save.h"
#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "game/stage/stage_local.h"
#include "kit/kit.h"
#include "platform/platform.h"

int32_t quakeSwings = 2;
int32_t quakeStep = 50;
int32_t quakeCount;
int32_t fallFrameCount;
double fallStep;
int32_t blinkBand;
double blinkSpeed;
int32_t blinkCount;
int32_t stageZoomFactor = 1;

// The fall sound of the last fall; kept until the next fall ends so that it can finish.
static KitHandle fallSound = -1;

void ResetStageClip()
{
    SetClipRectangle(0, 0, (int)(xScale * 1920), (int)(yScale * 1080));
}

// The whole-number part of 150 / frameWaitMs, at least 1 so that a long frame wait can never
// divide by zero.
static int FallDivisor()
{
    return std::max(1, 150 / frameWaitMs);
}

// The all-exit empties every character slot from 3 on, with the image it shows.
static void ApplyAllExit(StageSlot& slot)
{
    characterCount = 0;
    for (int id = 3; id <= kRegisteredImageCount; id++) {
        RegisteredImage& entry = registeredImages[id - 1];
        if (entry.id != 0 && entry.graphic == slot.graphic) {
            EmptyRegisteredEntry(entry);
            break;
        }
    }
    EmptyStageSlot(slot);
}

static void StepFadeIn(StageSlot& slot, int step)
{
    slot.alpha += step;
    if (slot.alpha > 255) {
        slot.alpha = 255;
        slot.state = SlotState::Idle;
    }
}

static void StepQuake(StageSlot& slot, int index)
{
    slot.alpha = 255;
    if (quakeCount >= quakeSwings) {
        slot.x = slotBaseX[index];
        slot.state = SlotState::Idle;
        quakeCount = 0;
        sequenceWait = 0;
        return;
    }
    int margin = (int)(80 * xScale);
    if (slot.x > slotBaseX[index] + margin) {
        quakeCount += 1;
        TRACE("今%d回目+だよ\n", quakeCount);
        quakeStep = -quakeStep;
    } else if (slot.x < slotBaseX[index] - margin) {
        quakeCount += 1;
        TRACE("今%d回目-だよ\n", quakeCount);
        quakeStep = -quakeStep;
    }
    slot.x += quakeStep;
    TRACE("今%d回目の振動で座標は%dだよ\n", quakeCount, slot.x);
}

int MoveEndX(int x)
{
    // Steps of 20 until x is inside the band 140-500; the last step may pass its edge.
    if (x > 500) return x - (x - 500 + 19) / 20 * 20;
    if (x < 140) return x + (140 - x + 19) / 20 * 20;
    return x;
}

static void StepMove(StageSlot& slot)
{
    slot.alpha = 255;
    if (slot.x > 500)
        slot.x -= 20;
    else if (slot.x < 140)
        slot.x += 20;
    else
        slot.state = SlotState::Idle;
}

static void EndFall(StageSlot& slot)
{
    quakeSwings = 3;
    UnregisterImage(slot.imageId);
    slot.state = SlotState::Exit;
    if (fallSound > 0) ReleaseHandle(fallSound);
    fallSound = LoadSoundFile(Sjis("./se/ねちょ.mp3"), 3, -1);
    if (!replaying) PlaySoundHandle(fallSound, 1, 1);
    StageSlot& background = stageSlots[0];
    if (background.slotNumber != 0) {
        // The background's quake releases the hold when it ends.
        background.state = SlotState::Quake;
    } else {
        // No background to quake: nothing else would ever release the hold.
        sequenceWait = 0;
    }
    TraceSjis("%f\n", frameWaitMs == 0 ? windowHeight / 20.0 : (double)windowHeight / FallDivisor());
    fallFrameCount = 0;
}

static void StepFall(StageSlot& slot)
{
    if (!replaying) sequenceWait = 1;
    fallStep = frameWaitMs == 0 ? windowHeight / 15.0 : (double)windowHeight / FallDivisor();
    fallFrameCount += 1;
    slot.alpha = 255;
    if (fallFrameCount * fallStep > slot.height + windowHeight)
        EndFall(slot);
    else
        slot.y = (int)(fallFrameCount * fallStep);
}

static void StepExit(StageSlot& slot, bool isBackground)
{
    slot.alpha -= 10;
    if (isBackground) slot.alpha = 0;
    if (slot.alpha <= 0) {
        TRACE("id %d は退場しました\n", slot.slotNumber);
        EmptyStageSlot(slot);
    }
}

static void StepFaceOut(StageSlot& slot)
{
    slot.alpha -= 10;
    if (slot.alpha <= 0) {
        TRACE("id %d は退場しました\n", slot.slotNumber);
        int imageId = slot.imageId;
        // The slot is emptied first, so that the old face's graphic is released with it.
        EmptyStageSlot(slot);
        UnregisterImage(imageId);
    }
}

static void UpdateSlot(StageSlot& slot, int index)
{
    switch (slot.state) {
    case SlotState::FadeIn: StepFadeIn(slot, 10); break;
    case SlotState::BlurIn:
        ApplyImageFilterToGraph(slot.graphic, slot.graphic, 1, 16, 1000);
        slot.state = SlotState::FadeIn;
        StepFadeIn(slot, 10);
        break;
    case SlotState::FastFadeIn: StepFadeIn(slot, 60); break;
    case SlotState::Quake: StepQuake(slot, index); break;
    case SlotState::Move: StepMove(slot); break;
    case SlotState::Fall: StepFall(slot); break;
    case SlotState::Exit: StepExit(slot, index == 0); break;
    case SlotState::FaceOut: StepFaceOut(slot); break;
    default: break;
    }
}

// The blink band grows or shrinks; at either end it reverses, and when no reversal is left
// the blink ends. Returns true while the blink goes on.
static bool StepBlink(StageSlot& background)
{
    blinkBand = (int)(blinkBand + blinkSpeed);
    bool reverse = false;
    if (blinkBand <= 1) {
        blinkBand = 0;
        reverse = true;
    } else if (blinkBand >= 539) {
        blinkBand = 540;
        reverse = true;
    }
    if (reverse) {
        blinkSpeed = -blinkSpeed;
        if (blinkCount > 0) {
            blinkCount -= 1;
            TRACE("残り瞬き回数は%d回だよ\n", blinkCount);
        } else {
            background.state = SlotState::Idle;
            ResetStageClip();
            TRACE("瞬き終わり！\n");
            sequenceWait = 0;
            return false;
        }
    }
    return true;
}

// A window-pixel coordinate computed in floating point, truncated and kept within a bound
// that no sum or difference of two of them can take out of the int range (slots restored from
// a save hold whatever the save holds).
static int DrawCoord(double v)
{
    constexpr double kLimit = 1 << 29;
    return (int)std::clamp(v, -kLimit, kLimit);
}

static void DrawBackground(StageSlot& slot)
{
    if (slot.state == SlotState::Zoom) {
        int z = stageZoomFactor > 0 ? stageZoomFactor : 1;
        DrawGraphStretched(DrawCoord((double)slot.x - DrawCoord((double)slot.width / z * xScale)),
                           DrawCoord((double)slot.y - DrawCoord((double)slot.height / z * xScale)),
                           DrawCoord((double)slot.x + DrawCoord((1920.0 / z + 1920) * xScale)),
                           DrawCoord((double)slot.y + DrawCoord((1080.0 / z + 1080) * yScale)), slot.graphic, 1);
        return;
    }
    if (slot.state == SlotState::Blink && StepBlink(slot)) {
        // The band closes from the top and the bottom at once, over the characters too.
        int band = (int)(blinkBand * yScale);
        SetClipRectangle(0, band, windowWidth, windowHeight - band);
    }
    DrawGraphStretched(DrawCoord(slot.x), DrawCoord(slot.y), DrawCoord((double)slot.x + DrawCoord(1920 * xScale)),
                       DrawCoord((double)slot.y + DrawCoord(1080 * yScale)), slot.graphic, 1);
}

static void DrawSlot(StageSlot& slot, int index)
{
    // The backlog view shows the stage at half brightness but normal opacity.
    int tint = scene == SCENE_BACKLOG ? slot.alpha / 2 : slot.alpha;
    SetDrawTintRGB(tint, tint, tint);
    SetBlendModeAndParam(1, slot.alpha);
    if (index == 0) {
        DrawBackground(slot);
        return;
    }
    DrawGraphStretched(DrawCoord(slot.x * xScale), DrawCoord(slot.y * xScale),
                       DrawCoord(((double)slot.x + slot.width) * xScale),
                       DrawCoord(((double)slot.y + slot.height) * xScale), slot.graphic, 1);
}

// One frame of a slot's animation (the background's blink is stepped by its drawing); false
// when the slot is empty or leaving afterwards, and so not drawn.
static bool StepSlot(StageSlot& slot, int index)
{
    if (allExitPending == 1 && index >= 2) {
        ApplyAllExit(slot);
        return false;
    }
    UpdateSlot(slot, index);
    return slot.slotNumber != 0 && slot.state != SlotState::Exit;
}

static void EndAllExit()
{
    if (allExitPending == 1) {
        TRACE("全消し解除！・・・どう、かな？\n");
        allExitPending = 0;
    }
}

void DrawStage()
{
    for (int index = 0; index < kStageSlotCount; index++) {
        StageSlot& slot = stageSlots[index];
        if (slot.slotNumber != 0 && StepSlot(slot, index)) DrawSlot(slot, index);
    }
    SetDrawTintRGB(255, 255, 255);
    SetBlendModeAndParam(0, 255);
    if (stageSlots[0].slotNumber != 0 && stageSlots[0].state == SlotState::Blink) ResetStageClip();
    EndAllExit();
}

void StepStageAnimations()
{
    for (int index = 0; index < kStageSlotCount; index++) {
        StageSlot& slot = stageSlots[index];
        if (slot.slotNumber == 0) continue;
        StepSlot(slot, index);
        if (index == 0 && slot.slotNumber != 0 && slot.state == SlotState::Blink) StepBlink(slot);
    }
    EndAllExit();
}

// Whether a slot's state still changes it from frame to frame.
static bool Animating(const StageSlot& slot, int index)
{
    switch (slot.state) {
    case SlotState::FadeIn:
    case SlotState::BlurIn:
    case SlotState::FastFadeIn:
    case SlotState::Quake:
    case SlotState::Move:
    case SlotState::Fall:
    case SlotState::Exit:
    case SlotState::FaceOut: return true;
    case SlotState::Blink: return index == 0;
    default: return false;
    }
}

bool StageAtRest()
{
    if (allExitPending == 1) return false;
    for (int index = 0; index < kStageSlotCount; index++) {
        if (stageSlots[index].slotNumber != 0 && Animating(stageSlots[index], index)) return false;
    }
    return true;
}

void SettleStageAnimations()
{
    // A move from far off takes a frame per 20 units; beyond the bound the frames after the
    // replay carry the rest.
    for (int frame = 0; frame < 10000 && !StageAtRest(); frame++) StepStageAnimations();
}

void ResetStageState()
{
    for (RegisteredImage& image : registeredImages) image = RegisteredImage{};
    for (StageSlot& slot : stageSlots) slot = StageSlot{};
    memset(slotBaseX, 0, sizeof slotBaseX);
    memset(slotBaseY, 0, sizeof slotBaseY);
    pastImage = 0;
    runFrameImages[0] = runFrameImages[1] = 0;
    bloodImage = 0;
    blueImage = 0;
    fallSound = -1;
    cgLayers[0] = cgLayers[1] = CgLayer{};
    cgShown = 0;
    ResetStageCounters();
}

void ResetStageCounters()
{
    allExitPending = 0;
    characterCount = 0;
    quakeSwings = 2;
    quakeStep = 50;
    quakeCount = 0;
    fallFrameCount = 0;
    fallStep = 0;
    blinkBand = 0;
    blinkSpeed = 0;
    blinkCount = 0;
    stageZoomFactor = 1;
    cgCurrent = 0;
}
