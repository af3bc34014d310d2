// The at-sign key at every point of the sample story where a player can press it while reading:
// after a suspend and a resume the screen is the one the player left, whatever sequences ran
// before (the display's start-up, the shooting flashes, the blood, the cut-in, the windows of
// the display, the CG fades, the falls and the wipes). For a new game through either branch,
// and for games loaded from a slot in either script.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "support/click_press.h"
#include "support/game_fixture.h"
#include "support/sample_game.h"

namespace {

// The sample pictures ten times smaller, in a window as much smaller than the design size:
// frames cost little, and each picture still has pixels for every part of the screen.
constexpr int kPictureScale = 10;
constexpr int kWindowWidth = 192;
constexpr int kWindowHeight = 108;
// Frames a player spends on the message before pressing the key: every sequence that runs
// while a message waits (a CG fading in, a cut-in's cover, a window of the display) has ended.
constexpr int kReadingFrames = 150;
// Frames after the resume before its frame is compared: far fewer than any sequence takes, so
// one that runs again shows.
constexpr int kResumedFrames = 8;
constexpr int kMaxPolls = 8000;
// Pixels that may differ (of 192 x 108): none is expected; a sequence that runs again changes
// most of the screen.
constexpr int kMaxDifferingPixels = 20;

enum class Start { NewGame, SlotInFirstScript, SlotInSecondScript };

// A point where the play screen waits for the player: a complete message, or a choice.
struct Stop {
    std::string script;
    int line = -1;   // the script's current line (the one after the line that ran last)
    bool operator==(const Stop& o) const { return script == o.script && line == o.line; }
};

std::string StopName(const Stop& s)
{
    return s.script + " line " + std::to_string(s.line);
}

bool WaitingForThePlayer()
{
    if (scene != SCENE_PLAY || sequenceWait || chimeHold) return false;
    return (clickWait == 1 && messageComplete) || (choicePending && choiceUiActive);
}

// What one run saw: the frame before the suspend and the frame after the resume.
struct RunRecord {
    bool reached = false;   // the run got to its stop
    bool resumed = false;
    Stop stop;
    std::vector<uint8_t> before, after;
    std::string resumedScript;
    int resumedLine = -1;
};

class ResumeEveryLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(EnterSampleGameCopy(SampleLayout::Plain, 0, kPictureScale).empty());
        // No window size of the three the settings know: the title, which reads the settings
        // at every entry, keeps the small window set below.
        ASSERT_TRUE(ExecSqlForTest("UPDATE t_parameter SET speed = 1, mouse_auto = 0, window_size = 0"));
        KitAutomationInstall();
        LoadSettings();
        windowMode = 0;
        fullScreen = 0;
        ChangeWindowMode(1);
        ASSERT_EQ(StartLibrary(), 0);
        InitGame();
        windowWidth = kWindowWidth;
        windowHeight = kWindowHeight;
        xScale = windowWidth / 1920.0;
        yScale = windowHeight / 1080.0;
        ASSERT_EQ(SetScreenMode(windowWidth, windowHeight, 32, 60), 0);
    }

    void TearDown() override
    {
        KitAutomationSetPresentHook(nullptr);
        EndLibrary();
        KitAutomationUninstall();
    }

    // From the title: Start, then (for a loaded game) the slot restored as the load screen
    // does, then clicks through the story taking `branch` at the choice, to the stop numbered
    // `target` among those the filter keeps. There the player reads, and the frame is kept;
    // with suspend, the at-sign key suspends and resumes, and the frame after is kept too;
    // without, the run ends at the stop.
    RunRecord Run(int branch, int slot, int target, bool (*wanted)(const Stop&), bool suspend = true)
    {
        RunRecord record;
        ResetToTitle();
        scene = SCENE_TITLE;
        enum class Phase { Title, Playing, Reading, Suspended, Resumed, Done } phase = Phase::Title;
        int polls = 0;   // in the phase
        ClickPress clicks;
        bool loaded = slot == 0;
        int stops = -1;
        Stop last;
        int readingFrames = 0;   // frames at the stop so far
        bool keepFrame = false;
        std::vector<uint8_t>* keepInto = nullptr;
        auto next = [&](Phase p) {
            phase = p;
            polls = 0;
        };
        // The alert pulses and the run lines turn without end: their phase only tells how
        // long the player read, so both frames are read at the same phase.
        auto samePhase = [] {
            usaHud.alertAlpha = 100;
            alertStep = 5;
            runFrameIndex = 0;
            runFrameTime = KitAutomationClock();
        };
        // Every presented frame is read back: the player clicks on once the screen stands still.
        std::vector<uint8_t> shown, shownBefore;
        bool still = false;
        KitAutomationSetPresentHook([&](int) {
            int w = 0, h = 0;
            shownBefore.swap(shown);
            KitAutomationReadBackBuffer(shown, w, h);
            still = shown == shownBefore;
            if (!keepFrame) return;
            keepFrame = false;
            *keepInto = shown;
        });
        KitAutomationSetInputScript([&](int poll, KitInjectedInput& in) {
            const bool released = clicks.Begin(in, false);
            in.keys[KEY_AT] = 0;
            ++polls;
            auto click = [&](int x, int y) {
                if (!released) KitAutomationAdvanceClock(250);
                clicks.Click(in, static_cast<int>(x * xScale), static_cast<int>(y * yScale));
            };
            if (poll % 4 == 2) KitAutomationAdvanceClock(250);
            if (poll > kMaxPolls) {
                in.close = true;
                return;
            }
            switch (phase) {
            case Phase::Title:
                if (scene == SCENE_PLAY) {
                    if (!loaded) {
                        loaded = RestoreSaveSlot(scriptStore, slot);
                        if (!loaded) {
                            in.close = true;
                            return;
                        }
                    }
                    next(Phase::Playing);
                } else if (polls > 5 && poll % 4 == 0) {
                    click(1498, 527);   // Start
                }
                break;
            case Phase::Playing: {
                if (scene != SCENE_PLAY) {
                    in.close = scene == SCENE_MOVIE || polls > 200;   // the story ended first
                    break;
                }
                if (!WaitingForThePlayer()) break;
                Stop here{scriptStore.name, scriptStore.currentLine};
                // A wait before the new game ran its first line is the last game's, left over.
                const bool counts = here.line > 0 && wanted(here);
                if (!(here == last)) {
                    last = here;
                    readingFrames = 0;
                    if (counts) ++stops;
                    if (stops == target && counts) {
                        record.reached = true;
                        record.stop = here;
                        next(Phase::Reading);
                        break;
                    }
                }
                // A player who reads each message: what moves on the screen comes to rest
                // first (the alert and the run lines never do).
                if ((still || ++readingFrames > kReadingFrames) && poll % 4 == 0) {
                    if (choicePending)
                        click(400, 100 * branch + 150);   // box 1 or 2
                    else
                        click(300, 900);   // the message window, away from its buttons
                }
                break;
            }
            case Phase::Reading:
                if (polls == kReadingFrames) {
                    samePhase();
                    keepFrame = true;
                    keepInto = &record.before;
                } else if (polls > kReadingFrames + 1) {
                    if (!suspend) {
                        in.close = true;
                        break;
                    }
                    in.keys[KEY_AT] = 1;   // suspend
                    next(Phase::Suspended);
                }
                break;
            case Phase::Suspended:
                if (scene == SCENE_TITLE && polls > 10 && polls % 4 == 0)
                    in.keys[KEY_AT] = 1;   // on the title: resume
                else if (scene == SCENE_PLAY && polls > 10) {
                    record.resumed = true;
                    record.resumedScript = scriptStore.name;
                    record.resumedLine = scriptStore.currentLine;
                    next(Phase::Resumed);
                }
                break;
            case Phase::Resumed:
                if (polls == kResumedFrames) {
                    samePhase();
                    keepFrame = true;
                    keepInto = &record.after;
                } else if (polls > kResumedFrames + 1) {
                    next(Phase::Done);
                    in.close = true;
                }
                break;
            case Phase::Done: in.close = true; break;
            }
        });
        RunFrameLoop();
        KitAutomationSetPresentHook(nullptr);
        return record;
    }

    // Suspends and resumes at every stop the filter keeps, one run from the start for each,
    // and compares the frames. Returns the number of stops seen.
    int ExpectEveryStopResumes(const char* what, int branch, int slot, bool (*wanted)(const Stop&))
    {
        int target = 0;
        for (;; ++target) {
            RunRecord r = Run(branch, slot, target, wanted);
            if (!r.reached) break;
            const std::string where = std::string(what) + ", " + StopName(r.stop);
            EXPECT_TRUE(r.resumed) << where;
            if (!r.resumed) continue;
            EXPECT_EQ(r.resumedScript, r.stop.script) << where;
            EXPECT_EQ(r.resumedLine, r.stop.line) << where;
            EXPECT_EQ(r.before.size(), static_cast<size_t>(kWindowWidth * kWindowHeight * 4)) << where;
            EXPECT_EQ(r.after.size(), r.before.size()) << where;
            if (r.after.size() != r.before.size()) continue;
            int differing = 0;
            for (size_t i = 0; i < r.before.size(); i += 4)
                if (std::memcmp(&r.before[i], &r.after[i], 3) != 0) ++differing;
            EXPECT_LE(differing, kMaxDifferingPixels)
                << where << ": " << differing * 100.0 / (kWindowWidth * kWindowHeight)
                << " % of the resumed frame differs from the suspended one";
        }
        return target;
    }
};

bool IsFirstScript(const Stop& s)
{
    return s.script == "./script/kvo.qdz7";
}

bool IsSecondScript(const Stop& s)
{
    return s.script == "./script/kvo2.qdz7";
}

bool Anywhere(const Stop&)
{
    return true;
}

// The home branch: its own lines, between the choice and the label both branches meet at.
bool InTheHomeBranch(const Stop& s)
{
    return IsFirstScript(s) && s.line > 43 && s.line <= 57;
}

TEST_F(ResumeEveryLineTest, ANewGameResumesAtEveryLineOfTheHillBranchAndTheSecondScript)
{
    EXPECT_GT(ExpectEveryStopResumes("a new game to the hill", 1, 0, Anywhere), 40);
}

TEST_F(ResumeEveryLineTest, ANewGameResumesAtEveryLineOfTheHomeBranch)
{
    EXPECT_GT(ExpectEveryStopResumes("a new game to the window", 2, 0, InTheHomeBranch), 3);
}

// Slot 1 is saved at the first script's third message (before the choice), slot 2 at the
// second script's first message.
TEST_F(ResumeEveryLineTest, AGameLoadedFromASlotResumesAtEveryLineAfterIt)
{
    struct Case {
        const char* what;
        int slot;
        int saveStop;   // the stop (of all) at which the slot is saved
        bool (*wanted)(const Stop&);
    } cases[] = {
        {"a game loaded in the first script", 1, 2, IsFirstScript},
        {"a game loaded in the second script", 2, 0, IsSecondScript},
    };
    for (const Case& c : cases) {
        RunRecord saving = Run(1, 0, c.saveStop, c.slot == 1 ? IsFirstScript : IsSecondScript, false);
        ASSERT_TRUE(saving.reached) << c.what;
        ASSERT_TRUE(WriteSaveSlot(c.slot)) << c.what;
        EXPECT_GT(ExpectEveryStopResumes(c.what, 1, c.slot, c.wanted), 10) << c.what;
    }
}

}  // namespace
