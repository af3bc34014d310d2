// The save fuzzer's entry points, driven as libFuzzer drives them: every input starts from the
// database of the story's saves and the state of a fresh start-up, so one input gives the same
// play whatever ran before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kit/kit_codepage.h"
#include "support/fuzz_game_test.h"
#include "support/fuzz_outcome.h"
#include "support/sample_game.h"

// The fuzz target itself: its entry points are plain functions that the test calls.
#include "fuzz/save_fuzzer.cpp"

namespace {

// Frame steps: clicks below the window, each followed by eight frames without input.
std::string Clicks(int clicks)
{
    std::string s;
    for (int i = 0; i < clicks; i++) s += std::string("\x01\x30\xff\x00\x30\xff", 6);
    return s;
}

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// A save slot input: the slot, the frame steps and the edits.
std::string SlotInput(int slotByte, const std::string& steps, const std::string& edits = "")
{
    return Bytes({0, slotByte, static_cast<int>(steps.size() / 3)}) + steps + edits;
}

// A resume input: the line the script is suspended after, the frame steps and the script.
std::string ResumeInput(int lastLine, const std::string& steps, const std::vector<std::string>& utf8Lines)
{
    return Bytes({1, lastLine, static_cast<int>(steps.size() / 3)}) + steps + FuzzScriptText(utf8Lines);
}

FuzzOutcome RunInput(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    return CaptureFuzzOutcome();
}

using SaveFuzzerTest = FuzzGameTest;

TEST_F(SaveFuzzerTest, AnInputPlaysTheSameWhateverRanBeforeIt)
{
    std::vector<std::string> inputs;
    // Each of the story's saves, restored and played.
    for (int k = 0; k < kStorySaveCount; k++) inputs.push_back(SlotInput(k, Clicks(6)));
    // Damaged saves: a NULL script name; no t_usa row; image id 99 in a stage slot; a long BGM
    // name of raw bytes; a real as the line.
    inputs.push_back(SlotInput(10, Clicks(2), Bytes({0, 0, 5, 5})));
    inputs.push_back(SlotInput(7, Clicks(2), Bytes({26, 0})));
    inputs.push_back(SlotInput(4, Clicks(2), Bytes({4, 3, 1, 0, 99})));
    inputs.push_back(SlotInput(11, Clicks(2), Bytes({1, 0, 9, 8, 1, 2, 0xff, 0x80, 0x41, 0x3f})));
    inputs.push_back(SlotInput(2, Clicks(2), Bytes({0, 0, 4, 6, 0x13, 0})));
    // A restored game suspended by the at-sign key, resumed, and played on.
    inputs.push_back(SlotInput(8, Clicks(1) + Bytes({128, 0, 0}) + Clicks(2)));
    // The backlog view opened by the wheel, its slider dragged and its close button clicked.
    inputs.push_back(SlotInput(5, Clicks(2) + Bytes({7, 48, 255, 0, 48, 255, 1, 69, 40, 1, 69, 20, 0, 69, 20, 0, 48,
                                                     255, 1, 82, 27, 0, 48, 255})));
    // Scripts suspended part way and resumed: a choice already taken, the display, music.
    inputs.push_back(ResumeInput(5, Clicks(4),
                                 {"@@name,ミナ", "@@message,一行目$emp$emp", "@@bgm,./bgm/Yoake.ogg",
                                  "@@select,行く@@a,行かない@@b", "@@label a", "@@message,行った$emp$emp",
                                  "@@message,次$emp$emp", "@@label b", "@@message,戻った$emp$emp"}));
    inputs.push_back(ResumeInput(3, Clicks(4),
                                 {"@@armerOn", "@@chara,660,80,3,3,./07/usa_normal.png", "@@filter,past", "@@run",
                                  "@@message,まだ$途中$だよ", "@@message,続き$emp$emp"}));
    // Music played once, which the resume brings back as it stood (a difference would be a
    // finding): ended under the time-passed wipe, and still playing.
    inputs.push_back(ResumeInput(2, "", {"@@bgm,./bgm/Yoake.ogg,noLoop", "@@timePassed,./back/hill_night.jpg",
                                         "@@message,a$emp$emp"}));
    inputs.push_back(ResumeInput(1, Clicks(1), {"@@bgm,./bgm/Yoake.ogg,noLoop", "@@message,a$emp$emp",
                                                "@@message,b$emp$emp"}));
    // Read on until the music is about to end: it would end in the frames compared after the
    // resume, as it would have without the suspend, so the game is not yet taken as at rest.
    std::vector<std::string> nearTheEnd = {"@@bgm,./bgm/Yoake.ogg,noLoop"};
    nearTheEnd.resize(20, "@@message,a$emp$emp");
    inputs.push_back(ResumeInput(19, "", nearTheEnd));

    const std::vector<FuzzOutcome> first = ExpectEachInputPlaysTheSameWhateverRanBefore(inputs, RunInput);
    // The story's saves were made and restored: the first one plays its script on.
    EXPECT_NE(first[0].state.find("kvo.qdz7"), std::string::npos) << first[0].state;
}

// The resume mode's compare can fail: a resumed game made to differ from the suspended one in one
// field is reported by that field, and the same game left as the resume gave it is not. One play
// is suspended and resumed once for each case: a resume replays the game as the script built it,
// whatever the case before changed (the line last, which the next snapshot would take).
TEST_F(SaveFuzzerTest, AResumedGameThatDiffersIsReportedByTheFieldThatDiffers)
{
    struct Case {
        const char* field;   // "": nothing is changed, nothing is reported
        void (*change)();
    };
    const Case cases[] = {
        {"", [] {}},
        {"message", [] { messageLines[0][0] = 'x'; }},
        {"speaker", [] { strcpy(pendingSpeaker, "mess"); }},
        {"backlog", [] { ClearBacklog(backlogHead); }},
        {"image 3", [] { strcpy(registeredImages[2].path, "./07/mina_smile.png"); }},
        {"stage slot 3", [] { stageSlots[2].x += 10; }},
        {"effect", [] { blueOn = 0; }},
        {"display flags", [] { usaHud.ecmOn = 0; }},
        {"cg", [] { strcpy(cgLayers[cgCurrent].name, "hoshi"); }},
        {"bgm", [] { StopBgm(); }},
        {"bgm", [] { PlaySoundHandle(bgmHandle, PLAY_BACKGROUND, 0); }},   // once instead of looped
        {"current line", [] { scriptStore.currentLine -= 1; }},
    };
    const std::string script = FuzzScriptText({
        "@@bgm,./bgm/Yoake.ogg", "@@back,./back/room.jpg", "@@chara,660,80,3,3,./07/usa_normal.png",
        "@@cg,hanabi,1", "@@filter,blue", "@@armerOn", "@@ecm,on", "@@name,ミナ", "@@message,あ$い$う",
        "@@message,つぎ$emp$emp",
    });
    ResetGameState();
    KitAutomationSetClock(fuzz_game::clockAtStart);
    fuzz_game::GuardScriptLines();
    inputLock = 0;
    atKeyHeld = 0;
    ASSERT_TRUE(fuzz_game::WriteScrambled(kResumeScriptPath, reinterpret_cast<const uint8_t*>(script.data()),
                                          script.size()));
    ASSERT_EQ(LoadScenarioScript(kResumeScriptPath, scriptStore), 0);
    scene = SCENE_PLAY;
    ASSERT_TRUE(PlayToRest(8));   // suspended at the first message
    const resume_state::Fields suspended = resume_state::Capture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(SuspendAndResume());
        c.change();
        const std::string difference = ResumeDifference(suspended);
        EXPECT_EQ(difference.substr(0, difference.find(':')), c.field) << difference;
    }
    remove(kResumeScriptPath);
}

// A line that throws in the resume's replay (the game would end on it, unguarded) is a finding
// reported with the error's text and the line, before anything else is reported: the resumed
// game then lacks what the line would have done, which the compare may report after it.
TEST_F(SaveFuzzerTest, ALineThatThrowsInTheResumesReplayIsAFindingWithTheErrorsTextAndTheLine)
{
    RecordedFindings findings("@@mescat", RecordedFindings::WhileReplaying);
    RunInput(ResumeInput(3, Clicks(2), {"@@message,一行目$emp$emp", "@@mescat,続き", "@@name,ミナ",
                                        "@@message,二行目$emp$emp", "@@message,三行目$emp$emp"}));
    const std::vector<std::string>& list = RecordedFindings::List();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].rfind("the line threw | @@mescat,", 0), 0u) << list[0];
    for (size_t k = 1; k < list.size(); k++) EXPECT_EQ(list[k].find("the line threw"), std::string::npos) << list[k];
}

std::string DatabaseBytes()
{
    std::ifstream in(kDescriptionDb, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ends the target and starts it again in the same folder, as a second libFuzzer run there does.
void RestartTarget()
{
    ResetGameState();
    EndLibrary();
    KitAutomationUninstall();
    LLVMFuzzerInitialize(nullptr, nullptr);
}

// An input leaves the database as it found it, edits and all; and a run that ended in the
// middle of an input (a finding aborts it) leaves its edits, which the next start in the same
// folder puts back before it saves the story: the input then plays as it did the first time.
TEST_F(SaveFuzzerTest, EveryInputAndEveryStartFindTheSameDatabase)
{
    // Slot 8 (the story's save into slot 8): its t_usa row deleted, its line set past the end.
    const std::string damaging = SlotInput(7, Clicks(2), Bytes({26, 0, 0, 0, 4, 1, 0xff, 0xff, 0xff, 0x7f}));
    const std::string slot = SlotInput(7, Clicks(3));
    const FuzzOutcome first = RunInput(slot);
    const std::string before = DatabaseBytes();
    RunInput(damaging);
    EXPECT_TRUE(DatabaseBytes() == before) << "the damaging input's edits stayed in the database";

    // As an input that ended on a finding leaves the folder: the story's rows of the slots gone.
    {
        Database db(kDescriptionDb);
        ASSERT_TRUE(db.exec("DELETE FROM t_usa; DELETE FROM t_save_detail;"));
    }
    RestartTarget();
    const FuzzOutcome again = RunInput(slot);
    EXPECT_EQ(again.state, first.state);
    EXPECT_EQ(again.traces, first.traces);
    EXPECT_TRUE(again.pixels == first.pixels) << "the last frame's pixels differ";
}

} // namespace
