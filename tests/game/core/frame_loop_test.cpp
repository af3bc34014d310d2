// The frame loop through WinMain: one script line per frame, the way back to the title, the
// save thumbnail, the closing movie and the loop's ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/core/core_local.h"
#include "game/core/startup.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "platform/platform.h"
#include "support/game_fixture.h"
#include "support/mapped_libraries.h"
#include "support/script_fixture.h"

namespace {

bool FileExists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// Input: Return on the title at the third poll starts the story; the window is closed from the
// given poll on.
void StartThenCloseAt(int closePoll)
{
    KitAutomationSetInputScript([closePoll](int poll, KitInjectedInput& input) {
        input.keys[KEY_RETURN] = poll == 3;
        input.close = poll >= closePoll;
    });
}

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitAutomationInstall();
        ASSERT_FALSE(EnterTempGameFolder().empty());
        ASSERT_TRUE(PrepareGameStart());
    }
    void TearDown() override
    {
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }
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
    StartThenCloseAt(30);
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
    EXPECT_EQ(scene, SCENE_PLAY);
}

TEST_F(FrameLoopTest, OptionsOnTheTitleAfterAGameNeverResumesItsScript)
{
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", std::vector<std::string>(200, "@@label,a")));
    std::vector<int> scenes;
    int lineAtTitle = -1;
    bool backAtTitle = false;
    KitAutomationSetPresentHook([&](int) {
        scenes.push_back(scene);
        if (!backAtTitle && scene == SCENE_TITLE && scenes.size() > 10) {
            backAtTitle = true;
            lineAtTitle = scriptStore.currentLine;
        }
    });
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        input.keys[KEY_RETURN] = poll == 3;   // Start
        if (poll == 15) {                     // the window's Title button (1280 x 720)
            input.mouseX = 1800 * 2 / 3;
            input.mouseY = 976 * 2 / 3;
        }
        if (poll == 35) {                     // the title's Options button
            input.mouseX = 1498 * 2 / 3;
            input.mouseY = 757 * 2 / 3;
        }
        input.mouseButtons = (poll == 20 || poll == 40) ? MOUSE_LEFT : 0;
        input.close = poll >= 70;
    });
    EXPECT_EQ(WinMain(), 0);
    ASSERT_TRUE(backAtTitle);
    // After the game went back to the title, the old script never ran again.
    size_t firstTitle = 0;
    for (size_t i = 10; i < scenes.size() && !firstTitle; ++i)
        if (scenes[i] == SCENE_TITLE) firstTitle = i;
    for (size_t i = firstTitle; i < scenes.size(); ++i) EXPECT_NE(scenes[i], SCENE_PLAY) << "frame " << i;
    EXPECT_EQ(scriptStore.currentLine, lineAtTitle);
}

TEST_F(FrameLoopTest, GarbledDescriptionStillShowsTheStory)
{
    {
        std::ofstream garbage("Description", std::ios::trunc);
        garbage << std::string(3000, '?');
    }
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", {"@@message,Hello", "@@label a"}));
    bool textShown = false;
    KitAutomationSetPresentHook([&](int) {
        for (const KitDrawCall& call : KitAutomationFrameDrawLog())
            if (call.op == "DrawScaledStringWithFont" && call.text == "Hello" && call.x2 > call.x1) textShown = true;
    });
    StartThenCloseAt(40);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(textShown);
    EXPECT_NE(err.find("playing with the default settings"), std::string::npos) << err;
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

TEST_F(FrameLoopTest, TheMovieDecoderRunsForTheClosingMovieOnly)
{
    ASSERT_TRUE(MakeTestSound("tester.mp4", "mp4", "0.5"));
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", {"@@label,a", "@@end,movie"}));
    int titleFrames = 0, titleFramesWithDecoder = 0, movieFrames = 0, movieFramesWithDecoder = 0;
    int framesWithFfmpeg = 0;
    KitAutomationSetPresentHook([&](int) {
        const bool decoding = !KitAutomationMovieDecoderPids().empty();
        framesWithFfmpeg += LibraryMapped("libavcodec");
        if (scene == SCENE_TITLE && movieFrames == 0) {
            ++titleFrames;
            titleFramesWithDecoder += decoding;
        } else if (scene == SCENE_MOVIE) {
            ++movieFrames;
            movieFramesWithDecoder += decoding;
        }
    });
    StartThenCloseAt(20);
    EXPECT_EQ(WinMain(), 0);
    EXPECT_GT(titleFrames, 0);
    EXPECT_EQ(titleFramesWithDecoder, 0);
    ASSERT_GT(movieFrames, 0);
    EXPECT_EQ(movieFramesWithDecoder, movieFrames);
    EXPECT_TRUE(KitAutomationMovieDecoderPids().empty());   // gone with the movie
    EXPECT_EQ(framesWithFfmpeg, 0);                          // FFmpeg stays out of the game
}

// Plays a story that loads two sound effects and ends, with or without a closing movie that can
// be read; at the title after it, every sound effect of the play is released.
void PlayToTheEndAndCheckTheSoundEffectsAreGone(bool withMovie)
{
    ASSERT_TRUE(MakeTestSound("./se/door.ogg", "ogg", "0.5"));
    if (withMovie) {
        ASSERT_TRUE(MakeTestSound("tester.mp4", "mp4", "0.3"));
    }
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7",
                                 {"@@seload,./se/door.ogg", "@@seload,./se/door.ogg", "@@end,movie"}));
    int liveSounds = -1, titleAfterPlay = 0;
    bool played = false;
    KitAutomationSetPresentHook([&](int) {
        if (scene != SCENE_TITLE) played = true;
        if (scene == SCENE_PLAY && seRing.next == 2) {
            liveSounds = 0;
            for (KitHandle slot : seRing.slots) liveSounds += IsSoundPlaying(slot) >= 0;
        }
        if (scene == SCENE_TITLE && played && ++titleAfterPlay == 2) {
            for (KitHandle slot : seRing.slots) EXPECT_EQ(IsSoundPlaying(slot), -1) << slot;
        }
    });
    StartThenCloseAt(60);
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(liveSounds, 2);
    EXPECT_GE(titleAfterPlay, 2);
}

TEST_F(FrameLoopTest, TheStorysEndReleasesItsSoundEffects)
{
    PlayToTheEndAndCheckTheSoundEffectsAreGone(true);
}

TEST_F(FrameLoopTest, TheStorysEndWithoutAMovieReleasesItsSoundEffects)
{
    PlayToTheEndAndCheckTheSoundEffectsAreGone(false);
}

TEST_F(FrameLoopTest, EscapeOnThePlayScreenEndsTheLoop)
{
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", std::vector<std::string>(200, "@@label,a")));
    int presents = 0;
    bool polled = false;   // the start-up's black frame comes before the first poll
    KitAutomationSetPresentHook([&](int) { presents += polled; });
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& input) {
        polled = true;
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
    StartThenCloseAt(30);   // not reached
    EXPECT_EQ(WinMain(), 1);
    std::stringstream log;
    log << std::ifstream("errors.txt").rdbuf();
    EXPECT_EQ(log.str(), "earlier\n@@label,boom\n");
    bool exists = true;
    EXPECT_GT(CreateNamedLock("VALT", &exists), 0);   // released on the way out
}

TEST_F(FrameLoopTest, ChimeHoldEndsInTheFirstFrameTheChimeIsSilent)
{
    ASSERT_TRUE(MakeTestSound("./se/Rabit.mp3", "mp3", "0.5"));
    ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", {"@@chaim,wait", "@@label,a", "@@label,b"}));
    int holdStart = -1, holdEnd = -1;
    KitAutomationSetPresentHook([&](int) {
        if (chimeHold && holdStart < 0) holdStart = KitAutomationClock();
        if (!chimeHold && holdStart >= 0 && holdEnd < 0) holdEnd = KitAutomationClock();
    });
    StartThenCloseAt(80);
    EXPECT_EQ(WinMain(), 0);
    ASSERT_GE(holdStart, 0);
    ASSERT_GE(holdEnd, 0);
    EXPECT_GE(holdEnd - holdStart, 450);
    EXPECT_LE(holdEnd - holdStart, 600);
    EXPECT_EQ(scriptStore.currentLine, 1);   // the chime also set the click wait
}

// How a play of the first script is left before the read progress is looked at again.
enum class Leave { Escape, TerminationSignal, TitleThenStart };

// Plays the first script: Start on the title, then Enter on every message up to the eleventh
// (line 10), and leaves as told; with TitleThenStart the game is started again in the same run,
// where the next phase of the input takes over. Without a save anywhere.
class ReadProgressPlay {
public:
    explicit ReadProgressPlay(Leave leave) : leave_(leave) {}
    // The play of a new run: Start, then the Skip button (SkipFromTheFirstMessage).
    static ReadProgressPlay SkipOnly()
    {
        ReadProgressPlay play(Leave::Escape);
        play.phase_ = Phase::Skip;
        return play;
    }

    void operator()(int, KitInjectedInput& input)
    {
        ++polls_;
        // Keys and buttons are pressed for one poll; the injected input outlives a run.
        std::memset(input.keys, 0, sizeof input.keys);
        input.mouseButtons = 0;
        // A play that went astray ends all the same.
        input.close = ++allPolls_ > 5000;
        switch (phase_) {
        case Phase::Start:
            if (scene == SCENE_TITLE && polls_ > 3) {
                input.keys[KEY_RETURN] = 1;
                Next(Phase::Read);
            }
            break;
        case Phase::Read:
            if (scene != SCENE_PLAY || !clickWait) break;
            if (scriptStore.currentLine < kFrontier + 1) {
                input.keys[KEY_RETURN] = polls_ % 60 == 0;
            } else {
                Next(Phase::Leave);
            }
            break;
        case Phase::Leave:
            if (leave_ == Leave::Escape) input.keys[KEY_ESCAPE] = 1;
            if (leave_ == Leave::TerminationSignal) RequestQuit();
            if (leave_ == Leave::TitleThenStart && !inputLock) {
                input.mouseX = static_cast<int>(1833 * xScale);   // the window's Title button
                input.mouseY = static_cast<int>(976 * yScale);
                input.mouseButtons = MOUSE_LEFT;
                Next(Phase::Skip);
            }
            break;
        case Phase::Skip:
            SkipFromTheFirstMessage(input);
            break;
        }
    }

    static constexpr int kFrontier = 10;   // the message line the first play stops on

private:
    enum class Phase { Start, Read, Leave, Skip };
    void Next(Phase phase)
    {
        phase_ = phase;
        polls_ = 0;
    }

    // In a new run (or after Title then Start): Start, then the Skip button on the first message
    // with skipping of read text only; then skipping goes on by itself up to the read line.
    void SkipFromTheFirstMessage(KitInjectedInput& input)
    {
        if (scene == SCENE_TITLE && polls_ > 3 && !started_) {
            started_ = true;
            input.keys[KEY_RETURN] = 1;
        } else if (scene == SCENE_PLAY && clickWait && scriptStore.currentLine == 1 && !skipPressed_ && polls_ > 60) {
            skipPressed_ = true;
            input.mouseX = static_cast<int>(1784 * xScale);   // the window's Skip button
            input.mouseY = static_cast<int>(864 * yScale);
            input.mouseButtons = MOUSE_LEFT;
        } else if (skipPressed_ && ++afterSkip_ > 400) {
            input.close = true;
        }
    }

    Leave leave_;
    Phase phase_ = Phase::Start;
    int polls_ = 0;
    bool started_ = false, skipPressed_ = false;
    int afterSkip_ = 0;
    int allPolls_ = 0;
};

TEST_F(FrameLoopTest, ReadProgressOutlivesTheTitleAndTheEndOfTheProgramWithoutASave)
{
    GameSettingsRow row;
    row.speed = "1";   // messages shown whole
    row.skip = "1";    // the Skip button skips read text only
    struct Case { const char* name; Leave leave; };
    const Case cases[] = {
        {"Escape, then a new run", Leave::Escape},
        {"a termination signal, then a new run", Leave::TerminationSignal},
        {"Title, then Start in the same run", Leave::TitleThenStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeaveTempGameFolder();   // a game folder of its own for each case
        ASSERT_FALSE(EnterTempGameFolder().empty());
        KitAutomationFreshProgram();
        ResetProgramState();
        ASSERT_TRUE(PrepareGameStart(row));
        std::vector<std::string> script;
        for (int i = 0; i < 20; ++i) script.push_back("@@message,line " + std::to_string(i) + "$emp$emp");
        ASSERT_TRUE(WritePlainScript("./script/kvo.qdz7", script));
        ASSERT_TRUE(ExecSqlForTest("INSERT INTO t_scenario VALUES ('./script/kvo.qdz7', 0)"));
        bool skipSeen = false;
        int skipEndedAt = -1;   // the line after the message at which skipping stopped
        // A kill could come in any frame: the row is never more than a few lines behind.
        KitAutomationSetPresentHook([&](int) {
            if (scene != SCENE_PLAY) return;
            const int stored = ReadScenarioLine("./script/kvo.qdz7");
            EXPECT_LT(readLine - stored, 8) << "line " << scriptStore.currentLine;
            if (skipMode) skipSeen = true;
            if (skipSeen && !skipMode && skipEndedAt < 0) skipEndedAt = scriptStore.currentLine;
        });

        ReadProgressPlay play(c.leave);
        KitAutomationSetInputScript(std::ref(play));
        WinMain();
        if (c.leave != Leave::TitleThenStart) {
            EXPECT_EQ(ReadScenarioLine("./script/kvo.qdz7"), ReadProgressPlay::kFrontier);
            KitAutomationFreshProgram();
            ResetProgramState();
            ReadProgressPlay again = ReadProgressPlay::SkipOnly();
            KitAutomationSetInputScript(std::ref(again));
            WinMain();
        }
        KitAutomationSetPresentHook(nullptr);
        // The Skip button was taken at the first message, the read messages were skipped without
        // a click, and skipping stopped at the first message not read before.
        EXPECT_TRUE(skipSeen);
        EXPECT_EQ(skipEndedAt, ReadProgressPlay::kFrontier + 1);
        EXPECT_GE(readLine, ReadProgressPlay::kFrontier);
    }
}

TEST_F(FrameLoopTest, ResetToTitleClearsTheScenarioState)
{
    ASSERT_TRUE(MakeTestSound("./bgm/m.ogg", "ogg", "1"));
    SetScreenMode(1280, 720, 32, 60);
    ASSERT_EQ(StartLibrary(), 0);
    KitAutomationSetInputScript([](int, KitInjectedInput& input) {
        input.mouseX = 640;
        input.mouseY = 400;
    });
    ProcessWindowMessages();
    bgmHandle = LoadSoundFile("./bgm/m.ogg", 3, -1);
    PlaySoundHandle(bgmHandle, PLAY_LOOP, 1);
    KitHandle bgm = bgmHandle;
    bgmFadeStep = 1;
    StartBgmFade();
    scene = SCENE_PLAY;
    autoMode = skipMode = windowHidden = sequenceWait = chimeHold = 1;
    clickWait = 1;
    ResetToTitle();
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_EQ(returnScene, SCENE_PLAY);
    EXPECT_EQ(suspendedGame, 1);
    EXPECT_EQ(autoMode + skipMode + windowHidden + sequenceWait + chimeHold, 0);
    EXPECT_EQ(clickWait, 0);
    EXPECT_EQ(bgmHandle, -1);
    EXPECT_EQ(bgmFading, 0);
    EXPECT_EQ(IsSoundPlaying(bgm), -1);
    // With the mouse in the top band the click wait stays.
    KitAutomationSetInputScript([](int, KitInjectedInput& input) {
        input.mouseX = 100;
        input.mouseY = 50;
    });
    ProcessWindowMessages();
    clickWait = 1;
    ResetToTitle();
    EXPECT_EQ(clickWait, 1);
    EndLibrary();
}

}  // namespace
