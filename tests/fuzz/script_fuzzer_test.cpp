// The script fuzzers' entry points, driven as libFuzzer drives them: every input starts from
// the state of a fresh start-up, so one input gives the same play whatever ran before it, in
// the fast target and in the deep one; the deep one plays what a line starts to its end, and
// the seeds play whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/kit_codepage.h"
#include "support/fuzz_game_test.h"
#include "support/fuzz_outcome.h"
#include "support/sample_game.h"

// The fuzz target itself: its entry points are plain functions that the test calls.
#include "fuzz/script_fuzzer.cpp"

#include "game/effects/effects.h"
#include "game/effects/effects_local.h"
#include "game/hud/hud.h"
#include "game/save/save.h"
#include "game/save/save_local.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"

namespace {

using Outcome = FuzzOutcome;

void FastRun(const std::string& text)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void DeepRun(const std::string& text)
{
    ScriptFuzzerDeepRun(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

Outcome RunInput(const std::string& text, void (*run)(const std::string&) = FastRun)
{
    run(text);
    return CaptureFuzzOutcome();
}


// The sample stories in pieces of eight lines: inputs that cut scenes apart, as a mutation may.
std::vector<std::string> StoryPieces(const std::string& utf8Story)
{
    std::vector<std::string> pieces, lines;
    std::istringstream in(utf8Story);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (lines.size() == 8) {
            pieces.push_back(FuzzScriptText(lines));
            lines.clear();
        }
    }
    if (!lines.empty()) pieces.push_back(FuzzScriptText(lines));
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

// The seeds of fuzz/run-fuzzers: whole scenes, UTF-8 text made a script file.
std::vector<std::pair<std::string, std::string>> SeedScripts()
{
    std::vector<std::pair<std::string, std::string>> seeds;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(SourceRoot() + "/fuzz/seeds"))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(file.string()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        seeds.emplace_back(file.filename().string(), FuzzScriptText(lines));
    }
    return seeds;
}

class ScriptFuzzerTest : public FuzzGameTest {
protected:
    std::vector<std::string> stories;
    std::vector<std::pair<std::string, std::string>> seeds;

    void SetUp() override
    {
        // Read before the working folder changes (the source root may be a relative path).
        for (const char* story : {"/tools/sample/kvo.txt", "/tools/sample/kvo2.txt"})
            stories.push_back(ReadFile(SourceRoot() + story));
        seeds = SeedScripts();
        FuzzGameTest::SetUp();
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
    inputs.push_back(FuzzScriptText({
        "@@chView,3", "@@armerOn", "@@ecm,on", "@@usaMode,standBy,on,highFration,on,supression,on",
        "@@comWindow,./07/mina_smile.png", "@@zoomWin,600,100,720,480", "@@usaAlart,on", "@@filter,past",
        "@@filter,blue", "@@run", "@@bgm,./bgm/Yoake.ogg", "@@seload,./se/door.mp3", "@@seload,./se/kira.ogg",
        "@@ruby,あ$い$う", "@@name,ミナ", "@@chaim,wait", "@@select,行く@@a,行かない@@b,迷う@@c",
    }));
    inputs.push_back(FuzzScriptText({
        "@@back,./back/room.jpg,pout", "@@chara,660,80,3,3,./07/usa_normal.png", "@@quake,l", "@@fall,3",
        "@@blink,3,2,true", "@@zoom,11,4", "@@attack,./07/usa_cutin.png,3,2,./se/kira.ogg",
        "@@shoot,3,400$600,./se/hanabi.mp3", "@@cg,hanabi,1", "@@timePassed,./back/hill_night.jpg",
        "@@message,まだ$途中$だよ,center,black", "@@blood",
    }));
    inputs.push_back(FuzzScriptText({"@@message,短い$emp$emp", "@@mescat,続き"}));

    const std::vector<Outcome> first =
        ExpectEachInputPlaysTheSameWhateverRanBefore(inputs, [](const std::string& input) { return RunInput(input); });
    // The inputs played: the play screen drew its last frame with the stage and the message.
    EXPECT_FALSE(first.back().draws.empty());
}

TEST_F(ScriptFuzzerTest, AnInputPlaysTheSameInTheDeepTargetWhateverRanBeforeIt)
{
    std::vector<std::string> inputs;
    for (const auto& seed : seeds) inputs.push_back(seed.second);
    ASSERT_GE(inputs.size(), 10u);
    // Inputs that end while Ctrl is held, the display is up or a choice is open.
    inputs.push_back(FuzzScriptText({"@@chView,4", "@@armerOn", "@@comWindow,./07/mina_smile.png", "@@usaAlart,on",
                             "@@message,あ$い$う", "@@select,行く@@a,行かない@@b"}));
    std::string skipped = FuzzScriptText({"@@back,./back/room.jpg"});
    for (int k = 0; k < 40; k++) skipped += FuzzScriptText({"@@message,長い長い長い文章が続く$二行目$三行目"});
    inputs.push_back(skipped);

    const std::vector<Outcome> first = ExpectEachInputPlaysTheSameWhateverRanBefore(
        inputs, [](const std::string& input) { return RunInput(input, DeepRun); });
    // A fast run between two deep ones changes nothing either.
    FastRun(inputs[0]);
    Outcome after = RunInput(inputs[1], DeepRun);
    EXPECT_EQ(after.state, first[1].state);
    EXPECT_EQ(after.traces, first[1].traces);
}

// The speaker is "ミナ" (the game holds names in code page 932, as the script does).
bool NamesMina(const char* speaker)
{
    char name[kSpeakerBytes];
    ConvertStringCodePage(CP_UTF8, "ミナ", CP_SJIS, name, sizeof name);
    return strcmp(speaker, name) == 0;
}

// The line after a hold, the last, names the next message's speaker, whom no line before names:
// it ran.
bool LineAfterTheHoldRan()
{
    return NamesMina(pendingSpeaker) && scriptStore.currentLine >= scriptStore.lineCount;
}

// A script line that throws ends the game with errors.txt and exit code 1: in either target it
// is a finding, reported once with the error's text and the line, and the game's own log is
// not written in its place.
TEST_F(ScriptFuzzerTest, ALineThatThrowsIsAFindingWithTheErrorsText)
{
    const std::string input = FuzzScriptText({"@@message,一行目$emp$emp", "@@mescat,続き", "@@name,ミナ"});
    const struct {
        const char* name;
        void (*run)(const std::string&);
    } targets[] = {{"fast", FastRun}, {"deep", DeepRun}};
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        RecordedFindings findings;
        target.run(input);
        ASSERT_EQ(RecordedFindings::List().size(), 1u);
        EXPECT_EQ(RecordedFindings::List()[0].rfind("the line threw | @@mescat,", 0), 0u) << RecordedFindings::List()[0];
        EXPECT_FALSE(std::filesystem::exists("errors.txt"));
    }
}

// Ctrl-C and SIGTERM end a fuzzer: the target leaves both signals to libFuzzer, whose handlers
// it installs after the target has started (it keeps any that it finds).
TEST_F(ScriptFuzzerTest, TheTargetLeavesCtrlCAndTermToLibFuzzer)
{
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        ASSERT_EQ(sigaction(sig, nullptr, &action), 0);
        EXPECT_TRUE(action.sa_handler == SIG_DFL && !(action.sa_flags & SA_SIGINFO)) << "signal " << sig;
    }
}

// What runs over many frames, played to its end by the deep target: the state it leaves.
TEST_F(ScriptFuzzerTest, TheDeepTargetPlaysWhatALineStartsToItsEnd)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool (*done)();
    };
    const Case cases[] = {
        // From x 1220 in steps of 20 into the band 140-500: at its edge.
        {"a move ends in place",
         {"@@back,./back/room.jpg", "@@chara,1220,80,3,3,./07/mina_normal.png", "@@move,3", "@@message,a$emp$emp"},
         [] { return stageSlots[2].state == SlotState::Idle && stageSlots[2].x == 500 && messageComplete; }},
        // The line after the hold names a speaker that no line before it names: it ran.
        {"a fall ends and lets the script go on",
         {"@@back,./back/room.jpg", "@@chara,660,80,3,3,./07/usa_normal.png", "@@fall,3", "@@name,ミナ"},
         [] { return stageSlots[2].state != SlotState::Fall && !sequenceWait && LineAfterTheHoldRan(); }},
        {"a blink that holds the script ends",
         {"@@back,./back/room.jpg", "@@blink,2,1,true", "@@name,ミナ"},
         [] { return stageSlots[0].state == SlotState::Idle && LineAfterTheHoldRan(); }},
        {"the time-passed wipe shows its background and ends",
         {"@@back,./back/room.jpg", "@@timePassed,./back/hill_night.jpg", "@@name,ミナ"},
         [] {
             return !timePassedOn && effectId == 0 && strstr(registeredImages[0].path, "hill_night") != nullptr &&
                    LineAfterTheHoldRan();
         }},
        {"the display starts up and opens its panels",
         {"@@back,./back/room.jpg", "@@chView,4", "@@armerOn", "@@comWindow,./07/mina_smile.png",
          "@@message,a$emp$emp"},
         [] { return usaHud.bootDone && usaHud.standbyFlag && usaHud.comOpen == 169 && !sequenceWait; }},
        {"a click goes on from a waiting message, and a choice is picked",
         {"@@message,a$emp$emp", "@@message,b$emp$emp", "@@select,x@@x,y@@x", "@@label x", "@@name,ミナ"},
         [] { return !choicePending && !NamesMina(speakerName) && NamesMina(pendingSpeaker) && scriptStore.currentLine >= 5; }},
        // The choice ran and a box was picked: the pick is kept for the quick resume's replay.
        {"a choice on the last line is picked",
         {"@@message,a$emp$emp", "@@label x", "@@select,行く@@x,戻る@@x"},
         [] { return !choicePending && !replayStart.picks.empty() && replayStart.picks[0].selectLine == 2; }},
        {"a CG's cross-fade into the next one ends",
         {"@@back,./back/room.jpg", "@@cg,hoshi,1", "@@message,a$emp$emp", "@@cg,hanabi,1"},
         [] {
             const CgLayer& shown = cgLayers[cgCurrent];
             return shown.state == 1 && shown.alpha == 255 && strstr(shown.name, "hanabi1") != nullptr &&
                    cgLayers[1 - cgCurrent].state == 0;
         }},
        {"the cut-in's cover leaves the screen",
         {"@@back,./back/room.jpg", "@@attack,./07/usa_cutin.png,3,5"},
         [] { return attackState == 3 && attackOffsetX >= 1920 * xScale; }},
        {"ten shots are fired and the script goes on",
         {"@@back,./back/room.jpg", "@@shoot,10,400$400$400$400$400$400$400$400$400,./se/hanabi.mp3", "@@name,ミナ"},
         [] { return effectId == 0 && !sequenceWait && shotsLeft == 0 && LineAfterTheHoldRan(); }},
        {"a long pause between two shots is waited out",
         {"@@back,./back/room.jpg", "@@shoot,2,100000", "@@name,ミナ"},
         [] { return effectId == 0 && !sequenceWait && LineAfterTheHoldRan(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeepRun(FuzzScriptText(c.lines));
        EXPECT_TRUE(c.done()) << FuzzGameStateText();
    }
}

// Each seed is a whole scene: played by the deep target, it runs to its last line (or on to
// the script or the screen it leads to), and no line but a label line (which runs as a line
// without a command) traces a script error: no "@@move" without the "@@chara" it moves.
TEST_F(ScriptFuzzerTest, EverySeedPlaysToItsEnd)
{
    ASSERT_GE(seeds.size(), 10u);
    for (const auto& [name, script] : seeds) {
        SCOPED_TRACE(name);
        std::vector<std::string> lines;
        std::istringstream in(script);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        DeepRun(script);
        for (const std::string& trace : KitAutomationTraceLines()) {
            int index = -1;
            if (sscanf(trace.c_str(), "スクリプトエラー(%d行目)", &index) != 1) continue;
            bool label = index >= 0 && index < static_cast<int>(lines.size()) && lines[index].rfind("@@label ", 0) == 0;
            EXPECT_TRUE(label) << trace;
        }
        bool elsewhere = scene != SCENE_PLAY || strcmp(scriptStore.name, kScriptPath) != 0;
        EXPECT_TRUE(elsewhere || scriptStore.currentLine >= scriptStore.lineCount) << FuzzGameStateText();
    }
}

} // namespace
