// The display's start-up: the turning circle, the wiped-in centre message, the cut-in that
// opens into a growing hole, and the battle frame's strip.
#include "game/hud/hud.h"
#include "game/hud/hud_local.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

namespace {

// A half turn of the circle in steps of pi / 18, pi taken as 3.1415: 19 frames.
constexpr double kBootAngleStep = 0.17452777777777778;
constexpr double kBootHalfTurn = 3.1415;

// The start-up's last layers have faded out: the frame sets the tint back to white.
bool bootTintReset = false;

void TurnBootCircle()
{
    UsaHudState& s = usaHud;
    s.bootAngle += kBootAngleStep;
    if (s.bootAngle > kBootHalfTurn) {
        s.bootAngle = 0.0;
        if (s.bootTurns < 3) {
            TRACE("OSロード中……第%d段階クリア\n", s.bootTurns + 1);
            s.bootTurns += 1;
        }
    }
}

void WipeInCentreMessage()
{
    UsaHudState& s = usaHud;
    if (s.bootTurns < 3) return;
    if (s.bootWipeX < 1920) {
        s.bootWipeX += 120;
        if (s.bootWipeX >= 1920) {
            s.bootWipeX = 1920;
            TRACE("……OS起動準備完了\n");
        }
    }
}

// The hole grows, then the start-up layers fade, and the battle frame's strip opens.
void OpenBootCutIn(int w, int h)
{
    UsaHudState& s = usaHud;
    bootTintReset = false;
    if (s.bootWipeX < 1920) return;
    if (s.bootZoomWidth < 10 * w) {
        s.bootZoomWidth += w / 10;
        s.bootZoomHeight += h / 10;
    } else if (s.bootFade > 0) {
        s.bootFade -= 10;
    } else {
        s.bootFade = 0;
        bootTintReset = true;
    }
    if (s.bootFade <= 100) {
        if (s.panelWipe > w) {
            s.bootDone = 1;
            s.messagePanelOn = 1;
            TRACE("Uniteral Sapression Armer Operation System 起動を確認\n起動フェーズに移行\n");
        } else {
            s.panelWipe += w / 15;
        }
    }
}

void DrawCentreMessage(int w, int h)
{
    UsaHudState& s = usaHud;
    if (s.bootTurns < 3) return;
    const KitHandle centreMessage = DrawnHudImage(&UsaHudState::centreMessageImage);
    SetClipRectangle(0, 0, ScaleX(s.bootWipeX), h);
    DrawGraphStretched(0, 0, w, h, centreMessage, 1);
    SetClipRectangle(0, 0, w, h);
}

void DrawBootCutIn(int w, int h)
{
    UsaHudState& s = usaHud;
    if (s.bootWipeX < 1920) return;
    if (bootTintReset) SetDrawTintRGB(255, 255, 255);
    // The composition is not cleared between frames: the hole cut by the subtracted circle
    // only grows.
    // The cut-in's pictures are loaded when this phase first draws them.
    const KitHandle cutIn = DrawnHudImage(&UsaHudState::cutInBootImage);
    const KitHandle whiteCircle = DrawnHudImage(&UsaHudState::whiteCircleImage);
    // Without its image the composition is skipped rather than drawn onto the screen itself.
    if (SetDrawTarget(DrawnHudImage(&UsaHudState::compositionImage)) != 0) return;
    DrawGraphStretched(0, 0, w, h, cutIn, 1);
    SetBlendModeAndParam(3, 255);
    DrawGraphStretched(-s.bootZoomWidth, -s.bootZoomHeight, w + s.bootZoomWidth, h + s.bootZoomHeight,
                       whiteCircle, 1);
    SetBlendModeAndParam(2, 200);
    DrawGraphStretched(0, 0, w, h, s.bootExtraImage, 1);
    SetDrawTarget(kBackBuffer);
    SetBlendModeAndParam(1, s.bootFade);
    DrawGraphAt(0, 0, s.compositionImage, 1);
}

}  // namespace

void StepUsaHudBoot()
{
    TurnBootCircle();
    WipeInCentreMessage();
    OpenBootCutIn(windowWidth, windowHeight);
}

void DrawUsaHudBoot()
{
    int w = windowWidth, h = windowHeight;
    SetBlendModeAndParam(1, usaHud.bootFade);
    DrawGraphStretched(0, 0, w, h, blackFilterImage, 1);
    DrawGraphRotated(w / 2, h / 2, 250, 250, xScale, usaHud.bootAngle, usaHud.circleImage, 1, 0, 0);
    DrawCentreMessage(w, h);
    DrawBootCutIn(w, h);
    if (usaHud.bootDone) ReleaseUsaHudBootImages();
}

void DrawBattleFrame()
{
    UsaHudState& s = usaHud;
    if (s.panelWipe == 0) return;
    int w = windowWidth, h = windowHeight;
    SetBlendModeAndParam(1, 200);
    SetClipRectangle(w / 2 - s.panelWipe, 0, s.panelWipe + w / 2, h);
    DrawGraphStretched(0, 0, w, h, s.battleFrameImage, 1);
    SetClipRectangle(0, 0, w, h);
}
