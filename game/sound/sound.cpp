/*
 * Keeps the BGM and a ring of ten sound-effect handles in globals and sets their volumes. Levels
 * 0-10 become volumes through LevelToVolume, and sounds play at PlayedVolume, the volume scaled by
 * the master level. A fade starts at the played volume, loses bgmFadeStep on each StepBgmFade call
 * and ends in FinishBgmFade, which stops and releases the BGM.
 */
#include "game/sound/sound.h"

#include <cstring>

#include "game/core/core.h"
#include "game/save/save.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_codepage.h"
#include "platform/platform.h"

KitHandle bgmHandle = -1;
char bgmName[125] = "";
unsigned char bgmLoop = 0;
unsigned char bgmFading = 0;
float bgmFadeVolume = 0;
int bgmFadeStart = 0;
SeRing seRing = {};

void ResetSoundState()
{
    bgmHandle = -1;
    bgmName[0] = '\0';
    bgmLoop = 0;
    bgmFading = 0;
    bgmFadeVolume = 0;
    bgmFadeStart = 0;
    seRing = SeRing{};
}

int LevelToVolume(int level)
{
    // Level 5 gives trunc(127.5) = 127, and level 10 gives 255.
    int volume = static_cast<int>(level * 25.5);
    return volume < 0 ? 0 : volume > 255 ? 255 : volume;
}

int PlayedVolume(int master, int volume)
{
    // Master 7 with volume 127 plays at trunc(88.9) = 88; master 10 leaves the volume as it is.
    return static_cast<int>(master * 0.1 * volume);
}

void SetBgmLevel(int level)
{
    bgmVolume = LevelToVolume(level);
    int played = PlayedVolume(mainLevel, bgmVolume);
    SetSoundVolume(played, bgmHandle);
    TRACE("BGMのレベルを%d 音量を%dに変えたよ\n", level, played);
}

void SetSeLevel(int level)
{
    seVolume = LevelToVolume(level);
    int played = PlayedVolume(mainLevel, seVolume);
    for (KitHandle slot : seRing.slots) SetSoundVolume(played, slot);
    TRACE("SEのレベルを%d 音量を%dに変えたよ\n", level, played);
}

void ApplyMainLevel(int level)
{
    int bgm = PlayedVolume(level, bgmVolume);
    SetSoundVolume(bgm, bgmHandle);
    TRACE("BGMの音量を%dに変えたよ\n", bgm);
    int se = PlayedVolume(level, seVolume);
    for (KitHandle slot : seRing.slots) SetSoundVolume(se, slot);
    TRACE("SEの音量を%dに変えたよ\n", se);
}

void StopBgm()
{
    StopSoundHandle(bgmHandle);
    ReleaseHandle(bgmHandle);
    bgmHandle = -1;
    bgmFading = 0;
    bgmFadeVolume = 0;
}

void StartBgm(const char* file, int loop)
{
    TRACE("%s をBGMとして流すよ、音量に気をつけてね\n", file);
    StopBgm();
    bgmHandle = LoadSoundFile(file, 3, -1);
    SetSoundVolume(PlayedVolume(mainLevel, bgmVolume), bgmHandle);
    // Skipping does not silence the BGM; only the quick resume's replay does.
    if (!replaying) PlaySoundHandle(bgmHandle, loop ? PLAY_LOOP : PLAY_BACKGROUND, 1);
    CopyTextBounded(bgmName, sizeof bgmName, file);
    bgmLoop = loop ? 1 : 0;
}

void StartBgmFade()
{
    bgmFading = 1;
    // Starts from what is heard, bgmVolume x master / 10, so at master 5 and volume 127 the fade
    // begins at 63.5.
    bgmFadeVolume = static_cast<float>(static_cast<float>(bgmVolume) * static_cast<float>(mainLevel) * 0.1);
    bgmFadeStart = GetMilliseconds();
}

void StepBgmFade()
{
    if (!bgmFading) return;
    // A step of 0 or less would never reach silence: such a fade ends at once.
    if (bgmFadeStep > 0) bgmFadeVolume -= bgmFadeStep;
    if (bgmFadeStep <= 0 || bgmFadeVolume <= 0) {
        FinishBgmFade();
        return;
    }
    SetSoundVolume(static_cast<int>(bgmFadeVolume), bgmHandle);
}

void FinishBgmFade()
{
    if (!bgmFading) return;
    TRACE("かかった時間は%d msだよ\n", GetMilliseconds() - bgmFadeStart);
    StopBgm();
    // bgmVolume is recomputed from the stored level so that the next StartBgm plays at the
    // player's level.
    bgmVolume = LevelToVolume(bgmLevel);
    TRACE("曲が完全に止まったね\n");
}

void LoadAndPlaySe(const char* file)
{
    // next reaches 10 after the tenth effect and wraps to slot 0 on the following call.
    if (seRing.next >= 10 || seRing.next < 0) seRing.next = 0;
    KitHandle& slot = seRing.slots[seRing.next];
    // The slot's earlier sound is released before it is overwritten, so the ring never holds
    // more than ten sounds.
    if (slot > 0) ReleaseHandle(slot);
    slot = LoadSoundFile(file, 3, -1);
    SetSoundVolume(PlayedVolume(mainLevel, seVolume), slot);
    // The effect is loaded and its volume set even while skipping or replaying, so the slot still
    // holds it for a later PlaySeSlot.
    if (!skipMode && !replaying) {
        PlaySoundHandle(slot, PLAY_BACKGROUND, 1);
        TRACE("se %s を再生してみるよ\n", file);
    } else {
        TRACE("スキップ中だからse %sはスルーしたよ\n", file);
    }
    seRing.next += 1;
}

void StopAllSe()
{
    for (KitHandle slot : seRing.slots) StopSoundHandle(slot);
}

void PlaySeSlot(int slot)
{
    if (slot < 0 || slot > 9) return;
    // A slot outside 0-9 does nothing, and skipping or replaying keeps the slot silent.
    if (!skipMode && !replaying) PlaySoundHandle(seRing.slots[slot], PLAY_BACKGROUND, 1);
}

void ReleaseAllSe()
{
    for (KitHandle& slot : seRing.slots) {
        ReleaseHandle(slot);
        // -1 marks the slot empty, so the slot > 0 test in LoadAndPlaySe does not release it
        // again.
        slot = -1;
    }
}
