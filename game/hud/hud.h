// The armour heads-up display: its start-up sequence, panels, comm and zoom windows and alert,
// the state block that saves keep (table t_usa), and the script commands that switch it.
#pragma once

#include <cstdint>

#include "kit/kit_types.h"

struct ScriptFields;

constexpr int kUsaHudNameBytes = 300;
// How the zoom window's name begins for a view of the stage ("pointed,x,y,w,h").
constexpr char kZoomViewTag[] = "pointed,";

// The display's state, one static block. Saves keep the values and flags (t_usa columns named
// in brackets); the images are loaded again on restore.
struct UsaHudState {
    int32_t bootZoomWidth, bootZoomHeight;   // window pixels the start-up hole has grown beyond the screen
    int32_t bootFade;                        // alpha of the start-up layers; 255 after a reset
    int32_t messagePanelHeight;              // window pixels
    int32_t armourBatteryWidth;              // design pixels
    int32_t cartridgeWidth;                  // design pixels
    int32_t radarWidth;                      // design pixels
    int32_t modeWidth;                       // window pixels
    int32_t alertAlpha;
    int32_t comOpen;                         // half width of the comm window (opens to 169)
    int32_t zoomOpen;                        // half width of the zoom window (opens to 275)
    int32_t panelWipe;                       // half width (window pixels) of the battle frame strip
    int32_t enmNum, tag1, tag2, tag3, tag4, tag5, enm_rot;   // carried by saves only
    int32_t zx, zy, zw, zh;                  // the zoom window's view rectangle (design units)
    int32_t bootWipeX;                       // design pixels, 0-1920
    int32_t bootTurns;                       // half turns of the start-up circle (to 3)

    KitHandle whiteCircleImage, compositionImage, cutInBootImage, battleFrameImage;
    KitHandle messagePanelImage, armourBatteryImage, cartridgeBatteryImage;
    KitHandle standbyShown, suppressionShown, highFrequencyShown, radarShown, ecmShown;
    KitHandle comFrameImage, comImage, zoomFrameImage, zoomImage, alertImage, enemyRadarImage;
    KitHandle circleImage, centreMessageImage, bootExtraImage;
    KitHandle standbyOffImage, standbyOnImage, suppressionOffImage, suppressionOnImage;
    KitHandle highFrequencyOffImage, highFrequencyOnImage, radarOffImage, radarOnImage;
    KitHandle ecmOffImage, ecmOnImage;

    char zoomName[kUsaHudNameBytes];         // image, or "pointed,x,y,w,h" (t_usa.zoomTag)
    char comName[kUsaHudNameBytes];          // (t_usa.com_char)

    uint8_t bootDone, messagePanelOn, messagePanelReady, cartridgePanelOn, weaponPowerOn;
    uint8_t radarUp;            // [rad_flg]
    uint8_t radarPanelOn;
    uint8_t standbyFlag;        // [sb_flg]
    uint8_t ecmOn;              // [ecm_flg]
    uint8_t suppressionOn;      // [sp_flg]
    uint8_t highFrequencyOn;    // [hf_flg]
    uint8_t comWindowOn;        // [cw_flg]
    uint8_t zoomWindowOn;       // [zw_flg]
    uint8_t alertOn;            // [alartFlg]
    uint8_t eumOn;              // [eum_flg]

    double bootAngle;           // radians
};

extern UsaHudState usaHud;
extern uint8_t usaHudOn;            // the display is on (t_usa arm_flg)
extern KitHandle blackFilterImage;  // "./back/blasckFilter.png"
extern int32_t alertStep;           // change of alertAlpha per frame; 5 after a reset

// Loads the display's images (releasing any loaded before), makes the start-up composition
// image and shows the five indicators off.
void LoadUsaHudImages();
// Switches the display on (with its start-up, holding the script) or off.
void SetArmerMode(uint8_t on);
// Back to the state before the first start-up; releases the display's images.
void ResetUsaHud();
// The started-up layout at once (a restored save made with the display on).
void RestoreUsaHudLayout();
uint8_t IsZoomWindowOn();
// The blue or past tint, the run lines or the display is on.
bool IsAnyFilterOn();
// The message panel is open, so the message window draws its buttons again.
bool IsUsaMessagePanelReady();
// The display's frame: the last step of DrawScreenEffects.
void DrawUsaHud();
// Runs the display's frames, without drawing, until its start-up is confirmed and its panels
// and windows stand open, as the frames do while the script is held and the player reads;
// the alert keeps pulsing from where it stands. The quick resume's replay runs no frames.
void SettleUsaHud();

// ---- Script commands (0: a required field is missing or bad; nothing changed) ---------------
int CommandArmerOn(const ScriptFields& fields);
int CommandArmerOff(const ScriptFields& fields);
int CommandEcm(const ScriptFields& fields);
int CommandUsaMode(const ScriptFields& fields);
int CommandComWindow(const ScriptFields& fields);
int CommandZoomWin(const ScriptFields& fields);
int CommandUsaAlart(const ScriptFields& fields);
