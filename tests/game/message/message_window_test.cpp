// The message commands and the message window: typewriter, skipping, centred mode, the read
// colour, appended text and the viewpoint, driven frame by frame.
#include <cstring>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "support/script_fixture.h"

namespace {

class MessageWindowTest : public PlayScreenTest {};

// The first message line drawn in a frame (drawn after the name plate, if any).
std::string FirstLine(const FrameRecord& f)
{
    for (const KitDrawCall& call : f.draws)
        if (call.op == "DrawScaledStringWithFont" && call.x1 == 206) return call.text;
    return "(none)";
}

TEST_F(MessageWindowTest, TypewriterRevealsOneCharacterPerFrame)
{
    StartGame("3");
    LoadScript({"@@name,Kai", "@@message,Hello$emp$World", "@@name,next"});
    RunFrames(16);
    // Frame 0 runs "@@name", frame 1 the message; its first character shows in that frame.
    EXPECT_EQ(FirstLine(frames[1]), "H");
    EXPECT_EQ(FirstLine(frames[3]), "Hel");
    EXPECT_EQ(FirstLine(frames[5]), "Hello");
    EXPECT_TRUE(frames[5].Drew("Kai"));
    // The end of a line costs a frame; the blank line is kept; "World" follows.
    EXPECT_EQ(frames[6].typewriterLine, 1);
    EXPECT_EQ(frames[7].typewriterLine, 2);
    EXPECT_TRUE(frames[12].Drew("World"));
    EXPECT_EQ(frames[12].messageComplete, 0);
    EXPECT_EQ(frames[13].messageComplete, 1);
    EXPECT_EQ(frames[12].ImageDraws("./01/Click_Wait.png"), 0);
    EXPECT_EQ(frames[13].ImageDraws("./01/Click_Wait.png"), 1);
    EXPECT_EQ(frames[13].ImageDraws("./01/Window_Message.png"), 1);
    EXPECT_EQ(messageLastLine, 2);
    EXPECT_EQ(frames.back().clickWait, 1);
    EXPECT_STREQ(pendingSpeaker, "Kai");
}

TEST_F(MessageWindowTest, WindowButtonsAndRubiesInPlace)
{
    StartGame("1", "1");   // 1280 x 720
    LoadScript({"@@ruby,ru$emp$emp", "@@message,Hello$World", "@@message,Plain", "@@chView,4"});
    RunFrames(50, PeriodicClicks(45, 100));
    const FrameRecord& f = frames[2];
    bool skipInPlace = false;
    for (const KitDrawCall& call : f.draws)
        if (call.path == "./01/Skip_Off.png" && call.x1 == 1127 && call.y1 == 562 && call.x2 == 1251 && call.y2 == 589)
            skipInPlace = true;
    EXPECT_TRUE(skipInPlace);
    // The ruby line stands 14 window pixels (at 720) above its text line.
    bool rubyInPlace = false, textInPlace = false;
    for (const KitDrawCall& call : f.draws) {
        if (call.text == "ru" && call.x1 == 137 && call.y1 == 580 - 14) rubyInPlace = true;
        if (call.text == "Hello" && call.x1 == 137 && call.y1 == 580) textInPlace = true;
    }
    EXPECT_TRUE(rubyInPlace);
    EXPECT_TRUE(textInPlace);
    // Advancing past the message drops its rubies: the next message has none.
    EXPECT_FALSE(frames[46].Drew("ru"));
    EXPECT_TRUE(frames[46].Drew("Plain"));
}

TEST_F(MessageWindowTest, TwoByteCharactersShowWhole)
{
    StartGame("3");
    LoadScript({"@@message,あいう"});
    RunFrames(5);
    EXPECT_EQ(FirstLine(frames[0]), "あ");
    EXPECT_EQ(FirstLine(frames[1]), "あい");
    EXPECT_EQ(FirstLine(frames[2]), "あいう");
    EXPECT_EQ(frames[3].messageComplete, 1);
}

TEST_F(MessageWindowTest, LoneLeadByteStopsAtTheTerminator)
{
    StartGame("3");
    LoadScript({"@@label a"});
    strcpy(messageLines[0], "ab\x82");
    messageLastLine = 0;
    messageLastLineLength = 3;
    typewriterLine = 0;
    typewriterChars = 2;
    StepTypewriter();
    EXPECT_EQ(typewriterChars, 3);
    StepTypewriter();
    EXPECT_EQ(typewriterChars, 3);
    EXPECT_EQ(messageComplete, 1);
}

TEST_F(MessageWindowTest, TextSpeedOneCompletesAtOnce)
{
    StartGame("1");
    LoadScript({"@@message,Hello$World"});
    RunFrames(2);
    EXPECT_EQ(frames[0].messageComplete, 1);
    EXPECT_EQ(frames[0].typewriterLine, 1);
    EXPECT_EQ(frames[0].typewriterChars, 5);
    EXPECT_EQ(frames[0].ImageDraws("./01/Click_Wait.png"), 1);
}

TEST_F(MessageWindowTest, BlankFirstLineStillCompletesAndAdvances)
{
    StartGame("3");
    LoadScript({"@@message,emp$Second", "@@name,after", "@@message,emp$emp$emp", "@@name,last", "@@message,stop"});
    RunFrames(75, PeriodicClicks(20, 30));
    EXPECT_STREQ(pendingSpeaker, "last");
    // Nothing of the blank-first message was drawn.
    EXPECT_EQ(frames[1].ImageDraws("./01/Window_Message.png"), 0);
    // An all-"emp" message has last line 0 and is still recorded with one line.
    ASSERT_NE(backlogHead, nullptr);
    ASSERT_NE(backlogHead->older, nullptr);
    EXPECT_EQ(backlogHead->older->lineCount, 1);
    EXPECT_EQ(backlogHead->older->lastLineLength, 0);
}

TEST_F(MessageWindowTest, CtrlSkipRunsMessagesWithoutClicksAndDropsRubies)
{
    StartGame("3");
    LoadScript({"@@message,one", "@@ruby,r", "@@message,two", "@@message,three", "@@name,done",
                "@@message,four", "@@label p1", "@@label p2", "@@label p3", "@@label p4", "@@label p5",
                "@@label p6", "@@label p7", "@@label p8"});
    RunFrames(12, [](int, KitInjectedInput& in) {
        in.mouseX = 200;
        in.mouseY = 600;
        in.keys[KEY_LCONTROL] = 1;
    });
    EXPECT_STREQ(pendingSpeaker, "done");
    EXPECT_EQ(rubyPending, 0);
    EXPECT_EQ(rubyShown, 0);
    EXPECT_STREQ(messageLines[0], "four");
    EXPECT_EQ(frames[4].clickWait, 0);
}

TEST_F(MessageWindowTest, SkipHeldInTheTopBandShowsWholeButDoesNotAdvance)
{
    StartGame("3");
    LoadScript({"@@message,one", "@@message,two"});
    RunFrames(6, [](int, KitInjectedInput& in) {
        in.mouseX = 100;
        in.mouseY = 10;
        in.keys[KEY_LCONTROL] = 1;
    });
    EXPECT_STREQ(messageLines[0], "one");
    EXPECT_EQ(typewriterChars, 3);
    EXPECT_EQ(clickWait, 1);
}

TEST_F(MessageWindowTest, SkipButtonStopsAtUnreadText)
{
    StartGame("3", "3", "1");
    ASSERT_TRUE(AddScenarioRow("./script/test.qdz7", 2));
    LoadScript({"@@message,a", "@@message,b", "@@message,c", "@@message,unread", "@@message,later"});
    skipMode = 1;
    RunFrames(14, [](int, KitInjectedInput& in) {
        in.mouseX = 200;
        in.mouseY = 600;
    });
    // Skipping showed the read messages whole, ended past the read line, and the next
    // message typed on normally and waits for a click.
    EXPECT_EQ(frames[0].typewriterChars, 1);
    EXPECT_EQ(skipMode, 0);
    EXPECT_EQ(skipButtonImage, skipButtonSets[0].off);
    EXPECT_STREQ(messageLines[0], "unread");
    EXPECT_EQ(frames[4].typewriterChars, 2);
    EXPECT_EQ(messageComplete, 1);
    EXPECT_EQ(clickWait, 1);
}

class ReadColourTest : public PlayScreenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReadColourTest, FollowsTheReadLine)
{
    const char* skip = GetParam();
    StartGame("1", "3", skip);
    ASSERT_TRUE(AddScenarioRow("./script/test.qdz7", 1));
    LoadScript({"@@message,read", "@@message,new"});
    RunFrames(1);
    EXPECT_EQ(textColour, *skip == '1' ? readTextColour : normalTextColour);
    EXPECT_NE(readTextColour, normalTextColour);
    // Past the read line the text is white again.
    scriptStore.currentLine = 2;
    DrawMessageWindow();
    EXPECT_EQ(textColour, normalTextColour);
}

INSTANTIATE_TEST_SUITE_P(SkipReadOnly, ReadColourTest, ::testing::Values("1", "0"));

TEST_F(MessageWindowTest, CentredModeWithAndWithoutImage)
{
    StartGame("1", "1");   // 1280 x 720: the centre is window y 360
    LoadScript({"@@back,./back/b.png", "@@message,Centre,center", "@@label a"});
    RunFrames(3, PeriodicClicks(100, 100));
    EXPECT_EQ(centredMode, 1);
    EXPECT_EQ(centredWhite, 1);
    EXPECT_STREQ(registeredImages[0].path, "./back/white.jpg");
    EXPECT_EQ(frames[1].ImageDraws("./01/Window_Message.png"), 0);
    EXPECT_EQ(frames[1].ImageDraws("./01/Click_Wait.png"), 0);
    bool drawnAtCentre = false;
    for (const KitDrawCall& call : frames[1].draws)
        if (call.text == "Centre" && call.y1 == 360) drawnAtCentre = true;
    EXPECT_TRUE(drawnAtCentre);

    // "normal" with "black" brings back the background from before the centred message.
    scriptStore.currentLine = 2;
    std::string line = "@@message,Back,normal,black";
    ExecuteScriptLine(line.c_str(), scriptStore);
    EXPECT_EQ(centredMode, 0);
    EXPECT_EQ(centredWhite, 0);
    EXPECT_STREQ(registeredImages[0].path, "./back/b.png");
    EXPECT_TRUE(savedBackgroundPath.empty());

    line = "@@message,Pic,center,./back/a.png";
    ExecuteScriptLine(line.c_str(), scriptStore);
    EXPECT_EQ(centredMode, 1);
    EXPECT_EQ(centredWhite, 0);
    EXPECT_STREQ(registeredImages[0].path, "./back/a.png");
    EXPECT_EQ(stageSlots[0].imageId, 1);

    line = "@@message,Plain,normal";
    ExecuteScriptLine(line.c_str(), scriptStore);
    EXPECT_EQ(registeredImages[0].id, 0);
    EXPECT_EQ(stageSlots[0].slotNumber, 0);
}

TEST_F(MessageWindowTest, TitleForgetsTheLastRoutesCentredBackground)
{
    StartGame("3");
    LoadScript({"@@label a"});
    auto run = [](const std::string& line) { ExecuteScriptLine(line.c_str(), scriptStore); };
    run("@@back,./back/b.png");
    run("@@message,Centre,center");
    ASSERT_FALSE(savedBackgroundPath.empty());
    ResetToTitle();
    // A new game's first "normal" with "black" shows black, not the last route's background.
    run("@@message,New,normal,black");
    EXPECT_EQ(registeredImages[0].id, 0);
    EXPECT_EQ(stageSlots[0].slotNumber, 0);
}

TEST_F(MessageWindowTest, MescatAppendsFromTheLastLine)
{
    StartGame("3");
    LoadScript({"@@label a"});
    auto run = [](const std::string& line) { ExecuteScriptLine(line.c_str(), scriptStore); };
    run("@@message,Hello$World");
    typewriterLine = 1;
    typewriterChars = 5;
    clickWait = 0;
    skipMode = 1;
    run("@@mescat,Again$More,ra$rb");
    skipMode = 0;
    EXPECT_STREQ(messageLines[1], "WorldAgain");
    EXPECT_STREQ(messageLines[2], "More");
    EXPECT_STREQ(rubyLines[1], "ra");
    EXPECT_EQ(messageLastLine, 2);
    EXPECT_EQ(messageLastLineLength, 4);
    EXPECT_EQ(clickWait, 1);   // also while skipping
    EXPECT_EQ(typewriterChars, 5);   // the typewriter goes on from where it stood
    EXPECT_EQ(backlogHead->lineCount, 3);
    EXPECT_STREQ(backlogHead->lines[2], "More");

    run("@@mescat,X$Y");   // the last line is the third: the rest is dropped
    EXPECT_STREQ(messageLines[2], "MoreX");
    run("@@mescat," + std::string(60, 'z'));
    EXPECT_EQ(strlen(messageLines[2]), 52u);
    run("@@mescat,emp$never");
    EXPECT_EQ(strlen(messageLines[2]), 52u);

    int before = seRing.next;
    run("@@mescat,s,null,SE,./se/none.ogg");
    EXPECT_EQ(seRing.next, before + 1);
    run("@@mescat,s,null,./se/none.ogg");
    EXPECT_EQ(seRing.next, before + 2);
}

TEST_F(MessageWindowTest, ViewpointCommand)
{
    StartGame("3");
    LoadScript({"@@label a"});
    auto run = [](const char* line) { ExecuteScriptLine(line, scriptStore); };
    run("@@chView,4");
    EXPECT_EQ(viewpoint, 3);
    run("@@chView");
    EXPECT_EQ(viewpoint, 0);
    run("@@chView");
    EXPECT_EQ(viewpoint, 1);
    EXPECT_EQ(skipButtonImage, skipButtonSets[1].off);
    EXPECT_NE(skipButtonSets[1].off, skipButtonSets[0].off);
    run("@@chView,3");
    EXPECT_EQ(windowImage, windowImages[2]);
    run("@@chView,4");
    EXPECT_EQ(windowImage, windowImages[2]);   // viewpoint 3 keeps the last window image
}

TEST_F(MessageWindowTest, WindowOpacityLevels)
{
    StartGame("3");
    struct Case {
        int level, alpha;
    };
    for (Case c : {Case{10, 255}, Case{0, 0}, Case{5, 127}, Case{3, 76}, Case{11, 127}, Case{-1, 127}}) {
        opacityLevel = c.level;
        SetWindowOpacity();
        EXPECT_EQ(windowAlpha, c.alpha) << c.level;
    }
}

} // namespace

namespace {

// The window's buttons answer the mouse only in frames that draw them: not over a message whose
// first line is blank, nor during the display's start-up before its message panel is open.
TEST_F(MessageWindowTest, WindowButtonsAnswerOnlyWhileDrawn)
{
    StartGame("1", "1");   // 1280 x 720
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int clickPoll;
        bool shown;
    } cases[] = {
        {"a message", {"@@message,Hello$emp$emp"}, 10, true},
        {"a message with a blank first line", {"@@message,emp$Hello$emp"}, 10, false},
        {"the display's start-up", {"@@armerOn"}, 30, false},
        {"the display started up", {"@@armerOn", "@@message,Hello$emp$emp"}, 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetUsaHud();
        ClearMessage();
        autoMode = 0;
        inputLock = 0;
        clickWait = 0;
        // A message after the case's lines: the script does not run out, back to the title.
        std::vector<std::string> lines = c.lines;
        lines.push_back("@@message,next$emp$emp");
        LoadScript(lines);
        // A click where the Auto button stands.
        RunFrames(c.clickPoll + 3, PeriodicClicks(c.clickPoll, 1000, 1553 * 2 / 3, 976 * 2 / 3));
        ASSERT_GT(frames.size(), static_cast<size_t>(c.clickPoll));
        ASSERT_GT(frames[c.clickPoll - 1].currentLine, 0) << "the case's lines ran";
        EXPECT_EQ(frames[c.clickPoll - 1].ImageDraws("./01/Skip_Off.png") > 0, c.shown) << "the buttons drawn";
        EXPECT_EQ(autoMode, c.shown ? 1 : 0) << "the Auto button answered";
    }
}

}  // namespace
