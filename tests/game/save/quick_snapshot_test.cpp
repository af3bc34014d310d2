// The at-sign key suspends a game to the title and the same key on the title resumes it: the
// replay takes the options picked before, stops where it must, and starts nothing of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/resume_state.h"
#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "support/image_fixture.h"
#include "support/save_fixture.h"

namespace {

class QuickSnapshotTest : public SaveTest {
protected:
    // At-sign on the play screen, let go, at-sign again on the title, then frames to settle
    // (the replay runs the story's moves and fades again).
    void SuspendAndResume()
    {
        RunFrames(100, [](int poll, KitInjectedInput& in) {
            in.mouseButtons = 0;
            in.keys[KEY_AT] = poll == 2 || poll == 12;
        });
    }

    // The same, ended in the first frame after the resume: a sequence that runs again has
    // not got far.
    void SuspendAndResumeAtOnce()
    {
        RunFrames(100, [](int poll, KitInjectedInput& in) {
            in.mouseButtons = 0;
            in.keys[KEY_AT] = poll == 2 || poll == 12;
            in.close = poll > 12 && scene == SCENE_PLAY;
        });
    }
};

// What the timed sequences leave, as text: the effects, the cut-in, the display and the CG
// layers (without the counters that only tell how long the player read: the cut-in's frames,
// the alert's pulse, the run lines' clock).
std::string SequenceState()
{
    std::ostringstream s;
    s << "effect " << effectId << " hold " << int(sequenceWait) << " flash " << flashAlpha << "," << flashStep
      << " shots " << shotsLeft << "," << int(shotPaused) << " blood " << bloodAlpha << " cut-in " << attackState
      << "," << attackOffsetX << "," << attackOffsetY << "," << int(attackTimed) << "\n";
    const UsaHudState& h = usaHud;
    s << "display " << int(usaHudOn) << " boot " << h.bootZoomWidth << "," << h.bootZoomHeight << "," << h.bootFade
      << "," << h.bootWipeX << "," << h.bootTurns << "," << h.bootAngle << " panels " << h.messagePanelHeight << ","
      << h.armourBatteryWidth << "," << h.cartridgeWidth << "," << h.radarWidth << "," << h.modeWidth << ","
      << h.panelWipe << " windows " << h.comOpen << "," << h.zoomOpen << " flags " << int(h.bootDone)
      << int(h.messagePanelOn) << int(h.messagePanelReady) << int(h.cartridgePanelOn) << int(h.weaponPowerOn)
      << int(h.radarUp) << int(h.radarPanelOn) << int(h.standbyFlag) << int(h.comWindowOn) << int(h.zoomWindowOn)
      << " standby on " << (h.standbyShown == h.standbyOnImage) << "\n";
    // The newest CG first: which of the two layers holds it does not show.
    s << "cg " << int(cgShown);
    for (const CgLayer& l : {cgLayers[cgCurrent], cgLayers[1 - cgCurrent]})
        s << " [" << l.state << "," << l.alpha << "," << l.name << "]";
    return s.str();
}

TEST_F(QuickSnapshotTest, ResumesAfterEitherBranchAndAtAPendingChoice)
{
    struct Case {
        const char* what;
        int line, branch;
    } cases[] = {
        {"after the first option", kLineWentOn, 1},
        {"after the second option", kLineStayed, 2},
        {"at the pending choice", kLineChoice, 1},
        {"with a CG shown", kLineCg, 1},
    };
    for (const Case& c : cases) {
        StartStory();
        PlayTo(c.line, c.branch);
        GameSnapshot before = CaptureGame();
        ASSERT_TRUE(ExecSqlForTest("update T_CG set flg1 = 0"));
        SuspendAndResume();
        EXPECT_EQ(scene, SCENE_PLAY) << c.what;
        EXPECT_TRUE(TraceContains("スタート画面に戻ってみようか")) << c.what;
        GameSnapshot after = CaptureGame();
        after.zoom = before.zoom;
        ExpectSameGame(before, after, c.what);
        EXPECT_EQ(IsSoundPlaying(bgmHandle), 1) << c.what << ": the BGM it ends with plays";
        EXPECT_EQ(sequenceWait, 0) << c.what;
        EXPECT_EQ(quickSnapshotValid, 0) << c.what << ": the resume uses the snapshot up";
        EXPECT_EQ(saveSlots[kQuickSnapshotEntry].line, 0) << c.what;
        EXPECT_EQ(suspendedGame, 0) << c.what;
        EXPECT_EQ(QueryDescription("select flg1 from T_CG where name = 'pic'"), "0") << c.what << ": no CG unlocked";
    }
}

// The replay follows a loop that the player left by a choice, and stops with a trace at an
// endless loop and at the end of the route.
TEST_F(QuickSnapshotTest, ReplayFollowsPicksAndStopsAtLoopsAndTheEnd)
{
    ASSERT_TRUE(WritePlainScript("./script/loop.qdz7", {
        "@@label top",
        "@@message,ループ$emp$emp",
        "@@select,もう一度@@again,先へ@@out",
        "@@label again",
        "@@goto,top",
        "@@label out",
        "@@message,抜けた$emp$emp",
        "@@message,つぎ$emp$emp",
    }));
    StartStory();   // the clean stage a new game starts from, whatever ran before
    ASSERT_EQ(LoadScenarioScript("./script/loop.qdz7", scriptStore), 0);
    int picks[] = {1, 1, 2};
    for (int pick : picks) {
        PlayTo(2, pick, 2);   // up to the choice
        RunFrames(6, [pick](int poll, KitInjectedInput& in) {
            in.mouseX = static_cast<int>(400 * xScale);   // the middle of box 1 or 2
            in.mouseY = static_cast<int>((pick == 1 ? 250 : 350) * yScale);
            in.mouseButtons = poll == 3 ? MOUSE_LEFT : 0;
            if (poll == 1) KitAutomationAdvanceClock(250);
        });
    }
    PlayTo(6, 1);
    GameSnapshot before = CaptureGame();
    SuspendAndResume();
    ExpectSameGame(before, CaptureGame(), "after a loop left by the third pick");

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int stopsAt;
        const char* trace;
    } cases[] = {
        {"an endless backward jump", {"@@label top", "@@goto,top", "@@message,先$emp$emp"}, -1,
         "同じところを何度も回っているみたいだ"},
        {"the end of the route", {"@@message,a$emp$emp", "@@end", "@@message,b$emp$emp"}, 1,
         "再生はここまでにするね"},
        {"the next script", {"@@message,a$emp$emp", "@@nescript,./script/loop.qdz7", "@@message,b$emp$emp"}, 1,
         "再生はここまでにするね"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WritePlainScript("./script/odd.qdz7", c.lines));
        ASSERT_EQ(LoadScenarioScript("./script/odd.qdz7", scriptStore), 0);
        scriptStore.currentLine = 3;   // as if line 2 had run
        suspendedGame = 1;
        TakeQuickSnapshot();
        ResumeSuspendedGame();   // returns: no endless replay
        EXPECT_TRUE(TraceContains(c.trace)) << c.what;
        EXPECT_STREQ(scriptStore.name, "./script/odd.qdz7") << c.what;
        if (c.stopsAt >= 0) {
            EXPECT_EQ(scriptStore.currentLine, c.stopsAt) << c.what;
        }
        EXPECT_EQ(scene, SCENE_PLAY) << c.what;
        EXPECT_EQ(replaying, 0) << c.what;
    }
}

// A game loaded from a slot resumes from that slot's state with the options picked since; a
// load that was refused forgets no pick.
TEST_F(QuickSnapshotTest, ResumesAGameThatCameFromASlot)
{
    const int lastLine = static_cast<int>(kSaveStory.size()) - 2;   // "おわり"
    struct Case {
        const char* what;
        int savedAt;       // the line the slot was saved at, -1: the load is refused
        int loadedBranch;  // the option taken at the choice after the load
    } cases[] = {
        {"saved after the choice", kLineStayed, 2},
        {"saved before the choice, picked after the load", kLineCentred, 2},
        {"a refused load after the choice", -1, 2},
    };
    for (const Case& c : cases) {
        StartStory();
        PlayTo(c.savedAt >= 0 ? c.savedAt : kLineStayed, 2);
        ASSERT_TRUE(WriteSaveSlot(7));
        if (c.savedAt < 0) {
            ASSERT_TRUE(ExecSqlForTest("update t_save set scriptName = './script/none.qdz7' where id = 7"));
        }
        PlayTo(lastLine + 1, 1, 2);   // played on past the slot
        StartStory();                 // a new game, then the load
        PlayTo(kLineStayed, 2, 2);
        EXPECT_EQ(RestoreSaveSlot(scriptStore, 7), c.savedAt >= 0) << c.what;
        PlayTo(lastLine, c.loadedBranch);
        GameSnapshot before = CaptureGame();
        SuspendAndResume();
        ExpectSameGame(before, CaptureGame(), c.what);
        EXPECT_FALSE(TraceContains("選択肢のところで止めておくね")) << c.what;
        EXPECT_EQ(quickSnapshotValid, 0) << c.what;
    }
}

// After a resume the screen is the one suspended: a ruby stands only over the message it
// belongs to, and a character moved on before its face changed.
TEST_F(QuickSnapshotTest, TheResumedFrameIsTheSuspendedOne)
{
    ASSERT_TRUE(WriteSolidPng("./07/c2.png", 60, 120, 200, 40, 40));
    ASSERT_TRUE(WritePlainScript("./script/face.qdz7", {
        "@@back,./back/a.png",
        "@@chara,1220,80,3,3,./07/c1.png",
        "@@message,来た$emp$emp",
        "@@move,3",
        "@@message,動いた$emp$emp",
        "@@changeface,3,4,./07/c2.png",
        "@@ruby,    るびるび$emp$emp",
        "@@message,ルビ付きの文$emp$emp",
        "@@message,ルビの無い文$emp$emp",
    }));
    StartStory();
    ASSERT_EQ(LoadScenarioScript("./script/face.qdz7", scriptStore), 0);
    for (int line : {7, 8}) {
        // A player who reads each message while the stage moves on.
        while (scriptStore.currentLine <= line) {
            ClickOnce(1);
            RunFrames(60);
        }
        ASSERT_EQ(scriptStore.currentLine, line + 1);
        GameSnapshot before = CaptureGame();
        std::vector<uint8_t> frame = BackBuffer();
        uint8_t rubies = rubyShown;
        SuspendAndResume();
        ExpectSameGame(before, CaptureGame(), "line " + std::to_string(line));
        EXPECT_EQ(rubyShown, rubies) << line;
        EXPECT_TRUE(BackBuffer() == frame) << "line " << line << ": the resumed frame differs";
    }
}

// A player reads the message after each timed sequence; the resume leaves every sequence as
// that player's frames did, and the screen after the resume is the one suspended.
TEST_F(QuickSnapshotTest, EveryTimedSequenceStandsAtItsEndAfterTheResume)
{
    ASSERT_TRUE(WriteSolidPng("./back/cut.png", 32, 18, 40, 160, 220));
    struct Case {
        const char* what;
        std::vector<std::string> sequence;   // run before the message the game is suspended at
        bool atItsEnd = false;               // suspended right after the sequence instead
    } cases[] = {
        {"the blood", {"@@blood"}},
        {"the shooting", {"@@shoot,3,400$600"}},
        {"the cut-in", {"@@attack,./back/cut.png,3,2"}},
        {"a CG faded in", {"@@cg,pic,1"}},
        {"the display's start-up", {"@@armerOn"}},
        {"the display's windows", {"@@armerOn", "@@zoomWin,./back/cut.png", "@@comWindow,./back/a.png"}},
        {"the zoom window on the stage", {"@@armerOn", "@@zoomWin,100,100,640,360"}},
        {"the click wait the chime leaves", {"@@chaim,wait"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"@@back,./back/a.png", "@@message,はじめ$emp$emp"};
        lines.insert(lines.end(), c.sequence.begin(), c.sequence.end());
        lines.push_back("@@message,あと$emp$emp");
        lines.push_back("@@message,その次$emp$emp");
        ASSERT_TRUE(WritePlainScript("./script/sequence.qdz7", lines));
        StartStory();
        ASSERT_EQ(LoadScenarioScript("./script/sequence.qdz7", scriptStore), 0);
        const int line = static_cast<int>(lines.size()) - (c.atItsEnd ? 3 : 2);
        PlayTo(line, 1, 150);
        const std::string before = SequenceState();
        const GameSnapshot game = CaptureGame();
        const std::vector<uint8_t> frame = BackBuffer();
        SuspendAndResumeAtOnce();
        EXPECT_EQ(SequenceState(), before) << c.what;
        ExpectSameGame(game, CaptureGame(), c.what);
        RunFrames(3);
        EXPECT_TRUE(BackBuffer() == frame) << c.what << ": the resumed frame differs";
    }
}

// The whole game that the player sees and hears, and what the next lines build on (the
// backlog, the next message's speaker, the music), is the suspended one after the resume.
TEST_F(QuickSnapshotTest, TheResumeGivesBackTheWholeSuspendedGame)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;       // ./script/first.qdz7, where the game begins
        std::vector<std::string> nextLines;   // ./script/next.qdz7, when the first changes to it
        const char* suspendedIn;
        int line;                             // suspended with the line after it next
        int clicks;                           // at least this many clicks before
    } cases[] = {
        {"a speaker named after a message by no one",
         {"@@message,だれでもない$emp$emp", "@@name,ミナ", "@@message,ミナの$emp$emp", "@@message,つぎ$emp$emp"},
         {},
         "./script/first.qdz7",
         2,
         0},
        {"rubies that a continued message adds",
         {"@@message,ひとつ$emp$emp", "@@mescat,ふたつ,るび", "@@message,みっつ$emp$emp"},
         {},
         "./script/first.qdz7",
         1,
         0},
        {"a background that stops the BGM",
         {"@@bgm,./bgm/theme.ogg", "@@message,きこえる$emp$emp", "@@back,./back/a.png,bstop",
          "@@message,しずか$emp$emp", "@@message,つぎ$emp$emp"},
         {},
         "./script/first.qdz7",
         3,
         0},
        {"a BGM faded out while the player read",
         {"@@bgm,./bgm/theme.ogg", "@@message,きこえる$emp$emp", "@@bgm,NULL", "@@message,しずか$emp$emp",
          "@@message,つぎ$emp$emp"},
         {},
         "./script/first.qdz7",
         3,
         0},
        {"a change of script, which keeps the stage, the backlog and the music",
         {"@@bgm,./bgm/theme.ogg", "@@back,./back/a.png", "@@chara,660,80,3,3,./07/c1.png", "@@name,ミナ",
          "@@message,まえの$emp$emp", "@@nescript,./script/next.qdz7"},
         {"@@message,つぎの$emp$emp", "@@message,そのつぎ$emp$emp"},
         "./script/next.qdz7",
         0,
         0},
        {"a message continued before any message",
         {"@@mescat,ひとつ$ふたつ", "@@message,つぎ$emp$emp"},
         {},
         "./script/first.qdz7",
         0,
         0},
        {"a loop the player went round a few times",
         {"@@label top", "@@message,まわる$emp$emp", "@@goto,top"},
         {},
         "./script/first.qdz7",
         1,
         3},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WritePlainScript("./script/first.qdz7", c.lines));
        ASSERT_TRUE(WritePlainScript("./script/next.qdz7", c.nextLines));
        StartStory();
        ASSERT_EQ(LoadScenarioScript("./script/first.qdz7", scriptStore), 0);
        for (int clicks = 0; clicks < 20; clicks++) {
            if (clicks >= c.clicks && strcmp(scriptStore.name, c.suspendedIn) == 0 && scriptStore.currentLine > c.line)
                break;
            ClickOnce(1);
        }
        RunFrames(200);   // the player reads on until all has come to rest
        ASSERT_STREQ(scriptStore.name, c.suspendedIn) << c.what;
        ASSERT_EQ(bgmFading, 0) << c.what;
        ASSERT_EQ(scriptStore.currentLine, c.line + 1) << c.what;
        const resume_state::Fields suspended = resume_state::Capture();
        SuspendAndResumeAtOnce();   // before frames could end what the resume left running
        EXPECT_EQ(resume_state::Difference(suspended, resume_state::Capture()), "") << c.what;
    }
}

// The music comes back as it stood at the suspend: a looped BGM loops on, one played once
// plays on once from where it stood, and one played once that had ended stays silent.
TEST_F(QuickSnapshotTest, TheMusicComesBackAsItStood)
{
    ASSERT_TRUE(MakeTestSound("./bgm/three.ogg", "ogg", "3"));
    struct Case {
        const char* what;
        const char* bgm;
        int readMs;   // where the music stands while the player reads (past 3000: its end)
        bool playing, looped;
    } cases[] = {
        {"a looped BGM in its second turn", "@@bgm,./bgm/three.ogg", 4000, true, true},
        {"a BGM played once, still playing", "@@bgm,./bgm/three.ogg,noLoop", 1500, true, false},
        {"a BGM played once that had ended", "@@bgm,./bgm/three.ogg,noLoop", 4000, false, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WritePlainScript("./script/music.qdz7", {c.bgm, "@@message,きこえる$emp$emp",
                                                            "@@message,つぎ$emp$emp"}));
        StartStory();
        ASSERT_EQ(LoadScenarioScript("./script/music.qdz7", scriptStore), 0);
        while (scriptStore.currentLine <= 1) ClickOnce(1);
        const int played = GetSoundPosition(bgmHandle);
        ASSERT_LT(played, 1500) << c.what;
        KitAutomationAdvanceClock(c.readMs - played);
        RunFrames(3);
        const resume_state::Fields suspended = resume_state::Capture();
        const int stood = GetSoundPosition(bgmHandle);
        const int suspendedAt = GetMilliseconds();
        SuspendAndResumeAtOnce();
        EXPECT_EQ(resume_state::Difference(suspended, resume_state::Capture()), "") << c.what;
        EXPECT_EQ(IsSoundPlaying(bgmHandle), c.playing ? 1 : 0) << c.what;
        EXPECT_EQ(IsSoundLooping(bgmHandle), c.looped ? 1 : 0) << c.what;
        if (c.playing) {
            // On from where it stood, for no longer than the time since the suspend.
            const int now = GetSoundPosition(bgmHandle);
            EXPECT_GE(now, stood) << c.what;
            EXPECT_LE(now, stood + GetMilliseconds() - suspendedAt) << c.what;
        }
    }
}

// Only a snapshot taken by the at-sign key resumes; Start drops it.
TEST_F(QuickSnapshotTest, TheTitleResumesOnlyAValidSnapshot)
{
    StartStory();
    PlayTo(kLineCharacter, 1);
    ResetToTitle();   // the Title button: suspended, but no snapshot
    RunFrames(30, [](int poll, KitInjectedInput& in) { in.keys[KEY_AT] = poll == 8; });
    EXPECT_NE(scene, SCENE_PLAY) << "the at-sign key does nothing without a snapshot";
    EXPECT_FALSE(TraceContains("loadingnow"));

    ClearQuickSnapshot();
    scriptStore.currentLine = 4;
    suspendedGame = 1;
    TakeQuickSnapshot();
    ClearQuickSnapshot();   // what Start and Load do
    ResumeSuspendedGame();
    EXPECT_TRUE(TraceContains("セーブファイルを開けなかったみたいだ"));
}

}  // namespace
