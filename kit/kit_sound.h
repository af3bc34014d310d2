// Kit: sound (our own mixer on the SDL audio device) and movie playback.
#pragma once

#include "kit/kit_types.h"

enum KitPlayType : int {
    PLAY_BACKGROUND = 1,   // once, in the background
    PLAY_LOOP = 3,         // loops, honouring the Ogg comments LOOPSTART= and LOOPLENGTH=
};

int SetSoundCreateMode(int mode);   // 2: keep the encoded bytes, decode while playing
// MP3 or Ogg Vorbis, recognised by content, read through the file layer. -1 on failure.
KitHandle LoadSoundFile(const char* path, int bufferCount = 3, int unionHandle = -1);
// fromStart 1 restarts, 0 resumes where StopSoundHandle left it.
int PlaySoundHandle(KitHandle sound, int playType, int fromStart);
int StopSoundHandle(KitHandle sound);
int IsSoundPlaying(KitHandle sound);          // 1 playing, 0 not, -1 invalid handle
int IsSoundLooping(KitHandle sound);          // 1 playing looped (PLAY_LOOP), 0 not, -1 invalid handle
// Where the sound stands, in milliseconds from its start: where it plays, or where a play with
// fromStart 0 goes on; its length once it has played to its end. -1 for an invalid handle.
int GetSoundPosition(KitHandle sound);
// Moves it there (clamped to the sound): a playing sound goes on from there, a stopped one
// starts there at its next play with fromStart 0. -1 for an invalid handle or a failed seek.
int SetSoundPosition(int milliseconds, KitHandle sound);
int GetSoundLength(KitHandle sound);          // milliseconds, -1 invalid handle
int SetSoundVolume(int volume, KitHandle sound);   // 0-255, clamped

// Movies are graphs made by LoadImageToGraph on an .mp4; DrawGraphStretched draws the current
// frame and ReleaseHandle frees it. Pictures and sound follow the kit clock.
// playType as for sounds: PLAY_LOOP loops, any other value plays once; pos is not used.
int PlayGraphMovie(KitHandle movie, int playType, int pos);
int QueryGraphMovieState(KitHandle movie);    // 1 playing, 0 ended or stopped, -1 invalid
int SetGraphMovieVolume(int volume, KitHandle movie);
