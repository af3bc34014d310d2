// What the program loads on the sample game: every image that start-up and the title load is
// decoded once, and plays that go back to the title load no window, choice or backlog image
// again and leave the live handle count where it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/settings/settings.h"
#include "game/core/core.h"
#include "game/core/startup.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_handles.h"
#include "support/click_press.h"
#include "support/sample_game.h"

namespace {

// A private copy of the plain sample game as the working folder, removed afterwards.
class LoadingTest : public ::testing::Test {
protected:
    std::string previous = std::filesystem::current_path().string();
    std::string folder;

    void SetUp() override
    {
        folder = EnterSampleGameCopy(SampleLayout::Plain);
        ASSERT_FALSE(folder.empty());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open("Description", &db), SQLITE_OK);
        // A 960 x 540 window and messages shown whole: few frames per play.
        EXPECT_EQ(sqlite3_exec(db, "UPDATE t_parameter SET window_size = 2, speed = 1", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    void TearDown() override
    {
        KitAutomationUninstall();
        if (chdir(previous.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

std::map<std::string, int> Count(const std::vector<std::string>& paths, size_t from = 0, size_t to = SIZE_MAX)
{
    std::map<std::string, int> counts;
    for (size_t i = from; i < paths.size() && i < to; i++) counts[paths[i]]++;
    return counts;
}

TEST_F(LoadingTest, StartUpImagesAreDecodedOnceAndReturnsToTheTitleLeaveHandlesFlat)
{
    constexpr int kPlays = 3;
    KitAutomationInstall();
    KitAutomationSetQuestionAnswer(7);
    KitAutomationSetVirtualScreenSize(1920, 1080);

    size_t loadsAtFirstTitle = 0;
    std::vector<int> liveAtTitle;   // live handles in the first title frame of each visit
    int plays = 0;
    int titleFrames = 0;
    ClickPress clicks;
    // Each play skips with Ctrl past the story's first characters, sounds and choice, then
    // goes back with the message window's title button.
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& in) {
        in.keys[KEY_LCONTROL] = 0;
        clicks.Begin(in);
        auto click = [&](int x, int y) { clicks.Click(in, x, y); };
        if (poll > 5000) {
            in.close = true;
            return;
        }
        if (scene == SCENE_TITLE) {
            if (++titleFrames > 5) click(749, plays == kPlays ? 493 : 263);   // Start, and Exit at the end
        } else if (scene == SCENE_PLAY && choicePending && choiceUiActive) {
            click(static_cast<int>(400 * xScale), static_cast<int>(250 * yScale));   // box 1
        } else if (scene == SCENE_PLAY && scriptStore.currentLine < 30) {
            in.keys[KEY_LCONTROL] = 1;
            in.mouseX = 150;
            in.mouseY = 450;
        } else if (scene == SCENE_PLAY) {
            click(916, 488);   // the title button: design (1833, 976)
        }
    });
    int lastScene = -1;
    KitAutomationSetPresentHook([&](int) {
        if (scene == SCENE_TITLE && lastScene != SCENE_TITLE) {
            if (liveAtTitle.empty()) loadsAtFirstTitle = KitAutomationImageLoads().size();
            liveAtTitle.push_back(KitHandleLiveCount());
            titleFrames = 0;
        }
        if (scene == SCENE_PLAY && lastScene != SCENE_PLAY) plays++;
        lastScene = scene;
    });
    EXPECT_EQ(WinMain(), 0);
    ASSERT_EQ(plays, kPlays);
    ASSERT_EQ(liveAtTitle.size(), static_cast<size_t>(kPlays + 1));

    const std::vector<std::string>& loads = KitAutomationImageLoads();
    for (const auto& [path, n] : Count(loads, 0, loadsAtFirstTitle)) EXPECT_EQ(n, 1) << path << " before the title";

    // The title's own pictures are loaded at each visit and released when it returns (its
    // rules); everything else that start-up loaded stays loaded for the whole run.
    const std::map<std::string, int> whole = Count(loads);
    for (const auto& [path, n] : Count(loads, 0, loadsAtFirstTitle)) {
        const bool titleOwn = path.rfind("./01/01_", 0) == 0;
        EXPECT_EQ(whole.at(path), titleOwn ? kPlays + 1 : 1) << path;
    }
    for (const char* path : {"./01/Window_Message.png", "./01/Choice_Off.png", "./01/Skip_Off2.png"})
        EXPECT_EQ(whole.count(path) ? whole.at(path) : 0, 1) << path;
    // The backlog's full-screen backdrop is loaded only while the backlog is open: never here.
    EXPECT_EQ(whole.count("./01/Log_Back.png"), 0u);
    // From the first return on, each visit holds what the one before held.
    for (int visit = 2; visit <= kPlays; visit++) EXPECT_EQ(liveAtTitle[visit], liveAtTitle[1]) << visit;
}

}  // namespace
