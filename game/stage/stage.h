// The stage: the image table, the twenty stage slots (background and characters), their
// per-frame animation and drawing, the stage script commands and the two CG layers.
#pragma once

#include <cstdint>

#include "kit/kit_types.h"

struct ScriptFields;

// The image table, the stage slots, their animation and the CG layers back to their state at
// program start (a new run in the same process starts from here); releases nothing.
void ResetStageState();
// The stage's counters and the parameters that its sequences keep from one start to the next,
// as before the first play; images and slots are left as they are.
void ResetStageCounters();

// ---- Image table and stage slots ------------------------------------------------------------

constexpr int kStageSlotCount = 20;      // slot 1 is the background, 2-20 the characters
constexpr int kRegisteredImageCount = 20;
constexpr int kImagePathBytes = 200;

// The state number of a stage slot; saves store these numbers, so they never change.
namespace SlotState {
enum : int32_t {
    Idle = 0,
    FadeIn = 1,
    Exit = 2,
    Quake = 3,
    Move = 4,
    FastFadeIn = 6,
    BlurIn = 7,
    Fall = 8,
    FaceOut = 9,
    Zoom = 11,
    Blink = 12,
};
}

// A loaded image known by its id (1-20); the entry for id k is entry k - 1.
struct RegisteredImage {
    int32_t id;                  // 0 = empty
    KitHandle graphic;           // owned by the entry
    char path[kImagePathBytes];  // code page 932
};

// One stage slot; slot s is entry s - 1.
struct StageSlot {
    int32_t imageId;
    int32_t slotNumber;          // 0 = empty: neither updated nor drawn
    KitHandle graphic;           // the registered image's handle
    int32_t x, y;                // window pixels for slot 1, design units for characters
    int32_t width, height;       // image size in pixels
    int32_t alpha;               // 0-255: opacity and brightness
    int32_t state;               // a SlotState value
};

extern RegisteredImage registeredImages[kRegisteredImageCount];
extern StageSlot stageSlots[kStageSlotCount];
extern int32_t slotBaseX[kStageSlotCount];
extern int32_t slotBaseY[kStageSlotCount];
extern uint8_t allExitPending;
extern int32_t characterCount;

// Screen-effect images drawn by the screen effects: 0 until their first draw loads them
// (EffectImage), -1 when that load failed.
extern KitHandle pastImage;
extern KitHandle runFrameImages[2];
extern KitHandle bloodImage;
extern KitHandle blueImage;

// Empties the image table. Graphics that no stage slot shows are released here; the ones on
// stage are released by ClearStageSlots, which every caller runs right after.
void ClearImageTable();
// Releases every slot's graphic (once, even when two slots show it) and empties all slots.
void ClearStageSlots();
// Loads path as image id (1-20). 0, or -1 when the image does not load or id is out of range.
int RegisterImage(int id, const char* path);
// RegisterImage with the image already loaded from path (or -1): the table takes the handle
// over, so a caller that loaded the file to test it does not decode it a second time.
int RegisterLoadedImage(int id, const char* path, KitHandle graphic);
// Releases and forgets the image registered under id.
void UnregisterImage(int id);
// Shows image imageId in slot (1-20) at (x, y); mode 1 fades in, 2 fades in fast, 3 blurs
// in, anything else keeps the slot's state. 0, or -1 when the image is not registered.
int PlaceImageInSlot(int imageId, int slot, int x, int y, int mode);
// Empties the image table and sets the five screen-effect images to load on their first draw;
// run once at start. (The heads-up display loads its own images when it is switched on.)
void LoadEffectImages();
// Releases one of the five screen-effect images when its effect ends, or all five when a play
// ends at the title, so that nothing holds a full screen of pixels that is not shown; each
// loads again on its next draw.
void ReleaseEffectImage(KitHandle& image);
void ReleaseEffectImages();
// The effect image held in image (one of the five above), loaded from its file on the first
// call; -1 when it does not load (tried once).
KitHandle EffectImage(KitHandle& image);

// ---- Stage update and drawing ---------------------------------------------------------------

extern int32_t quakeSwings;
extern int32_t quakeStep;
extern int32_t quakeCount;
extern int32_t fallFrameCount;
extern double fallStep;
extern int32_t blinkBand;
extern double blinkSpeed;
extern int32_t blinkCount;
extern int32_t stageZoomFactor;

// Advances every slot's animation by one step and draws the background and the characters.
void DrawStage();
// The same step without drawing: the frames that pass between two lines of the quick resume's
// replay, which draws nothing.
void StepStageAnimations();
// No slot is animating and no exit of all characters is pending (shown, empty or zoomed
// slots only).
bool StageAtRest();
// Steps until every slot has come to rest (shown, empty or zoomed), as the frames do while the
// player reads a message.
void SettleStageAnimations();

// ---- CG layers ------------------------------------------------------------------------------

constexpr int kCgNameBytes = 200;

struct CgLayer {
    int32_t alpha;               // 0-255
    int32_t state;               // 0 empty, 1 fading in / shown, 2 fading out
    KitHandle image;             // owned by the layer
    char name[kCgNameBytes];     // code page 932
};

extern CgLayer cgLayers[2];
extern int32_t cgCurrent;        // the layer that received the newest CG
extern uint8_t cgShown;          // DrawCgLayers runs while this is set

// Shows a CG on the other layer and fades out the current one.
void ShowCgImage(const char* name);
// One frame of both layers over opaque black.
void DrawCgLayers();
// No layer fades in or out.
bool CgLayersAtRest();
// Runs the layers' frames, without drawing, until no fade runs (and nothing is shown once
// both are empty), as the frames do while the player reads.
void SettleCgLayers();
// Empties a layer (0 or 1) and releases its image.
void ClearCgLayer(int layer);

// ---- Stage script commands ------------------------------------------------------------------
// Called by the interpreter's dispatch table with the line's fields. Each returns 1 when it
// ran, or 0 when a required field is missing or out of range (nothing is changed then, and
// the interpreter traces the script error).

int CommandChara(const ScriptFields& fields);
int CommandCharaLoad(const ScriptFields& fields);
int CommandBack(const ScriptFields& fields);
int CommandQuake(const ScriptFields& fields);
int CommandFall(const ScriptFields& fields);
int CommandMove(const ScriptFields& fields);
int CommandPintOut(const ScriptFields& fields);
int CommandZoom(const ScriptFields& fields);
int CommandBlink(const ScriptFields& fields);
int CommandChangeFace(const ScriptFields& fields);
int CommandDelChara(const ScriptFields& fields);
int CommandHide(const ScriptFields& fields);
int CommandAllDel(const ScriptFields& fields);
int CommandCg(const ScriptFields& fields);
