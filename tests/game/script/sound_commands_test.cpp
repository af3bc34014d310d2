// The sound commands: sound effects through the ring, and the BGM.
#include <string>

#include "game/core/core.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "kit/kit.h"
#include "support/script_fixture.h"

namespace {

// Each test starts a game, creates "./se/a.ogg" and loads a one-label script, so that script lines
// can run against scriptStore; the ASSERT ends SetUp early if the sound cannot be made.
class SoundCommandTest : public PlayScreenTest {
protected:
    void SetUp() override
    {
        PlayScreenTest::SetUp();
        StartGame("3");
        ASSERT_TRUE(MakeTestSound("./se/a.ogg", "ogg", "3"));
        LoadScript({"@@label a"});
    }

    // Converts the UTF-8 line with ToSjis, then passes the converted bytes to ExecuteScriptLine
    // and returns its result. A test can therefore write commands as plain literals.
    int Run(const std::string& utf8Line)
    {
        std::string sjis = ToSjis(utf8Line);
        return ExecuteScriptLine(sjis.c_str(), scriptStore);
    }
};

TEST_F(SoundCommandTest, SeLoadTakesTheRingSlotsInTurnAndIsSilentWhileSkipping)
{
    // Worked trace: after ten loads seRing.next is 10, and the eleventh load goes back to slot 0
    // and leaves next at 1. Slots 0 and 9 both play at the end.
    for (int i = 0; i < 11; i++) EXPECT_EQ(Run("@@seload,./se/a.ogg"), 1);
    // The eleventh effect took slot 0 again.
    EXPECT_EQ(seRing.next, 1);
    EXPECT_EQ(IsSoundPlaying(seRing.slots[0]), 1);
    EXPECT_EQ(IsSoundPlaying(seRing.slots[9]), 1);

    // While skipping, the load still fills slot 1 and moves next from 1 to 2, but the effect does
    // not play and only the trace line records it.
    skipMode = 1;
    EXPECT_EQ(Run("@@seload,./se/a.ogg"), 1);
    EXPECT_EQ(seRing.next, 2);
    EXPECT_EQ(IsSoundPlaying(seRing.slots[1]), 0);
    EXPECT_TRUE(TraceContains("スキップ中だからse ./se/a.oggはスルーしたよ"));
    skipMode = 0;

    // EXPECT_NE rather than EQ 0 accepts both "stopped" (0) and "released" (-1), the two
    // non-playing results IsSoundPlaying gives in these tests.
    EXPECT_EQ(Run("@@sestop"), 1);
    for (KitHandle slot : seRing.slots) EXPECT_NE(IsSoundPlaying(slot), 1);
    // Slot 1 still holds its sound after @@sestop, so @@seplay,1 can play it again by index.
    EXPECT_EQ(Run("@@seplay,1"), 1);
    EXPECT_EQ(IsSoundPlaying(seRing.slots[1]), 1);
}

TEST_F(SoundCommandTest, BadFieldsAreRefused)
{
    // All ten slots are filled and then stopped, so any refused line that played a slot or moved
    // the ring would show up in the checks below.
    for (int i = 0; i < 10; i++) ASSERT_EQ(Run("@@seload,./se/a.ogg"), 1);
    ASSERT_EQ(Run("@@sestop"), 1);
    const int next = seRing.next;
    // A slot without a number is no slot 0.
    for (const char* line : {"@@seload", "@@seplay", "@@seplay,10", "@@seplay,-1", "@@seplay,abc", "@@seplay, ",
                             "@@bgm"}) {
        SCOPED_TRACE(line);
        // Counting the error trace before and after the line proves that each bad line adds
        // exactly one script error.
        int errors = TraceCount("スクリプトエラー(0行目)");
        Run(line);
        EXPECT_EQ(TraceCount("スクリプトエラー(0行目)"), errors + 1);
        EXPECT_EQ(seRing.next, next);
        // No refused line may start any of the stopped slots.
        for (KitHandle slot : seRing.slots) EXPECT_EQ(IsSoundPlaying(slot), 0);
    }
    // The bare "@@bgm" line was also refused, so no BGM handle was ever made.
    EXPECT_EQ(bgmHandle, -1);
}

TEST_F(SoundCommandTest, BgmLoopsPlaysWhileSkippingAndFadesOnNull)
{
    // Unlike sound effects, the BGM loads and plays even while skipping.
    skipMode = 1;
    EXPECT_EQ(Run("@@bgm,./se/a.ogg"), 1);
    EXPECT_EQ(IsSoundPlaying(bgmHandle), 1);
    EXPECT_STREQ(bgmName, "./se/a.ogg");
    skipMode = 0;

    // The name "NULL" does not stop the BGM at once. It starts a fade, and bgmName records "NULL".
    EXPECT_EQ(Run("@@bgm,NULL"), 1);
    EXPECT_STREQ(bgmName, "NULL");
    EXPECT_EQ(bgmFading, 1);
    EXPECT_EQ(IsSoundPlaying(bgmHandle), 1);   // it plays on while it fades

    // A new BGM releases the fading one at once.
    KitHandle fading = bgmHandle;
    // Starting a BGM during a fade releases the fading handle (-1) and clears bgmFading before the
    // new one plays.
    EXPECT_EQ(Run("@@bgm,./se/a.ogg,noLoop"), 1);
    EXPECT_EQ(IsSoundPlaying(fading), -1);
    EXPECT_EQ(bgmFading, 0);
    EXPECT_EQ(IsSoundPlaying(bgmHandle), 1);

    // replaying is set only around this one line and cleared after it, so later steps see it at 0.
    replaying = 1;
    EXPECT_EQ(Run("@@bgm,./se/a.ogg"), 1);
    EXPECT_EQ(IsSoundPlaying(bgmHandle), 0);   // the quick resume's replay stays silent
    replaying = 0;
}

} // namespace
