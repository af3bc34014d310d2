// The window under a window manager: a change of its size leaves it centred on the desktop
// wherever it stood, shows nothing but its own pictures and black meanwhile, and keeps the focus.
// Each test runs on an Xvfb and an openbox of its own, and is skipped where either is not
// installed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_internal.h"
#include "support/x_server.h"

namespace {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

class KitManagedWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/kit-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        ASSERT_EQ(chdir(folder), 0);
        StartOn(kScreenWidth, kScreenHeight);
    }

    void TearDown() override
    {
        EndLibrary();
        KitAutomationUninstall();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    // Starts an Xvfb of this size with openbox on it (ending those of the screen before), and the
    // kit on it in a window as the start-up question has it: 400 x 150, framed by the window
    // manager.
    void StartOn(int width, int height)
    {
        EndLibrary();
        display_.reset();
        display_ = std::make_unique<PrivateXDisplay>();
        screenWidth_ = width;
        screenHeight_ = height;
        if (!display_->Start(width, height)) GTEST_SKIP() << "Xvfb is not installed (deps.sh installs it)";
        if (!display_->StartWindowManager(WindowManagerConfiguration()))
            GTEST_SKIP() << "openbox is not installed (deps.sh installs it)";
        KitAutomationInstall();
        SetScreenMode(400, 150, 32, 60);
        ChangeWindowMode(1);
        ASSERT_EQ(StartLibrary(), 0);
        ASSERT_TRUE(AwaitFrame()) << "the window manager framed the window";
    }

    // The openbox configuration the tests run on (its defaults).
    virtual const char* WindowManagerConfiguration() const { return nullptr; }

    // Pumps the window's events for a while: what the window manager does in that time has
    // reached SDL after it.
    static void Settle(int ms = 300)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            ProcessWindowMessages();
            SDL_Delay(10);
        }
    }

    // True once the window manager has put its frame around the window.
    static bool AwaitFrame()
    {
        int top = 0;
        for (int tries = 0; tries < 200; tries++) {
            ProcessWindowMessages();
            if (SDL_GetWindowBordersSize(KitWindow(), &top, nullptr, nullptr, nullptr) == 0 && top > 0) return true;
            SDL_Delay(10);
        }
        return false;
    }

    static void Show(int r, int g, int b)
    {
        ClearDrawTarget();
        int w = 0, h = 0;
        SDL_GetWindowSize(KitWindow(), &w, &h);
        DrawRectangle(0, 0, w, h, MakeColorValue(r, g, b), 1);
        PresentScreen();
    }

    // Where the frame around the window stands as X has it, a while after a change: centred on
    // the screen, or with its top left corner on it where it does not fit.
    void ExpectFrameCentred(const std::string& when)
    {
        SCOPED_TRACE(when);
        Settle(150);
        SDL_Rect frame{};
        ASSERT_TRUE(ReadFrameThroughX(KitWindow(), frame));
        EXPECT_NEAR(frame.x, std::max(0, (screenWidth_ - frame.w) / 2), 2) << "frame " << frame.w << " x " << frame.h;
        EXPECT_NEAR(frame.y, std::max(0, (screenHeight_ - frame.h) / 2), 2) << "frame " << frame.w << " x " << frame.h;
    }

    // The window covers the screen, and nothing frames it.
    void ExpectFullScreen(const std::string& when)
    {
        SCOPED_TRACE(when);
        Settle(150);
        SDL_Rect frame{};
        ASSERT_TRUE(ReadFrameThroughX(KitWindow(), frame));
        EXPECT_EQ(frame.x, 0);
        EXPECT_EQ(frame.y, 0);
        EXPECT_EQ(frame.w, screenWidth_);
        EXPECT_EQ(frame.h, screenHeight_);
    }

    std::unique_ptr<PrivateXDisplay> display_;
    int screenWidth_ = 0, screenHeight_ = 0;
    std::string folder_;
};

// The longer tests run once, in the software renderer's copy of the test program: the window's
// place and focus are the window manager's and SDL's, whatever draws into the window.
class KitWindowPlaceTest : public KitManagedWindowTest {
protected:
    void SetUp() override
    {
        const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        if (driver && std::string(driver) == "opengles2") GTEST_SKIP() << "run in the software renderer's copy";
        KitManagedWindowTest::SetUp();
    }
};

// A window manager that gives no window the focus as it is mapped, as a player may set openbox
// (and as it may decide for itself, against a window that takes the focus from another): each
// time the window comes back on the screen it keeps the focus only when it asks for it.
class KitUnfocusingWindowManagerTest : public KitWindowPlaceTest {
protected:
    const char* WindowManagerConfiguration() const override
    {
        return "<?xml version=\"1.0\"?>\n"
               "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
               "<focus><focusNew>no</focusNew></focus></openbox_config>\n";
    }
};

// Pumps the window's events for a few frames; true when the left button or the key read as
// down in one of them.
bool ReadsDown(int key)
{
    bool down = false;
    for (int frame = 0; frame < 8; frame++) {
        ProcessWindowMessages();
        down = down || (key ? IsKeyDown(key) == 1 : (GetMouseButtons() & MOUSE_LEFT) != 0);
        SDL_Delay(10);
    }
    return down;
}

struct Place {
    int x, y;
};

// One of the config screen's sizes.
struct ConfigSize {
    const char* name;
    int width, height;
    bool full;
};

// Sets a size as the config screen does: the drawing size first, then the mode when it changes.
void SetConfigSize(const ConfigSize& size)
{
    ASSERT_EQ(SetScreenMode(size.width, size.height, 32, 60), 0);
    if (size.full != (IsFullScreenMode() == 1)) {
        ASSERT_EQ(ChangeWindowMode(size.full ? 0 : 1), 0);
    }
}

}  // namespace

// Wherever the small window stood, the grown one stands centred on the desktop with its frame,
// and comes back centred when it shrinks again.
TEST_F(KitManagedWindowTest, AChangedSizeIsCentredOnTheDesktop)
{
    const Place starts[] = {{760, 465}, {1500, 900}, {0, 0}, {100, 800}, {1300, 40}};
    for (const Place& start : starts) {
        SCOPED_TRACE("from " + std::to_string(start.x) + "," + std::to_string(start.y));
        SDL_SetWindowPosition(KitWindow(), start.x, start.y);
        Settle();
        Show(0, 255, 0);
        for (const Place& size : {Place{1280, 720}, Place{400, 150}}) {
            ASSERT_EQ(SetScreenMode(size.x, size.y, 32, 60), 0);
            Settle();
            int top = 0, left = 0, bottom = 0, right = 0;
            ASSERT_EQ(SDL_GetWindowBordersSize(KitWindow(), &top, &left, &bottom, &right), 0);
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(KitWindow(), &x, &y);
            SDL_GetWindowSize(KitWindow(), &w, &h);
            EXPECT_EQ(w, size.x);
            EXPECT_EQ(h, size.y);
            const int outerWidth = size.x + left + right, outerHeight = size.y + top + bottom;
            EXPECT_EQ(x - left, (kScreenWidth - outerWidth) / 2) << "frame " << top << " " << left;
            EXPECT_EQ(y - top, (kScreenHeight - outerHeight) / 2);
        }
    }
}

// A window on screen changes its size only while it is off the screen: a window manager grows
// its frame first, which would show its own background around the old picture for a moment.
TEST_F(KitManagedWindowTest, TheWindowChangesItsSizeOnlyOffTheScreen)
{
    Show(0, 255, 0);
    Settle(100);
    XWindowWatch watch;
    ASSERT_TRUE(watch.Start(KitWindow()));
    const Place sizes[] = {{1280, 720}, {960, 540}, {1280, 720}, {400, 150}};
    for (const Place& size : sizes) {
        ASSERT_EQ(SetScreenMode(size.x, size.y, 32, 60), 0);
        Settle(100);
        Show(0, 0, 255);
    }
    Settle(100);
    std::vector<XWindowWatch::Change> changes = watch.Changes();
    ASSERT_GE(changes.size(), std::size(sizes));
    for (const XWindowWatch::Change& c : changes)
        EXPECT_FALSE(c.mapped) << "took " << c.width << " x " << c.height << " while shown";
    EXPECT_EQ(changes.back().width, 400);
    EXPECT_EQ(changes.back().height, 150);
}

// The maximise box, when it toggles full screen, makes the window full screen and says so; the
// window mode set after it brings the window back at its drawing size, centred.
TEST_F(KitManagedWindowTest, TheMaximiseBoxTogglesFullScreenAndTheModeInForceIsKnown)
{
    // As the game sets it: a sizable window has a maximise box.
    SetWindowSizable(1, 1);
    SetMaximizeBoxToggle(1, nullptr, nullptr);
    Settle(200);
    ASSERT_EQ(SetScreenMode(1280, 720, 32, 60), 0);
    Settle(200);
    EXPECT_EQ(IsFullScreenMode(), 0);
    // The frame as it is in a window (SDL knows it again only once the window moves).
    int top = 0, left = 0, bottom = 0, right = 0;
    ASSERT_EQ(SDL_GetWindowBordersSize(KitWindow(), &top, &left, &bottom, &right), 0);
    ASSERT_TRUE(MaximiseThroughWindowManager(KitWindow()));
    Settle();
    int w = 0, h = 0;
    SDL_GetWindowSize(KitWindow(), &w, &h);
    EXPECT_EQ(IsFullScreenMode(), 1);
    EXPECT_EQ(w, kScreenWidth);
    EXPECT_EQ(h, kScreenHeight);
    ASSERT_EQ(ChangeWindowMode(1), 0);
    Settle();
    EXPECT_EQ(IsFullScreenMode(), 0);
    int x = 0, y = 0;
    SDL_GetWindowSize(KitWindow(), &w, &h);
    SDL_GetWindowPosition(KitWindow(), &x, &y);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // Centred with its frame as the kit last saw it, which may lack a few pixels of the sizing
    // border that the window manager added since.
    EXPECT_NEAR(x - left, (kScreenWidth - 1280 - left - right) / 2, 2);
    EXPECT_NEAR(y - top, (kScreenHeight - 720 - top - bottom) / 2, 2);
}

// Minimised through the window manager, the window draws and shows no frame; restored, it shows
// the latest one.
TEST_F(KitManagedWindowTest, AMinimisedWindowDrawsNothingUntilRestored)
{
    Show(0, 255, 0);
    SDL_MinimizeWindow(KitWindow());
    Settle();
    const int drawn = KitAutomationDrawnFrames(), shown = KitAutomationShownFrames();
    for (int i = 0; i < 20; i++) Show(i * 10, 0, 255 - i * 10);
    EXPECT_EQ(KitAutomationDrawnFrames(), drawn);
    EXPECT_EQ(KitAutomationShownFrames(), shown);
    SDL_RestoreWindow(KitWindow());
    Settle();
    Show(190, 0, 65);
    EXPECT_EQ(KitAutomationDrawnFrames(), drawn + 1);
    EXPECT_EQ(KitAutomationShownFrames(), shown + 1);
}

// The frame around the window, read from X, stands centred on each screen as the game leaves
// it: at start (the question's window grows to the game's and becomes sizable), after each of
// the config screen's sizes, after leaving full screen and after the maximise button. Where the
// window does not fit, its title bar stays on the screen.
TEST_F(KitWindowPlaceTest, TheFrameStandsCentredOnEachScreenAfterEachChange)
{
    const Place screens[] = {{kScreenWidth, kScreenHeight}, {1366, 768}, {1024, 768}};
    for (const Place& screen : screens) {
        SCOPED_TRACE("screen " + std::to_string(screen.x) + " x " + std::to_string(screen.y));
        if (screen.x != screenWidth_ || screen.y != screenHeight_) {
            StartOn(screen.x, screen.y);
            if (IsSkipped() || HasFatalFailure()) return;
        }
        // As the game starts: the window takes the game's size, then gets its sizing border
        // and maximise box.
        ASSERT_EQ(SetScreenMode(1280, 720, 32, 60), 0);
        SetWindowSizable(1, 1);
        SetMaximizeBoxToggle(1, nullptr, nullptr);
        Show(0, 255, 0);
        ExpectFrameCentred("at start");
        const ConfigSize sizes[] = {
            {"960 x 540", 960, 540, false},
            {"full screen", screen.x / 16 * 16, screen.y / 9 * 9, true},
            {"1280 x 720 from full screen", 1280, 720, false},
        };
        for (const ConfigSize& size : sizes) {
            ASSERT_NO_FATAL_FAILURE(SetConfigSize(size));
            Show(0, 0, 255);
            if (size.full) ExpectFullScreen(size.name);
            else ExpectFrameCentred(size.name);
        }
        ASSERT_TRUE(MaximiseThroughWindowManager(KitWindow()));
        ExpectFullScreen("the maximise button");
        ASSERT_EQ(IsFullScreenMode(), 1);
        ASSERT_EQ(ChangeWindowMode(1), 0);
        ExpectFrameCentred("back from the maximise button");
    }
}

// After each size change of the config screen the window has the keyboard focus it had: the
// first click on a control, after the pointer rested on it, and the first key act.
TEST_F(KitUnfocusingWindowManagerTest, TheFirstClickAndKeyActAfterEachSizeChange)
{
    KitAutomationUninstall();   // the window's own events, as a player makes them through X
    // As the game sets the kit: it runs on while inactive, and the window is sizable.
    SetRunWhenInactive(1);
    SetWindowSizable(1, 1);
    SetMaximizeBoxToggle(1, nullptr, nullptr);
    ASSERT_EQ(SetScreenMode(1280, 720, 32, 60), 0);
    XTestInput input;
    ASSERT_TRUE(input.Open());
    // The player clicks into the window, which gives it the focus.
    SDL_Rect frame{};
    ASSERT_TRUE(ReadFrameThroughX(KitWindow(), frame));
    input.MoveTo(frame.x + frame.w / 2, frame.y + frame.h / 2);
    input.Button(1, true);
    input.Button(1, false);
    Settle();
    ASSERT_EQ(IsWindowActive(), 1);
    const ConfigSize changes[] = {
        {"to full screen", 1920, 1080, true},
        {"full screen to 960 x 540", 960, 540, false},
        {"to full screen again", 1920, 1080, true},
        {"full screen to 1280 x 720", 1280, 720, false},
    };
    constexpr unsigned long kXKeyA = 0x61;
    for (const ConfigSize& change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_NO_FATAL_FAILURE(SetConfigSize(change));
        Show(0, 0, 255);
        // The player moves onto a control and rests there a moment.
        ASSERT_TRUE(ReadFrameThroughX(KitWindow(), frame));
        input.MoveTo(frame.x + frame.w / 2, frame.y + frame.h / 2);
        Settle(200);
        input.Button(1, true);
        EXPECT_TRUE(ReadsDown(0)) << "the click was lost";
        input.Button(1, false);
        EXPECT_FALSE(ReadsDown(0));
        input.Key(kXKeyA, true);
        EXPECT_TRUE(ReadsDown(KEY_A)) << "the key was lost";
        input.Key(kXKeyA, false);
        EXPECT_FALSE(ReadsDown(KEY_A));
    }
}
