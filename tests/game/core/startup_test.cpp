// Start-up through WinMain: the window-mode question, the stored window size, the single
// instance, the kit start, and InitGame's archive key.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/arc_local.h"
#include "game/core/core.h"
#include "game/core/startup.h"
#include "game/settings/db.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_handles.h"
#include "kit/kit_internal.h"
#include "platform/platform.h"
#include "support/game_fixture.h"
#include "support/script_fixture.h"
#include "support/x_server.h"

namespace {

// The title of the kit's window, read while the kit runs.
std::string KitWindowTitle()
{
    for (Uint32 id = 1; id < 32; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return SDL_GetWindowTitle(window);
    }
    return "<no window>";
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitAutomationInstall();
        ASSERT_FALSE(EnterTempGameFolder().empty());
        // Close the window at the first poll of the frame loop; remember what the kit showed.
        KitAutomationSetInputScript([this](int poll, KitInjectedInput& input) {
            if (poll == 0) {
                windowTitle = KitWindowTitle();
                ++loopPolls;
            }
            input.close = true;
        });
    }
    void TearDown() override
    {
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }

    void MakeDatabase(const char* storedSize)
    {
        GameSettingsRow row;
        row.windowSize = storedSize;
        ASSERT_TRUE(MakeGameDatabases({row}));
    }

    std::string windowTitle;
    int loopPolls = 0;
};

struct WindowCase {
    const char* name;
    const char* storedSize;
    int answer;
    int desktopWidth, desktopHeight;
    int width, height, windowSize, storedAfter;
    unsigned char fullScreen;
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowSizeTest : public StartupTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowSizeTest, AnswerAndStoredSizeGiveDrawingSize)
{
    const WindowCase& c = GetParam();
    MakeDatabase(c.storedSize);
    KitAutomationSetQuestionAnswer(c.answer);
    KitAutomationSetVirtualScreenSize(c.desktopWidth, c.desktopHeight);
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(loopPolls, 1);
    EXPECT_EQ(windowWidth, c.width);
    EXPECT_EQ(windowHeight, c.height);
    EXPECT_EQ(windowSize, c.windowSize);
    EXPECT_EQ(fullScreen, c.fullScreen);
    EXPECT_DOUBLE_EQ(xScale, c.width / 1920.0);
    EXPECT_DOUBLE_EQ(yScale, c.height / 1080.0);
    EXPECT_EQ(ReadParameterInt("window_size"), c.storedAfter);
    // The game's title, at full screen too.
    EXPECT_EQ(windowTitle, "Marnevo ~Dorvenhal~ 体験版");
}

INSTANTIATE_TEST_SUITE_P(
    Startup, WindowSizeTest,
    ::testing::Values(
        WindowCase{"FullStoredNoLargeDesktop", "3", ANSWER_NO, 1920, 1080, 1280, 720, 1, 1, 0},
        WindowCase{"FullStoredNoExactDesktop", "3", ANSWER_NO, 1280, 720, 1280, 720, 1, 1, 0},
        WindowCase{"FullStoredNoSmallDesktop", "3", ANSWER_NO, 1280, 719, 960, 540, 2, 2, 0},
        WindowCase{"WindowStoredNoKeepsSize", "2", ANSWER_NO, 1920, 1080, 960, 540, 2, 2, 0},
        WindowCase{"LargeWindowStoredNoExactDesktop", "1", ANSWER_NO, 1280, 720, 1280, 720, 1, 1, 0},
        WindowCase{"LargeWindowStoredNoSmallDesktop", "1", ANSWER_NO, 1024, 768, 960, 540, 2, 2, 0},
        WindowCase{"SmallWindowStoredNoSmallDesktop", "2", ANSWER_NO, 1024, 768, 960, 540, 2, 2, 0},
        WindowCase{"WindowStoredYesGoesFull", "1", ANSWER_YES, 1920, 1080, 1920, 1080, 3, 3, 1},
        WindowCase{"FullStoredYesStaysFull", "3", ANSWER_YES, 1280, 720, 1920, 1080, 3, 3, 1}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// What the window showed at one present, or read through X, after the question was answered.
struct Shown {
    int width = 0, height = 0;   // the window's, or the drawing size at full screen
    bool fullScreen = false;
    bool black = false;          // every pixel black
    std::string title;
    bool imagesLoaded = false;   // the game had begun to load its pictures
};

bool AllBlack(const std::vector<uint8_t>& rgba)
{
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] || rgba[i + 1] || rgba[i + 2]) return false;
    return !rgba.empty();
}

Shown ShownNow(const std::vector<uint8_t>& rgba, int width, int height)
{
    Shown s;
    s.fullScreen = (SDL_GetWindowFlags(KitWindow()) & SDL_WINDOW_FULLSCREEN) != 0;
    s.width = width;
    s.height = height;
    s.black = AllBlack(rgba);
    s.title = KitWindowTitle();
    s.imagesLoaded = !KitAutomationImageLoads().empty();
    return s;
}

struct AnswerCase {
    const char* name;
    std::vector<int> keys;   // pressed one after the other on the question
    bool fullScreen;
    int width, height;       // the window's size after the answer (the drawing size at full screen)
    bool throughX;           // the window is read through X on a private Xvfb
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnswerWindowTest : public StartupTest, public ::testing::WithParamInterface<AnswerCase> {};

// From the answer to the title's first frame the window shows black at its new size, with the
// game's title: never the question again, nor what the window held before it grew.
TEST_P(AnswerWindowTest, TheWindowIsBlackAtItsNewSizeUntilTheTitle)
{
    const AnswerCase& c = GetParam();
    PrivateXDisplay display;
    if (c.throughX && !display.Start(1920, 1080)) GTEST_SKIP() << "Xvfb is not installed (deps.sh installs it)";
    MakeDatabase("1");
    KitAutomationSetVirtualScreenSize(1920, 1080);
    // No answer is set: the question's window runs on the keys, two polls each.
    const int answerPoll = 2 + 2 * (static_cast<int>(c.keys.size()) - 1);
    std::vector<Shown> presented, beforeTitle;
    int poll = 0;
    KitAutomationSetInputScript([&](int p, KitInjectedInput& in) {
        poll = p;
        for (int key : c.keys) in.keys[key] = 0;
        const int step = (p - 2) / 2;
        if (p >= 2 && p <= answerPoll && (p - 2) % 2 == 0) in.keys[c.keys[step]] = 1;
        if (p != answerPoll + 1) {
            in.close = p > answerPoll + 3;
            return;
        }
        // The title's first poll: nothing of it is drawn yet.
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        if (c.throughX) {
            // The last present may reach the server a moment later.
            for (int tries = 0; tries < 50; tries++) {
                ASSERT_TRUE(ReadWindowThroughX(KitWindow(), width, height, rgba));
                if (AllBlack(rgba)) break;
                SDL_Delay(20);
            }
        } else {
            ASSERT_TRUE(KitAutomationReadBackBuffer(rgba, width, height));
        }
        beforeTitle.push_back(ShownNow(rgba, width, height));
    });
    KitAutomationSetPresentHook([&](int) {
        if (poll != answerPoll) return;
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        ASSERT_TRUE(KitAutomationReadBackBuffer(rgba, width, height));
        presented.push_back(ShownNow(rgba, width, height));
        if (!c.fullScreen) SDL_GetWindowSize(KitWindow(), &presented.back().width, &presented.back().height);
    });
    EXPECT_EQ(WinMain(), 0);
    ASSERT_EQ(beforeTitle.size(), 1u);
    EXPECT_TRUE(beforeTitle[0].black) << "the window shows something else than black before the title";
    EXPECT_EQ(beforeTitle[0].title, "Marnevo ~Dorvenhal~ 体験版");
    if (!c.fullScreen) {
        EXPECT_EQ(beforeTitle[0].width, c.width);
        EXPECT_EQ(beforeTitle[0].height, c.height);
    }
    ASSERT_FALSE(presented.empty()) << "nothing was presented between the answer and the title";
    EXPECT_FALSE(presented.front().imagesLoaded) << "black came only after the game's pictures were loaded";
    for (const Shown& s : presented) {
        EXPECT_TRUE(s.black);
        EXPECT_EQ(s.fullScreen, c.fullScreen);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.title, "Marnevo ~Dorvenhal~ 体験版");
    }
}

constexpr int kKeyTab = 0x0F;

INSTANTIATE_TEST_SUITE_P(
    Startup, AnswerWindowTest,
    ::testing::Values(AnswerCase{"Yes", {KEY_RETURN}, true, 1920, 1080, false},
                      AnswerCase{"No", {kKeyTab, KEY_RETURN}, false, 1280, 720, false},
                      AnswerCase{"YesThroughX", {KEY_RETURN}, true, 1920, 1080, true},
                      AnswerCase{"NoThroughX", {kKeyTab, KEY_RETURN}, false, 1280, 720, true}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

struct HeldAnswerCase {
    const char* name;
    const char* storedSize;
    int answer;
    int width, height;
    unsigned char fullScreen;
};

void PrintTo(const HeldAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldAnswerTest : public StartupTest, public ::testing::WithParamInterface<HeldAnswerCase> {};

// The size cannot be stored (every update fails): the title's settings read still finds the
// old size, and the answer must hold all the same.
TEST_P(HeldAnswerTest, AnswerHoldsThroughTheTitleWhenTheSizeCannotBeStored)
{
    const HeldAnswerCase& c = GetParam();
    MakeDatabase(c.storedSize);
    ASSERT_TRUE(ExecSqlForTest("CREATE TRIGGER keep BEFORE UPDATE ON t_parameter "
                               "BEGIN SELECT RAISE(ABORT, 'read only'); END;"));
    KitAutomationSetQuestionAnswer(c.answer);
    KitAutomationSetVirtualScreenSize(1920, 1080);
    std::vector<int> widths;
    KitAutomationSetPresentHook([&](int) { widths.push_back(windowWidth); });
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) { input.close = poll >= 5; });
    EXPECT_EQ(WinMain(), 0);
    ASSERT_FALSE(widths.empty()) << "the title ran";
    for (int w : widths) EXPECT_EQ(w, c.width);
    EXPECT_EQ(fullScreen, c.fullScreen);
    EXPECT_EQ(windowWidth, c.width);
    EXPECT_EQ(windowHeight, c.height);
    EXPECT_EQ(ReadParameterInt("window_size"), atoi(c.storedSize));
}

INSTANTIATE_TEST_SUITE_P(Startup, HeldAnswerTest,
                         ::testing::Values(HeldAnswerCase{"FullStoredNo", "3", ANSWER_NO, 1280, 720, 0},
                                           HeldAnswerCase{"WindowStoredYes", "1", ANSWER_YES, 1920, 1080, 1}),
                         [](const ::testing::TestParamInfo<HeldAnswerCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(StartupTest, CancelEndsWithoutStartingTheKit)
{
    MakeDatabase("1");
    KitAutomationSetQuestionAnswer(ANSWER_CANCEL);
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(loopPolls, 0);
    // The fonts made from the settings were released with the kit.
    EXPECT_EQ(KitHandleLiveCount(), 0);
    // The lock was given back.
    bool exists = true;
    EXPECT_GT(CreateNamedLock("VALT", &exists), 0);
    EXPECT_FALSE(exists);
}

TEST_F(StartupTest, HeldEnterDelaysTheQuestion)
{
    MakeDatabase("1");
    KitAutomationSetQuestionAnswer(ANSWER_CANCEL);
    KitAutomationSetEnterHeldPolls(25);
    EXPECT_EQ(WinMain(), 0);
    // The question came only after every poll that saw Enter held.
    EXPECT_FALSE(IsEnterHeld());
    EXPECT_EQ(inputLock, 0);
}

TEST_F(StartupTest, SecondCopyEndsAtOnce)
{
    MakeDatabase("1");
    bool exists = false;
    ASSERT_GT(CreateNamedLock("VALT", &exists), 0);
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    EXPECT_EQ(WinMain(), -1);
    EXPECT_EQ(loopPolls, 0);
}

TEST_F(StartupTest, FailedKitStartEndsWithMinusOne)
{
    MakeDatabase("1");
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    KitAutomationFailStartLibrary(true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loopPolls, 0);
    EXPECT_NE(err.find("marnevo: the game's window could not be opened"), std::string::npos) << err;
    EXPECT_EQ(KitHandleLiveCount(), 0);
}

TEST_F(StartupTest, NoDisplaySaysWhyAndFails)
{
    MakeDatabase("1");
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    setenv("SDL_VIDEODRIVER", "no-such-display", 1);   // this test's process only
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loopPolls, 0);
    EXPECT_NE(err.find("marnevo: no display to open the game's window on"), std::string::npos) << err;
    EXPECT_EQ(KitHandleLiveCount(), 0);
}

// Unless SDL_VIDEODRIVER names a driver, no display means no game: SDL's fallback drivers show
// nothing, and a game run on one would hold the single-copy lock unseen for good.
TEST_F(StartupTest, NoDisplayWithoutANamedDriverSaysSoAndFails)
{
    MakeDatabase("1");
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    struct Case {
        const char* display;   // nullptr: unset
        const char* reason;
    };
    for (const Case& c : {Case{nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
                          Case{":65000", "none of DISPLAY=:65000 could be opened"}}) {
        SCOPED_TRACE(c.reason);
        unsetenv("SDL_VIDEODRIVER");   // this test's process only
        unsetenv("WAYLAND_DISPLAY");
        if (c.display) setenv("DISPLAY", c.display, 1);
        else unsetenv("DISPLAY");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(WinMain(), -1);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loopPolls, 0);
        EXPECT_NE(err.find("marnevo: no display to open the game's window on"), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // The lock went with the run: a start on a real display is not refused.
        bool exists = true;
        int lock = CreateNamedLock("VALT", &exists);
        EXPECT_GT(lock, 0);
        EXPECT_FALSE(exists);
        ReleaseNamedLock(lock);
        KitAutomationInstall();   // a fresh program for the next case
        KitAutomationSetQuestionAnswer(ANSWER_NO);
    }
}

TEST_F(StartupTest, MissingDatabaseStartsInADefaultWindow)
{
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    KitAutomationSetVirtualScreenSize(1920, 1080);   // a desktop that holds the default window
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(loopPolls, 1);
    EXPECT_EQ(windowWidth, 1280);
    EXPECT_EQ(windowHeight, 720);
    EXPECT_TRUE(TraceContains("ごめんね失敗したみたいだ"));
}

TEST_F(StartupTest, FadeStepAtStartIsFifteenHundredMillisecondsOfFrames)
{
    GameSettingsRow row;
    row.speed = "4";   // 30 ms frames: 1500 div 30 = 50
    row.dgmVol = "10";
    ASSERT_TRUE(MakeGameDatabases({row}));
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    EXPECT_EQ(WinMain(), 0);
    EXPECT_FLOAT_EQ(bgmFadeStep, 255 / 50.0f);
}

TEST_F(StartupTest, ArchiveKeyComesFromTheDatabase)
{
    ASSERT_TRUE(MakeGameDatabases({GameSettingsRow{}}, "'ひみつ'"));
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    EXPECT_EQ(WinMain(), 0);
    char key[64] = {};
    ASSERT_NE(ArcCopyKeyString(key), nullptr);
    EXPECT_STREQ(key, "\x82\xd0\x82\xdd\x82\xc2");
}

TEST_F(StartupTest, NullArchiveKeySetsNoKey)
{
    ASSERT_TRUE(MakeGameDatabases({GameSettingsRow{}}, "NULL"));
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    char key[64] = {};
    EXPECT_EQ(ArcCopyKeyString(key), nullptr);
    EXPECT_NE(err.find("marnevo: no archive key in \"Description\""), std::string::npos) << err;
}

// A game folder deeper than SQLite's 512-byte limit for absolute names: the databases are
// opened by their names in the game folder, so the settings, the archive key and the script
// key are read there as anywhere.
TEST_F(StartupTest, DeepGameFolderIsPlayed)
{
    GameSettingsRow row;
    row.windowSize = "2";
    ASSERT_TRUE(MakeGameDatabases({row}));
    std::string deep = ".";
    for (int i = 0; i < 9; i++) {
        deep += "/" + std::string(60, static_cast<char>('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_EQ(rename("Description", (deep + "/Description").c_str()), 0);
    ASSERT_EQ(rename("vector", (deep + "/vector").c_str()), 0);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    char* here = getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    EXPECT_GE(strlen(here), 560u);
    free(here);
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("marnevo:"), std::string::npos) << err;
    EXPECT_EQ(windowWidth, 960);   // the stored size was read
    char key[64] = {};
    ASSERT_NE(ArcCopyKeyString(key), nullptr);
    EXPECT_STREQ(key, "testkey");
    Database db(kDescriptionDb, true);
    Statement st(db, "SELECT window_size FROM t_parameter");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnInt(0), 2);
}

// What keeps the scripts from being unscrambled is said on standard error, once, with its
// cause; a sound key says nothing.
enum class FirstScript { None, Scrambled, Plain };   // Scrambled: with elem 5 and key 9

struct ScriptKeyCase {
    const char* name;
    const char* setup;     // SQL on "vector", or "folder" for a folder in its place
    FirstScript script;    // ./script/kvo.qdz7
    const char* message;   // nullptr: no line
};

void PrintTo(const ScriptKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptKeyTest : public StartupTest, public ::testing::WithParamInterface<ScriptKeyCase> {};

TEST_P(ScriptKeyTest, ProblemsWithTheScriptKeyAreSaid)
{
    const ScriptKeyCase& c = GetParam();
    MakeDatabase("1");
    if (std::string(c.setup) == "folder") {
        ASSERT_EQ(remove("vector"), 0);
        ASSERT_EQ(mkdir("vector", 0755), 0);
    } else if (*c.setup) {
        ASSERT_TRUE(ExecSqlForTest(c.setup, "vector"));
    }
    const std::vector<std::string> story = {"@@name,ミナ", "@@message,「流星群、見に行こうよ」$emp$emp"};
    if (c.script == FirstScript::Scrambled) {
        ASSERT_TRUE(WriteScrambledScript("script/kvo.qdz7", story, 5, 9));
    } else if (c.script == FirstScript::Plain) {
        ASSERT_TRUE(WritePlainScript("script/kvo.qdz7", story));
    }
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (!c.message) {
        EXPECT_EQ(err.find("vector"), std::string::npos) << err;
        return;
    }
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    size_t lines = 0;
    for (size_t at = err.find("\"vector\""); at != std::string::npos; at = err.find("\"vector\"", at + 1)) lines++;
    EXPECT_EQ(lines, 1u) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Startup, ScriptKeyTest,
    ::testing::Values(
        ScriptKeyCase{"SoundKey", "UPDATE m_pass SET elem = 255, key = 0", FirstScript::None, nullptr},
        ScriptKeyCase{"Folder", "folder", FirstScript::None,
                      "marnevo: the database \"vector\" cannot be opened: it is a folder"},
        ScriptKeyCase{"ElemTooLarge", "UPDATE m_pass SET elem = 256", FirstScript::Scrambled,
                      "marnevo: the script key in \"vector\" (table m_pass) is out of range: elem 256 and key 0"},
        ScriptKeyCase{"NegativeKey", "UPDATE m_pass SET key = -3", FirstScript::None,
                      "marnevo: the script key in \"vector\" (table m_pass) is out of range: elem 0 and key -3"},
        ScriptKeyCase{"NoRow", "DELETE FROM m_pass", FirstScript::None, "marnevo: no script key in \"vector\""},
        // A key inside 0-255 is checked on the first script: its first line must unscramble to
        // code page 932 text that starts with a command.
        ScriptKeyCase{"RightKey", "UPDATE m_pass SET elem = 5, key = 9", FirstScript::Scrambled, nullptr},
        ScriptKeyCase{"NoShiftOnAPlainScript", "", FirstScript::Plain, nullptr},
        ScriptKeyCase{"WrongKeyInRange", "UPDATE m_pass SET elem = 5, key = 10", FirstScript::Scrambled,
                      "marnevo: the script key in \"vector\" (table m_pass, elem 5 and key 10 as read) does not fit "
                      "the scripts: ./script/kvo.qdz7 does not unscramble to code page 932 text"},
        ScriptKeyCase{"WrongElemInRange", "UPDATE m_pass SET elem = 4, key = 9", FirstScript::Scrambled,
                      "marnevo: the script key in \"vector\" (table m_pass, elem 4 and key 9 as read) does not fit"},
        ScriptKeyCase{"NoShiftOnAScrambledScript", "", FirstScript::Scrambled,
                      "marnevo: the script key in \"vector\" (table m_pass, elem 0 and key 0 as read) does not fit"},
        ScriptKeyCase{"NonNumericKey", "UPDATE m_pass SET elem = 5, key = 'nine'", FirstScript::Scrambled,
                      "marnevo: the script key in \"vector\" (table m_pass, elem 5 and key 0 as read) does not fit"}),
    [](const ::testing::TestParamInfo<ScriptKeyCase>& info) { return std::string(info.param.name); });

// A key in m_pass that opens none of the game's archives is said, naming them; the right key
// says nothing.
TEST_F(StartupTest, WrongArchiveKeyIsSaid)
{
    ASSERT_EQ(mkdir("back", 0755), 0);
    ASSERT_TRUE(WritePlainScript("back/note.txt", {"x"}));
    const std::string pack = std::string(MARNEVO_TOOLS_DIR) + "/archive pack --key testkey back back.qdz7 > /dev/null 2>&1";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    for (const char* key : {"'testkey'", "'wrongkey'"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(MakeGameDatabases({GameSettingsRow{}}, key));
        KitAutomationInstall();
        KitAutomationSetQuestionAnswer(ANSWER_NO);
        KitAutomationSetInputScript([](int, KitInjectedInput& input) { input.close = true; });
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(WinMain(), 0);
        std::string err = ::testing::internal::GetCapturedStderr();
        if (std::string(key) == "'testkey'") {
            EXPECT_EQ(err.find("archive"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find("marnevo: the archive key in \"Description\" (table m_pass) opens none of the "
                               "game's archives (back.qdz7)"),
                      std::string::npos)
                << err;
        }
        ASSERT_EQ(remove("Description"), 0);
        ASSERT_EQ(remove("vector"), 0);
    }
}

}  // namespace
