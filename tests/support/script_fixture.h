// Scripts for tests of the loader, the interpreter and the message window: scrambled script
// files, the "vector" database, t_scenario rows, and a play screen driven frame by frame
// through the test automation.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "support/game_fixture.h"

// UTF-8 text as code page 932 bytes.
std::string ToSjis(const std::string& utf8);
// Scrambles code page 932 script text as the loader reverses it: every byte but a line feed
// gets key added at even positions of its line and elem subtracted at odd ones.
std::string ScrambleScriptBytes(const std::string& sjis, int elem, int key);
// Writes bytes as they are; missing folders are created.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Writes UTF-8 lines, each ended by a line feed, as a scrambled code page 932 script. Fails
// when a scrambled byte would read as a line feed, a carriage return or 0x1A.
bool WriteScrambledScript(const std::string& path, const std::vector<std::string>& utf8Lines, int elem, int key);
// Replaces "vector" with one m_pass row (elem, key); without a row when withRow is false.
bool MakeVectorDatabase(int elem, int key, bool withRow = true);
// Adds a t_scenario row to "Description" (scriptName as UTF-8).
bool AddScenarioRow(const std::string& utf8Name, int line);
// The currentLine of the t_scenario row of a script (scriptName as UTF-8); -1 when there is none.
int ReadScenarioLine(const std::string& utf8Name);

// What one presented frame showed.
struct FrameRecord {
    int frame = 0;
    int scene = 0;
    int currentLine = 0;
    int clickWait = 0;
    int choicePending = 0;
    int choiceUiActive = 0;
    int typewriterLine = 0, typewriterChars = 0;
    int messageComplete = 0;
    int backlogOffset = 0;
    int sliderPage = 0, sliderKnobY = 0;
    std::vector<KitDrawCall> draws;

    // Strings drawn with the scaled string drawing (UTF-8), in order.
    std::vector<std::string> Texts() const;
    bool Drew(const std::string& utf8) const;
    // Image draws of a file (the path as given to the loader).
    int ImageDraws(const std::string& path) const;
};

// Input of one poll: the frame number and the input to fill (it starts as the last poll's).
using InputScript = std::function<void(int poll, KitInjectedInput& input)>;

// A play screen in a temporary game folder: databases, the kit started headless with the
// automation, fonts, window and choice images loaded, and a script loaded.
class PlayScreenTest : public ::testing::Test {
protected:
    std::string folder;
    std::string previousFolder;
    std::vector<FrameRecord> frames;

    void SetUp() override;
    void TearDown() override;

    // Settings before the kit starts: speed "1"-"4", window size "1"-"3", skip "0"/"1".
    void StartGame(const char* speed = "3", const char* windowSize = "3", const char* skip = "0");
    // Writes and loads a plain (unscrambled) script at ./script/test.qdz7.
    void LoadScript(const std::vector<std::string>& utf8Lines);
    // Runs the frame loop for count frames with the input script; frames holds a record of each.
    void RunFrames(int count, const InputScript& input = nullptr);
    // Writes small PNGs for the message window, choice and backlog images.
    void WriteWindowImages();
};

// An input script that clicks the left button at (x, y) for one poll every period polls,
// starting at poll first.
InputScript PeriodicClicks(int first, int period, int x = 200, int y = 600);
