// A slot that cannot be restored whole is not restored at all: the running game stays as it
// was.
#include <gtest/gtest.h>

#include <functional>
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

// The zoom window comes back with what it showed: a view of the stage, or its picture, also
// when a view shown before the picture left its rectangle behind.
TEST_F(SaveTest, TheZoomWindowComesBackWithWhatItShowed)
{
    ASSERT_TRUE(WriteSolidPng("./back/zoom.png", 8, 8, 0, 0, 255));
    const struct {
        const char* what;
        std::vector<const char*> lines;
        const char* name;   // the window's name after the load
    } cases[] = {
        {"a view of the stage", {"@@zoomWin,100,100,640,360"}, "pointed,100,100,640,360"},
        {"a picture", {"@@zoomWin,./back/zoom.png"}, "./back/zoom.png"},
        {"a picture after a view was closed",
         {"@@zoomWin,100,100,640,360", "@@zoomWin,off", "@@zoomWin,./back/zoom.png"}, "./back/zoom.png"},
        {"a picture in place of a view", {"@@zoomWin,100,100,640,360", "@@zoomWin,./back/zoom.png"}, "./back/zoom.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartStory();
        PlayTo(kLineCharacter, 1, 2);
        SetArmerMode(1);
        RestoreUsaHudLayout();
        for (const char* line : c.lines) ASSERT_EQ(ExecuteScriptLine(line, scriptStore), 1) << line;
        sequenceWait = 0;
        ASSERT_TRUE(WriteSaveSlot(7));
        ResetToTitle();
        ASSERT_TRUE(RestoreSaveSlot(scriptStore, 7));
        EXPECT_EQ(usaHud.zoomWindowOn, 1);
        EXPECT_STREQ(usaHud.zoomName, c.name);
        EXPECT_GT(usaHud.zoomImage, 0);
    }
}

}  // namespace

namespace {

// Slots saved from the display's first start-up frame to the message after it, and on past
// that message, all from one play. The start-up empties the message and takes the name plate
// off until the next message, which shows the speaker named before the start-up: each slot
// keeps that name ("mess" would lose the plate for every message up to the next "@@name"),
// loads as the play showed its moment (from the start-up's end on: the same frame, so no
// plate before the next message), is saved again alike, and clicks on to the play's frame of
// the next message, plate and click-wait mark included. The message before the start-up has
// another speaker, so that the name kept is the next message's.
TEST_F(SaveTest, SlotsSavedFromTheDisplaysStartUpToTheNextMessageLoadToThePlaysScreens)
{
    ASSERT_TRUE(WriteSolidPng("./06/stndbyMode_on.png", 8, 8, 255, 0, 0));
    ASSERT_TRUE(WriteSolidPng("./06/stndbyMode_off.png", 8, 8, 0, 0, 255));
    ASSERT_TRUE(WriteSolidPng("./06/ECM_on.png", 8, 8, 0, 255, 0));
    ASSERT_TRUE(WritePlainScript("./script/armour.qdz7", {
        "@@back,./back/a.png",
        "@@name,ミナ",
        "@@message,お祭りだ$emp$emp",
        "@@name,ウサ",
        "@@armerOn",
        "@@ecm,on",
        "@@usaMode,standBy,on,highFration,off,supression,off",
        "@@message,見えるよ$emp$emp",   // the next message
        "@@message,その次$emp$emp",
    }));
    constexpr int kNextMessage = 7;
    StartStory();
    ASSERT_EQ(LoadScenarioScript("./script/armour.qdz7", scriptStore), 0);
    PlayTo(2, 1, 0);
    // A click: "@@name" runs in its frame, "@@armerOn" and the start-up's first frame in the next.
    RunFrames(3, [](int poll, KitInjectedInput& in) {
        if (poll == 0 || poll == 2) KitAutomationAdvanceClock(250);
        in.mouseButtons = poll == 2 ? MOUSE_LEFT : 0;
    });
    ASSERT_EQ(scriptStore.currentLine, 4);

    int afterMessage = 0;   // frames since the next message showed
    const UsaHudState& s = usaHud;
    struct Moment {
        const char* what;
        std::function<bool()> reached;
    } moments[] = {
        {"the start-up's first frame", [&] { return effectId == 2; }},
        {"the circle turns", [&] { return s.bootTurns == 1; }},
        {"the centre message wipes in", [&] { return s.bootWipeX > 0 && s.bootWipeX < 1920; }},
        {"the cut-in's hole grows", [&] { return s.bootWipeX == 1920 && s.panelWipe == 0; }},
        {"the battle frame opens", [&] { return s.panelWipe > 0 && !s.bootDone; }},
        {"the message panel opens", [&] { return s.bootDone && !s.messagePanelReady; }},
        {"the mode panel opens", [&] { return s.messagePanelReady && !s.radarPanelOn; }},
        {"the ECM and radar panel opens", [&] { return s.radarPanelOn && !s.radarUp; }},
        {"the armour battery gauge opens", [&] { return s.radarUp && !s.cartridgePanelOn; }},
        {"the cartridge gauge opens", [&] { return s.cartridgePanelOn && !s.weaponPowerOn; }},
        {"standby confirmed, the start-up's end", [&] { return effectId == 0; }},
        {"\"@@ecm\" ran", [&] { return scriptStore.currentLine == kNextMessage - 1; }},
        {"\"@@usaMode\" ran, the frame before the message", [&] { return scriptStore.currentLine == kNextMessage; }},
        {"the next message shows, complete", [&] { return scriptStore.currentLine == kNextMessage + 1; }},
        {"a frame after it", [&] { return afterMessage == 1; }},
        {"frames after it", [&] { return afterMessage == 40; }},
    };
    struct Saved {
        int slot;
        // Its frame drew the start-up: the restore lays the display out finished. (The frame
        // that confirms standby still shows the indicator off, switched on at its end.)
        bool startingUp;
        bool beforeMessage;
        std::vector<uint8_t> frame;   // the play's frame of the moment
    };
    std::vector<Saved> saves;
    int slot = 20;
    int frame = 0;
    bool drawnStartingUp = false;   // the last frame drew the start-up (or confirmed it at its end)
    for (const Moment& m : moments) {
        while (!m.reached()) {
            ASSERT_LT(++frame, 800) << m.what << " is never reached";
            if (scriptStore.currentLine > kNextMessage) afterMessage++;
            drawnStartingUp = effectId == 2;
            RunFrames(1, [](int, KitInjectedInput& in) { in.mouseButtons = 0; });
            drawnStartingUp = drawnStartingUp || effectId == 2;
        }
        ASSERT_TRUE(WriteSaveSlot(slot)) << m.what;
        EXPECT_EQ(QueryDescription("select name from t_save where id = " + std::to_string(slot)), "ウサ") << m.what;
        saves.push_back({slot++, drawnStartingUp, scriptStore.currentLine <= kNextMessage, BackBuffer()});
    }
    // The play's frame of the next message.
    ASSERT_EQ(scriptStore.currentLine, kNextMessage + 1);
    ASSERT_TRUE(frames.back().Drew("ウサ"));
    ASSERT_EQ(frames.back().ImageDraws("./01/Click_Wait.png"), 1);
    const std::vector<uint8_t> nextMessage = BackBuffer();

    for (size_t i = 0; i < saves.size(); i++) {
        const Saved& saved = saves[i];
        const std::string what = moments[i].what;
        ASSERT_TRUE(RestoreSaveSlot(scriptStore, saved.slot)) << what;
        EXPECT_EQ(effectId, 0) << what;
        EXPECT_EQ(sequenceWait, 0) << what;
        EXPECT_EQ(usaHud.standbyShown, usaHud.standbyOnImage) << what;
        RunFrames(1);
        if (!saved.startingUp) {
            EXPECT_TRUE(BackBuffer() == saved.frame) << what << ": the loaded frame differs";
        }
        if (saved.beforeMessage) {
            EXPECT_FALSE(frames.back().Drew("ウサ")) << what << ": a plate before the next message";
            // Saved again before the click, the loaded game keeps the name as well.
            ASSERT_TRUE(WriteSaveSlot(99)) << what;
            EXPECT_EQ(QueryDescription("select name from t_save where id = 99"), "ウサ") << what << ", saved again";
            ClickOnce(1);   // on through the lines before the message: one a frame
        }
        ASSERT_EQ(scriptStore.currentLine, kNextMessage + 1) << what;
        EXPECT_TRUE(frames.back().Drew("ウサ")) << what << ": the name plate";
        EXPECT_EQ(frames.back().ImageDraws("./01/Click_Wait.png"), 1) << what << ": the click-wait mark";
        EXPECT_TRUE(BackBuffer() == nextMessage) << what << ": the next message's frame differs";
    }
}

}  // namespace
