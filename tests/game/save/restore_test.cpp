// A slot that cannot be restored whole is not restored at all: the running game stays as it
// was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "kit/kit_codepage.h"
#include "support/image_fixture.h"
#include "support/save_fixture.h"

namespace {

TEST_F(SaveTest, ADamagedSaveLeavesTheRunningGameAsItWas)
{
    StartStory();
    PlayTo(kLineCharacter, 1);
    ASSERT_TRUE(WriteSaveSlot(9));
    PlayTo(kLineCg, 1);

    struct Case {
        const char* what;
        const char* damage;
    } cases[] = {
        {"no t_usa row", "delete from t_usa where sv_id = 9"},
        {"no t_save_detail row", "delete from t_save_detail where id = 9"},
        {"a script that does not load", "update t_save set scriptName = './script/none.qdz7' where id = 9"},
        {"a line past the script's end", "update t_save set line = 22 where id = 9"},
        {"a negative line", "update t_save set line = -3 where id = 9"},
        {"an image id beyond 20", "update t_gnode set nodeId = 25 where id = 163"},
        {"a stage slot 0 with an image", "update t_gvnode set graphId = 0 where id = 163"},
        {"a stage slot beyond 20", "update t_gvnode set graphId = 99 where id = 163"},
        {"a zoom of 0", "update t_save_detail set zoom = 0 where id = 9"},
        {"text in the line column", "update t_save set line = 'abc', scriptName = NULL where id = 9"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeShippedDatabases("--script ./script/test.qdz7=0 --cg pic"));
        ASSERT_TRUE(WriteSaveSlot(9));
        ASSERT_TRUE(ExecSqlForTest(c.damage)) << c.what;
        ASSERT_TRUE(WriteSaveSlot(10));   // the running game, to compare with
        GameSnapshot before = CaptureGame();
        EXPECT_FALSE(RestoreSaveSlot(scriptStore, 9)) << c.what;
        ExpectSameGame(before, CaptureGame(), c.what);
        EXPECT_EQ(scene, SCENE_PLAY) << c.what;
        EXPECT_STREQ(scriptStore.name, "./script/test.qdz7") << c.what;
    }
}

}  // namespace

namespace {

// The backlog keeps what it held; the restored message is appended to it.
TEST_F(SaveTest, ARestoreAppendsItsMessageToTheBacklog)
{
    StartStory();
    PlayTo(kLineCharacter, 1);
    ASSERT_TRUE(WriteSaveSlot(3));
    PlayTo(kLineCg, 1);
    std::vector<std::string> before;
    for (BacklogRecord* r = backlogHead; r; r = r->older) before.push_back(r->lines[0]);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_TRUE(RestoreSaveSlot(scriptStore, 3));
    std::vector<std::string> after;
    for (BacklogRecord* r = backlogHead; r; r = r->older) after.push_back(r->lines[0]);
    before.insert(before.begin(), messageLines[0]);
    EXPECT_EQ(after, before);
}

// The display comes back started up, with its modes, windows and values; the filters decide
// the effect.
TEST_F(SaveTest, TheDisplayAndTheFiltersComeBack)
{
    StartStory();
    PlayTo(kLineCharacter, 1, 2);
    SetArmerMode(1);
    RestoreUsaHudLayout();
    sequenceWait = 0;
    usaHud.ecmOn = 1;
    usaHud.comWindowOn = 1;
    CopyTextBounded(usaHud.comName, sizeof usaHud.comName, "./07/c1.png");
    usaHud.alertOn = 1;
    usaHud.tag3 = 7;
    runOn = 1;
    pastOn = 1;
    ASSERT_TRUE(WriteSaveSlot(6));
    EXPECT_EQ(QueryDescription("select sp_flg||ecm_flg||arm_flg||cw_flg||alartFlg||tag3||com_char from t_usa "
                               "where sv_id = 6"),
              "01111" "7./07/c1.png");

    ResetToTitle();
    ASSERT_TRUE(RestoreSaveSlot(scriptStore, 6));
    EXPECT_EQ(usaHudOn, 1);
    EXPECT_EQ(usaHud.bootDone, 1);
    EXPECT_EQ(usaHud.ecmOn, 1);
    EXPECT_EQ(usaHud.comWindowOn, 1);
    EXPECT_GT(usaHud.comImage, 0);
    EXPECT_EQ(usaHud.alertOn, 1);
    EXPECT_EQ(usaHud.tag3, 7);
    EXPECT_EQ(runOn, 1);
    EXPECT_EQ(pastOn, 1);
    EXPECT_EQ(effectId, 1) << "the past tint, set after the run lines";
    EXPECT_EQ(sequenceWait, 0) << "no hold after a restore";
}

}  // namespace

namespace {

// A slot saved while the display starts up loads as the start-up leaves the game: standby on,
// the start-up's effect and hold ended, so that the lines after it show their name plate (the
// one named before the start-up) and click-wait mark. Once the player clicks on, the screen is
// the one of the play that went through the start-up.
TEST_F(SaveTest, ASlotSavedDuringTheDisplaysStartUpLoadsToTheStartedUpScreen)
{
    ASSERT_TRUE(WriteSolidPng("./06/stndbyMode_on.png", 8, 8, 255, 0, 0));
    ASSERT_TRUE(WriteSolidPng("./06/stndbyMode_off.png", 8, 8, 0, 0, 255));
    ASSERT_TRUE(WritePlainScript("./script/armour.qdz7", {
        "@@back,./back/a.png",
        "@@name,ウサ",
        "@@message,お祭りだ$emp$emp",
        "@@armerOn",
        "@@message,見えるよ$emp$emp",
        "@@message,その次$emp$emp",
    }));
    StartStory();
    ASSERT_EQ(LoadScenarioScript("./script/armour.qdz7", scriptStore), 0);
    PlayTo(2, 1, 0);
    ClickOnce(1);   // on into the start-up
    ASSERT_EQ(effectId, 2);
    ASSERT_EQ(usaHud.bootDone, 0);
    ASSERT_TRUE(WriteSaveSlot(4));

    // The play that goes through the start-up to the next message.
    RunFrames(400);
    ASSERT_EQ(scriptStore.currentLine, 5);
    ASSERT_TRUE(frames.back().Drew("ウサ"));
    ASSERT_EQ(frames.back().ImageDraws("./01/Click_Wait.png"), 1);
    const std::vector<uint8_t> startedUp = BackBuffer();

    ASSERT_TRUE(RestoreSaveSlot(scriptStore, 4));
    EXPECT_EQ(effectId, 0);
    EXPECT_EQ(sequenceWait, 0);
    EXPECT_EQ(usaHud.standbyShown, usaHud.standbyOnImage);
    ClickOnce(1);
    RunFrames(30);
    ASSERT_EQ(scriptStore.currentLine, 5);
    EXPECT_TRUE(frames.back().Drew("ウサ")) << "the name plate";
    EXPECT_EQ(frames.back().ImageDraws("./01/Click_Wait.png"), 1) << "the click-wait mark";
    EXPECT_TRUE(BackBuffer() == startedUp) << "the loaded screen differs from the started-up one";
}

}  // namespace
