// The config screen: every control of both pages at two window sizes, hover images, the
// ways out with and without the write-back, mutes and steps, window sizes (refused ones too).
#include <functional>

#include "game/core/startup.h"
#include "game/message/message.h"
#include "game/sound/sound.h"
#include "kit/kit_handles.h"
#include "kit/kit_internal.h"
#include "game/screens/config_local.h"
#include "tests/game/screens/config_fixture.h"

namespace {

struct ControlCase {
    const char* name;
    int page;                    // 2: the page 2 tab is clicked first
    double x, y;                 // the design point clicked
    int x1, y1, x2, y2;          // the control whose image is checked in the last frame
    const char* image;
    std::function<void()> check;
    int result = SCENE_QUIT;     // the scene the screen returns (the Escape after the script ends the game)
};

std::vector<ControlCase> ControlCases()
{
    return {
        {"window 960 x 540", 1, 500, 218, 383, 182, 625, 254, "./02/Size2_on.png",
         [] { EXPECT_EQ(windowSize, 2); EXPECT_EQ(windowWidth, 960); EXPECT_EQ(fullScreen, 0); }},
        {"window 1280 x 720", 1, 234, 218, 113, 182, 355, 254, "./02/Size1_on.png",
         [] { EXPECT_EQ(windowSize, 1); EXPECT_EQ(windowHeight, 720); EXPECT_EQ(fullScreen, 0); }},
        {"full screen", 1, 773, 218, 652, 182, 894, 254, "./02/Size3_on.png",
         [] { EXPECT_EQ(windowSize, 3); EXPECT_EQ(windowWidth, 1920); EXPECT_EQ(fullScreen, 1); }},
        {"own cursor on", 1, 234, 383, 113, 347, 355, 419, "./02/gS_ON_on.png", [] { EXPECT_EQ(mouseDesign, 1); }},
        {"own cursor off (selected)", 1, 504, 383, 383, 347, 625, 419, "./02/gS_OFF_on.png",
         [] { EXPECT_EQ(mouseDesign, 0); }},
        {"auto-hide on", 1, 234, 545, 113, 509, 355, 581, "./02/gS_ON_on.png", [] { EXPECT_EQ(mouseAutoHide, 1); }},
        {"BGM mute", 1, 1002, 314, 986, 298, 1018, 330, "./02/vol_off_on.png",
         [] { EXPECT_EQ(bgmLevel, 0); EXPECT_EQ(mutedBgmLevel, 5); }},
        {"SE step 8", 1, 1029 + 78 * 7 + 36, 475, 1575, 460, 1647, 490, "./02/voL_on.png",
         [] { EXPECT_EQ(seLevel, 8); EXPECT_EQ(seVolume, 204); }},
        {"master step 3", 1, 1029 + 78 * 2 + 36, 637, 1263, 622, 1335, 652, "./02/voL_off.png",
         [] { EXPECT_EQ(mainLevel, 3); }},
        {"defaults", 1, 1411, 865, 1290, 829, 1532, 901, "./02/init_off.png",
         [] { EXPECT_EQ(opacityLevel, 10); EXPECT_EQ(windowAlpha, 255); EXPECT_EQ(mouseDesign, 1); }},
        {"page 2 tab", 1, 1082, 990, 975, 952, 1190, 1027, "./02/pT_on.png", [] {}},
        {"skip read only on", 2, 234, 268, 113, 232, 355, 304, "./02/gS_ON_on.png",
         [] { EXPECT_EQ(skipReadOnly, 1); }},
        {"text speed 1", 2, 200, 461, 113, 425, 288, 497, "./02/T_Speed0_on.png",
         [] { EXPECT_EQ(textSpeed, 1); EXPECT_EQ(frameWaitMs, 5); EXPECT_FLOAT_EQ(bgmFadeStep, 127 / 30.0f); }},
        {"text speed 4", 2, 807, 461, 720, 425, 895, 497, "./02/T_Speed3_on.png",
         [] { EXPECT_EQ(textSpeed, 4); EXPECT_EQ(frameWaitMs, 30); }},
        {"text speed 3 (selected)", 2, 604, 461, 517, 425, 692, 497, "./02/T_Speed2_on.png",
         [] { EXPECT_EQ(textSpeed, 3); }},
        {"opacity step 1", 2, 153, 638, 117, 623, 189, 653, "./02/voL_on.png",
         [] { EXPECT_EQ(opacityLevel, 1); EXPECT_EQ(windowAlpha, 25); }},
        {"font field", 2, 380, 843, 113, 807, 647, 879, "./02/fontFieldOn.png", [] { EXPECT_TRUE(fontListOpen); }},
        {"return to title", 1, 1327, 990, 1220, 952, 1435, 1027, "./02/ReturnToTitileOn.png",
         [] { EXPECT_EQ(scene, SCENE_TITLE); }, SCENE_TITLE},
        {"game end", 1, 1572, 990, 1465, 952, 1680, 1027, "./02/GameEndOn.png", [] {}, SCENE_QUIT},
        {"exit", 1, 960, 1060, 852, 1043, 1067, 1080, "./02/exit_on.png",
         [] { EXPECT_EQ(ReadParameterInt("dgm_vol"), 5); }, SCENE_PLAY},
    };
}

class ConfigControlsTest : public ConfigScreenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConfigControlsTest, EveryControlOfBothPages)
{
    GameSettingsRow row;
    row.windowSize = GetParam();
    Start(row);
    for (const ControlCase& c : ControlCases()) {
        SCOPED_TRACE(c.name);
        StoreRow(row);
        returnScene = SCENE_PLAY;
        mutedBgmLevel = mutedSeLevel = mutedMainLevel = 0;
        fontListOpen = false;
        ConfigScript s;
        Rest(s);
        if (c.page == 2) Click(s, 1082, 990);
        Click(s, c.x, c.y);
        Rest(s, 2);
        Run(s);
        EXPECT_EQ(result, c.result);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().ImageAt(c.x1, c.y1, c.x2, c.y2), c.image);
        c.check();
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ConfigControlsTest, ::testing::Values("1", "3"),
                         [](const auto& info) { return std::string(info.param) == "1" ? "Window1280" : "Full1920"; });

TEST_F(ConfigScreenTest, HoverShowsOverForOneFrameAndNeverOnASelectedControl)
{
    struct Case { const char* name; int page; double x, y; int id; int x1, y1, x2, y2; const char* over, *after; };
    const Case cases[] = {
        {"960 x 540", 1, 500, 218, 32, 383, 182, 625, 254, "./02/Size2_over.png", "./02/Size2_off.png"},
        {"own cursor on", 1, 234, 383, 34, 113, 347, 355, 419, "./02/gS_ON_over.png", "./02/gS_ON_off.png"},
        {"BGM mute", 1, 1002, 314, 41, 986, 298, 1018, 330, "./02/vol_off_over.png", "./02/vol_off_off.png"},
        {"defaults", 1, 1411, 865, 52, 1290, 829, 1532, 901, "./02/init_over.png", "./02/init_off.png"},
        {"page 2 tab", 1, 1082, 990, 39, 975, 952, 1190, 1027, "./02/pT_over.png", "./02/pT_off.png"},
        {"return to title", 1, 1327, 990, 49, 1220, 952, 1435, 1027, "./02/ReturnToTitileOver.png",
         "./02/ReturnToTitileOff.png"},
        {"game end", 1, 1572, 990, 50, 1465, 952, 1680, 1027, "./02/GameEndOver.png", "./02/GameEndOff.png"},
        {"exit", 1, 960, 1060, 21, 852, 1043, 1067, 1080, "./02/exit_over.png", "./02/exit_off.png"},
        {"skip on", 2, 234, 268, 44, 113, 232, 355, 304, "./02/gS_ON_over.png", "./02/gS_ON_off.png"},
        {"speed 1", 2, 200, 461, 46, 113, 425, 288, 497, "./02/T_Speed0_over.png", "./02/T_Speed0_off.png"},
        {"font field", 2, 380, 843, 51, 113, 807, 647, 879, "./02/fontFieldOver.png", "./02/fontFieldOff.png"},
        // Selected controls show no hover.
        {"1280 x 720 selected", 1, 234, 218, 0, 113, 182, 355, 254, "./02/Size1_on.png", "./02/Size1_on.png"},
        {"page 1 tab selected", 1, 837, 990, 0, 730, 952, 945, 1027, "./02/pG_on.png", "./02/pG_on.png"},
        {"speed 3 selected", 2, 604, 461, 0, 517, 425, 692, 497, "./02/T_Speed2_on.png", "./02/T_Speed2_on.png"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigScript s;
        Rest(s);
        if (c.page == 2) Click(s, 1082, 990);
        const size_t hoverFrame = s.size();
        s.push_back({c.x, c.y});
        Rest(s);
        Run(s);
        ASSERT_GT(frames.size(), hoverFrame + 1);
        EXPECT_EQ(frames[hoverFrame].hoverId, c.id);
        EXPECT_EQ(frames[hoverFrame].ImageAt(c.x1, c.y1, c.x2, c.y2), c.over);
        EXPECT_EQ(frames[hoverFrame + 1].ImageAt(c.x1, c.y1, c.x2, c.y2), c.after);
        EXPECT_EQ(menuHoverId, 0);
    }
}

TEST_F(ConfigScreenTest, PagesDrawTheirOwnBackgroundAndPreview)
{
    Start();
    ConfigScript s;
    Rest(s);
    Click(s, 1082, 990);
    Rest(s);
    Run(s);
    ASSERT_EQ(frames.size(), s.size() + 1);   // and the frame of the Escape that ends the run
    EXPECT_EQ(frames[0].ImageAt(0, 0, 1920, 1080), "./02/bg_g.jpg");
    EXPECT_EQ(frames.back().ImageAt(0, 0, 1920, 1080), "./02/bg_t.jpg");
    EXPECT_EQ(frames.back().ImageAt(1008, 292, 1824, 769), "./04/windowChecker.jpg");
    // The previewed window is drawn at the window's opacity; the sample functions over it.
    bool windowAtAlpha = false;
    for (const KitDrawCall& d : frames.back().draws)
        if (d.path == "./01/Window_Message.png") windowAtAlpha = d.blendMode == 1 && d.blendParam == windowAlpha;
    EXPECT_TRUE(windowAtAlpha);
    EXPECT_EQ(frames.back().ImageAt(1008, 653, 1824, 785), "./04/sampleFunctions.png");
    const std::vector<std::string> texts = frames.back().Texts();
    const std::vector<std::string> expected = {"サンプル", "テキスト表示テスト",
                                               "１２３４５６７８９０１２３４５６７８９０１２３４５６",
                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuwvxyz", "IPAGothic"};
    EXPECT_EQ(texts, expected);
    // Page 1 draws none of it.
    EXPECT_TRUE(frames[0].Texts().empty());
}

// Changes on page 1 and 2, then the way out; what the row holds afterwards.
TEST_F(ConfigScreenTest, ExitAndRightClickWriteTheRowAndReadItBack)
{
    struct Case { const char* name; int from; bool rightClick; };
    const Case cases[] = {{"exit from the title", SCENE_TITLE, false},
                          {"exit from the play screen", SCENE_PLAY, false},
                          {"right click", SCENE_PLAY, true},
                          {"Enter on exit", SCENE_TITLE, false}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRow(GameSettingsRow{});
        returnScene = c.from;
        ConfigScript s;
        Rest(s);
        Click(s, 500, 218);                     // 960 x 540 (the scale changes)
        Click(s, 234, 383);                     // own cursor on
        Click(s, 234, 545);                     // auto-hide on
        Click(s, 1029 + 78 * 6 + 36, 313);      // BGM 7
        Click(s, 1002, 476);                    // SE mute
        Click(s, 1082, 990);                    // page 2
        Click(s, 234, 268);                     // skip on
        Click(s, 807, 461);                     // speed 4
        Click(s, 117 + 78 * 2 + 36, 638);       // opacity 3
        if (c.rightClick) {
            s.push_back({0, 0, MOUSE_RIGHT});
        } else if (std::string(c.name) == "Enter on exit") {
            s.push_back({960, 1060, 0, true});
        } else {
            Click(s, 960, 1060);
        }
        Run(s);
        EXPECT_EQ(result, c.from);
        EXPECT_TRUE(TraceContains("設定値を保存だね、任せて"));
        EXPECT_TRUE(TraceContains("やあ、ただいま"));
        const std::pair<const char*, int> columns[] = {
            {"dgm_vol", 7}, {"se_vol", 0}, {"main_vol", 10}, {"window_size", 2}, {"window_pct", 3},
            {"mouse_design", 1}, {"mouse_auto", 1}, {"speed", 4}, {"skip", 1}, {"check_flg", 0}};
        for (const auto& [column, value] : columns) EXPECT_EQ(ReadParameterInt(column), value) << column;
        EXPECT_EQ(ReadParameterText("font"), "IPAGothic");
        EXPECT_EQ(ReadParameterText("right_flg"), "IPAGothic");
        // Read back on leaving: the stored values are the ones in force.
        EXPECT_EQ(bgmLevel, 7);
        EXPECT_EQ(seLevel, 0);
        EXPECT_EQ(windowWidth, 960);
        EXPECT_EQ(frameWaitMs, 30);
        EXPECT_EQ(inputLock, 1);
    }
}

TEST_F(ConfigScreenTest, OtherWaysOutWriteNothing)
{
    struct Case { const char* name; ConfigPoll leave; int result; bool reread; };
    const Case cases[] = {
        {"return to title", {1327, 990, MOUSE_LEFT}, SCENE_TITLE, true},
        {"game end", {1572, 990, MOUSE_LEFT}, SCENE_QUIT, true},
        {"escape", {0, 0, 0, false, true}, SCENE_QUIT, false},
        {"window closed", {}, SCENE_PLAY, false},   // last: the window stays closed
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRow(GameSettingsRow{});
        returnScene = SCENE_PLAY;
        ConfigScript s;
        Rest(s);
        Click(s, 1029 + 78 * 1 + 36, 313);   // BGM 2
        const bool close = std::string(c.name) == "window closed";
        if (!close) s.push_back(c.leave);
        Run(s, close);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ReadParameterInt("dgm_vol"), 5);
        EXPECT_FALSE(TraceContains("設定値を保存だね"));
        // Return to title and game end read the stored row back; Escape and a closed window
        // leave the level of this visit in force.
        EXPECT_EQ(bgmLevel, c.reread ? 5 : 2);
    }
}

TEST_F(ConfigScreenTest, ReturnToTitleAndGameEndPutTheWindowSizeOfTheOpeningBack)
{
    // As in the game after the start-up question: a settings read keeps the run's own size.
    struct HeldSize {
        HeldSize() { windowSizeHeld = 1; }
        ~HeldSize() { windowSizeHeld = 0; }
    } held;
    struct Size { int size, width, height; double buttonX; const char* onImage; };
    const Size sizes[] = {{1, 1280, 720, 234, "./02/Size1_on.png"},
                          {2, 960, 540, 500, "./02/Size2_on.png"},
                          {3, 1920, 1080, 773, "./02/Size3_on.png"}};
    struct Case { const char* name; int from, chosen; ConfigPoll leave; int result; };
    const Case cases[] = {
        {"960 x 540, return to title", 0, 1, {1327, 990, MOUSE_LEFT}, SCENE_TITLE},
        {"full screen, return to title", 0, 2, {1327, 990, MOUSE_LEFT}, SCENE_TITLE},
        {"1280 x 720 from full screen, return to title", 2, 0, {1327, 990, MOUSE_LEFT}, SCENE_TITLE},
        {"960 x 540, game end", 0, 1, {1572, 990, MOUSE_LEFT}, SCENE_QUIT},
        {"960 x 540 from full screen, game end", 2, 1, {1572, 990, MOUSE_LEFT}, SCENE_QUIT},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Size& from = sizes[c.from];
        GameSettingsRow row;
        row.windowSize = std::to_string(from.size);
        StoreRow(row);
        if (windowSize != from.size) {
            ASSERT_TRUE(ChangeWindowSize(from.size, from.width, from.height, from.size == 3));
        }
        returnScene = SCENE_PLAY;
        ConfigScript s;
        Rest(s);
        Click(s, sizes[c.chosen].buttonX, 218);
        Rest(s);
        s.push_back(c.leave);
        Run(s);
        EXPECT_EQ(result, c.result);
        // Shown, in force and stored agree: all the size of the opening.
        EXPECT_EQ(windowSize, from.size);
        EXPECT_EQ(ReadParameterInt("window_size"), from.size);
        EXPECT_EQ(windowWidth, from.width);
        EXPECT_EQ(windowHeight, from.height);
        EXPECT_EQ(fullScreen, from.size == 3 ? 1 : 0);
        EXPECT_DOUBLE_EQ(xScale, from.width / 1920.0);
        int w = 0, h = 0;
        KitDrawingSize(&w, &h);
        EXPECT_EQ(w, from.width);
        EXPECT_EQ(h, from.height);
        EXPECT_EQ((SDL_GetWindowFlags(KitWindow()) & SDL_WINDOW_FULLSCREEN) != 0, from.size == 3);
        ConfigScript next;
        Rest(next);
        Run(next);
        ASSERT_FALSE(frames.empty());
        for (const Size& size : sizes) {
            const int x1 = size.size == 1 ? 113 : size.size == 2 ? 383 : 652;
            const std::string image = frames[0].ImageAt(x1, 182, x1 + 242, 254);
            if (&size == &from) {
                EXPECT_EQ(image, size.onImage);
            } else {
                EXPECT_NE(image, size.onImage);
            }
        }
    }
}

namespace {

// The window's maximise box, as the window manager reports it when the player clicks it.
void PressMaximiseBox()
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MAXIMIZED;
    e.window.windowID = SDL_GetWindowID(KitWindow());
    SDL_PushEvent(&e);
}

}  // namespace

// The maximise box turns a window full screen without the game's knowing: the screen shows the
// mode in force, full screen, whether the box was pressed before the screen opened or while it
// is shown, and each window size button brings the window back at its size.
TEST_F(ConfigScreenTest, AfterTheMaximiseBoxFullScreenIsShownAndTheSizeButtonsLeaveIt)
{
    struct Case { const char* name; bool whileShown; int size; double buttonX; int width, height; };
    const Case cases[] = {
        {"before, then 1280 x 720", false, 1, 234, 1280, 720},
        {"before, then 960 x 540", false, 2, 500, 960, 540},
        {"while shown, then 1280 x 720", true, 1, 234, 1280, 720},
        {"while shown, then 960 x 540", true, 2, 500, 960, 540},
    };
    Start();
    SetMaximizeBoxToggle(1, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ChangeWindowSize(1, 1280, 720, false));
        if (!c.whileShown) {
            PressMaximiseBox();
            ProcessWindowMessages();
            ASSERT_EQ(IsFullScreenMode(), 1);
        }
        onFrame = [&](int frame) {
            if (frame == 0 && c.whileShown) PressMaximiseBox();
        };
        ConfigScript s;
        Rest(s, 3);
        Click(s, c.buttonX, 218);
        Rest(s);
        Run(s);
        onFrame = nullptr;
        ASSERT_GE(frames.size(), 5u);
        // Before the click: full screen lit, neither window size.
        const ConfigFrame& before = frames[2];
        EXPECT_EQ(before.ImageAt(652, 182, 894, 254), "./02/Size3_on.png");
        EXPECT_NE(before.ImageAt(113, 182, 355, 254), "./02/Size1_on.png");
        EXPECT_NE(before.ImageAt(383, 182, 625, 254), "./02/Size2_on.png");
        // After it: a window of the chosen size, shown so.
        EXPECT_EQ(IsFullScreenMode(), 0);
        EXPECT_EQ(SDL_GetWindowFlags(KitWindow()) & SDL_WINDOW_FULLSCREEN, 0u);
        EXPECT_EQ(fullScreen, 0);
        EXPECT_EQ(windowSize, c.size);
        int w = 0, h = 0;
        KitDrawingSize(&w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        const ConfigFrame& after = frames.back();
        const int x1 = c.size == 1 ? 113 : 383;
        EXPECT_EQ(after.ImageAt(x1, 182, x1 + 242, 254), c.size == 1 ? "./02/Size1_on.png" : "./02/Size2_on.png");
        EXPECT_NE(after.ImageAt(652, 182, 894, 254), "./02/Size3_on.png");
    }
}

TEST_F(ConfigScreenTest, AFailedWriteKeepsTheSettingsInForceAndSaysSo)
{
    struct Case { const char* name; const char* sql; int storedBgm; };
    const Case cases[] = {
        {"no row", "DELETE FROM t_parameter", -1},
        {"update refused", "CREATE TRIGGER refuse BEFORE UPDATE ON t_parameter BEGIN SELECT RAISE(ABORT, 'no'); END", 5},
        {"no table", "DROP TABLE t_parameter", -1},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRow(GameSettingsRow{});
        const int savedBefore = TraceCount("ごめんね失敗したみたいEXTREME");
        // The row goes wrong while the screen is open, after the screen's own read at entry.
        onFrame = [&](int frame) {
            if (frame == 0) {
                EXPECT_TRUE(ExecSqlForTest(c.sql));
            }
        };
        ConfigScript s;
        Rest(s);
        Click(s, 1029 + 78 * 8 + 36, 313);   // BGM 9
        s.push_back({0, 0, MOUSE_RIGHT});
        Run(s);
        onFrame = nullptr;
        EXPECT_EQ(result, SCENE_PLAY);
        EXPECT_EQ(TraceCount("ごめんね失敗したみたいEXTREME"), savedBefore + 1);
        EXPECT_FALSE(TraceContains("設定値を保存だね"));
        EXPECT_EQ(ReadParameterInt("dgm_vol"), c.storedBgm);
        EXPECT_EQ(bgmLevel, 9);   // kept in force, not read back from the old row
        EXPECT_GT(textFont, 0);
        EXPECT_GT(edgeTextFont, 0);
    }
    // The refused update left no transaction open: the row can be written again.
    EXPECT_TRUE(ExecSqlForTest("INSERT INTO m_pass VALUES ('x')"));
}

TEST_F(ConfigScreenTest, MutesRememberTheLevelAcrossDefaultsAndVisits)
{
    GameSettingsRow row;
    row.dgmVol = "7";
    Start(row);
    ConfigScript s;
    Rest(s);
    Click(s, 1002, 314);    // BGM mute: 7 put aside
    Click(s, 1411, 865);    // defaults: BGM 5, the memory stays
    s.push_back({0, 0, MOUSE_RIGHT});
    Run(s);
    EXPECT_EQ(mutedBgmLevel, 7);
    EXPECT_EQ(ReadParameterInt("dgm_vol"), 5);

    // A later visit with BGM muted: the mute gives the level back with its steps lit.
    row.dgmVol = "0";
    StoreRow(row);
    s.clear();
    Rest(s);
    Click(s, 1002, 314);
    Rest(s);
    Run(s);
    EXPECT_EQ(bgmLevel, 7);
    const ConfigFrame& last = frames.back();
    for (int i = 0; i < 10; ++i) {
        const int x = 1029 + 78 * i;
        EXPECT_EQ(last.ImageAt(x, 298, x + 72, 328), i < 7 ? "./02/voL_on.png" : "./02/voL_off.png") << i;
    }
    EXPECT_EQ(last.ImageAt(986, 298, 1018, 330), "./02/vol_off_off.png");

    // A muted row whose memory is 0 stays muted.
    row.seVol = "0";
    StoreRow(row);
    mutedSeLevel = 0;
    s.clear();
    Rest(s);
    Click(s, 1002, 476);
    Rest(s);
    Run(s);
    EXPECT_EQ(seLevel, 0);
    EXPECT_EQ(frames.back().ImageAt(986, 460, 1018, 492), "./02/vol_off_on.png");
}

TEST_F(ConfigScreenTest, StepsCountTheGapAsTheNextStep)
{
    // At 1280 x 720 the BGM row starts at pixel 686, steps 48 wide every 52.
    struct Case { int pixelX; int level; };
    const Case cases[] = {{686, 1}, {734, 1}, {736, 2}, {738, 2}, {1149, 9}, {1153, 10}, {1202, 10}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelX);
        ConfigScript s;
        Rest(s);
        const double y = 313 * (720 / 1080.0);
        s.push_back({double(c.pixelX), y, 0, false, false, true});
        s.push_back({double(c.pixelX), y, MOUSE_LEFT, false, false, true});
        Run(s);
        EXPECT_EQ(bgmLevel, c.level);
    }
    // A muted row's mute goes off when a step gives it a level.
    GameSettingsRow row;
    row.mainVol = "0";
    StoreRow(row);
    ConfigScript s;
    Rest(s);
    Click(s, 1029 + 36, 637);
    Rest(s);
    Run(s);
    EXPECT_EQ(mainLevel, 1);
    EXPECT_EQ(frames.back().ImageAt(986, 622, 1018, 654), "./02/vol_off_off.png");
}

TEST_F(ConfigScreenTest, FullScreenTakesTheScreenSizeRoundedPerSide)
{
    KitAutomationSetVirtualScreenSize(1920, 1200);
    Start();
    ConfigScript s;
    Rest(s);
    Click(s, 773, 218);
    Rest(s);
    Run(s);
    EXPECT_EQ(windowWidth, 1920);
    EXPECT_EQ(windowHeight, 1197);   // 1200 rounded down to a multiple of 9
    EXPECT_DOUBLE_EQ(xScale, 1.0);
    EXPECT_NEAR(yScale, 1.108, 0.001);
    // Drawn at that scale.
    EXPECT_EQ(frames.back().ImageAt(652, 182, 894, 254), "./02/Size3_on.png");
    EXPECT_EQ(frames.back().yScale, yScale);
}

TEST_F(ConfigScreenTest, ARefusedWindowSizeKeepsSizesScalesAndHitTests)
{
    struct Case { const char* name; double x; };
    const Case cases[] = {{"960 x 540", 500}, {"full screen", 773}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitAutomationRefuseScreenModeChanges(true);
        ConfigScript s;
        Rest(s);
        Click(s, c.x, 218);
        Click(s, 234, 383);   // own cursor on, hit at the scale still in force
        Rest(s);
        Run(s);
        KitAutomationRefuseScreenModeChanges(false);
        EXPECT_EQ(windowSize, 1);
        EXPECT_EQ(windowWidth, 1280);
        EXPECT_EQ(windowHeight, 720);
        EXPECT_EQ(fullScreen, 0);
        EXPECT_DOUBLE_EQ(xScale, 1280 / 1920.0);
        EXPECT_EQ(mouseDesign, 1);
        EXPECT_EQ(frames.back().ImageAt(113, 182, 355, 254), "./02/Size1_on.png");
        EXPECT_TRUE(TraceContains("変えられなかったよ"));
    }
}

TEST_F(ConfigScreenTest, ShowsTheStoredSettingsNotThoseChangedSince)
{
    Start();
    // The play screen's level keys changed the levels after the last read.
    bgmLevel = 2;
    textSpeed = 1;
    ConfigScript s;
    Rest(s);
    Run(s);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].ImageAt(1029 + 78 * 4, 298, 1029 + 78 * 4 + 72, 328), "./02/voL_on.png");   // step 5 of 5
    EXPECT_EQ(frames[0].ImageAt(1029 + 78 * 5, 298, 1029 + 78 * 5 + 72, 328), "./02/voL_off.png");
    EXPECT_EQ(bgmLevel, 5);
}

TEST_F(ConfigScreenTest, AnEscapeLeftFromAnotherScreenDoesNotEndThisOne)
{
    Start();
    menuScreenKeys[KEY_ESCAPE] = 1;   // as the screen before left the shared key array
    ConfigScript s;
    Rest(s, 5);
    Run(s);
    EXPECT_EQ(frames.size(), 6u);   // the five, and the frame of the Escape that ends the run
}

TEST_F(ConfigScreenTest, ReturnToTitleForgetsTheReleasedSoundEffects)
{
    Start();
    for (int i = 0; i < 3; ++i) LoadAndPlaySe("./se/effect.ogg");
    const SeRing before = seRing;
    ConfigScript s;
    Rest(s);
    Click(s, 1327, 990);
    Run(s);
    EXPECT_EQ(result, SCENE_TITLE);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(seRing.slots[i], -1) << i;
        KitHandleKind kind;
        if (before.slots[i] > 0) {
            EXPECT_FALSE(KitHandleKindOf(before.slots[i], &kind)) << i;
        }
    }
}

TEST_F(ConfigScreenTest, HundredVisitsLeaveTheHandleCountFlat)
{
    Start();
    KitAutomationSetInstalledFontNames({"IPAGothic", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"});
    auto visit = [&] {
        ConfigScript s;
        Rest(s);
        Click(s, 1082, 990);   // page 2
        Click(s, 380, 843);    // open the list
        Click(s, 300, 843);    // pick the first row: the preview fonts
        Click(s, 960, 1060);   // exit
        Run(s);
    };
    visit();
    const int live = KitHandleLiveCount();
    for (int i = 0; i < 99; ++i) visit();
    EXPECT_EQ(KitHandleLiveCount(), live);
}

}  // namespace

namespace {

// The whole program, twice: the first start goes from the title's Options to the config
// screen, changes every kind of setting and leaves by Exit; the second start reads them back.
class ConfigRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(EnterTempGameFolder().empty());
        KitAutomationInstall();
        ASSERT_TRUE(PrepareGameStart());
    }
    void TearDown() override
    {
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }
};

TEST_F(ConfigRoundTripTest, ASecondStartReadsBackWhatExitStored)
{
    ConfigScript steps;
    Rest(steps, 2);
    Click(steps, 500, 218);                 // 960 x 540
    Click(steps, 234, 383);                 // own cursor on
    Click(steps, 234, 545);                 // auto-hide on
    Click(steps, 1029 + 78 * 6 + 36, 313);  // BGM 7
    Click(steps, 1002, 476);                // SE mute
    Click(steps, 1082, 990);                // page 2
    Click(steps, 234, 268);                 // skip read only on
    Click(steps, 807, 461);                 // speed 4
    Click(steps, 117 + 78 * 2 + 36, 638);   // opacity 3
    Click(steps, 380, 843);                 // the font list
    Click(steps, 300, 843);                 // its first row
    Click(steps, 960, 1060);                // exit
    KitAutomationSetInstalledFontNames({"DejaVu Sans", "IPAGothic"});

    enum class Phase { Title, Config, TitleAgain } phase = Phase::Title;
    int count = 0;
    size_t step = 0;
    auto at = [](KitInjectedInput& in, double x, double y, int buttons) {
        in.mouseX = static_cast<int>(x * xScale);
        in.mouseY = static_cast<int>(y * yScale);
        in.mouseButtons = buttons;
    };
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& in) {
        in.close = poll > 3000;
        if (phase == Phase::Title && scene == SCENE_CONFIG) phase = Phase::Config;
        if (phase == Phase::Config && step >= steps.size() && scene == SCENE_TITLE) {
            phase = Phase::TitleAgain;
            count = 0;
        }
        ++count;
        switch (phase) {
        case Phase::Title:   // Options, the third button
            at(in, 1498, 757, count > 5 && count % 2 == 0 ? MOUSE_LEFT : 0);
            break;
        case Phase::Config:
            if (step < steps.size()) {
                at(in, steps[step].x, steps[step].y, steps[step].buttons);
                ++step;
            }
            break;
        case Phase::TitleAgain:   // Exit, the fifth button
            at(in, 1498, 987, count > 5 && count % 2 == 0 ? MOUSE_LEFT : 0);
            break;
        }
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(step, steps.size());
    EXPECT_TRUE(TraceContains("設定値を保存だね、任せて"));
    EXPECT_EQ(ReadParameterText("font"), "DejaVu Sans");

    // What the first run left in the globals must not count.
    bgmLevel = seLevel = opacityLevel = 5;
    mouseDesign = mouseAutoHide = skipReadOnly = 0;
    textSpeed = 1;
    windowSize = 1;
    fontName[0] = '\0';
    KitAutomationInstall();
    KitAutomationSetQuestionAnswer(7);   // No: a window of the stored size
    KitAutomationSetVirtualScreenSize(1920, 1080);
    KitAutomationSetInputScript([](int poll, KitInjectedInput& in) { in.close = poll >= 3; });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(bgmLevel, 7);
    EXPECT_EQ(seLevel, 0);
    EXPECT_EQ(mainLevel, 10);
    EXPECT_EQ(mouseDesign, 1);
    EXPECT_EQ(mouseAutoHide, 1);
    EXPECT_EQ(skipReadOnly, 1);
    EXPECT_EQ(textSpeed, 4);
    EXPECT_EQ(frameWaitMs, 30);
    EXPECT_EQ(opacityLevel, 3);
    EXPECT_EQ(windowAlpha, 76);
    EXPECT_STREQ(fontName, "DejaVu Sans");
    // The answer No keeps a stored window size: 960 x 540.
    EXPECT_EQ(windowSize, 2);
    EXPECT_EQ(windowWidth, 960);
}

}  // namespace
