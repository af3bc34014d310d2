// The display's state block, its images, switching it on and off, and its reset and restore.
#include <cstring>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/hud/hud_local.h"
#include "game/message/message.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_codepage.h"

UsaHudState usaHud = [] {
    UsaHudState state{};
    state.bootFade = 255;
    return state;
}();
uint8_t usaHudOn;
KitHandle blackFilterImage = -1;
int32_t alertStep = 5;

namespace {

struct HudImageFile {
    KitHandle UsaHudState::*image;
    const char* path;
};

// The images LoadUsaHudImages loads with LoadImageToGraph (the white circle is a blend image).
const HudImageFile kHudImageFiles[] = {
    {&UsaHudState::cutInBootImage, "./06/cutIn_boot.png"},
    {&UsaHudState::battleFrameImage, "./06/battleUI_normalMode.png"},
    {&UsaHudState::messagePanelImage, "06/messageWindow3.png"},
    {&UsaHudState::armourBatteryImage, "./06/armorBattery_100per.png"},
    {&UsaHudState::cartridgeBatteryImage, "./06/CartridgeBattery_100per.png"},
    {&UsaHudState::comFrameImage, "./06/comWin.png"},
    {&UsaHudState::zoomFrameImage, "./06/zoomWindow.png"},
    {&UsaHudState::alertImage, "./06/alert_danger.png"},
    {&UsaHudState::circleImage, "./06/circleGraph.png"},
    {&UsaHudState::centreMessageImage, "./06/centerMess.png"},
    {&UsaHudState::standbyOffImage, "./06/stndbyMode_off.png"},
    {&UsaHudState::standbyOnImage, "./06/stndbyMode_on.png"},
    {&UsaHudState::suppressionOffImage, "./06/suppressionMode_off.png"},
    {&UsaHudState::suppressionOnImage, "./06/suppressionMode_on.png"},
    {&UsaHudState::highFrequencyOffImage, "./06/highFmode_off.png"},
    {&UsaHudState::highFrequencyOnImage, "./06/highFmode_on.png"},
    {&UsaHudState::radarOffImage, "./06/raderEoff.png"},
    {&UsaHudState::radarOnImage, "./06/raderEon.png"},
    {&UsaHudState::ecmOffImage, "./06/ECM_off.png"},
    {&UsaHudState::ecmOnImage, "./06/ECM_on.png"},
};

// Images owned by the block besides the loaded files; the five shown indicators only refer
// to the on and off images and are never released themselves.
KitHandle UsaHudState::* const kHudOwnedImages[] = {
    &UsaHudState::whiteCircleImage, &UsaHudState::compositionImage, &UsaHudState::comImage,
    &UsaHudState::zoomImage,        &UsaHudState::enemyRadarImage,  &UsaHudState::bootExtraImage,
};

KitHandle UsaHudState::* const kHudShownImages[] = {
    &UsaHudState::standbyShown, &UsaHudState::suppressionShown, &UsaHudState::highFrequencyShown,
    &UsaHudState::radarShown,   &UsaHudState::ecmShown,
};

void ShowIndicatorsOff()
{
    usaHud.standbyShown = usaHud.standbyOffImage;
    usaHud.suppressionShown = usaHud.suppressionOffImage;
    usaHud.highFrequencyShown = usaHud.highFrequencyOffImage;
    usaHud.radarShown = usaHud.radarOffImage;
    usaHud.ecmShown = usaHud.ecmOffImage;
}

}  // namespace

void ReleaseHudImage(KitHandle& image)
{
    if (image > 0) ReleaseHandle(image);
    image = -1;
}

void ReleaseUsaHudBootImages()
{
    UsaHudState& s = usaHud;
    for (KitHandle* image : {&s.cutInBootImage, &s.centreMessageImage, &s.whiteCircleImage, &s.compositionImage,
                             &s.bootExtraImage, &blackFilterImage})
        ReleaseHudImage(*image);
}

void LoadUsaHudImages()
{
    for (const HudImageFile& file : kHudImageFiles) {
        ReleaseHudImage(usaHud.*file.image);
        usaHud.*file.image = LoadImageToGraph(file.path, 0);
    }
    ReleaseHudImage(usaHud.whiteCircleImage);
    usaHud.whiteCircleImage = LoadBlendImageGraph("./back/whiteCircle2.png");
    ReleaseHudImage(usaHud.compositionImage);
    usaHud.compositionImage = MakeDrawableGraph(windowWidth, windowHeight, 1);
    ReleaseHudImage(blackFilterImage);
    blackFilterImage = LoadImageToGraph("./back/blasckFilter.png", 0);
    // The third layer of the start-up composition has no image: the alternate boot picture is
    // not loaded, as nothing would draw it.
    ShowIndicatorsOff();
}

void SetArmerMode(uint8_t on)
{
    // A display that is already up and confirmed has no start-up to run: holding the script
    // here would hold it for ever, as only the start-up's completion releases that hold.
    if (on && usaHudOn && usaHud.standbyFlag) return;
    usaHudOn = on;
    sequenceWait = on;
    usaHud.bootZoomWidth = 0;
    usaHud.bootZoomHeight = 0;
    if (on) {
        LoadMessageWindowImages();
        LoadUsaHudImages();
        effectId = 2;
        CopyTextBounded(speakerName, sizeof speakerName, "mess");
    }
}

void ResetUsaHud()
{
    UsaHudState& s = usaHud;
    s.bootZoomWidth = s.bootZoomHeight = s.messagePanelHeight = s.modeWidth = s.radarWidth = 0;
    s.armourBatteryWidth = s.cartridgeWidth = s.panelWipe = s.comOpen = s.zoomOpen = 0;
    s.alertAlpha = s.bootTurns = s.bootWipeX = 0;
    s.bootAngle = 0.0;
    s.bootFade = 255;
    alertStep = 5;
    for (const HudImageFile& file : kHudImageFiles) ReleaseHudImage(s.*file.image);
    for (KitHandle UsaHudState::*image : kHudOwnedImages) ReleaseHudImage(s.*image);
    for (KitHandle UsaHudState::*image : kHudShownImages) s.*image = -1;
    ReleaseHudImage(blackFilterImage);
    uint8_t eum = s.eumOn;
    s.bootDone = s.messagePanelOn = s.messagePanelReady = s.cartridgePanelOn = s.weaponPowerOn = 0;
    s.radarUp = s.radarPanelOn = s.standbyFlag = s.ecmOn = s.suppressionOn = 0;
    s.highFrequencyOn = s.comWindowOn = s.zoomWindowOn = s.alertOn = 0;
    s.eumOn = eum;
    usaHudOn = 0;
    sequenceWait = 0;
}

void RestoreUsaHudLayout()
{
    UsaHudState& s = usaHud;
    s.bootDone = s.messagePanelOn = s.messagePanelReady = s.cartridgePanelOn = 1;
    s.weaponPowerOn = s.radarUp = s.radarPanelOn = s.standbyFlag = 1;
    s.bootFade = 0;
    s.bootTurns = 0;
    s.bootWipeX = 384;
    s.messagePanelHeight = 320;
    s.radarWidth = 402;
    s.armourBatteryWidth = 330;
    s.cartridgeWidth = 330;
    s.bootZoomWidth = ScaleX(1920);
    s.bootZoomHeight = ScaleY(1080);
    s.panelWipe = windowWidth;
    s.bootAngle = 0.0;
    s.modeWidth = ScaleX(406);
    ReleaseUsaHudBootImages();
}

uint8_t IsZoomWindowOn()
{
    return usaHud.zoomWindowOn;
}

bool IsAnyFilterOn()
{
    return blueOn || usaHudOn || pastOn || runOn;
}

bool IsUsaMessagePanelReady()
{
    return usaHud.messagePanelReady != 0;
}
