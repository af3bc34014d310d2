// The menu fuzzer's entry points, driven as libFuzzer drives them: each input starts from the
// files of the story's saves and the state of a fresh start-up, walks the screens as a player
// would, and ends when its events are played, whichever screen it is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fuzz_game_test.h"
#include "support/fuzz_outcome.h"
#include "support/sample_game.h"
#include "support/temp_folders.h"

// The fuzz target itself: its entry points are plain functions that the test calls.
#include "fuzz/menu_fuzzer.cpp"

namespace {

// The bytes of an input's events (the layout is in fuzz/menu_fuzzer.cpp), with the pointer at
// design points of the fuzzers' small window or above it.
struct Events {
    std::string bytes;
    // The y byte of the pointer above the window.
    static constexpr int kAbove = 255;

    static uint8_t ByteX(int design)
    {
        const int px = static_cast<int>(design * fuzz_game::kWindowWidth / 1920.0);
        for (int b = 0; b < 255; b++)
            if (b * fuzz_game::kWindowWidth / 255 == px) return static_cast<uint8_t>(b);
        return 0;
    }
    static uint8_t ByteY(int design)
    {
        const int py = static_cast<int>(design * fuzz_game::kWindowHeight / 1080.0);
        for (int b = 0; b < kPointerAboveY; b++)
            if (b * fuzz_game::kWindowHeight / kPointerAboveY == py) return static_cast<uint8_t>(b);
        return 0;
    }
    Events& event(int op, int x, int y, int n)
    {
        bytes += static_cast<char>(op);
        bytes += static_cast<char>(x);
        bytes += static_cast<char>(y);
        bytes += static_cast<char>(n);
        return *this;
    }
    Events& click(int x, int y) { return event(1, ByteX(x), ByteY(y), 4); }
    Events& rightClick(int x, int y) { return event(3, ByteX(x), ByteY(y), 4); }
    Events& hover(int x, int y) { return event(6, ByteX(x), ByteY(y), 2); }
    Events& drag(int x, int y) { return event(2, ByteX(x), ByteY(y), 4); }
    // k: the key's place in the fuzzer's list (0 Enter, 1 Escape, 2 Up, 3 Down, 4 Left,
    // 5 Right, 6 A, 7 E, 8 M, 9 S, 10 at-sign, 13 Ctrl); mods 8 Shift.
    Events& key(int k, int frames = 1, int mods = 0) { return event(4 | mods, k, 0, frames - 1); }
    Events& wait(int frames) { return event(0, 0, 0, frames - 1); }
    // A wheel notch toward the player, and one away from the player.
    Events& wheelDown(int x, int y) { return event(5, ByteX(x), ByteY(y), 0x80); }
    Events& wheelUp(int x, int y) { return event(5, ByteX(x), ByteY(y), 0); }
    Events& then(const Events& more)
    {
        bytes += more.bytes;
        return *this;
    }
    Events& advance(int clicks)
    {
        // Clicks with the pointer above the window: all of the small window lies in the band at
        // the top where the play screen takes no click. A click on the play screen counts 200 ms
        // after the lock of the one before let go.
        for (int i = 0; i < clicks; i++) event(1, ByteX(600), kAbove, 4).wait(24);
        return *this;
    }
};

std::string Input(int start, int settings, const Events& events)
{
    return std::string{static_cast<char>(start), static_cast<char>(settings)} + events.bytes;
}

// The starts of fuzz/menu_fuzzer.cpp: the title, the play screen with story save k, the load
// and config screens from the title, the music room and the gallery.
constexpr int kTitle = 0, kLoad = 2, kConfig = 3, kMusicRoom = 4, kGallery = 5;
int PlayWithSave(int k)
{
    return 1 + kStartCount * k;
}

FuzzOutcome RunInput(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    FuzzOutcome outcome = CaptureFuzzOutcome();
    // The screens' own state, which the game state text does not show.
    outcome.state += "settings " + std::to_string(bgmLevel) + "," + std::to_string(seLevel) + "," +
                     std::to_string(mainLevel) + "," + std::to_string(textSpeed) + "," +
                     std::to_string(opacityLevel) + "," + std::to_string(int(mouseDesign)) + " window " +
                     std::to_string(windowWidth) + "x" + std::to_string(windowHeight) + " music " +
                     std::to_string(musicSelection) + " fonts " + std::to_string(int(fontListOpen)) + "";
    return outcome;
}

Events ConfigPages()
{
    Events e;
    // Text page: skip on, speed 1, opacity, the font list opened and a font taken; graphics
    // page: a mute on and off, a BGM step, the own cursor off, the defaults.
    e.click(1082, 990).click(244, 268).click(200, 461).click(500, 638).click(380, 843).click(380, 890);
    e.click(837, 990).click(1002, 314).click(1300, 313).click(1002, 314).click(504, 383).click(1411, 865);
    return e;
}

// Each walk, and texts of its trace lines or its end state that show it got where it leads. A
// walk that clicks the story on names the line that the clicks brought it to ("line N/M name
// SCRIPT"): without them it stays at the message it started on.
struct Walk {
    const char* name;
    std::string input;
    std::vector<std::string> marks;
};

// Plays the walks twice (see ExpectEachInputPlaysTheSameWhateverRanBefore) and expects each to
// have got where it leads.
void ExpectWalksPlayTheSameWhateverRanBefore(const std::vector<Walk>& walks)
{
    std::vector<std::string> inputs;
    for (const Walk& walk : walks) inputs.push_back(walk.input);
    const std::vector<FuzzOutcome> first = ExpectEachInputPlaysTheSameWhateverRanBefore(inputs, RunInput);
    for (size_t k = 0; k < walks.size(); k++) {
        for (const std::string& mark : walks[k].marks) {
            const bool traced = std::any_of(first[k].traces.begin(), first[k].traces.end(),
                                            [&](const std::string& line) { return line.find(mark) != std::string::npos; });
            EXPECT_TRUE(traced || first[k].state.find(mark) != std::string::npos)
                << walks[k].name << ": no trace or state with " << mark;
        }
    }
}

using MenuFuzzerTest = FuzzGameTest;

TEST_F(MenuFuzzerTest, AWalkThroughTheTitleAndTheMenusPlaysTheSameWhateverRanBeforeIt)
{
    ExpectWalksPlayTheSameWhateverRanBefore({
        {"title, Start, the story's first lines", Input(kTitle, 0, Events().hover(1498, 987).click(1498, 527).advance(4)),
         {"ゲームをはじめようか", "センターだよ、せんたー！", "line 4/62 name ./script/kvo.qdz7"}},
        {"title, Load, page 2, its first save",
         Input(kTitle, 0, Events().click(1498, 642).click(322, 1007).click(500, 200).advance(2)),
         {"Load対象は 10 だね", "line 19/79 name ./script/kvo2.qdz7"}},
        {"title, Options, both pages, Exit", Input(kTitle, 0, Events().click(1498, 757).then(ConfigPages()).click(959, 1061)),
         {"フォントの選択に入る予定だよ", "設定値の初期化だね。頑張って思い出してみるよ", "設定値を保存だね、任せて "}},
        {"config, a window size refused, Return to title, Exit",
         Input(kConfig, 1, Events().click(234, 218).click(1327, 990).wait(2).key(3, 2).click(1498, 987)),
         {"画面サイズを1280 x 720に変えられなかったよ", "またね"}},
        {"config, a window size taken, dropped by game end", Input(kConfig, 0, Events().click(504, 218).click(1572, 990)),
         {"scene 9999 ", "window 96x54"}},
        {"title keys, wheel, a screenshot, Escape",
         Input(kTitle, 0, Events().wait(8).key(3, 2).wait(10).key(2, 2).wait(10).wheelDown(10, 10).key(9, 1, 8).key(1)),
         {"下のキーが押されたね", "上のキーが押されたね", "SSを撮る準備するよ"}},
        {"music room: pick, play, loop, stop, play looped, exit",
         Input(kMusicRoom, 0,
               Events().click(383, 218).click(874, 520).click(1049, 520).click(959, 520).click(874, 520).click(959, 1061)),
         {"この曲好きなんだけどな...", "僕もこの曲は気に入っているんだ"}},
        {"gallery left by Escape over the title bar",
         Input(kGallery, 2, Events().wait(4).event(6, 10, Events::kAbove, 2).key(1, 3).wait(4)), {}},
    });
}

TEST_F(MenuFuzzerTest, AWalkFromThePlayScreenPlaysTheSameWhateverRanBeforeIt)
{
    ExpectWalksPlayTheSameWhateverRanBefore({
        {"play, Save into an empty slot and a full one, back by the right button",
         Input(PlayWithSave(1), 0,
               Events().advance(2).click(1553, 864).click(500, 680).click(322, 1007).click(500, 200).rightClick(500, 500)
                   .advance(2)),
         {"やあ、ただいま", "line 15/62 name ./script/kvo.qdz7"}},
        {"play, Load from page 2", Input(PlayWithSave(3), 0, Events().wait(8).click(1553, 920).click(322, 1007).click(500, 200)),
         {"Load対象は 10 だね"}},
        {"play, the keys, Skip, Auto, hide, suspend and resume",
         Input(PlayWithSave(1), 4,
               Events().wait(8).key(8).key(2, 12).key(3, 12).key(4, 12).key(5, 12).key(9, 1, 8).key(6).wait(60).key(7)
                   .key(13, 30).wait(24).click(1784, 864).wait(24).click(1553, 976).wait(24).rightClick(600, 600)
                   .wait(24).click(600, 600).key(10).wait(20).key(10).advance(2)),
         {"SSを撮る準備するよ", "スタート画面に戻ってみようか", "line 12/62 name ./script/kvo.qdz7"}},
        {"play, the backlog by the wheel, Log, Title",
         Input(PlayWithSave(5), 0,
               Events().advance(2).wheelUp(600, 600).wait(4).drag(1800, 300).rightClick(600, 600).wait(24)
                   .click(1734, 976).wait(4).rightClick(600, 600).wait(24).click(1833, 976).wait(4)),
         {"驚かせてごめんね。ログテストとして文字色を変えたよ", "line 45/79 name ./script/kvo2.qdz7"}},
    });
}

// The seeds that fuzz/run-fuzzers writes, which the walks above copy, click the story on past
// the message where it waits without clicks: from the title's Start, and on the play screen of a
// save before and after a visit to the save screen.
TEST_F(MenuFuzzerTest, TheSeedsThatClickOnMoveTheStoryPastWhereItWaits)
{
    const std::string seeds = MakeTestTempFolder("menu-seeds");
    ASSERT_FALSE(seeds.empty());
    ASSERT_EQ(RunCommand("cd " + ShellQuote(SourceRoot()) +
                         " && bash -c 'source fuzz/script-game.sh && write_menu_seeds \"$0\"' " + ShellQuote(seeds)),
              0);
    const struct {
        const char* seed;
        const char* script;
        int waitLine;
    } cases[] = {
        {"title-start", "./script/kvo.qdz7", 2},
        {"play-save-2", "./script/kvo.qdz7", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const std::string input = fuzz_game::ReadWholeFile((seeds + "/" + c.seed).c_str());
        ASSERT_FALSE(input.empty());
        RunInput(input);
        EXPECT_EQ(scriptStore.name, std::string(c.script));
        EXPECT_GT(scriptStore.currentLine, c.waitLine);
    }
}

TEST_F(MenuFuzzerTest, EveryInputStartsFromTheFilesOfTheStorysSaves)
{
    // Saved into slot 4, a screenshot taken and the skip of read text only set on the config
    // screen's text page.
    RunInput(Input(PlayWithSave(1), 0,
                   Events().wait(8).click(1553, 864).click(500, 680).rightClick(500, 500).key(9, 1, 8).wait(2)
                       .click(1784, 920).click(1082, 990).click(244, 268).click(959, 1061)));
    EXPECT_TRUE(std::filesystem::exists("./save/save4.png"));
    EXPECT_TRUE(std::filesystem::exists("./saved_screen/SS_01.png"));
    // The next input sees none of it.
    RunInput(Input(kTitle, 0, Events().wait(2)));
    EXPECT_FALSE(std::filesystem::exists("./save/save4.png"));
    EXPECT_FALSE(std::filesystem::exists("./saved_screen/SS_01.png"));
    Database db(kDescriptionDb, true);
    Statement st(db, "SELECT line FROM t_save WHERE id = 4");
    EXPECT_FALSE(st.step() && st.columnInt(0) != 0);
    Statement skip(db, "SELECT skip FROM t_parameter");
    ASSERT_TRUE(skip.step());
    EXPECT_EQ(skip.columnInt(0), 0);
}

// A script line that throws, in a frame of the play screen or in the quick resume's replay, is a
// finding reported with the error's text and the line, as in the script targets; no errors.txt
// is written in its place. The message lines throw: from the start of the story, or only where
// the replay runs them again after Ctrl skipped on (the pointer above the window: the small
// window lies wholly in the band where the play screen does not go on) and the at-sign key
// suspended the game and resumed it from the title.
TEST_F(MenuFuzzerTest, ALineThatThrowsIsAFindingWithTheErrorsTextAndTheLine)
{
    const struct {
        const char* name;
        std::string input;
        RecordedFindings::When when;
    } cases[] = {
        {"the story's first lines, from the title", Input(kTitle, 0, Events().hover(1498, 987).click(1498, 527).wait(8)),
         RecordedFindings::Always},
        {"the replay of a suspended game",
         Input(PlayWithSave(0), 0, Events().wait(8).event(6, 10, Events::kAbove, 2).key(13, 16).wait(8).key(10).wait(20).key(10).wait(4)),
         RecordedFindings::WhileReplaying},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedFindings findings("@@message", c.when);
        RunInput(c.input);
        const std::vector<std::string>& list = RecordedFindings::List();
        ASSERT_FALSE(list.empty());
        for (const std::string& finding : list)
            EXPECT_EQ(finding.rfind("the line threw | @@message,", 0), 0u) << finding;
        EXPECT_FALSE(std::filesystem::exists("errors.txt"));
    }
}

} // namespace
