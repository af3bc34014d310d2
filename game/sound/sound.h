// Volume levels, the BGM and its fade, and the ring of sound effects.
#pragma once

#include "kit/kit_types.h"

// Level 0-10 to volume: trunc(level x 25.5), clamped to 0-255.
int LevelToVolume(int level);
// The volume a sound is played at: trunc(master x 0.1 x volume).
int PlayedVolume(int master, int volume);

extern KitHandle bgmHandle;        // the current BGM, -1 none
extern char bgmName[125];          // its file name; "NULL" when told to stop
extern unsigned char bgmLoop;      // it loops; 0: it plays once ("noLoop")
extern unsigned char bgmFading;
extern float bgmFadeVolume;
extern int bgmFadeStart;

// Ten sound-effect handles used in turn.
struct SeRing {
    KitHandle slots[10];
    int next;   // the slot the next effect takes
};
extern SeRing seRing;

// The BGM and the sound-effect ring back to their state before a run; releases nothing (the
// kit's end does that). For a new run in the same process.
void ResetSoundState();

// Volume of a level applied to the playing BGM (the caller stores bgmLevel).
void SetBgmLevel(int level);
// Volume of a level applied to the ten ring slots (the caller stores seLevel).
void SetSeLevel(int level);
// A master level applied to what plays (the caller stores mainLevel).
void ApplyMainLevel(int level);

// Stops the BGM, releases it and clears a running fade.
void StopBgm();
// Starts fading the BGM out from its played volume.
void StartBgmFade();
// One fade step per play-screen frame.
void StepBgmFade();
// Ends a running fade at once as its last step does (the BGM stopped and released): the quick
// resume's replay runs no frames while the player reads.
void FinishBgmFade();

// Loads a sound effect into the next ring slot and plays it unless skipping or replaying.
void LoadAndPlaySe(const char* file);
void StopAllSe();
void PlaySeSlot(int slot);
void ReleaseAllSe();
// Starts file as the BGM ("@@bgm" with a file): the old BGM stops, a running fade ends; loop
// 1 loops it, 0 plays it once. Silent while replaying.
void StartBgm(const char* file, int loop);
