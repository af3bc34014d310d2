// The window under a window manager: a change of its size leaves it centred on the desktop
// wherever it stood, and shows nothing but its own pictures and black meanwhile. Each test runs
// on an Xvfb and an openbox of its own, and is skipped where either is not installed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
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
        if (!display_.Start(kScreenWidth, kScreenHeight)) GTEST_SKIP() << "Xvfb is not installed (deps.sh installs it)";
        if (!display_.StartWindowManager()) GTEST_SKIP() << "openbox is not installed (deps.sh installs it)";
        char folder[] = "/tmp/kit-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        ASSERT_EQ(chdir(folder), 0);
        KitAutomationInstall();
        SetScreenMode(400, 150, 32, 60);
        ChangeWindowMode(1);
        ASSERT_EQ(StartLibrary(), 0);
        ASSERT_TRUE(AwaitFrame()) << "the window manager framed the window";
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

    PrivateXDisplay display_;
    std::string folder_;
};

struct Place {
    int x, y;
};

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
