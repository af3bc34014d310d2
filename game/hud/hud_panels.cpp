// The display's frame once started up: the panels that wipe in one after the other, the zoom
// and comm windows, the alert, and the completion of the start-up.
#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/hud/hud_local.h"
#include "game/message/message.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

namespace {

// Draws image over a design rectangle scaled to the window.
void DrawDesignRect(int x1, int y1, int x2, int y2, KitHandle image)
{
    DrawGraphStretched(ScaleX(x1), ScaleY(y1), ScaleX(x2), ScaleY(y2), image, 1);
}

// A panel's opening step in window pixels: at least one, so that in a window so small that the
// scaled step truncates to nothing the panel still opens and the start-up still ends.
int PanelStep(int scaled)
{
    return scaled > 0 ? scaled : 1;
}

// ---- The steps of one frame: the panels open, the windows open, the alert pulses ---------

void StepMessagePanel()
{
    UsaHudState& s = usaHud;
    if (!s.messagePanelOn) return;
    if (s.messagePanelHeight <= 320 * yScale) {
        s.messagePanelHeight += PanelStep(ScaleY(16));
    } else if (!s.messagePanelReady) {
        s.messagePanelReady = 1;
        TRACE("メインモニター正常起動\n");
    }
}

void StepModePanel()
{
    UsaHudState& s = usaHud;
    if (!s.messagePanelReady) return;
    if (s.modeWidth <= ScaleX(406)) {
        if (s.modeWidth >= ScaleX(140) && !s.radarPanelOn) {
            s.radarPanelOn = 1;
            TRACE("……各種モード設定確認\n");
        }
        s.modeWidth += PanelStep(ScaleX(20));
    }
}

void StepRadarPanel()
{
    UsaHudState& s = usaHud;
    if (!s.radarPanelOn) return;
    if (s.radarWidth <= 402) {
        if (s.radarWidth >= 182 && !s.radarUp) {
            s.radarUp = 1;
            TRACE("……全方位電探起動\n");
        }
        s.radarWidth += 26;
    }
}

void StepBatteries()
{
    UsaHudState& s = usaHud;
    if (s.radarUp && s.armourBatteryWidth <= 330) {
        if (s.armourBatteryWidth >= 112 && !s.cartridgePanelOn) {
            s.cartridgePanelOn = 1;
            TRACE("……本体電源チェック\n");
        }
        s.armourBatteryWidth += 16;
    }
    if (s.cartridgePanelOn) {
        if (s.cartridgeWidth <= 330) s.cartridgeWidth += 16;
        if (s.cartridgeWidth >= 330 && !s.weaponPowerOn) {
            s.weaponPowerOn = 1;
            TRACE("……武装電源チェック\n");
        }
    }
}

void StepZoomWindow()
{
    UsaHudState& s = usaHud;
    if (!s.zoomWindowOn) return;
    if (s.zoomOpen < 258) {
        s.zoomOpen += 25;
    } else {
        sequenceWait = 0;
    }
}

void StepComWindow()
{
    UsaHudState& s = usaHud;
    if (!s.comWindowOn) return;
    if (s.comOpen < 169) s.comOpen += 16;
    if (s.comOpen >= 169) {
        s.comOpen = 169;
        sequenceWait = 0;
    }
}

void StepAlert()
{
    UsaHudState& s = usaHud;
    if (!s.alertOn) return;
    s.alertAlpha += alertStep;
    if (s.alertAlpha >= 255 || s.alertAlpha <= 0) alertStep = -alertStep;
}

void StepUsaHudPanels()
{
    StepMessagePanel();
    StepModePanel();
    StepRadarPanel();
    StepBatteries();
    StepZoomWindow();
    StepComWindow();
    StepAlert();
}

// ---- The drawing of one frame, from the state its steps left -----------------------------

void DrawMessagePanel()
{
    UsaHudState& s = usaHud;
    if (!s.messagePanelOn) return;
    SetBlendModeAndParam(1, windowAlpha);
    SetClipRectangle(0, ScaleY(770), windowWidth, static_cast<int>(s.messagePanelHeight + 770 * yScale));
    // A hidden message window hides the panel too; the panel still opens.
    if (!windowHidden) {
        DrawGraphStretched(0, ScaleY(770), windowWidth, ScaleY(1090), s.messagePanelImage, 1);
    }
}

void DrawModePanel()
{
    UsaHudState& s = usaHud;
    if (!s.messagePanelReady) return;
    SetBlendModeAndParam(1, 255);
    SetClipRectangle(ScaleX(757), ScaleY(59), s.modeWidth + ScaleX(757), ScaleY(87));
    DrawDesignRect(757, 59, 879, 87, s.standbyShown);
    DrawDesignRect(899, 59, 1021, 87, s.suppressionShown);
    DrawDesignRect(1041, 59, 1163, 87, s.highFrequencyShown);
}

void DrawRadarPanel()
{
    UsaHudState& s = usaHud;
    if (!s.radarPanelOn) return;
    SetClipRectangle(ScaleX(28), ScaleY(212), ScaleX(s.radarWidth + 28), ScaleY(776));
    DrawDesignRect(190, 212, 358, 369, s.ecmShown);
    DrawDesignRect(28, 282, 430, 564, s.radarShown);
}

void DrawBatteries()
{
    UsaHudState& s = usaHud;
    if (s.radarUp) {
        SetClipRectangle(ScaleX(60), ScaleY(80), ScaleX(s.armourBatteryWidth + 60), ScaleY(136));
        DrawDesignRect(60, 80, 390, 136, s.armourBatteryImage);
    }
    if (s.cartridgePanelOn) {
        SetClipRectangle(ScaleX(60), ScaleY(136), ScaleX(s.cartridgeWidth + 60), ScaleY(192));
        DrawDesignRect(60, 136, 390, 192, s.cartridgeBatteryImage);
    }
}

void DrawZoomWindow()
{
    UsaHudState& s = usaHud;
    if (!s.zoomWindowOn) return;
    SetBlendModeAndParam(1, 180);
    DrawDesignRect(1631 - s.zoomOpen, 245, s.zoomOpen + 1631, 722, s.zoomImage);
    DrawDesignRect(1667 - s.zoomOpen, 245, s.zoomOpen + 1595, 722, DrawnHudImage(&UsaHudState::zoomFrameImage));
}

void DrawComWindow()
{
    UsaHudState& s = usaHud;
    if (!s.comWindowOn) return;
    SetBlendModeAndParam(1, 180);
    DrawDesignRect(1693 - s.comOpen, 183, s.comOpen + 1693, 497, s.comImage);
    DrawDesignRect(1693 - s.comOpen, 183, s.comOpen + 1693, 497, DrawnHudImage(&UsaHudState::comFrameImage));
}

void DrawAlert()
{
    UsaHudState& s = usaHud;
    if (!s.alertOn) return;
    SetBlendModeAndParam(1, s.alertAlpha);
    DrawGraphStretched(0, 0, windowWidth, windowHeight, DrawnHudImage(&UsaHudState::alertImage), 1);
}

void CompleteStartUp()
{
    UsaHudState& s = usaHud;
    if (!s.weaponPowerOn || s.standbyFlag) return;
    s.standbyFlag = 1;
    TRACE("……各部駆動系及び、伝送系異常なし\n");
    TRACE("スタンバイモード起動確認......これでいけるね\n");
    s.standbyShown = s.standbyOnImage;
    sequenceWait = 0;
    effectId = 0;
}

// The state of one frame, without its drawing; true when the start-up ran in it.
bool StepUsaHud()
{
    bool booting = !usaHud.bootDone;
    if (booting) StepUsaHudBoot();
    if (usaHud.bootDone) StepUsaHudPanels();
    return booting;
}

bool Shown()
{
    return usaHudOn && viewpoint == 3;
}

// Nothing of the display moves any more but the alert: started up, every panel and window
// open (each step's own test of whether it still grows).
bool UsaHudAtRest()
{
    const UsaHudState& s = usaHud;
    if (!Shown()) return true;
    if (!s.bootDone) return false;
    if (s.messagePanelOn && (s.messagePanelHeight <= 320 * yScale || !s.messagePanelReady)) return false;
    if (s.messagePanelReady && s.modeWidth <= ScaleX(406)) return false;
    if (s.radarPanelOn && s.radarWidth <= 402) return false;
    if (s.radarUp && s.armourBatteryWidth <= 330) return false;
    if (s.cartridgePanelOn && (s.cartridgeWidth <= 330 || !s.weaponPowerOn)) return false;
    if (s.zoomWindowOn && s.zoomOpen < 258) return false;
    if (s.comWindowOn && s.comOpen < 169) return false;
    return !s.weaponPowerOn || s.standbyFlag;
}

}  // namespace

void DrawUsaHudPanels()
{
    DrawMessagePanel();
    DrawModePanel();
    DrawRadarPanel();
    DrawBatteries();
    SetClipRectangle(0, 0, windowWidth, windowHeight);
    DrawZoomWindow();
    DrawComWindow();
    DrawAlert();
}

void DrawUsaHud()
{
    if (!Shown()) return;
    bool booting = StepUsaHud();
    if (booting) DrawUsaHudBoot();
    DrawBattleFrame();
    if (usaHud.bootDone) DrawUsaHudPanels();
    CompleteStartUp();
}

void SettleUsaHud()
{
    // The start-up takes some 260 frames and each window a few dozen after it.
    for (int frame = 0; frame < 10000 && !UsaHudAtRest(); frame++) {
        StepUsaHud();
        CompleteStartUp();
    }
    if (usaHud.bootDone) ReleaseUsaHudBootImages();
}
