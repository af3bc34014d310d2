// The frame loop through WinMain: one script line per frame, the way back to the title, the
// save thumbnail, the closing movie and the loop's ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "game/core/core.h"
#include "game/core/core_local.h"
#include "game/core/startup.h"
#include "game/script/script.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "platform/platform.h"
#include "support/game_fixture.h"

namespace {

bool FileExists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitAutomationInstall();
        ASSERT_FALSE(EnterTempGameFolder().empty());
        ASSERT_TRUE(PrepareGameStart());
    }
    void TearDown() override { KitAutomationUninstall(); }
};

TEST_F(FrameLoopTest, RunsOneLinePerFrameAndGoesBackToTheTitleAfterTheLast)
{
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", std::vector<std::string>(6, "@@label,a")));
    std::vector<int> lines;
    bool backAtTitle = false;
    unsigned char suspendedAtTitle = 1;
    KitAutomationSetPresentHook([&](int) {
        if (scene == SCENE_PLAY) lines.push_back(scriptStore.currentLine);
        if (scene == SCENE_TITLE && !lines.empty() && !backAtTitle) {
            backAtTitle = true;
            suspendedAtTitle = suspendedGame;
        }
    });
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        input.keys[KEY_RETURN] = poll == 3;   // Start
        input.close = poll >= 30;
    });
    EXPECT_EQ(WinMain(), 0);
    // The title's last frame and the loop's frame after it both show line 0 before it runs.
    EXPECT_EQ(lines, (std::vector<int>{0, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(backAtTitle);
    EXPECT_EQ(suspendedAtTitle, 0);
    EXPECT_EQ(TraceCount("スクリプトの7行目は無いみたいだ"), 1);
}

TEST_F(FrameLoopTest, SaveClickKeepsTheFrameAsThumbnailUntilTheSaveSceneEnds)
{
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", std::vector<std::string>(200, "@@label,a")));
    bool thumbnailSeen = false;
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& input) {
        input.keys[KEY_RETURN] = poll == 3;   // Start
        if (poll == 15) {
            input.mouseX = 1553 * 2 / 3;      // the Save button
            input.mouseY = 864 * 2 / 3;
        }
        input.mouseButtons = poll == 20 ? MOUSE_LEFT : 0;
        if (poll == 21) thumbnailSeen = FileExists("./save/kari.png") && scene == SCENE_SAVE;
        input.close = poll >= 30;
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_TRUE(thumbnailSeen);
    EXPECT_FALSE(FileExists("./save/kari.png"));
    EXPECT_TRUE(TraceContains("シーン4の画面はまだ無いみたいだ"));
    EXPECT_EQ(scene, SCENE_PLAY);
}

TEST_F(FrameLoopTest, ClosingMovieEndsOnANewPressNotOnTheHeldOne)
{
    ASSERT_TRUE(MakeTestSound("tester.mp4", "mp4", "3"));
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", {"@@label,a", "@@end,movie"}));
    std::vector<int> scenes;
    KitAutomationSetPresentHook([&](int) { scenes.push_back(scene); });
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        // Start is clicked and the button held until poll 30; a new press at poll 34.
        input.mouseButtons = (poll >= 3 && poll <= 30) || poll == 34 ? MOUSE_LEFT : 0;
        input.close = poll >= 40;
    });
    EXPECT_EQ(WinMain(), 0);
    int firstMovie = -1, lastMovie = -1;
    for (int i = 0; i < static_cast<int>(scenes.size()); ++i) {
        if (scenes[i] != SCENE_MOVIE) continue;
        if (firstMovie < 0) firstMovie = i;
        lastMovie = i;
    }
    ASSERT_GE(firstMovie, 0);
    EXPECT_LT(firstMovie, 20);
    EXPECT_GE(lastMovie, 30);   // the held button did not end it
    EXPECT_LE(lastMovie, 34);
    ASSERT_GT(static_cast<int>(scenes.size()), lastMovie + 1);
    EXPECT_EQ(scenes[lastMovie + 1], SCENE_TITLE);
    EXPECT_TRUE(TraceContains("動画ファイルは準備できたよ"));
}

TEST_F(FrameLoopTest, EscapeOnThePlayScreenEndsTheLoop)
{
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", std::vector<std::string>(200, "@@label,a")));
    int presents = 0;
    KitAutomationSetPresentHook([&](int) { ++presents; });
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        input.keys[KEY_RETURN] = poll == 3;
        input.keys[KEY_ESCAPE] = poll >= 12;
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(scene, SCENE_PLAY);
    EXPECT_LE(presents, 13);
}

TEST_F(FrameLoopTest, ExceptionFromAScriptLineIsLoggedAndEndsWithOne)
{
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", {"@@label,a", "@@label,boom"}));
    {
        std::ofstream old("errors.txt");
        old << "earlier\n";
    }
    scriptLineRunner = [](const char* line, ScriptStore&) -> int {
        if (std::string(line) == "@@label,boom") throw std::runtime_error("boom");
        return 1;
    };
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        input.keys[KEY_RETURN] = poll == 3;
        input.close = poll >= 30;   // not reached
    });
    EXPECT_EQ(WinMain(), 1);
    std::stringstream log;
    log << std::ifstream("errors.txt").rdbuf();
    EXPECT_EQ(log.str(), "earlier\n@@label,boom\n");
    bool exists = true;
    EXPECT_GT(CreateNamedLock("VALT", &exists), 0);   // released on the way out
}

}  // namespace
