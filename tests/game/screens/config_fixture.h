// The config screen run on its own: a temporary game folder with the databases, every image
// of the screen (small PNGs), the kit started headless, and a scripted pointer in design
// units that is turned into window pixels at the scale in force when each poll is read.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/screens/menu.h"
#include "game/screens/screens.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "support/game_fixture.h"
#include "support/image_fixture.h"

// One poll of the scripted input.
struct ConfigPoll {
    double x = 0, y = 0;    // design units (window pixels when pixels is set)
    int buttons = 0;
    bool enter = false, escape = false;
    bool pixels = false;
};
using ConfigScript = std::vector<ConfigPoll>;

// Pointer moves to the point, presses the left button, lets it go (three polls).
inline void Click(ConfigScript& s, double x, double y)
{
    s.push_back({x, y});
    s.push_back({x, y, MOUSE_LEFT});
    s.push_back({x, y});
}
// Pointer at design (0, 0), on no control.
inline void Rest(ConfigScript& s, int polls = 1)
{
    for (int i = 0; i < polls; ++i) s.push_back({});
}

// What one presented frame of the screen showed.
struct ConfigFrame {
    int hoverId = 0;
    double xScale = 0, yScale = 0;
    std::vector<KitDrawCall> draws;

    // The image file drawn last at the design rectangle, "" when none.
    std::string ImageAt(int x1, int y1, int x2, int y2) const
    {
        std::string path;
        const int px1 = static_cast<int>(x1 * xScale), py1 = static_cast<int>(y1 * yScale);
        const int px2 = static_cast<int>(x2 * xScale), py2 = static_cast<int>(y2 * yScale);
        for (const KitDrawCall& d : draws)
            if (d.op == "DrawGraphStretched" && d.x1 == px1 && d.y1 == py1 && d.x2 == px2 && d.y2 == py2) path = d.path;
        return path;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const KitDrawCall& d : draws)
            if (d.op == "DrawScaledStringWithFont") texts.push_back(d.text);
        return texts;
    }
};

class ConfigScreenTest : public ::testing::Test {
protected:
    std::vector<ConfigFrame> frames;
    int result = -1;
    std::function<void(int frame)> onFrame;   // after each recorded frame, with its index in frames

    void SetUp() override
    {
        ASSERT_FALSE(EnterTempGameFolder().empty());
        KitAutomationInstall();
        KitAutomationSetVirtualScreenSize(1920, 1080);
        WriteConfigImages();
        ASSERT_TRUE(MakeTestSound("./se/click.ogg", "ogg", "0.2"));
        ASSERT_TRUE(MakeTestSound("./se/effect.ogg", "ogg", "0.2"));
    }

    void TearDown() override
    {
        EndLibrary();
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }

    // Stores the row, starts the kit in its window size and reads the settings as the game
    // does at start-up; the config screen is entered from the play screen.
    void Start(const GameSettingsRow& row = GameSettingsRow{})
    {
        ASSERT_TRUE(MakeGameDatabases({row}));
        LoadSettings();
        ChangeWindowMode(fullScreen ? 0 : 1);
        ASSERT_EQ(StartLibrary(), 0);
        LoadSettings();
        configClickSe = LoadSoundFile("./se/click.ogg", 3, -1);
        cursorImage = LoadImageToGraph("./01/Mouse_cursor.png", 0);
        scene = SCENE_CONFIG;
        returnScene = SCENE_PLAY;
    }

    // Stores a new settings row in place of the old one (the kit keeps running).
    void StoreRow(const GameSettingsRow& row)
    {
        remove("Description");
        remove("vector");
        ASSERT_TRUE(MakeGameDatabases({row}));
    }

    // Runs the screen as the frame loop does. After the script the screen is left by Escape
    // (nothing written or read back), or by closing the window when closeAtEnd is set (the
    // kit then stays closed: the test's last run). Keys and buttons are let go afterwards.
    void Run(const ConfigScript& script, bool closeAtEnd = false)
    {
        frames.clear();
        int first = -1;
        KitAutomationSetInputScript([script, closeAtEnd, first](int poll, KitInjectedInput& in) mutable {
            if (first < 0) first = poll;
            const size_t i = static_cast<size_t>(poll - first);
            in.mouseButtons = 0;
            in.keys[KEY_RETURN] = 0;
            in.keys[KEY_ESCAPE] = 0;
            if (i >= script.size()) {
                in.close = closeAtEnd;
                in.keys[KEY_ESCAPE] = 1;
                return;
            }
            const ConfigPoll& p = script[i];
            in.mouseX = p.pixels ? static_cast<int>(p.x) : static_cast<int>(p.x * xScale);
            in.mouseY = p.pixels ? static_cast<int>(p.y) : static_cast<int>(p.y * yScale);
            in.mouseButtons = p.buttons;
            in.keys[KEY_RETURN] = p.enter;
            in.keys[KEY_ESCAPE] = p.escape;
        });
        KitAutomationSetPresentHook([this](int) {
            frames.push_back({menuHoverId, xScale, yScale, KitAutomationFrameDrawLog()});
            if (onFrame) onFrame(static_cast<int>(frames.size()) - 1);
        });
        scene = SCENE_CONFIG;
        result = RunConfigScreen();
        UnloadConfigScreenImages();
        KitAutomationSetPresentHook(nullptr);
        KitAutomationSetInputScript([](int, KitInjectedInput& in) {
            in.mouseButtons = 0;
            in.keys[KEY_RETURN] = 0;
            in.keys[KEY_ESCAPE] = 0;
        });
        ProcessWindowMessages();
    }

    static void WriteConfigImages()
    {
        std::vector<std::string> files = {"./02/bg_g.jpg", "./02/bg_t.jpg", "./04/windowChecker.jpg",
                                          "./01/Window_Message.png", "./04/sampleFunctions.png",
                                          "./01/Mouse_cursor.png"};
        for (const char* set : {"exit", "Size1", "Size2", "Size3", "gS_ON", "gS_OFF", "voL", "pG", "pT", "init",
                                "vol_off", "T_Speed0", "T_Speed1", "T_Speed2", "T_Speed3"})
            for (const char* state : {"_off", "_on", "_over"}) files.push_back(std::string("./02/") + set + state + ".png");
        for (const char* set : {"ReturnToTitile", "GameEnd", "fontField"})
            for (const char* state : {"Off", "On", "Over"}) files.push_back(std::string("./02/") + set + state + ".png");
        // The loader reads images by content, so the backgrounds may be PNG bytes too.
        for (const std::string& f : files) ASSERT_TRUE(WriteSolidPng(f, 8, 8, 200, 100, 50)) << f;
    }
};
