// Stand-ins for the sound commands until they are built.
#include "game/core/core.h"
#include "game/save/save.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "kit/kit.h"
#include "platform/platform.h"

// pending: script ("@@mescat" with "BGM")
void StartBgm(const char* file, int loop)
{
    TRACE("%s をBGMとして流すよ、音量に気をつけてね\n", file);
    StopBgm();
    bgmHandle = LoadSoundFile(file, 3, -1);
    SetSoundVolume(PlayedVolume(mainLevel, bgmVolume), bgmHandle);
    if (!replaying) PlaySoundHandle(bgmHandle, loop ? PLAY_LOOP : PLAY_BACKGROUND, 1);
    CopyTextBounded(bgmName, sizeof bgmName, file);
}
