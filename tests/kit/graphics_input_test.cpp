// Tests of the kit's input and clock, through the automation and through real SDL events.
#include "tests/kit/graphics_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "kit/kit_internal.h"
#include "support/x_server.h"

TEST(KitInput, ScanCodeTableMatchesDirectInput)
{
    struct Case {
        SDL_Scancode sdl;
        int dik;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_S, 0x1F},      {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_E, 0x12},
        {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},  {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KitDirectInputScanCode(c.sdl), c.dik) << SDL_GetScancodeName(c.sdl);
}

TEST_F(KitGraphicsTest, InjectedInputReachesKeysMouseAndWheel)
{
    KitAutomationSetInputScript([](int poll, KitInjectedInput& in) {
        if (poll == 0) {
            in.keys[KEY_RETURN] = 1;
            in.mouseX = 12;
            in.mouseY = -5;   // above the window
            in.mouseButtons = MOUSE_LEFT | MOUSE_RIGHT;
            in.wheel = 2;
        }
        if (poll == 1) in.wheel = 3;
        if (poll == 2) in.active = false;
        if (poll == 3) in.close = true;
    });
    ASSERT_EQ(ProcessWindowMessages(), 0);
    char keys[256];
    GetKeyboardState256(keys);
    EXPECT_EQ(keys[KEY_RETURN], 1);
    EXPECT_EQ(keys[KEY_ESCAPE], 0);
    EXPECT_EQ(IsKeyDown(KEY_RETURN), 1);
    EXPECT_EQ(IsKeyDown(300), 0);
    EXPECT_EQ(GetMouseButtons(), MOUSE_LEFT | MOUSE_RIGHT);
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, -5);
    // Reading without clearing keeps the notches; clearing consumes them.
    EXPECT_EQ(GetMouseWheelDelta(0), 2);
    EXPECT_EQ(GetMouseWheelDelta(1), 2);
    EXPECT_EQ(GetMouseWheelDelta(1), 0);

    // Keys and buttons persist into the next poll; the wheel reads this poll's turn only.
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_RETURN), 1);
    EXPECT_EQ(GetMouseWheelDelta(0), 3);
    SetMousePosition(30, 40);
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, 30);

    // Inactive: keys and buttons read as up. The turn the poll before did not take is gone.
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(GetMouseWheelDelta(1), 0);
    EXPECT_EQ(IsWindowActive(), 0);
    GetKeyboardState256(keys);
    EXPECT_EQ(keys[KEY_RETURN], 0);
    EXPECT_EQ(IsKeyDown(KEY_RETURN), 0);
    EXPECT_EQ(GetMouseButtons(), 0);
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, 30) << "the warp persisted";

    EXPECT_NE(ProcessWindowMessages(), 0);
    EXPECT_NE(ProcessWindowMessages(), 0) << "a closed window stays closed";
}

TEST_F(KitGraphicsTest, VirtualClockAdvancesOnlyByWaits)
{
    static int heard = 0;
    heard = 0;
    KitSetClockAdvanceListener([](int ms) { heard += ms; });
    EXPECT_EQ(GetMilliseconds(), 0);
    EXPECT_EQ(WaitMilliseconds(500), 0);
    EXPECT_EQ(GetMilliseconds(), 500);
    KitAutomationAdvanceClock(20);
    WaitMilliseconds(0);
    WaitMilliseconds(-3);
    EXPECT_EQ(GetMilliseconds(), 520);
    EXPECT_EQ(KitAutomationClock(), 520);
    EXPECT_EQ(heard, 520);
    KitSetClockAdvanceListener(nullptr);
}

TEST_F(KitGraphicsTest, TheFrameSleepCountsFromTheLastPresentAndTheFirstFromTheStart)
{
    // On the wall clock, as the game runs.
    KitAutomationSetWallClock(true);
    struct Restore {
        ~Restore() { KitAutomationSetWallClock(false); }
    } restore;
    const auto elapsedMs = [](uint64_t since) { return static_cast<int>(SDL_GetTicks64() - since); };
    // The kit's start is longer ago than a frame: the first picture does not wait.
    WaitMilliseconds(60);
    uint64_t before = SDL_GetTicks64();
    EXPECT_EQ(WaitFrameMilliseconds(40), 0);
    EXPECT_LT(elapsedMs(before), 25);
    // After a present, the frame's own work counts toward its wait.
    const uint64_t presented = SDL_GetTicks64();
    PresentScreen();
    WaitMilliseconds(15);
    EXPECT_EQ(WaitFrameMilliseconds(40), 0);
    EXPECT_GE(elapsedMs(presented), 39);
}

TEST_F(KitGraphicsTest, PlatformAnswersComeFromTheTest)
{
    int w = 0, h = 0;
    EXPECT_FALSE(KitAutomationScreenSize(&w, &h));
    KitAutomationSetVirtualScreenSize(1024, 768);
    ASSERT_TRUE(KitAutomationScreenSize(&w, &h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    KitAutomationSetQuestionAnswer(7);
    EXPECT_EQ(KitAutomationQuestionAnswer(), 7);
    KitAutomationSetEnterHeldPolls(2);
    EXPECT_TRUE(KitAutomationConsumeEnterHeld());
    EXPECT_TRUE(KitAutomationConsumeEnterHeld());
    EXPECT_FALSE(KitAutomationConsumeEnterHeld());
    KitAutomationRecordTrace("line\n");
    ASSERT_EQ(KitAutomationTraceLines().size(), 1u);
}

// Without the automation: SDL's own events drive the state.
class KitEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitAutomationInstall();   // a fresh kit for this test ...
        KitAutomationUninstall(); // ... driven by real events
        SetScreenMode(64, 48, 32, 60);
        ASSERT_EQ(StartLibrary(), 0);
        SetRunWhenInactive(1);
    }
    void TearDown() override { EndLibrary(); }

    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    static SDL_Event Key(Uint32 type, SDL_Scancode code, SDL_Keycode sym)
    {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(KitWindow());
        e.key.keysym.scancode = code;
        e.key.keysym.sym = sym;
        return e;
    }
};

TEST_F(KitEventTest, TheKeyThatTypesAtSetsItsOwnCode)
{
    // A layout with its own "@" key.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LEFTBRACKET, SDLK_AT));
    ProcessWindowMessages();
    EXPECT_EQ(IsKeyDown(KEY_AT), 1);
    Push(Key(SDL_KEYUP, SDL_SCANCODE_LEFTBRACKET, SDLK_AT));
    ProcessWindowMessages();
    EXPECT_EQ(IsKeyDown(KEY_AT), 0);

    // A layout where Shift+2 types it.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_2, SDLK_2));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(KitWindow());
    std::strcpy(text.text.text, "@");
    Push(text);
    ProcessWindowMessages();
    EXPECT_EQ(IsKeyDown(KEY_AT), 1);
    ProcessWindowMessages();
    EXPECT_EQ(IsKeyDown(KEY_AT), 1) << "held until its key is released";
    Push(Key(SDL_KEYUP, SDL_SCANCODE_2, SDLK_2));
    ProcessWindowMessages();
    EXPECT_EQ(IsKeyDown(KEY_AT), 0);
}

namespace {

// The kit on an Xvfb of its own (US keyboard layout, the server's default), driven by the keys
// that the server reports.
class KitXKeyboardTest : public KitEventTest {
protected:
    void SetUp() override
    {
        if (!server_.Start(320, 240)) GTEST_SKIP() << "Xvfb is not installed (deps.sh installs it)";
        KitEventTest::SetUp();
    }

    // Pumps the kit's events until the key reads as wanted or a second has passed.
    static bool KeyReads(int scanCode, int wanted)
    {
        for (int i = 0; i < 100; ++i) {
            ProcessWindowMessages();
            if (IsKeyDown(scanCode) == wanted) return true;
            SDL_Delay(10);
        }
        return false;
    }

    PrivateXDisplay server_;
};

}  // namespace

// The at-sign reads as down from the press of the key that types it until that key is let go,
// also with Ctrl held (Ctrl-skipping), when no text is typed; Ctrl+2 is no at-sign.
TEST_F(KitXKeyboardTest, TheAtSignWithAndWithoutCtrl)
{
    constexpr unsigned long kControl = 0xFFE3, kShift = 0xFFE1, kTwo = 0x32;   // X key symbols
    XTestInput keyboard;
    ASSERT_TRUE(keyboard.Open());
    ASSERT_TRUE(keyboard.Focus(KitWindow()));
    struct Chord { const char* name; std::vector<unsigned long> keys; bool typesAt; };
    const Chord chords[] = {
        {"Shift+2", {kShift, kTwo}, true},
        {"Ctrl+Shift+2", {kControl, kShift, kTwo}, true},
        {"Shift+Ctrl+2", {kShift, kControl, kTwo}, true},
        {"Ctrl+2", {kControl, kTwo}, false},
    };
    for (const Chord& chord : chords) {
        SCOPED_TRACE(chord.name);
        for (unsigned long key : chord.keys) keyboard.Key(key, true);
        ASSERT_TRUE(KeyReads(0x03, 1)) << "the 2 key never arrived";
        EXPECT_EQ(IsKeyDown(KEY_AT), chord.typesAt ? 1 : 0);
        keyboard.Key(kTwo, false);
        EXPECT_TRUE(KeyReads(KEY_AT, 0)) << "the at-sign outlives its key";
        for (unsigned long key : chord.keys) keyboard.Key(key, false);
        ASSERT_TRUE(KeyReads(KEY_LSHIFT, 0));
        ASSERT_TRUE(KeyReads(KEY_LCONTROL, 0));
    }
}

TEST_F(KitEventTest, TheWindowsMouseEventsGiveThePosition)
{
    // Motion that only the window's events report (as XTEST's does): the position follows.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(KitWindow());
    motion.motion.x = 17;
    motion.motion.y = 29;
    Push(motion);
    ProcessWindowMessages();
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 29);
    motion.motion.x = 40;
    motion.motion.y = 3;
    Push(motion);
    ProcessWindowMessages();
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 3);
}

TEST_F(KitEventTest, ATapInsideOneFrameReadsAsDownOnce)
{
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    Push(Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN));
    Push(Key(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN));
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = SDL_GetWindowID(KitWindow());
    click.button.button = SDL_BUTTON_LEFT;
    Push(click);
    click.type = SDL_MOUSEBUTTONUP;
    Push(click);
    ProcessWindowMessages();
    char keys[256];
    GetKeyboardState256(keys);
    EXPECT_EQ(keys[KEY_ESCAPE], 1);
    EXPECT_EQ(IsKeyDown(KEY_RETURN), 1);
    EXPECT_EQ(GetMouseButtons() & MOUSE_LEFT, MOUSE_LEFT);
    // The next read sees them up.
    ProcessWindowMessages();
    GetKeyboardState256(keys);
    EXPECT_EQ(keys[KEY_ESCAPE], 0);
    EXPECT_EQ(IsKeyDown(KEY_RETURN), 0);
    EXPECT_EQ(GetMouseButtons(), 0);
}

TEST_F(KitEventTest, AnAtSignTapInsideOneFrameReadsAsDownOnce)
{
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(KitWindow());
    std::strcpy(text.text.text, "@");
    struct Layout { const char* name; SDL_Scancode code; SDL_Keycode sym; bool typesText; };
    const Layout layouts[] = {
        {"its own key", SDL_SCANCODE_LEFTBRACKET, SDLK_AT, false},
        {"Shift+2", SDL_SCANCODE_2, SDLK_2, true},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Push(Key(SDL_KEYDOWN, l.code, l.sym));
        if (l.typesText) Push(text);
        Push(Key(SDL_KEYUP, l.code, l.sym));
        ProcessWindowMessages();
        char keys[256];
        GetKeyboardState256(keys);
        EXPECT_EQ(keys[KEY_AT], 1);
        EXPECT_EQ(IsKeyDown(KEY_AT), 1);
        ProcessWindowMessages();
        EXPECT_EQ(IsKeyDown(KEY_AT), 0) << "the next frame sees it up";
    }
}

TEST_F(KitEventTest, WheelFocusAndQuit)
{
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(KitWindow());
    wheel.wheel.y = 1;
    Push(wheel);
    Push(wheel);
    wheel.wheel.y = -3;
    Push(wheel);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(GetMouseWheelDelta(1), -1);
    EXPECT_EQ(GetMouseWheelDelta(1), 0);

    // A turn that its frame does not take is gone at the next pump: only the new turn reads.
    wheel.wheel.y = 2;
    Push(wheel);
    ProcessWindowMessages();
    EXPECT_EQ(GetMouseWheelDelta(0), 2);
    ProcessWindowMessages();
    EXPECT_EQ(GetMouseWheelDelta(1), 0);
    wheel.wheel.y = 1;
    Push(wheel);
    ProcessWindowMessages();
    EXPECT_EQ(GetMouseWheelDelta(1), 1);

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.windowID = SDL_GetWindowID(KitWindow());
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(focus);
    ProcessWindowMessages();
    EXPECT_EQ(IsWindowActive(), 0);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(focus);
    ProcessWindowMessages();
    EXPECT_EQ(IsWindowActive(), 1);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    EXPECT_NE(ProcessWindowMessages(), 0);
}

TEST(KitClock, RealWaitsTakeTheirTime)
{
    KitAutomationInstall();   // a fresh kit, with the real clock
    KitAutomationUninstall();
    int before = GetMilliseconds();
    WaitMilliseconds(30);
    EXPECT_GE(GetMilliseconds() - before, 29);

    // The automation on the wall clock: waits take their time and the virtual clock stays.
    KitAutomationInstall();
    KitAutomationSetWallClock(true);
    EXPECT_FALSE(KitAutomationVirtualTime());
    before = GetMilliseconds();
    WaitMilliseconds(30);
    EXPECT_GE(GetMilliseconds() - before, 29);
    EXPECT_EQ(KitAutomationClock(), 0);
    KitAutomationUninstall();
}

TEST_F(KitEventTest, RequestedQuitEndsThePump)
{
    EXPECT_EQ(ProcessWindowMessages(), 0);
    RequestQuit();   // what a termination signal does
    EXPECT_NE(ProcessWindowMessages(), 0);
}
