// Volume levels, the BGM fade and the sound-effect ring, on the running kit's mixer.
#include <gtest/gtest.h>

#include "game/core/core.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "support/game_fixture.h"

namespace {

TEST(VolumeTest, LevelsAndPlayedVolumes)
{
    // LevelToVolume is level × 255 / 10, truncated, and clamped at both ends. PlayedVolume scales
    // by the main level: 5 × 127 / 10 = 63.5, which truncates to 63, and 3 × 255 / 10 = 76.5,
    // which truncates to 76.
    const int volumes[] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255};
    for (int level = 0; level <= 10; ++level) EXPECT_EQ(LevelToVolume(level), volumes[level]) << level;
    EXPECT_EQ(LevelToVolume(-1), 0);
    EXPECT_EQ(LevelToVolume(11), 255);
    EXPECT_EQ(PlayedVolume(10, 127), 127);
    EXPECT_EQ(PlayedVolume(5, 127), 63);
    EXPECT_EQ(PlayedVolume(0, 255), 0);
    EXPECT_EQ(PlayedVolume(3, 255), 76);
}

class SoundTest : public ::testing::Test {
protected:
    // The ring, skipMode and the levels are globals shared by all tests, so each SetUp resets them
    // before use.
    void SetUp() override
    {
        KitAutomationInstall();
        ASSERT_FALSE(EnterTempGameFolder().empty());
        ASSERT_TRUE(MakeTestSound("./se/a.ogg"));
        ASSERT_TRUE(MakeTestSound("./bgm/m.ogg", "ogg", "1"));
        // The screen mode is set before StartLibrary, which must return 0 for the test to go on.
        SetScreenMode(320, 180, 32, 60);
        ASSERT_EQ(StartLibrary(), 0);
        for (KitHandle& slot : seRing.slots) slot = 0;
        seRing.next = 0;
        skipMode = 0;
        mainLevel = 10;
        bgmLevel = 5;
        bgmVolume = 127;
        seVolume = 127;
    }
    void TearDown() override
    {
        EndLibrary();
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }
};

TEST_F(SoundTest, EleventhEffectReusesSlotZeroAndReleasesTheOldSound)
{
    // Ten loads fill slots 0 to 9 and leave next at 10. The eleventh releases the handle in slot 0
    // and takes that slot.
    for (int i = 0; i < 10; ++i) LoadAndPlaySe("./se/a.ogg");
    KitHandle first = seRing.slots[0];
    ASSERT_GT(first, 0);
    EXPECT_EQ(IsSoundPlaying(first), 1);
    EXPECT_EQ(seRing.next, 10);
    LoadAndPlaySe("./se/a.ogg");
    EXPECT_EQ(seRing.next, 1);
    EXPECT_NE(seRing.slots[0], first);
    EXPECT_EQ(IsSoundPlaying(first), -1);   // released
    EXPECT_EQ(IsSoundPlaying(seRing.slots[0]), 1);
    // One trace line is written for every load, including the one that reused slot 0.
    EXPECT_EQ(TraceCount("se ./se/a.ogg を再生してみるよ"), 11);
}

TEST_F(SoundTest, EffectsAreSilentWhileSkipping)
{
    // While skipping, the effect is loaded into slot 0 but stays silent, and PlaySeSlot stays
    // silent too until skipMode is 0 again.
    skipMode = 1;
    LoadAndPlaySe("./se/a.ogg");
    ASSERT_GT(seRing.slots[0], 0);
    EXPECT_EQ(IsSoundPlaying(seRing.slots[0]), 0);
    EXPECT_TRUE(TraceContains("スキップ中だからse ./se/a.oggはスルーしたよ"));
    PlaySeSlot(0);
    EXPECT_EQ(IsSoundPlaying(seRing.slots[0]), 0);
    skipMode = 0;
    PlaySeSlot(0);
    EXPECT_EQ(IsSoundPlaying(seRing.slots[0]), 1);
    // ReleaseAllSe leaves -1 in every slot.
    ReleaseAllSe();
    for (KitHandle slot : seRing.slots) EXPECT_EQ(slot, -1);
}

TEST_F(SoundTest, FadeReachesZeroStopsReleasesAndRestoresVolume)
{
    bgmHandle = LoadSoundFile("./bgm/m.ogg", 3, -1);
    ASSERT_GT(bgmHandle, 0);
    PlaySoundHandle(bgmHandle, PLAY_LOOP, 1);
    KitHandle bgm = bgmHandle;
    mainLevel = 5;
    bgmFadeStep = 10;
    // The fade starts from the played volume PlayedVolume(5, 127) = 63.5, kept as a float.
    StartBgmFade();
    EXPECT_FLOAT_EQ(bgmFadeVolume, 63.5f);
    bgmVolume = 3;   // a level change during the fade is undone at its end
    int frames = 0;
    // Worked trace: after six steps of 10, 3.5 is left, and the seventh step reaches zero. The
    // fade then ends, the handle is released and bgmHandle becomes -1. The 100-frame cap stops the
    // loop if the fade never ends.
    while (bgmFading && frames < 100) {
        StepBgmFade();
        ++frames;
    }
    EXPECT_EQ(frames, 7);   // 63.5 in steps of 10
    EXPECT_EQ(bgmHandle, -1);
    EXPECT_EQ(IsSoundPlaying(bgm), -1);
    EXPECT_EQ(bgmVolume, 127);
    EXPECT_FLOAT_EQ(bgmFadeVolume, 0);
    EXPECT_TRUE(TraceContains("曲が完全に止まったね"));
}

TEST_F(SoundTest, FadeWithoutAPositiveStepEndsAtOnce)
{
    // A step of 0 or -1 could never bring the volume down, so the first StepBgmFade ends the fade
    // and releases the handle.
    for (float step : {0.0f, -1.0f}) {
        bgmHandle = LoadSoundFile("./bgm/m.ogg", 3, -1);
        bgmFadeStep = step;
        StartBgmFade();
        StepBgmFade();
        EXPECT_EQ(bgmFading, 0);
        EXPECT_EQ(bgmHandle, -1);
    }
}

TEST_F(SoundTest, FadeStepLargerThanVolumeEndsInFirstFrame)
{
    bgmHandle = LoadSoundFile("./bgm/m.ogg", 3, -1);
    // With main level 10 and bgmVolume 127 the fade starts at 127, so a step of 200 ends it in the
    // first frame.
    bgmFadeStep = 200;
    StartBgmFade();
    StepBgmFade();
    EXPECT_EQ(bgmFading, 0);
}

TEST_F(SoundTest, StopBgmReleasesAndClearsTheFade)
{
    bgmHandle = LoadSoundFile("./bgm/m.ogg", 3, -1);
    KitHandle bgm = bgmHandle;
    bgmFadeStep = 1;
    StartBgmFade();
    // Stopping the BGM mid-fade releases the handle and also clears bgmFading.
    StopBgm();
    EXPECT_EQ(bgmHandle, -1);
    EXPECT_EQ(bgmFading, 0);
    EXPECT_EQ(IsSoundPlaying(bgm), -1);
}

TEST_F(SoundTest, LevelsApplyToBgmAndRing)
{
    bgmHandle = LoadSoundFile("./bgm/m.ogg", 3, -1);
    LoadAndPlaySe("./se/a.ogg");
    mainLevel = 5;
    // bgmVolume stays LevelToVolume(5) = 127. The trace reports the played volume PlayedVolume(5,
    // 127) = 63.
    SetBgmLevel(5);
    EXPECT_EQ(bgmVolume, 127);
    EXPECT_TRUE(TraceContains("BGMのレベルを5 音量を63に変えたよ"));
    // Level 12 is clamped to volume 255, but the trace shows the level as given. The played volume
    // is 5 × 255 / 10 = 127.5, which truncates to 127.
    SetSeLevel(12);
    EXPECT_EQ(seVolume, 255);
    EXPECT_TRUE(TraceContains("SEのレベルを12 音量を127に変えたよ"));
    ApplyMainLevel(0);
    EXPECT_EQ(bgmVolume, 127);   // master 0 silences without touching the volumes
    EXPECT_EQ(seVolume, 255);
    EXPECT_TRUE(TraceContains("BGMの音量を0に変えたよ"));
    EXPECT_TRUE(TraceContains("SEの音量を0に変えたよ"));
}

}  // namespace
