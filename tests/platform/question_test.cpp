// The start-up question's own window: its text is drawn whatever the locale, and each answer
// comes by key and by click; a termination signal ends it.
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_handles.h"
#include "platform/platform.h"

namespace {

constexpr const char* kQuestion = "フルウィンドウで起動しますか？";
constexpr const char* kCaption = "ウィンドウサイズ確認";
constexpr int kKeyTab = 0x0F;

struct Box {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class QuestionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitAutomationInstall();
        // Each drawn frame: where the question and the three labels stand.
        KitAutomationSetPresentHook([this](int) {
            for (const KitDrawCall& call : KitAutomationFrameDrawLog()) {
                if (call.op != "DrawScaledStringWithFont") continue;
                boxes[call.text] = Box{call.x1, call.y1, call.x2, call.y2};
            }
            ++frames;
        });
    }
    void TearDown() override
    {
        EndLibrary();
        KitAutomationUninstall();
    }

    int Ask() { return AskYesNoCancel(Sjis(kQuestion), Sjis(kCaption)); }

    std::map<std::string, Box> boxes;
    int frames = 0;
};

// The glyphs of the question differ from the box's background where the text stands, under
// the plain C locale and under C.UTF-8 alike.
TEST_F(QuestionTest, QuestionTextIsDrawnOnEveryLocale)
{
    const std::string savedLocale = setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        setenv("LC_ALL", locale, 1);
        setlocale(LC_ALL, "");
        KitAutomationInstall();
        boxes.clear();
        int inked = -1, area = 0;
        std::vector<uint8_t> rgba;
        KitAutomationSetPresentHook([&](int) {
            for (const KitDrawCall& call : KitAutomationFrameDrawLog())
                if (call.op == "DrawScaledStringWithFont") boxes[call.text] = Box{call.x1, call.y1, call.x2, call.y2};
            auto it = boxes.find(kQuestion);
            int width = 0, height = 0;
            if (inked >= 0 || it == boxes.end() || !KitAutomationReadBackBuffer(rgba, width, height)) return;
            const Box& b = it->second;
            inked = 0;
            area = (b.x2 - b.x1) * (b.y2 - b.y1);
            // The background is the colour at the box's left edge, beside the text.
            const uint8_t* bg = &rgba[(static_cast<size_t>(b.y1) * width + 2) * 4];
            for (int y = b.y1; y < b.y2 && y < height; y++) {
                for (int x = b.x1; x < b.x2 && x < width; x++) {
                    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                    if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 96) inked++;
                }
            }
        });
        KitAutomationSetInputScript([](int poll, KitInjectedInput& input) { input.keys[KEY_ESCAPE] = poll >= 2; });
        EXPECT_EQ(Ask(), ANSWER_CANCEL);
        ASSERT_NE(boxes.count(kQuestion), 0u) << "the question's text was drawn";
        EXPECT_GT(area, 0);
        // Fifteen full-width characters: a good share of their box is ink.
        EXPECT_GT(inked, area / 20) << inked << " of " << area << " pixels";
        for (const char* label : {"Yes", "No", "Cancel"}) EXPECT_NE(boxes.count(label), 0u) << label;
        EndLibrary();
        KitAutomationUninstall();
    }
    unsetenv("LC_ALL");
    setlocale(LC_ALL, savedLocale.c_str());
}

struct KeyCase {
    const char* name;
    std::vector<int> keys;   // pressed and let go one after the other
    bool shiftHeld;
    int answer;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuestionKeyTest : public QuestionTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(QuestionKeyTest, KeysAnswerLikeAMessageBox)
{
    const KeyCase& c = GetParam();
    // From poll 2 on, every second poll presses the next key and the poll after lets it go;
    // when the keys are used up, the window is closed.
    KitAutomationSetInputScript([&c](int poll, KitInjectedInput& input) {
        input.keys[KEY_LSHIFT] = c.shiftHeld;
        int step = (poll - 2) / 2;
        for (int key : c.keys) input.keys[key] = 0;
        if (poll < 2) return;
        if (step >= static_cast<int>(c.keys.size())) {
            input.close = true;
            return;
        }
        input.keys[c.keys[step]] = (poll - 2) % 2 == 0;
    });
    EXPECT_EQ(Ask(), c.answer);
    EXPECT_GT(frames, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Question, QuestionKeyTest,
    ::testing::Values(KeyCase{"EnterIsYes", {KEY_RETURN}, false, ANSWER_YES},
                      KeyCase{"TabEnterIsNo", {kKeyTab, KEY_RETURN}, false, ANSWER_NO},
                      KeyCase{"RightRightEnterIsCancel", {KEY_RIGHT, KEY_RIGHT, KEY_RETURN}, false, ANSWER_CANCEL},
                      KeyCase{"DownEnterIsNo", {KEY_DOWN, KEY_RETURN}, false, ANSWER_NO},
                      KeyCase{"LeftWrapsToCancel", {KEY_LEFT, KEY_RETURN}, false, ANSWER_CANCEL},
                      KeyCase{"ThreeTabsComeBackToYes", {kKeyTab, kKeyTab, kKeyTab, KEY_RETURN}, false, ANSWER_YES},
                      KeyCase{"ShiftTabGoesBack", {kKeyTab, KEY_RETURN}, true, ANSWER_CANCEL},
                      KeyCase{"TabThenUpIsYes", {kKeyTab, KEY_UP, KEY_RETURN}, false, ANSWER_YES},
                      KeyCase{"EscapeIsCancel", {kKeyTab, KEY_ESCAPE}, false, ANSWER_CANCEL},
                      KeyCase{"ClosingIsCancel", {kKeyTab}, false, ANSWER_CANCEL}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// An Enter already down when the window appears answers nothing: only a new press counts.
TEST_F(QuestionTest, EnterDownWhenTheWindowAppearsDoesNotAnswer)
{
    int polls = 0;
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& input) {
        polls = poll;
        input.keys[KEY_RETURN] = poll < 10 || poll == 12;
        if (poll == 10) input.keys[kKeyTab] = 1;   // focus on No while Enter is up
        if (poll == 11) input.keys[kKeyTab] = 0;
    });
    EXPECT_EQ(Ask(), ANSWER_NO);
    EXPECT_EQ(polls, 12);
}

struct ClickCase {
    const char* name;
    const char* pressOn;     // the label the button goes down on
    const char* releaseOn;   // and the one it comes up on
    int answer;
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuestionClickTest : public QuestionTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(QuestionClickTest, ClickOnAButtonAnswers)
{
    const ClickCase& c = GetParam();
    auto centre = [this](const char* label, int* x, int* y) {
        auto it = boxes.find(label);
        if (it == boxes.end()) return false;
        *x = (it->second.x1 + it->second.x2) / 2;
        *y = (it->second.y1 + it->second.y2) / 2;
        return true;
    };
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& input) {
        if (poll == 3) {
            if (!centre(c.pressOn, &input.mouseX, &input.mouseY)) return;
            input.mouseButtons = MOUSE_LEFT;
        }
        if (poll == 5) {
            centre(c.releaseOn, &input.mouseX, &input.mouseY);
            input.mouseButtons = 0;
        }
        if (poll >= 8) input.close = true;   // a click that answered nothing
    });
    EXPECT_EQ(Ask(), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Question, QuestionClickTest,
    ::testing::Values(ClickCase{"Yes", "Yes", "Yes", ANSWER_YES}, ClickCase{"No", "No", "No", ANSWER_NO},
                      ClickCase{"Cancel", "Cancel", "Cancel", ANSWER_CANCEL},
                      // Pressed on Yes and let go on No: no answer (the window is then closed).
                      ClickCase{"ReleasedElsewhere", "Yes", "No", ANSWER_CANCEL},
                      // Pressed on the question's text, let go on Yes: no answer either.
                      ClickCase{"PressedOffTheButtons", kQuestion, "Yes", ANSWER_CANCEL}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// The font made for the question and the kit's handles go when the game's kit ends: asking
// again and again leaves the handle count flat.
TEST_F(QuestionTest, QuestionReleasesItsFont)
{
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) { input.keys[KEY_RETURN] = poll == 2; });
    const int before = KitHandleLiveCount();
    EXPECT_EQ(Ask(), ANSWER_YES);
    EXPECT_EQ(KitHandleLiveCount(), before);
}

// SIGTERM while the question shows ends it at once with Cancel, and the signal is known.
TEST(QuestionSignal, TerminationEndsTheQuestion)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        close(fds[0]);
        KitAutomationInstall();
        KitAutomationSetWallClock(true);
        InstallTerminationHandlers();
        KitAutomationSetInputScript([&](int poll, KitInjectedInput&) {
            if (poll == 1) {
                char ready = 1;
                if (write(fds[1], &ready, 1) != 1) _exit(3);
            }
        });
        int answer = AskYesNoCancel("q", "c");
        _exit(answer == ANSWER_CANCEL && TerminationSignal() == SIGTERM ? 42 : 1);
    }
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    ASSERT_EQ(kill(game, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 500 && ended == 0; i++) {
        ended = waitpid(game, &status, WNOHANG);
        if (ended == 0) usleep(10000);
    }
    if (ended == 0) {
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
        FAIL() << "the question still waits 5 s after SIGTERM";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
}

}  // namespace
