// Fuzzes the menu screens and the play screen's input: an input is a player's mouse and keys
// (clicks and drags at fuzzed places, keys pressed and held for fuzzed frames, the wheel),
// played frame by frame through the title, the config screen's two pages, the save and load
// screens, the music room, the CG gallery and the play screen, moving between them as their
// buttons lead. The frames run as the game runs them: the frame loop itself (RunFrameLoop),
// whose scene handlers run the screens' own loops, each frame reading the input of one message
// pump. After the input's events and a few frames more, the window is closed: every screen
// leaves as it does for a closed window and the frame loop ends, so the title's Exit, the
// config screen's game end and Escape end the input, not the process.
//
// It runs in the fuzz game folder (MARNEVO_FUZZ_GAME, a copy of the sample game made by
// fuzz/run-fuzzers), one game for the whole process, as fuzz/save_fuzzer.cpp runs it. At start
// the game plays the sample story and saves it into slots of the first two pages and the last,
// so that the load screen has saves to show and restore. Every input starts from the files as
// they were then (the database with the saves and the settings row, the save folder's
// thumbnails; no screenshots) and from the state of a fresh start-up, in the small window.
//
// Input layout (every byte that is missing reads as 0):
//   [start] [settings] [event]...
// start: the first screen (see kStarts) and, for the play screen, the story's save restored.
// settings: bit 0 the kit refuses screen-mode changes (the config screen's window sizes fail);
// bit 1 the system cursor in place of the own one; bit 2 the cursor hides when idle; bits 3-4
// the text speed (0 the sample's 3, then 4, 1, 2).
// An event is four bytes [op] [x] [y] [n] (see AddEvent).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_game.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/screens/screens.h"
#include "platform/platform.h"

namespace {

// The frames of an input's events, at most; the frames run after them before the window is
// closed (a screen's pause or a click's input lock passes, the last press is let go).
constexpr int kMaxEventFrames = 480;
constexpr int kSettleFrames = 6;

// The sample story's saves made at start: the script, the last line run before the save and
// the slot (pages 1, 2 and 10).
struct StorySave {
    const char* script;
    int lastLine;
    int slot;
};
constexpr StorySave kStorySaves[] = {
    {"./script/kvo.qdz7", 3, 1},    {"./script/kvo.qdz7", 9, 2},    {"./script/kvo.qdz7", 15, 3},
    {"./script/kvo.qdz7", 33, 6},   {"./script/kvo2.qdz7", 16, 11}, {"./script/kvo2.qdz7", 40, 12},
    {"./script/kvo2.qdz7", 63, 100},
};
constexpr int kStorySaveCount = static_cast<int>(sizeof kStorySaves / sizeof kStorySaves[0]);

// The first screen of an input, as the game comes to it: the title at start-up; the load and
// config screens opened from the title; the music room and the CG gallery entered as the
// scene dispatch enters them, from the title (no menu of the trial leads there); the play
// screen with one of the story's saves restored, as the load screen restores it.
struct Start {
    int scene;
    int returnScene;
};
constexpr Start kStarts[] = {
    {SCENE_TITLE, SCENE_TITLE},      {SCENE_PLAY, SCENE_TITLE},        {SCENE_LOAD, SCENE_TITLE},
    {SCENE_CONFIG, SCENE_TITLE},     {SCENE_MUSIC_ROOM, SCENE_TITLE},  {SCENE_CG_GALLERY, SCENE_TITLE},
    {SCENE_PLAY, SCENE_TITLE},       {SCENE_PLAY, SCENE_TITLE},
};
constexpr int kStartCount = static_cast<int>(sizeof kStarts / sizeof kStarts[0]);

// The keys an event may press: those the screens and the play screen read, and a few more.
constexpr int kKeys[] = {KEY_RETURN, KEY_ESCAPE, KEY_UP,  KEY_DOWN, KEY_LEFT, KEY_RIGHT,    KEY_A,
                         KEY_E,      KEY_M,      KEY_S,   KEY_AT,   KEY_LSHIFT, KEY_RSHIFT, KEY_LCONTROL,
                         KEY_RCONTROL, 0x39 /* space */};
constexpr int kKeyCount = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);

// The save folder as the story's saves left it (the database is kept as the other targets keep
// it); every input starts from them.
std::map<std::string, std::string> pristineSaveFolder;

// The input of each frame (one message pump each) of the running input; its pointer positions
// are the event's bytes, made window pixels as the frame reads them (see PointerX, PointerY).
std::vector<KitInjectedInput> timeline;

std::map<std::string, std::string> ReadFolder(const char* folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file()) files[entry.path().string()] = fuzz_game::ReadWholeFile(entry.path().c_str());
    return files;
}

// The folder holds the files and nothing else.
void PutBackFolder(const char* folder, const std::map<std::string, std::string>& files)
{
    std::error_code ec;
    std::vector<std::filesystem::path> extra;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (!files.count(entry.path().string())) extra.push_back(entry.path());
    for (const auto& path : extra) std::filesystem::remove_all(path, ec);
    for (const auto& [path, bytes] : files) {
        if (std::filesystem::file_size(path, ec) == bytes.size() && !ec &&
            fuzz_game::ReadWholeFile(path.c_str()) == bytes)
            continue;
        fuzz_game::WriteWholeFile(path.c_str(), bytes);
    }
}

// What the screens write: the database (saves, settings row, read progress, CG unlocks), the
// save folder (thumbnails, the frame of the Save click) and the screenshots.
void PutBackFiles()
{
    fuzz_game::PutBackDatabase();
    PutBackFolder("./save", pristineSaveFolder);
    PutBackFolder("./saved_screen", {});
}

// Byte to window pixel: the byte's share of the window's width or height, so that an input
// points at the same place whatever size the config screen gave the window. y from
// kPointerAboveY up is above the window (the title bar): out of the band at the top where the
// play screen takes no click, Enter, wheel turn or auto advance, which covers all of the small
// window. One y byte in eight puts the pointer there, so that mutated inputs move the story on.
constexpr int kPointerAboveY = 224;

int PointerX(uint8_t b)
{
    return b * windowWidth / 255;
}

int PointerY(uint8_t b)
{
    return b >= kPointerAboveY ? -1 : b * windowHeight / kPointerAboveY;
}

// Adds an event's frames to the timeline. op: bits 0-2 the kind, bit 3 Shift and bit 4 Ctrl
// held throughout, bit 5 the window inactive throughout. Kinds:
//   0 no input for 1 + n % 64 frames (a screen's pause, the typewriter, an auto advance);
//   1 a left click at (x, y): the pointer over it 1 + (n / 4) % 4 frames (a screen that opens
//     takes the first frame of the pump), the button down 1 + n % 4 frames, then up;
//   2 a drag: the left button down where the pointer is, moved to (x, y) over 1 + n % 8
//     frames, then up there;
//   3 a right click at (x, y), as the left one;
//   4 a key of kKeys (x picks it) held 1 + n % 16 frames, then let go;
//   5 the wheel at (x, y): 1 + n % 4 notches, one a frame, toward the player when n & 128;
//   6 the pointer moved to (x, y) and left there 1 + n % 8 frames (hover);
//   7 a long press at (x, y): the left button down 1 + n % 64 frames (the sliders, Ctrl-like
//     holds of the lock).
void AddEvent(uint8_t op, uint8_t x, uint8_t y, uint8_t n)
{
    KitInjectedInput base = timeline.empty() ? KitInjectedInput() : timeline.back();
    base.mouseButtons = 0;
    base.wheel = 0;
    for (int k : kKeys) base.keys[k] = 0;
    if (op & 8) base.keys[KEY_LSHIFT] = 1;
    if (op & 16) base.keys[KEY_LCONTROL] = 1;
    base.active = (op & 32) == 0;
    auto frames = [&](KitInjectedInput frame, int count) {
        for (int i = 0; i < count; i++) timeline.push_back(frame);
    };
    KitInjectedInput at = base;
    at.mouseX = x;
    at.mouseY = y;
    switch (op & 7) {
    case 0: frames(base, 1 + n % 64); break;
    case 1:
    case 3:
    case 7: {
        frames(at, (op & 7) == 7 ? 1 : 1 + (n / 4) % 4);
        KitInjectedInput down = at;
        down.mouseButtons = (op & 7) == 3 ? MOUSE_RIGHT : MOUSE_LEFT;
        frames(down, 1 + n % ((op & 7) == 7 ? 64 : 4));
        frames(at, 1);
        break;
    }
    case 2: {
        const int steps = 1 + n % 8;
        KitInjectedInput down = base;
        down.mouseButtons = MOUSE_LEFT;
        frames(down, 1);
        for (int i = 1; i <= steps; i++) {
            down.mouseX = base.mouseX + (x - base.mouseX) * i / steps;
            down.mouseY = base.mouseY + (y - base.mouseY) * i / steps;
            frames(down, 1);
        }
        frames(at, 1);
        break;
    }
    case 4: {
        KitInjectedInput held = base;
        held.keys[kKeys[x % kKeyCount]] = 1;
        frames(held, 1 + n % 16);
        frames(base, 1);
        break;
    }
    case 5: {
        KitInjectedInput turn = at;
        turn.wheel = (n & 128) ? -1 : 1;
        frames(turn, 1 + n % 4);
        frames(at, 1);
        break;
    }
    default: frames(at, 1 + n % 8); break;
    }
}

void BuildTimeline(const uint8_t* data, size_t size)
{
    timeline.clear();
    for (size_t at = 2; at < size && static_cast<int>(timeline.size()) < kMaxEventFrames; at += 4) {
        auto byte = [&](size_t k) { return at + k < size ? data[at + k] : uint8_t{0}; };
        AddEvent(byte(0), byte(1), byte(2), byte(3));
    }
    if (static_cast<int>(timeline.size()) > kMaxEventFrames) timeline.resize(kMaxEventFrames);
    KitInjectedInput rest = timeline.empty() ? KitInjectedInput() : timeline.back();
    rest.mouseButtons = 0;
    rest.wheel = 0;
    for (uint8_t& key : rest.keys) key = 0;
    rest.active = true;
    for (int i = 0; i < kSettleFrames; i++) timeline.push_back(rest);
}

// The settings row that the input plays with, stored as the config screen stores it: the
// title and the config screen read it again.
void StoreInputSettings(uint8_t b)
{
    Database db(kDescriptionDb);
    Statement st(db, "UPDATE t_parameter SET mouse_design = ?, mouse_auto = ?, speed = ?");
    st.bind(1, (b & 2) ? 0 : 1).bind(2, (b & 4) ? 1 : 0).bind(3, 1 + ((b >> 3) + 2) % 4).step();
}

// The small window of every input, windowed, whatever size the input before chose. The stored
// window size is held off (0 applies none), so that the reads of the settings row on the title
// and the config screen keep the small window; the config screen shows its three sizes off.
void UseSmallWindowAgain()
{
    KitAutomationRefuseScreenModeChanges(false);
    if (fullScreen) {
        ChangeWindowMode(1);
        fullScreen = 0;
    }
    windowSizeHeld = 1;
    windowSize = 0;
    if (windowWidth != fuzz_game::kWindowWidth || windowHeight != fuzz_game::kWindowHeight ||
        xScale != fuzz_game::kWindowWidth / 1920.0 || yScale != fuzz_game::kWindowHeight / 1080.0)
        fuzz_game::UseSmallWindow();
}

// The input globals of the play screen and the menus as a fresh start-up has them.
void ResetInputState()
{
    ResetScreensState();
    inputLock = 1;
    lastInputTime = 0;
    atKeyHeld = 0;
    windowButtonHover = 0;
    cursorVisible = 0;
    systemCursorShown = 0;
    mouseX = mouseY = lastMouseX = lastMouseY = 0;
    skipMode = ctrlSkip = autoMode = 0;
    edgeText = 0;
    SetMouseCursorVisible(mouseDesign ? 0 : 1);
}

// A pump with no key or button down and the pointer at the window's corner: nothing the input
// before left down is seen by a screen that reads the keys as it opens.
void PumpNeutralInput()
{
    KitAutomationSetInputScript([](int, KitInjectedInput& input) { input = KitInjectedInput(); });
    ProcessWindowMessages();
}

// Sets up the first screen; false when the save of a play start could not be restored.
bool EnterStart(uint8_t b)
{
    const Start& start = kStarts[b % kStartCount];
    returnScene = start.returnScene;
    scene = start.scene;
    if (start.scene != SCENE_PLAY) return true;
    const StorySave& save = kStorySaves[(b / kStartCount) % kStorySaveCount];
    scene = SCENE_LOAD;
    if (!RestoreSaveSlot(scriptStore, save.slot)) return false;
    scene = SCENE_PLAY;
    inputLock = 1;
    lastInputTime = GetMilliseconds();
    return true;
}

// Saves the sample story into its slots (see kStorySaves), each with the frame it was saved
// at as its thumbnail, as the frame loop keeps the frame of the Save click.
void SaveStory()
{
    for (const StorySave& save : kStorySaves) {
        ResetGameState();
        if (LoadScenarioScript(save.script, scriptStore) != 0) continue;
        scene = SCENE_PLAY;
        fuzz_game::PlayScriptLines(1000, save.lastLine);
        if (scene != SCENE_PLAY) continue;
        fuzz_game::ComposeWaitingFrame();
        CreateDirectoryPlain("./save");
        SaveScreenAreaToPng(0, 0, windowWidth, windowHeight, "./save/kari.png", -1);
        WriteSaveSlot(save.slot);
        remove("./save/kari.png");
    }
    ResetGameState();
}

} // namespace

// Starts the game in the folder, saves the story and makes it ready for MenuFuzzerRun.
void MenuFuzzerStart(const char* folder)
{
    fuzz_game::StartGame(folder, "menu_fuzzer");
    // The font list of the config screen: the same names on every machine.
    KitAutomationSetInstalledFontNames({"IPAGothic", "DejaVu Sans", "DejaVu Serif", "Noto Sans CJK JP",
                                        "Liberation Mono", "FreeSans"});
    CreateDirectoryPlain("./saved_screen");
    SaveStory();
    fuzz_game::KeepDatabase();
    pristineSaveFolder = ReadFolder("./save");
}

// Plays the bytes as a player's input from the state of a fresh start-up. Afterwards the kit's
// trace lines hold those of this run and the back buffer the last frame.
void MenuFuzzerRun(const uint8_t* data, size_t size)
{
    ResetGameState();
    fuzz_game::GuardScriptLines();
    KitAutomationClearRecords();
    KitAutomationSetClock(fuzz_game::clockAtStart);
    PutBackFiles();
    const uint8_t startByte = size > 0 ? data[0] : 0;
    const uint8_t settingsByte = size > 1 ? data[1] : 0;
    StoreInputSettings(settingsByte);
    UseSmallWindowAgain();
    LoadSettings();
    ResetInputState();
    ClearDrawTarget();
    PumpNeutralInput();
    BuildTimeline(data, size);
    if (!EnterStart(startByte)) return;
    KitAutomationRefuseScreenModeChanges((settingsByte & 1) != 0);
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        if (poll < static_cast<int>(timeline.size())) {
            input = timeline[poll];
        } else {
            input = timeline.back();
            input.close = true;
        }
        input.mouseX = PointerX(static_cast<uint8_t>(input.mouseX));
        input.mouseY = PointerY(static_cast<uint8_t>(input.mouseY));
    });
    // The story's own lines never throw: a throw is a fault of the game, reported by the guarded
    // runner with the error's text and the line.
    if (RunFrameLoop() != 0) fuzz_game::reportFinding("a frame's script line threw", nullptr);
    KitAutomationRefuseScreenModeChanges(false);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_game::UseHeadlessDrivers();
    MenuFuzzerStart(getenv("MARNEVO_FUZZ_GAME"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MenuFuzzerRun(data, size);
    return 0;
}
