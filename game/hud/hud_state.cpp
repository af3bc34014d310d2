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

// When a picture of the display is loaded: with the display (it is drawn from the first frame
// on, or is small), or when it is first drawn, so that the full-screen pictures of one start-up
// phase or of the alert, and the frames of windows that may never open, are not live while
// nothing draws them.
enum class HudLoad { WithDisplay, WhenDrawn };

struct HudImageFile {
    KitHandle UsaHudState::*image;
    const char* path;
    HudLoad load;
};

// The images LoadUsaHudImages loads with LoadImageToGraph (the white circle is a blend image).
const HudImageFile kHudImageFiles[] = {
    {&UsaHudState::cutInBootImage, "./06/cutIn_boot.png", HudLoad::WhenDrawn},
    {&UsaHudState::battleFrameImage, "./06/battleUI_normalMode.png", HudLoad::WithDisplay},
    {&UsaHudState::messagePanelImage, "06/messageWindow3.png", HudLoad::WithDisplay},
    {&UsaHudState::armourBatteryImage, "./06/armorBattery_100per.png", HudLoad::WithDisplay},
    {&UsaHudState::cartridgeBatteryImage, "./06/CartridgeBattery_100per.png", HudLoad::WithDisplay},
    {&UsaHudState::comFrameImage, "./06/comWin.png", HudLoad::WhenDrawn},
    {&UsaHudState::zoomFrameImage, "./06/zoomWindow.png", HudLoad::WhenDrawn},
    {&UsaHudState::alertImage, "./06/alert_danger.png", HudLoad::WhenDrawn},
    {&UsaHudState::circleImage, "./06/circleGraph.png", HudLoad::WithDisplay},
    {&UsaHudState::centreMessageImage, "./06/centerMess.png", HudLoad::WhenDrawn},
    {&UsaHudState::standbyOffImage, "./06/stndbyMode_off.png", HudLoad::WithDisplay},
    {&UsaHudState::standbyOnImage, "./06/stndbyMode_on.png", HudLoad::WithDisplay},
    {&UsaHudState::suppressionOffImage, "./06/suppressionMode_off.png", HudLoad::WithDisplay},
    {&UsaHudState::suppressionOnImage, "./06/suppressionMode_on.png", HudLoad::WithDisplay},
    {&UsaHudState::highFrequencyOffImage, "./06/highFmode_off.png", HudLoad::WithDisplay},
    {&UsaHudState::highFrequencyOnImage, "./06/highFmode_on.png", HudLoad::WithDisplay},
    {&UsaHudState::radarOffImage, "./06/raderEoff.png", HudLoad::WithDisplay},
    {&UsaHudState::radarOnImage, "./06/raderEon.png", HudLoad::WithDisplay},
    {&UsaHudState::ecmOffImage, "./06/ECM_off.png", HudLoad::WithDisplay},
    {&UsaHudState::ecmOnImage, "./06/ECM_on.png", HudLoad::WithDisplay},
};

constexpr const char* kWhiteCirclePath = "./back/whiteCircle2.png";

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

void ReleaseDrawnHudImage(KitHandle& image)
{
    if (image <= 0) return;
    ReleaseHandle(image);
    image = 0;
}

KitHandle DrawnHudImage(KitHandle UsaHudState::*field)
{
    KitHandle& image = usaHud.*field;
    if (image != 0) return image;
    if (field == &UsaHudState::whiteCircleImage) image = LoadBlendImageGraph(kWhiteCirclePath);
    if (field == &UsaHudState::compositionImage) image = MakeDrawableGraph(windowWidth, windowHeight, 1);
    for (const HudImageFile& file : kHudImageFiles)
        if (file.image == field) image = LoadImageToGraph(file.path, 0);
    if (image <= 0) image = -1;
    return image;
}

void LoadUsaHudImages()
{
    // The alert, the centre message and the cut-in with its circle and canvas are only marked
    // to load (0) until they are first drawn.
    for (const HudImageFile& file : kHudImageFiles) {
        ReleaseHudImage(usaHud.*file.image);
        usaHud.*file.image = file.load == HudLoad::WithDisplay ? LoadImageToGraph(file.path, 0) : 0;
    }
    ReleaseHudImage(usaHud.whiteCircleImage);
    usaHud.whiteCircleImage = 0;
    ReleaseHudImage(usaHud.compositionImage);
    usaHud.compositionImage = 0;
    ReleaseHudImage(blackFilterImage);
    // A display that started up before skips the start-up, and with it the dimming filter.
    if (!usaHud.bootDone) blackFilterImage = LoadImageToGraph("./back/blasckFilter.png", 0);
    // The third layer of the start-up composition has no image: the alternate boot picture is
    // not loaded, as nothing would draw it.
    ShowIndicatorsOff();
}

void ReleaseUsaHudImages()
{
    for (const HudImageFile& file : kHudImageFiles) ReleaseHudImage(usaHud.*file.image);
    ReleaseUsaHudBootImages();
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
    // Nothing of the display is drawn while it is off, and switching it on loads its pictures
    // again: they are not kept meanwhile. The comm and zoom pictures stay, as switching on
    // does not load them.
    if (!on) ReleaseUsaHudImages();
    if (on) {
        LoadMessageWindowImages();
        LoadUsaHudImages();
        effectId = 2;
        TakePlateOffUntilNextMessage();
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
    ReleaseUsaHudImages();
    for (KitHandle UsaHudState::*image : kHudOwnedImages) ReleaseHudImage(s.*image);
    for (KitHandle UsaHudState::*image : kHudShownImages) s.*image = -1;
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
    // Laid out finished, the start-up is over as well, as its completion leaves it: standby
    // shown on, its hold released and its effect ended. Otherwise a save taken during the
    // start-up would come back with the start-up's effect, which only that completion ends,
    // and no name plate or click-wait mark would show until the display is switched off.
    s.standbyShown = s.standbyOnImage;
    if (effectId == 2) effectId = 0;
    sequenceWait = 0;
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
