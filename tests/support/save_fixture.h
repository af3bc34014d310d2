// A play screen with the shipped databases (every save row present) and a small story with
// a background, a character, a CG, a centred message, a choice and music, for saves and
// restores driven frame by frame.
#pragma once

#include <string>
#include <vector>

#include "game/message/message.h"
#include "game/stage/stage.h"
#include "support/script_fixture.h"

// The story's lines; the comments name the lines the tests stop at.
extern const std::vector<std::string> kSaveStory;
constexpr int kLineFirstMessage = 3;
constexpr int kLineCharacter = 5;
constexpr int kLineMoving = 7;
constexpr int kLineCg = 9;
constexpr int kLineCentred = 11;
constexpr int kLineChoice = 12;
constexpr int kLineWentOn = 14;
constexpr int kLineStayed = 18;

// The first column of the first row of a query on "Description", as text ("NULL" for NULL,
// "(no row)" without a row).
std::string QueryDescription(const std::string& sql);

// What a restore must bring back, as plain values.
struct GameSnapshot {
    int currentLine = 0;
    int choicePending = 0;
    std::string speaker, lines[3], bgm, cg;
    int cgShown = 0, centred = 0, effect = 0, viewpoint = 0, zoom = 0;
    std::vector<std::string> stage;   // one text per occupied slot
    std::vector<std::string> images;  // one text per registered image
};
GameSnapshot CaptureGame();
// Field-by-field comparison with a named difference.
void ExpectSameGame(const GameSnapshot& expected, const GameSnapshot& actual, const std::string& where);

class SaveTest : public PlayScreenTest {
protected:
    void SetUp() override;
    // The game at window size "1" (1280 x 720), "2" or "3" (1920 x 1080), text speed 1, with
    // the shipped databases, the story and its pictures and music.
    void SetUpGame(const char* windowSize);
    // Starts the story from its first line with a clean stage.
    void StartStory();
    // Clicks on until the line after `line` is next (the option `branch` 1 or 2 taken at the
    // choice), then lets settleFrames more frames pass without input.
    void PlayTo(int line, int branch, int settleFrames = 70);
    // One click (on option `branch` while a choice is shown), then frames to settle.
    void ClickOnce(int branch);
    // The presented frame's pixels.
    std::vector<uint8_t> BackBuffer();
};
