// Choices: shown by "@@select", picked by a click at window pixels, and the jump to the label.
#include <cstring>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "support/script_fixture.h"

namespace {

class ChoiceTest : public PlayScreenTest {
protected:
    const std::vector<std::string> script = {
        "@@message,Pick",                    // 0
        "@@select,Left@@l,Middle@@m,Right@@r",   // 1
        "@@name,fallthrough",                // 2
        "@@message,after select",            // 3
        "@@label l",                         // 4
        "@@name,left",                       // 5
        "@@message,done",                    // 6
        "@@label m",                         // 7
        "@@name,middle",                     // 8
        "@@message,done",                    // 9
        "@@label r",                         // 10
        "@@name,right",                      // 11
        "@@message,done",                    // 12
    };

    // Advances the first message with a click at frame 25 (the input lock held at the start
    // is released after 100 ms, and a click needs 200 ms more), then clicks (x, y) at frame 50.
    static InputScript ClickAt(int x, int y, int advanceX = 200, int advanceY = 600)
    {
        return [=](int poll, KitInjectedInput& in) {
            in.mouseX = poll < 35 ? advanceX : x;
            in.mouseY = poll < 35 ? advanceY : y;
            in.mouseButtons = (poll == 25 || poll == 50) ? MOUSE_LEFT : 0;
        };
    }
};

// The height of a label drawn in the default font (16 px) at full screen.
constexpr int kDefaultLabelHeight = 16;

struct WindowCase {
    const char* windowSize;
    int width, height;
};

class ChoiceWindowTest : public ChoiceTest, public ::testing::WithParamInterface<WindowCase> {};

// The boxes, their texts and the hit test follow the window size like the rest of the screen.
TEST_P(ChoiceWindowTest, BoxesTextsAndHitTestAreScaled)
{
    const WindowCase& c = GetParam();
    StartGame("3", c.windowSize);
    LoadScript(script);
    auto sx = [&](int x) { return x * c.width / 1920; };
    auto sy = [&](int y) { return y * c.height / 1080; };
    // The middle of box 2 (design 960, 350) in window pixels.
    RunFrames(56, ClickAt(sx(960), sy(350), sx(200), sy(600)));
    ASSERT_EQ(frames[40].choiceUiActive, 1);
    std::vector<std::pair<int, int>> boxes;
    for (const KitDrawCall& call : frames[40].draws)
        if (call.op == "DrawGraphStretched" && call.path == "./01/Choice_Off.png") boxes.push_back({call.x1, call.y1});
    EXPECT_EQ(boxes, (std::vector<std::pair<int, int>>{{sx(310), sy(200)}, {sx(310), sy(300)}, {sx(310), sy(400)}}));
    bool textPlaced = false;
    for (const KitDrawCall& call : frames[40].draws)
        if (call.text == "Right") textPlaced = call.x1 == sx(360) && call.y1 == sy(430);
    EXPECT_TRUE(textPlaced);
    EXPECT_EQ(frames[50].choicePending, 0);
    // The labels are drawn in the default font at its own 16 px, whatever the window's size:
    // scaled with the window they shrank to 11 and 8 px, which cannot be read.
    int labels = 0;
    for (const KitDrawCall& call : frames[40].draws) {
        if (call.text != "Left" && call.text != "Middle" && call.text != "Right") continue;
        labels++;
        EXPECT_EQ(call.handle, kDefaultFont) << call.text;
        EXPECT_EQ(call.y2 - call.y1, kDefaultLabelHeight) << call.text;
    }
    EXPECT_EQ(labels, 3);
    EXPECT_STREQ(pendingSpeaker, "middle");
    EXPECT_STREQ(messageLines[0], "done");
    // The label line itself runs in the frame of the pick (a line without a command).
    EXPECT_TRUE(TraceContains("スクリプトエラー(7行目)"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChoiceWindowTest,
                         ::testing::Values(WindowCase{"1", 1280, 720}, WindowCase{"2", 960, 540},
                                           WindowCase{"3", 1920, 1080}));

TEST_F(ChoiceTest, UnscaledPlacesPickNothingInASmallWindow)
{
    StartGame("3", "1");
    LoadScript(script);
    // Box 2 at unscaled window pixels lies below box 3 of a 1280 x 720 window; the right end
    // of the boxes is the window's edge scaled, not 1610.
    RunFrames(56, ClickAt(400, 350));
    EXPECT_EQ(choicePending, 1);
    RunFrames(30, ClickAt(1090, 150));
    EXPECT_EQ(choicePending, 1);
}

struct PickCase {
    int x, y;
    const char* speaker;
};

class ChoicePickTest : public ChoiceTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(ChoicePickTest, PicksTheBoxUnderTheMouse)
{
    StartGame("3", "3");
    LoadScript(script);
    RunFrames(54, ClickAt(GetParam().x, GetParam().y));
    EXPECT_STREQ(pendingSpeaker, GetParam().speaker);
    EXPECT_EQ(choicePending, strcmp(GetParam().speaker, "mess") == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ChoicePickTest,
                         ::testing::Values(PickCase{1600, 450, "right"},   // box 3; x 1610 is still inside
                                           PickCase{310, 300, "left"},     // on the border of 1 and 2: the upper
                                           PickCase{1610, 200, "left"}, PickCase{960, 400, "middle"},
                                           // outside every box: the choice stays open
                                           PickCase{309, 250, "mess"}, PickCase{1611, 250, "mess"},
                                           PickCase{1000, 501, "mess"}));

TEST_F(ChoiceTest, HoveredBoxIsDrawnOpaque)
{
    StartGame("3", "3");
    LoadScript(script);
    RunFrames(45, ClickAt(800, 300));
    std::vector<int> alphas;
    for (const KitDrawCall& call : frames[40].draws)
        if (call.op == "DrawGraphStretched" && call.path == "./01/Choice_Off.png") alphas.push_back(call.blendParam);
    // y 300 lies in boxes 1 and 2.
    EXPECT_EQ(alphas, (std::vector<int>{255, 255, 128}));
}

TEST_F(ChoiceTest, TwoOptionsShowTwoBoxesOnly)
{
    StartGame("3", "3");
    std::vector<std::string> two = script;
    two[1] = "@@select,Left@@l,Right@@r";
    LoadScript(two);
    // A click where a third box would be picks nothing; then box 2 is picked.
    RunFrames(84, [](int poll, KitInjectedInput& in) {
        in.mouseX = poll < 35 ? 200 : 800;
        in.mouseY = poll < 35 ? 600 : (poll < 65 ? 450 : 350);
        in.mouseButtons = (poll == 25 || poll == 50 || poll == 80) ? MOUSE_LEFT : 0;
    });
    EXPECT_EQ(frames[60].choicePending, 1);
    int boxes = 0;
    for (const KitDrawCall& call : frames[40].draws)
        if (call.op == "DrawGraphStretched" && call.path == "./01/Choice_Off.png") boxes++;
    EXPECT_EQ(boxes, 2);
    EXPECT_FALSE(frames[40].Drew("Middle"));
    EXPECT_EQ(choicePending, 0);
    EXPECT_STREQ(pendingSpeaker, "right");
}

TEST_F(ChoiceTest, EmptyOptionsGetNoBox)
{
    StartGame("3", "3");
    std::vector<std::string> gappy = script;
    // The first option has neither text nor label: the second takes box 1.
    gappy[1] = "@@select,@@,Right@@r";
    LoadScript(gappy);
    RunFrames(56, ClickAt(960, 250));
    EXPECT_TRUE(frames[40].Drew("Right"));
    EXPECT_EQ(choicePending, 0);
    EXPECT_STREQ(pendingSpeaker, "right");
}

TEST_F(ChoiceTest, OnlyEmptyOptionsLeaveNoChoicePending)
{
    StartGame("3", "3");
    LoadScript(script);
    for (const char* line : {"@@select,@@", "@@select,@@@,@@"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ExecuteScriptLine(line, scriptStore), 1);
        EXPECT_EQ(choicePending, 0);
        EXPECT_EQ(choiceUiActive, 0);
    }
    EXPECT_EQ(TraceCount("スクリプトエラー"), 2);
}

TEST_F(ChoiceTest, MissingLabelGoesOnAfterTheSelect)
{
    StartGame("3", "3");
    std::vector<std::string> broken = script;
    broken[1] = "@@select,Lost@@nowhere,Right@@r";
    LoadScript(broken);
    RunFrames(56, ClickAt(800, 250));
    EXPECT_EQ(choicePending, 0);
    EXPECT_STREQ(pendingSpeaker, "fallthrough");
    EXPECT_STREQ(messageLines[0], "after select");
    EXPECT_TRUE(TraceContains("スクリプトエラー；条件分岐のラベルが間違っているよ(-1 行目 nowhere )"));
}

TEST_F(ChoiceTest, HeldAdvanceClickDoesNotPick)
{
    StartGame("3", "3");
    LoadScript(script);
    // The click that advances the message is held over box 1 for a while.
    RunFrames(45, [](int poll, KitInjectedInput& in) {
        in.mouseX = 800;
        in.mouseY = 250;
        in.mouseButtons = (poll >= 25 && poll < 35) ? MOUSE_LEFT : 0;
    });
    EXPECT_EQ(choicePending, 1);
    EXPECT_EQ(choiceUiActive, 1);
}

// Skipping runs over a message to the choice, which then stands with that message not marked
// complete: the first click on a box picks, however the skipping was started and whether Ctrl
// is still held.
struct SkipPickCase {
    const char* what;
    bool skipButton;     // skipping started by the window's Skip button, else by Ctrl
    int ctrlUpAt;        // the poll from which Ctrl is up
};

class ChoiceAfterSkipTest : public ChoiceTest, public ::testing::WithParamInterface<SkipPickCase> {};

TEST_P(ChoiceAfterSkipTest, OneClickPicks)
{
    const SkipPickCase& c = GetParam();
    StartGame("3", "3");
    std::vector<std::string> skipped = script;
    skipped.insert(skipped.begin() + 1, "@@message,Skipped over to the choice");
    LoadScript(skipped);
    RunFrames(90, [&c](int poll, KitInjectedInput& in) {
        in.keys[KEY_LCONTROL] = !c.skipButton && poll >= 25 && poll < c.ctrlUpAt ? 1 : 0;
        // The Skip button, then one click on box 2.
        in.mouseX = poll < 60 ? 1784 : 960;
        in.mouseY = poll < 60 ? 864 : 350;
        in.mouseButtons = (c.skipButton && poll == 25) || (poll >= 60 && poll < 63) ? MOUSE_LEFT : 0;
    });
    ASSERT_EQ(frames[59].choicePending, 1);
    // The frame of the pick runs the label line of box 2 (Ctrl-skipping then runs on).
    int picked = 60;
    while (picked < 63 && frames[picked].choicePending) picked++;
    ASSERT_EQ(frames[picked].choicePending, 0) << "the click did not pick";
    EXPECT_EQ(frames[picked].currentLine, 9) << "after the line of \"@@label m\"";
    if (c.skipButton) {
        EXPECT_EQ(skipMode, 0) << "the click stops skipping";
        EXPECT_STREQ(pendingSpeaker, "middle");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Skips, ChoiceAfterSkipTest,
    ::testing::Values(SkipPickCase{"SkipButton", true, 0}, SkipPickCase{"CtrlHeldAtTheClick", false, 1000},
                      SkipPickCase{"CtrlLetGoBeforeTheClick", false, 45}),
    [](const ::testing::TestParamInfo<SkipPickCase>& info) { return std::string(info.param.what); });

TEST_F(ChoiceTest, TitleDropsAPendingChoice)
{
    StartGame("3", "3");
    LoadScript(script);
    std::string line = "@@select,A@@a";
    ExecuteScriptLine(line.c_str(), scriptStore);
    ASSERT_EQ(choicePending, 1);
    LoadChoiceImages();
    EXPECT_EQ(choicePending, 0);
    EXPECT_EQ(choiceUiActive, 0);
    EXPECT_EQ(PickChoice(), 0);
}

} // namespace
