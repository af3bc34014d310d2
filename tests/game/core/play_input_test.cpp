// The play screen's input, frame by frame with injected input on the running kit.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "support/game_fixture.h"

namespace {

class PlayInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitAutomationInstall();
        ASSERT_FALSE(EnterTempGameFolder().empty());
        windowWidth = 1280;
        windowHeight = 720;
        windowSize = 1;
        xScale = windowWidth / 1920.0;
        yScale = windowHeight / 1080.0;
        SetScreenMode(windowWidth, windowHeight, 32, 60);
        ASSERT_EQ(StartLibrary(), 0);
        KitAutomationSetInputScript([this](int, KitInjectedInput& input) {
            input = next;
            next.wheel = 0;   // a wheel turn counts once
        });
        next.mouseX = 640;    // the middle of the window: outside the band and the buttons
        next.mouseY = 400;
        // Distinct stand-in handles for each button state, so the images can be told apart.
        for (int v = 0; v < 4; ++v) {
            saveButtonSets[v] = {110, 111, 112, 113};
            loadButtonSets[v] = {120, 121, 122, 123};
            autoButtonSets[v] = {130, 131, 132, 133};
            skipButtonSets[v] = {140, 141, 142, 143};
            configButtonSets[v] = {150, 151, 152, 153};
        }
        logButtonSet = {160, 161, 162, 163};
        returnButtonSet = {170, 171, 172, 173};
        saveButtonImage = 110;
        loadButtonImage = 120;
        autoButtonImage = 130;
        skipButtonImage = 140;
        configButtonImage = 150;
        logButtonImage = 160;
        returnButtonImage = 170;
        viewpoint = 0;
        KitAutomationAdvanceClock(10000);
        scene = SCENE_PLAY;
        ReadyForClick();
    }
    void TearDown() override
    {
        EndLibrary();
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }

    // A complete message waiting for its click, with the lock released long ago.
    void ReadyForClick()
    {
        inputLock = 0;
        lastInputTime = KitAutomationClock();
        messageComplete = 1;
        clickWait = 1;
    }

    // One play-screen frame ms after the last one.
    void Frame(int ms = 20)
    {
        KitAutomationAdvanceClock(ms);
        ProcessWindowMessages();
        RunPlayScreenInput();
    }

    void SetKey(int scanCode, bool down) { next.keys[scanCode] = down ? 1 : 0; }

    KitInjectedInput next;
};

TEST_F(PlayInputTest, ClickWithinTwoHundredMillisecondsIsIgnored)
{
    struct Case { int gap; bool advances; };
    for (const Case c : {Case{150, false}, Case{200, false}, Case{201, true}}) {
        SCOPED_TRACE(c.gap);
        ReadyForClick();
        next.mouseButtons = MOUSE_LEFT;
        Frame(c.gap);
        next.mouseButtons = 0;
        EXPECT_EQ(clickWait, c.advances ? 0 : 1);
        EXPECT_EQ(messageComplete, c.advances ? 0 : 1);
        EXPECT_EQ(inputLock, c.advances ? 1 : 0);
    }
}

TEST_F(PlayInputTest, EnterAndWheelTowardThePlayerAdvanceToo)
{
    SetKey(KEY_RETURN, true);
    Frame(300);
    EXPECT_EQ(clickWait, 0);
    SetKey(KEY_RETURN, false);
    ReadyForClick();
    next.wheel = -1;
    Frame(300);
    EXPECT_EQ(clickWait, 0);
}

TEST_F(PlayInputTest, ClickFreeBand)
{
    struct Case { int x, y; bool advances; };
    const Case cases[] = {{1280, 72, false}, {0, 0, false}, {1281, 72, true}, {1280, 73, true},
                          {-5, 10, true}, {10, -5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        ReadyForClick();
        next.mouseX = c.x;
        next.mouseY = c.y;
        next.mouseButtons = MOUSE_LEFT;
        Frame(300);
        next.mouseButtons = 0;
        EXPECT_EQ(clickWait, c.advances ? 0 : 1);
    }
}

TEST_F(PlayInputTest, LockHoldsWhilePressedAndReleasesAfterOneHundredMilliseconds)
{
    inputLock = 1;
    next.mouseButtons = MOUSE_LEFT;
    for (int i = 0; i < 5; ++i) Frame(200);   // held: the lock is renewed every frame
    EXPECT_EQ(inputLock, 1);
    EXPECT_EQ(lastInputTime, KitAutomationClock());
    next.mouseButtons = 0;
    Frame(100);
    EXPECT_EQ(inputLock, 1);
    Frame(1);
    EXPECT_EQ(inputLock, 0);
    EXPECT_TRUE(TraceContains("ロックを解除したよ"));
    // An inactive window keeps the lock.
    inputLock = 1;
    next.active = false;
    Frame(500);
    EXPECT_EQ(inputLock, 1);
}

TEST_F(PlayInputTest, HoldsKeepTheClickWait)
{
    for (int hold = 0; hold < 2; ++hold) {
        SCOPED_TRACE(hold);
        ReadyForClick();
        sequenceWait = hold == 0;
        chimeHold = hold == 1;
        next.mouseButtons = MOUSE_LEFT;
        Frame(300);
        next.mouseButtons = 0;
        EXPECT_EQ(clickWait, 1);
        EXPECT_EQ(messageComplete, 0);
    }
}

TEST_F(PlayInputTest, ClickOnAnIncompleteMessageShowsItWhole)
{
    messageComplete = 0;
    messageLastLine = 2;
    messageLastLineLength = 10;
    typewriterLine = 0;
    typewriterChars = 3;
    next.mouseButtons = MOUSE_LEFT;
    Frame(300);
    EXPECT_EQ(typewriterLine, 2);
    EXPECT_EQ(typewriterChars, 10);
    EXPECT_EQ(clickWait, 1);
    EXPECT_EQ(inputLock, 1);
}

TEST_F(PlayInputTest, RightClickHidesTheWindowAndAClickBringsItBack)
{
    next.mouseButtons = MOUSE_RIGHT;
    Frame(300);
    EXPECT_EQ(windowHidden, 1);
    next.mouseButtons = 0;
    Frame(200);   // let the lock go
    next.mouseButtons = MOUSE_LEFT;
    Frame(300);
    EXPECT_EQ(windowHidden, 0);
    EXPECT_EQ(clickWait, 1);   // the click only brought the window back
}

TEST_F(PlayInputTest, CtrlSkipsWhileHeldAndRestoresTheFrameWait)
{
    textSpeed = 4;
    frameWaitMs = 30;
    SetKey(KEY_LCONTROL, true);
    Frame();   // the key array is read at the end of the frame
    EXPECT_EQ(skipMode, 0);
    Frame();
    EXPECT_EQ(skipMode, 1);
    EXPECT_EQ(ctrlSkip, 1);
    EXPECT_EQ(frameWaitMs, 5);
    EXPECT_EQ(skipButtonImage, 141);
    SetKey(KEY_LCONTROL, false);
    Frame();
    Frame();
    EXPECT_EQ(skipMode, 0);
    EXPECT_EQ(ctrlSkip, 0);
    EXPECT_EQ(frameWaitMs, 30);
    EXPECT_EQ(skipButtonImage, 140);
}

TEST_F(PlayInputTest, ATogglesAutoMode)
{
    clickWait = 0;
    SetKey(KEY_A, true);
    Frame();
    Frame();
    EXPECT_EQ(autoMode, 1);
    EXPECT_EQ(autoButtonImage, 131);
    EXPECT_EQ(inputLock, 1);
}

// E, A and M act once per press, whether the press is a tap or held well past the input lock
// that the action sets; a second press acts again.
TEST_F(PlayInputTest, ToggleKeysActOncePerPressHoweverLongHeld)
{
    clickWait = 0;
    std::snprintf(scriptStore.name, sizeof scriptStore.name, "./script/press.txt");
    struct Key { const char* name; int scanCode; int (*actions)(); };
    const Key keys[] = {
        {"E: the text edge", KEY_E, [] { return static_cast<int>(edgeText); }},
        {"A: auto mode", KEY_A, [] { return static_cast<int>(autoMode); }},
        {"M: the script name trace", KEY_M, [] { return TraceCount("./script/press.txt"); }},
    };
    for (const Key& key : keys) {
        for (int holdMs : {20, 100, 120, 150, 400, 1500}) {
            SCOPED_TRACE(::testing::Message() << key.name << ", held " << holdMs << " ms");
            for (int press = 0; press < 2; ++press) {
                int changes = 0;
                int last = key.actions();
                auto frame = [&] {
                    Frame(20);
                    if (key.actions() != last) ++changes;
                    last = key.actions();
                };
                SetKey(key.scanCode, true);
                for (int held = 0; held < holdMs; held += 20) frame();
                SetKey(key.scanCode, false);
                for (int i = 0; i < 15; ++i) frame();   // up long enough for the lock to open
                EXPECT_EQ(changes, 1) << "press " << press + 1;
            }
        }
    }
}

TEST_F(PlayInputTest, AutoModeAdvancesTwoSecondsAfterTheMessageCompleted)
{
    autoMode = 1;
    mouseX = 640;
    mouseY = 400;
    messageCompleteTime = KitAutomationClock();
    KitAutomationAdvanceClock(2000);
    RunAutoAdvance();
    EXPECT_EQ(clickWait, 1);
    KitAutomationAdvanceClock(1);
    RunAutoAdvance();
    EXPECT_EQ(clickWait, 0);
    EXPECT_EQ(messageComplete, 0);
    // In the band the message is taken as seen but the click wait stays.
    clickWait = 1;
    messageComplete = 1;
    mouseX = 10;
    mouseY = 10;
    RunAutoAdvance();
    EXPECT_EQ(clickWait, 1);
    EXPECT_EQ(messageComplete, 0);
}

TEST_F(PlayInputTest, ArrowKeysStepLevelsEveryThreeHundredMillisecondsUpToTheLimits)
{
    bgmLevel = 3;
    seLevel = 9;
    SetKey(KEY_DOWN, true);
    std::vector<int> changes;
    int level = bgmLevel;
    for (int i = 0; i < 40; ++i) {
        Frame(50);
        if (bgmLevel != level) {
            changes.push_back(KitAutomationClock());
            level = bgmLevel;
        }
    }
    EXPECT_EQ(bgmLevel, 0);
    ASSERT_EQ(changes.size(), 3u);
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_GT(changes[i] - changes[i - 1], 300);
    // At the limit the trace comes every frame once 300 ms have passed since the last step.
    EXPECT_GE(TraceCount("ごめんね、BGM音量はこれより下げられないかな・・・"), 15);
    EXPECT_TRUE(TraceContains("BGMのレベルを0 音量を0に変えたよ"));
    SetKey(KEY_DOWN, false);

    SetKey(KEY_RIGHT, true);
    for (int i = 0; i < 20; ++i) Frame(50);
    EXPECT_EQ(seLevel, 10);
    EXPECT_TRUE(TraceContains("ごめんね、SE音量はこれより上げられないかな・・・"));
}

// A level the keys set is in the settings row at once: the config screen reads the row when it
// opens and a new run starts from it. The other columns stay as they were.
TEST_F(PlayInputTest, LevelKeysWriteTheLevelsToTheSettingsRow)
{
    GameSettingsRow row;
    row.dgmVol = "5";
    row.seVol = "5";
    row.speed = "4";
    ASSERT_TRUE(MakeGameDatabases({row}));
    LoadSettings();
    struct Press { const char* name; int scanCode; int presses; int bgm, se; };
    const Press presses[] = {
        {"Up twice", KEY_UP, 2, 7, 5},
        {"Left twice", KEY_LEFT, 2, 7, 3},
        {"Right once", KEY_RIGHT, 1, 7, 4},
        {"Down four times", KEY_DOWN, 4, 3, 4},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        for (int i = 0; i < p.presses; ++i) {
            SetKey(p.scanCode, true);
            Frame(20);
            SetKey(p.scanCode, false);
            Frame(400);
        }
        EXPECT_EQ(bgmLevel, p.bgm);
        EXPECT_EQ(seLevel, p.se);
        EXPECT_EQ(ReadParameterInt("dgm_vol"), p.bgm);
        EXPECT_EQ(ReadParameterInt("se_vol"), p.se);
    }
    EXPECT_EQ(ReadParameterInt("speed"), 4);
    EXPECT_EQ(ReadParameterInt("main_vol"), 10);
    // What the config screen shows when it opens: the read gives the keys' levels back.
    bgmLevel = seLevel = 0;
    LoadSettings();
    EXPECT_EQ(bgmLevel, 3);
    EXPECT_EQ(seLevel, 4);
    EXPECT_EQ(bgmVolume, 76);
}

TEST_F(PlayInputTest, ShiftSRequestsOneScreenshotPerThreeHundredFiftyMilliseconds)
{
    SetKey(KEY_LSHIFT, true);
    SetKey(KEY_S, true);
    std::vector<int> requests;
    for (int i = 0; i < 30; ++i) {
        Frame(50);
        if (screenshotPending) {
            requests.push_back(KitAutomationClock());
            screenshotPending = 0;   // the frame loop takes it
        }
    }
    ASSERT_GE(requests.size(), 3u);
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_GT(requests[i] - requests[i - 1], 350);
}

struct ButtonCase {
    const char* name;
    int designX, designY;
    int id;
    KitHandle* image;
    KitHandle off, on, over;
};

TEST_F(PlayInputTest, WindowButtonsHoverAndAct)
{
    const ButtonCase cases[] = {
        {"Save", 1553, 864, 1, &saveButtonImage, 110, 111, 112},
        {"Load", 1553, 920, 2, &loadButtonImage, 120, 121, 122},
        {"Auto", 1553, 976, 3, &autoButtonImage, 130, 131, 132},
        {"Skip", 1784, 864, 4, &skipButtonImage, 140, 141, 142},
        {"Config", 1784, 920, 5, &configButtonImage, 150, 151, 152},
        {"Log", 1734, 976, 6, &logButtonImage, 160, 161, 162},
        {"Title", 1833, 976, 7, &returnButtonImage, 170, 171, 172},
    };
    // The Title button's press goes back to the title (its own test below); hover only here.
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene = SCENE_PLAY;
        autoMode = 0;
        skipMode = 0;
        ReadyForClick();
        next.mouseX = static_cast<int>(c.designX * xScale);
        next.mouseY = static_cast<int>(c.designY * yScale);
        Frame(300);
        EXPECT_EQ(windowButtonHover, c.id);
        EXPECT_EQ(*c.image, c.over);
        ApplyWindowButtonHover();
        EXPECT_EQ(*c.image, c.off);
        EXPECT_EQ(windowButtonHover, 0);

        if (c.id == 7) continue;
        next.mouseButtons = MOUSE_LEFT;
        Frame(300);
        next.mouseButtons = 0;
        EXPECT_EQ(*c.image, c.on);
        EXPECT_EQ(inputLock, 1);
        EXPECT_EQ(clickWait, 1);   // a button press is not a click on the text
        Frame(300);                 // let the lock go
    }
}

TEST_F(PlayInputTest, WindowButtonsChangeScenesAndModes)
{
    struct Case { int designX, designY; int scene; };
    const Case scenes[] = {{1460, 844, SCENE_SAVE}, {1646, 940, SCENE_LOAD}, {1877, 900, SCENE_CONFIG}};
    for (const Case& c : scenes) {
        scene = SCENE_PLAY;
        ReadyForClick();
        next.mouseX = static_cast<int>(c.designX * xScale);
        next.mouseY = static_cast<int>(c.designY * yScale);
        next.mouseButtons = MOUSE_LEFT;
        Frame(300);
        next.mouseButtons = 0;
        EXPECT_EQ(scene, c.scene);
        EXPECT_EQ(returnScene, SCENE_PLAY);
        Frame(300);
    }
    // The Save button keeps its on image while the save screen is the scene.
    scene = SCENE_SAVE;
    saveButtonImage = 111;
    windowButtonHover = 1;
    ApplyWindowButtonHover();
    EXPECT_EQ(saveButtonImage, 111);
}

TEST_F(PlayInputTest, TitleButtonGoesBackToTheTitle)
{
    next.mouseX = static_cast<int>(1833 * xScale);
    next.mouseY = static_cast<int>(976 * yScale);
    next.mouseButtons = MOUSE_LEFT;
    autoMode = 1;
    Frame(300);
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_EQ(autoMode, 0);
    EXPECT_EQ(suspendedGame, 1);
}

TEST_F(PlayInputTest, LogAndTitleShareTheThirdRowWithAGap)
{
    // Between design x 1778 and 1790 neither button answers.
    next.mouseX = static_cast<int>(1784 * xScale);
    next.mouseY = static_cast<int>(976 * yScale);
    Frame(300);
    EXPECT_EQ(windowButtonHover, 0);
    // Outside every row: nothing.
    next.mouseY = static_cast<int>(890 * yScale);
    Frame(300);
    EXPECT_EQ(windowButtonHover, 0);
}

TEST_F(PlayInputTest, SkipButtonIsRefusedBeyondTheReadLine)
{
    skipReadOnly = 1;
    scriptStore.currentLine = 10;
    readLine = 5;
    next.mouseX = static_cast<int>(1784 * xScale);
    next.mouseY = static_cast<int>(864 * yScale);
    next.mouseButtons = MOUSE_LEFT;
    Frame(300);
    EXPECT_EQ(skipMode, 0);
    EXPECT_EQ(skipButtonImage, 142);
    next.mouseButtons = 0;
    Frame(300);
    readLine = 10;
    next.mouseButtons = MOUSE_LEFT;
    Frame(300);
    EXPECT_EQ(skipMode, 1);
    EXPECT_EQ(skipButtonImage, 141);
}

TEST_F(PlayInputTest, OwnCursorHidesAfterFiveSecondsWithoutMovement)
{
    mouseAutoHide = 1;
    Frame(20);
    EXPECT_EQ(cursorVisible, 1);
    Frame(5000);
    EXPECT_EQ(cursorVisible, 1);
    Frame(1);
    EXPECT_EQ(cursorVisible, 0);
    EXPECT_TRUE(TraceContains("マウスを消したよ"));
    next.mouseX += 1;
    Frame(20);
    EXPECT_EQ(cursorVisible, 1);
}

}  // namespace
