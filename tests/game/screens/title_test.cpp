// The title screen through WinMain: music, pointer, selection keys, Start and the ways out.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/core.h"
#include "game/core/startup.h"
#include "game/screens/screens.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "platform/platform.h"
#include "support/game_fixture.h"

namespace {

class TitleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitAutomationInstall();
        ASSERT_FALSE(EnterTempGameFolder().empty());
        ASSERT_TRUE(PrepareGameStart());
    }
    void TearDown() override
    {
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }

    // The design y at which the title warps the mouse for a selection, in window pixels.
    static int WarpY(int selection) { return static_cast<int>((527 + 115 * selection) * (720 / 1080.0)); }
};

TEST_F(TitleTest, OpensWithLoopedMenuMusicAndThePointerOnStart)
{
    std::vector<int> playing;
    int x = -1, y = -1;
    bool polled = false;   // the start-up's black frame comes before the title's first poll
    KitAutomationSetPresentHook([&](int) {
        if (!polled || scene != SCENE_TITLE) return;
        if (playing.empty()) GetMousePosition(&x, &y);
        playing.push_back(IsSoundPlaying(menuBgm));
    });
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& input) {
        polled = true;
        input.close = poll >= 40;
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(x, 998);   // design (1498, 527) in a 1280 x 720 window
    EXPECT_EQ(y, 351);
    // 40 frames of 40 ms: the half-second tune has looped a few times and still plays.
    ASSERT_GE(playing.size(), 39u);
    EXPECT_EQ(playing.front(), 1);
    EXPECT_EQ(playing.back(), 1);
}

TEST_F(TitleTest, HeldDownMovesTheSelectionEvery250Milliseconds)
{
    std::vector<int> warpYs, warpTimes;
    int lastY = -1;
    bool polled = false;   // the start-up's black frame comes before the title's first poll
    KitAutomationSetPresentHook([&](int) {
        if (!polled) return;
        int x = 0, y = 0;
        GetMousePosition(&x, &y);
        if (lastY >= 0 && y != lastY) {
            warpYs.push_back(y);
            warpTimes.push_back(KitAutomationClock());
        }
        lastY = y;
    });
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& input) {
        polled = true;
        input.keys[KEY_DOWN] = poll >= 3 && poll < 40;
        input.close = poll >= 45;
    });
    EXPECT_EQ(WinMain(), 0);
    // From Start (0): Load, Options, Gift, Exit, Start, ...
    ASSERT_GE(warpYs.size(), 5u);
    for (size_t i = 0; i < warpYs.size(); ++i) EXPECT_EQ(warpYs[i], WarpY((i + 1) % 5)) << i;
    for (size_t i = 1; i < warpTimes.size(); ++i) EXPECT_GT(warpTimes[i] - warpTimes[i - 1], 250);
    EXPECT_TRUE(TraceContains("下のキーが押されたね 0"));
}

TEST_F(TitleTest, WheelAndUpMoveTheOtherWay)
{
    std::vector<int> ys;
    KitAutomationSetPresentHook([&](int) {
        int x = 0, y = 0;
        GetMousePosition(&x, &y);
        ys.push_back(y);
    });
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        // Keys act from 250 ms after the last input (the start of the clock).
        input.wheel = poll == 10 ? 1 : 0;            // away from the player: up
        input.keys[KEY_UP] = poll >= 20 && poll < 22;
        input.close = poll >= 30;
    });
    EXPECT_EQ(WinMain(), 0);
    ASSERT_GE(ys.size(), 29u);
    EXPECT_EQ(ys[8], WarpY(0));
    EXPECT_EQ(ys[14], WarpY(4));   // Start, up: Exit
    EXPECT_EQ(ys[26], WarpY(3));   // then Gift
}

TEST_F(TitleTest, StartLoadsTheFirstScriptAndEntersThePlayScreen)
{
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", std::vector<std::string>(50, "@@label,a")));
    bool played = false;
    KitAutomationSetPresentHook([&](int) { played = played || scene == SCENE_PLAY; });
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        input.keys[KEY_RETURN] = poll == 3;   // the pointer rests on Start
        input.close = poll >= 10;
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_TRUE(played);
    EXPECT_STREQ(scriptStore.name, "./script/kvo.qdz7");
    EXPECT_EQ(scriptStore.lineCount, 50);
    EXPECT_TRUE(TraceContains("ゲームをはじめようか"));
    EXPECT_EQ(menuBgm, -1);   // the menu music was released
}

TEST_F(TitleTest, ExitPlaysTheDecideSoundWaitsAndEndsWithZero)
{
    int clockAtPress = -1;
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& input) {
        input.keys[KEY_UP] = poll == 10;                // Start -> Exit
        input.keys[KEY_RETURN] = poll == 20;
        if (poll == 20) clockAtPress = KitAutomationClock();
        input.close = poll >= 200;                      // not reached
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_TRUE(TraceContains("またね"));
    EXPECT_GE(KitAutomationClock() - clockAtPress, 1000);
    EXPECT_EQ(scene, SCENE_QUIT);
    bool exists = true;
    EXPECT_GT(CreateNamedLock("VALT", &exists), 0);
    EXPECT_FALSE(exists);
}

TEST_F(TitleTest, EscapeEndsTheProgramLikeExit)
{
    int clockAtPress = -1;
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& input) {
        input.keys[KEY_ESCAPE] = poll >= 5;
        if (poll == 5) clockAtPress = KitAutomationClock();
        input.close = poll >= 200;
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_GE(KitAutomationClock() - clockAtPress, 1000);
    EXPECT_EQ(scene, SCENE_QUIT);
    EXPECT_FALSE(TraceContains("ゲームをはじめようか"));
}

TEST_F(TitleTest, WindowCloseEndsTheProgramLikeExit)
{
    int clockAtClose = -1;
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& input) {
        input.close = poll >= 5;
        if (poll == 5) clockAtClose = KitAutomationClock();
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_GE(KitAutomationClock() - clockAtClose, 1000);
    EXPECT_EQ(scene, SCENE_QUIT);
}

TEST_F(TitleTest, GiftHighlightsButDoesNothing)
{
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        if (poll == 10) {
            input.mouseX = 998;   // the mouse onto Gift
            input.mouseY = WarpY(3);
        }
        input.keys[KEY_RETURN] = poll == 15;
        input.close = poll >= 20;
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_TRUE(TraceContains("おまけ画面に行くつもりなのかい？"));
    EXPECT_FALSE(TraceContains("ゲームをはじめようか"));
}

}  // namespace
