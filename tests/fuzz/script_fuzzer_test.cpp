// The script fuzzer's entry points, driven as libFuzzer drives them: every input starts from
// the state of a fresh start-up, so one input gives the same play whatever ran before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kit/kit_codepage.h"
#include "support/fuzz_outcome.h"
#include "support/sample_game.h"

// The fuzz target itself: its entry points are plain functions that the test calls.
#include "fuzz/script_fuzzer.cpp"

#include "game/effects/effects.h"
#include "game/effects/effects_local.h"
#include "game/hud/hud.h"
#include "game/save/save.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"

namespace {

using Outcome = FuzzOutcome;

Outcome RunInput(const std::string& text)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return CaptureFuzzOutcome();
}

// Lines as a script file holds them: code page 932, each ended by a line feed.
std::string Script(const std::vector<std::string>& utf8Lines)
{
    std::string text;
    for (const std::string& line : utf8Lines) {
        char sjis[4096];
        int n = ConvertStringCodePage(CP_UTF8, line.c_str(), CP_SJIS, sjis, sizeof sjis);
        text.append(sjis, n > 0 ? static_cast<size_t>(n) : 0);
        text += '\n';
    }
    return text;
}

// The sample stories in pieces of eight lines, as fuzz/run-fuzzers seeds the fuzzer.
std::vector<std::string> StoryPieces(const std::string& utf8Story)
{
    std::vector<std::string> pieces, lines;
    std::istringstream in(utf8Story);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (lines.size() == 8) {
            pieces.push_back(Script(lines));
            lines.clear();
        }
    }
    if (!lines.empty()) pieces.push_back(Script(lines));
    return pieces;
}

std::string ReadFile(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

class ScriptFuzzerTest : public ::testing::Test {
protected:
    std::string previous = std::filesystem::current_path().string();
    std::string folder;
    std::vector<std::string> stories;

    void SetUp() override
    {
        // Read before the working folder changes (the source root may be a relative path).
        for (const char* story : {"/tools/sample/kvo.txt", "/tools/sample/kvo2.txt"})
            stories.push_back(ReadFile(SourceRoot() + story));
        folder = EnterSampleGameCopy(SampleLayout::Archived);
        ASSERT_FALSE(folder.empty());
        // As fuzz/run-fuzzers lays the game out: the closing movie's decoder is not started.
        std::filesystem::remove(folder + "/tester.mp4");
        setenv("MARNEVO_FUZZ_GAME", folder.c_str(), 1);
        LLVMFuzzerInitialize(nullptr, nullptr);
    }
    void TearDown() override
    {
        ResetGameState();
        EndLibrary();
        KitAutomationUninstall();
        unsetenv("MARNEVO_FUZZ_GAME");
        if (chdir(previous.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

TEST_F(ScriptFuzzerTest, AnInputPlaysTheSameWhateverRanBeforeIt)
{
    std::vector<std::string> inputs;
    for (const std::string& story : stories)
        for (const std::string& piece : StoryPieces(story)) inputs.push_back(piece);
    ASSERT_GE(inputs.size(), 10u);
    // Inputs that leave much behind when they end: sequences under way, a choice on screen,
    // the display, tints, sounds, rubies and another viewpoint.
    inputs.push_back(Script({
        "@@chView,3", "@@armerOn", "@@ecm,on", "@@usaMode,standBy,on,highFration,on,supression,on",
        "@@comWindow,./07/mina_smile.png", "@@zoomWin,600,100,720,480", "@@usaAlart,on", "@@filter,past",
        "@@filter,blue", "@@run", "@@bgm,./bgm/Yoake.ogg", "@@seload,./se/door.mp3", "@@seload,./se/kira.ogg",
        "@@ruby,あ$い$う", "@@name,ミナ", "@@chaim,wait", "@@select,行く@@a,行かない@@b,迷う@@c",
    }));
    inputs.push_back(Script({
        "@@back,./back/room.jpg,pout", "@@chara,660,80,3,3,./07/usa_normal.png", "@@quake,l", "@@fall,3",
        "@@blink,3,2,true", "@@zoom,11,4", "@@attack,./07/usa_cutin.png,3,2,./se/kira.ogg",
        "@@shoot,3,400$600,./se/hanabi.mp3", "@@cg,hanabi,1", "@@timePassed,./back/hill_night.jpg",
        "@@message,まだ$途中$だよ,center,black", "@@blood",
    }));
    inputs.push_back(Script({"@@message,短い$emp$emp", "@@mescat,続き"}));

    std::vector<Outcome> first;
    for (const std::string& input : inputs) first.push_back(RunInput(input));
    // The same inputs in the opposite order: each follows another input than before.
    for (size_t k = inputs.size(); k-- > 0;) {
        SCOPED_TRACE("input " + std::to_string(k));
        Outcome again = RunInput(inputs[k]);
        EXPECT_EQ(again.state, first[k].state);
        EXPECT_EQ(again.traces, first[k].traces);
        EXPECT_EQ(again.draws, first[k].draws);
        EXPECT_TRUE(again.pixels == first[k].pixels) << "the last frame's pixels differ";
    }
    // The inputs played: the play screen drew its last frame with the stage and the message.
    EXPECT_FALSE(first.back().draws.empty());
}

} // namespace
