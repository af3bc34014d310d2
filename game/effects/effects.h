// Screen effects drawn over the stage (the past and blue tints, the run lines, the shooting
// flashes, the blood pulse, the time-passed wipe), the attack cut-in and the zoom window's view
// of the stage, with the script commands that start them. What the rest of the game uses.
#pragma once

#include <cstdint>

#include "kit/kit_types.h"

struct ScriptFields;

// ---- The current effect and the tints ------------------------------------------------------
extern int32_t effectId;     // 0 none, 1 past, 2 HUD start-up, 4 time passed, 5 blood, 6 run,
                             // 7 shooting, 8 blue
extern uint8_t pastOn;       // the past tint stays on next to another effect (t_effect past)
extern uint8_t blueOn;       // the blue tint likewise (t_effect blue)
extern uint8_t runOn;        // the run lines likewise (t_effect dash)
extern int32_t runFrameIndex;   // run-line frame shown, 0 or 1
extern int32_t runFrameTime;    // clock (ms) of the last run-line frame switch

// ---- Shooting and blood (the flash fields are shared) --------------------------------------
constexpr int kShotPauseCount = 10;
extern int32_t flashAlpha;
extern int32_t flashStep;    // change of flashAlpha per frame; its sign is the direction
extern KitColor flashColour;
extern int32_t shotsLeft;    // pauses still to come
extern uint8_t shotPaused;
extern int32_t shotPauseStart;
extern int32_t shotPauseTimes[kShotPauseCount];   // entry k: the pause with k pauses to come
extern KitHandle shotSound;  // -1 for none
extern int32_t bloodAlpha;
extern KitColor bloodColour;

// ---- Time passed -----------------------------------------------------------------------------
constexpr int kTimeNextBackBytes = 200;
extern uint8_t timePassedOn;
extern uint8_t timePhase;          // 0 covering, 1 uncovering
extern double timeCoverEnd;        // 0-100 % of a turn
extern double timeCoverStart;
extern char timeNextBack[kTimeNextBackBytes];   // "null" for none
extern KitHandle timeNextImage;    // timeNextBack, loaded when the wipe starts; -1 once shown
extern KitHandle timeCircleImage;

// ---- Attack cut-in ---------------------------------------------------------------------------
constexpr int kEffectImageNameBytes = 52;
extern int32_t attackState;        // 1 off; 2-5 the black cover slides off left, right, up, down
extern KitHandle attackImage;
extern KitHandle blackBackImage;   // "./back/black.jpg"
extern double attackSpeed;         // frames the cover takes to cross the screen
extern int32_t attackFrames;
extern double attackOffsetX, attackOffsetY;
extern int32_t attackStartTime, attackEndTime;
extern uint8_t attackTimed;
// The cut-in's image name: "black" while a cut-in starts, then the image (t_save_detail.EffectImage).
extern char effectImageName[kEffectImageNameBytes];

// ---- Operations ------------------------------------------------------------------------------
// One frame of every effect, then the heads-up display. Leaves the clip, the blend mode and the
// draw target as it found them.
void DrawScreenEffects();
// Starts (state 2-5, or any other state: the cover stays) or ends (state 1) the attack cut-in.
void StartAttackCutIn(const char* image, int state, int speed);
// One frame of the cut-in; the frame loop calls it while attackState is not 1.
void UpdateAttackCutIn();
// Runs the frames of the cut-in's cover until it has left the screen, as the frames do while
// the player reads; the cut-in image stays.
void SettleAttackCutIn();
// No cut-in runs, or its cover has left the screen (or stays over it, in a state that does not
// move it).
bool AttackCutInAtRest();
// The milliseconds from now until the shooting sequence's pause between two shots ends; 0
// when no pause runs or it is over.
int64_t ShotPauseLeft(int now);
// Starts the time-passed wipe ("null" or empty: no next background) and holds the script.
void StartTimePassedEffect(const char* nextBackground);
// The file of the background that the running time-passed wipe has still to show, or nullptr
// (no wipe, none to show, already shown, or it did not load). A save taken meanwhile keeps it.
const char* TimePassedPendingBackground();
// Ends a running time-passed wipe at once in the state its last frame leaves: its background
// shown, the hold released. The quick resume's replay runs no frames between its lines.
void FinishTimePassedEffect();
// Runs the frames of a running blood pulse or shooting sequence (its pauses taken as passed,
// its shots silent while replaying) and of the cut-in's cover until they end, as the frames
// do while the script is held and the player reads: they stand in the state their last frame
// leaves. The quick resume's replay runs no frames between its lines.
void SettleScreenEffects();
// Starts a sequence of n flashes (1-10); pauseTimes[k] is the pause with k pauses to come.
// sound is a file or "null". Holds the script until the last flash.
void StartShootingSequence(int n, const int32_t* pauseTimes, const char* sound);
// Opens the HUD's zoom window on the stage rectangle (x, y, w, h) in design units. Holds the
// script while the HUD will draw the window open. False (nothing changed) for an empty
// rectangle.
bool SetZoomWindow(int x, int y, int w, int h);
// The effects' part of a return to the title or a new game: the cut-in off, no effect, no tint,
// no run lines, no time-passed wipe.
void ResetScreenEffects();

// ---- Script commands (0: a required field is missing or bad; nothing changed) ---------------
int CommandAttack(const ScriptFields& fields);
int CommandBlood(const ScriptFields& fields);
int CommandShoot(const ScriptFields& fields);
int CommandFilter(const ScriptFields& fields);
int CommandRun(const ScriptFields& fields);
int CommandTimePassed(const ScriptFields& fields);
