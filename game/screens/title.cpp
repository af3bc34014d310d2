// The title menu: five buttons chosen by mouse, keys or wheel, with the menu music.
#include <vector>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/screens/screens.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "platform/platform.h"

// Each handle is -1 while unloaded; ReleaseTitleButtonImages puts every entry back to -1, so the
// next title visit loads into a clean table.
TitleButtonImages titleButtonImages[5] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
KitHandle menuBgm = -1;
KitHandle titleBackground = -1;

namespace {

// The order is the row order on screen and the index into kButtonFiles and kButtonActions;
// TITLE_NONE (5) means no button is selected.
enum TitleButton { TITLE_START, TITLE_LOAD, TITLE_OPTIONS, TITLE_GIFT, TITLE_EXIT, TITLE_NONE };

struct TitleButtonFiles {
    const char* off;
    const char* on;
    const char* over;
};

// The Gift button has no over image of its own: it shows its off image.
const char kGiftOff[] = "./01/01_gift_off.png";
// The Gift row uses the same pointer for off and over, and the loader and releaser compare those
// pointers and handles so that file is decoded and released once.
const TitleButtonFiles kButtonFiles[5] = {
    {"./01/01_start_off.png", "./01/01_start_on.png", "./01/01_start_over.png"},
    {"./01/01_load_off.png", "./01/01_load_on.png", "./01/01_load_over.png"},
    {"./01/01_opt_off.png", "./01/01_opt_on.png", "./01/01_opt_over.png"},
    {kGiftOff, "./01/01_gift_on.png", kGiftOff},
    {"./01/01_exit_off.png", "./01/01_exit_on.png", "./01/01_exit_over.png"},
};

// What pressing a button does, and its traces (UTF-8; nullptr for none).
struct TitleButtonAction {
    // HitTest returns right after highlighting when this is -1, so Gift's missing pressedTrace is
    // never printed.
    int nextScene;              // -1: nothing
    const char* pressedTrace;
    const char* hoverTrace;
};

const TitleButtonAction kButtonActions[5] = {
    {SCENE_PLAY, "ゲームをはじめようか\n", "ゲームをはじめる？\n"},
    {SCENE_LOAD, "ロード画面には行けるけど･･･\n", "ロード画面に行くつもり？\n"},
    {SCENE_CONFIG, "設定を変えようか\n", "設定画面に行くつもり？\n"},
    {-1, nullptr, "おまけ画面に行くつもりなのかい？悪いことは言わない、やめた方がいい\n"},
    {SCENE_EXIT_CHOSEN, "またね\n", "やめてしまうのかい？\n"},
};

// These are design coordinates for 1920x1080, scaled per use. Row i spans 497 + 115i to 557 +
// 115i; for example Exit (i = 4) spans 957 to 1017.
constexpr int kButtonLeft = 1178, kButtonRight = 1818;
constexpr int kButtonTop = 497, kButtonHeight = 60, kButtonPitch = 115;
// This is the middle of the Start row: (1178 + 1818) / 2 = 1498 and 497 + 60 / 2 = 527; rows below
// add 115 per step.
constexpr int kStartWarpX = 1498, kStartWarpY = 527;

// One run of the title.
struct TitleRun {
    KitHandle decideSound = -1;
    KitHandle logo = -1;
    // This holds the image each button is drawn with this frame. The frame loop puts the selected
    // one back to off after presenting, so HitTest has to set over or on again every frame.
    KitHandle shown[5] = {};
    // Keys from no selection: Down gives (5 + 1) % 5 = 1 (Load), and Up gives (5 + 4) % 5 = 4
    // (Exit).
    int selection = TITLE_NONE;
    // This is true while the pointer is above the window (my < 0) and the system cursor is shown;
    // the game's own cursor is drawn only while it is false.
    bool systemCursor = false;
    int mx = 0, my = 0;
};

// The pointer is moved onto the chosen row so the next HitTest keeps the same button selected
// instead of reselecting the one under the old position.
void WarpMouseToSelection(TitleRun& run, int now)
{
    SetMousePosition(ScaleX(kStartWarpX), ScaleY(kStartWarpY + kButtonPitch * run.selection));
    wheelNotches = GetMouseWheelDelta(1);   // the rest of the turn is dropped
    // The 250 ms step gap in HitTitleKeys counts from this moment.
    lastInputTime = now;
}

void StartTitle(TitleRun& run)
{
    returnScene = SCENE_TITLE;
    static const char* const kPictures[] = {"./01/01_bg.jpg", "./01/01_logo.png"};
    // Both pictures are predecoded here and only loaded at the end of StartTitle, after the button
    // images.
    PredecodeImageFiles(kPictures, 2);   // decoded while the buttons load
    menuBgm = LoadSoundFile("./bgm/Menu.mp3", 3, -1);
    LoadTitleButtonImages();
    for (int i = 0; i < 5; ++i) run.shown[i] = titleButtonImages[i].off;
    run.decideSound = LoadSoundFile("./se/decided01.ogg", 3, -1);
    SetSoundVolume(PlayedVolume(mainLevel, bgmVolume), menuBgm);
    SetSoundVolume(PlayedVolume(mainLevel, seVolume), run.decideSound);
    LoadSettings();
    skipMode = 0;
    autoMode = 0;
    titleBackground = LoadImageToGraph(kPictures[0], 0);
    run.logo = LoadImageToGraph(kPictures[1], 0);
    PlaySoundHandle(menuBgm, PLAY_LOOP, 1);
    LoadChoiceImages();
    ClearImageTable();
    ClearStageSlots();
    LoadMessageWindowImages();
    TRACE("%d %d %d %f\n", virtualScreenWidth, virtualScreenHeight, frameWaitMs, bgmFadeStep);
    SetMouseCursorVisible(mouseDesign ? 0 : 1);
    SetMousePosition(ScaleX(kStartWarpX), ScaleY(kStartWarpY));
    SetDrawTintRGB(255, 255, 255);
    SetBlendModeAndParam(0, 255);
}

// Keys and wheel with the input lock clear.
void HandleTitleKeys(TitleRun& run, int now, bool atPressed)
{
    // The wheel is read before the window check, so turns made while the window is inactive are
    // dropped rather than applied later.
    wheelNotches = GetMouseWheelDelta(1);
    if (!fullScreen && !IsWindowActive()) return;
    bool shift = keyState[KEY_LSHIFT] || keyState[KEY_RSHIFT];
    if (atPressed && suspendedGame && quickSnapshotValid) {
        // Resumes the game that the at-sign key suspended (when the title is left).
        ResetToTitle();
        scene = SCENE_PLAY;
    } else if (keyState[KEY_DOWN] || wheelNotches < 0) {
        // A held key or a continued turn moves at most one button per 250 ms, that is, about every
        // seventh 40 ms frame.
        if (now - lastInputTime > 250) {
            run.selection = (run.selection + 1) % 5;
            if (!fullScreen) TRACE("下のキーが押されたね %d\n", wheelNotches);
            WarpMouseToSelection(run, now);
        }
    } else if (keyState[KEY_UP] || wheelNotches > 0) {
        if (now - lastInputTime > 250) {
            run.selection = (run.selection + 4) % 5;
            if (!fullScreen) TRACE("上のキーが押されたね %d\n", wheelNotches);
            WarpMouseToSelection(run, now);
        }
    } else if (shift && keyState[KEY_S]) {
        // Only a flag is set here. The shot is taken after PresentScreen so it holds the finished
        // frame, and the 350 ms gap stops a held Shift+S from repeating.
        if (!screenshotPending && now - screenshotKeyTime > 350) {
            screenshotPending = 1;
            screenshotKeyTime = now;
        }
    }
}

int ButtonUnderMouse(int x, int y)
{
    // Both edges are included. A y in a gap between rows (for example 557 to 612 in design pixels)
    // gives TITLE_NONE.
    if (x < ScaleX(kButtonLeft) || x > ScaleX(kButtonRight)) return TITLE_NONE;
    for (int i = 0; i < 5; ++i) {
        int top = kButtonTop + kButtonPitch * i;
        if (y >= ScaleY(top) && y <= ScaleY(top + kButtonHeight)) return i;
    }
    return TITLE_NONE;
}

void HitTest(TitleRun& run)
{
    GetMousePosition(&run.mx, &run.my);
    int button = ButtonUnderMouse(run.mx, run.my);
    if (button == TITLE_NONE) return;
    // The trace fires only when the hover moves onto a different button.
    if (button != run.selection && !fullScreen) TraceSjis("%s", Sjis(kButtonActions[button].hoverTrace));
    run.selection = button;
    // The press counts only with the input lock clear, so an Enter or click still held from the
    // screen before does not press at once.
    bool pressed = (keyState[KEY_RETURN] || (GetMouseButtons() & MOUSE_LEFT)) && !inputLock;
    const TitleButtonAction& action = kButtonActions[button];
    if (!pressed) {
        run.shown[button] = titleButtonImages[button].over;
        return;
    }
    if (action.nextScene < 0) return;   // Gift: highlighted, does nothing
    TraceSjis("%s", Sjis(action.pressedTrace));
    suspendedGame = 0;
    // A new game or a load drops the suspended one.
    if (button == TITLE_START || button == TITLE_LOAD) ClearQuickSnapshot();
    if (button != TITLE_START) returnScene = SCENE_TITLE;
    scene = action.nextScene;
    // The on image shows for this frame; the changed scene then ends the title loop after it.
    run.shown[button] = titleButtonImages[button].on;
}

void DrawTitle(const TitleRun& run)
{
    DrawGraphStretched(0, 0, ScaleX(1920), ScaleY(1080), titleBackground, 1);
    DrawGraphStretched(ScaleX(1038), ScaleY(98), ScaleX(1752), ScaleY(448), run.logo, 1);
}

void DrawTitleButtons(const TitleRun& run)
{
    for (int i = 0; i < 5; ++i) {
        int top = kButtonTop + kButtonPitch * i;
        DrawGraphStretched(ScaleX(kButtonLeft), ScaleY(top), ScaleX(kButtonRight),
                           ScaleY(top + kButtonHeight), run.shown[i], 1);
    }
    // The game's own cursor is drawn 57 design pixels square, with its corner at the pointer.
    if (mouseDesign && !run.systemCursor) {
        DrawGraphStretched(run.mx, run.my, static_cast<int>(run.mx + 57 * xScale),
                           static_cast<int>(run.my + 57 * yScale), cursorImage, 1);
    }
}

void ReleaseTitleRun(TitleRun& run)
{
    ReleaseHandle(titleBackground);
    titleBackground = -1;
    ReleaseHandle(run.logo);
    run.logo = -1;
}

// Exit, Escape or window close: the decide sound, a pause, and the quit scene for the frame
// loop, which ends the program once.
int LeaveTitleForQuit(TitleRun& run)
{
    PlaySoundHandle(run.decideSound, PLAY_BACKGROUND, 1);
    // The pause lets the decide sound be heard before the sounds are stopped and released.
    WaitMilliseconds(1000);
    ReleaseTitleRun(run);
    StopSoundHandle(menuBgm);
    ReleaseHandle(menuBgm);
    menuBgm = -1;
    ReleaseHandle(run.decideSound);
    scene = SCENE_QUIT;
    return SCENE_QUIT;
}

int LeaveTitleForScene(TitleRun& run)
{
    bool resumed = false;
    if (suspendedGame) {
        // This is true only when the suspended game had a valid snapshot; only then is the first
        // script not loaded over the resumed game.
        resumed = quickSnapshotValid != 0;
        ResumeSuspendedGame();
        suspendedGame = 0;
    }
    lastInputTime = GetMilliseconds();
    // The lock stops the Enter or click that chose the button from acting on the next screen until
    // it is let go.
    inputLock = 1;
    ReleaseTitleRun(run);
    PlaySoundHandle(run.decideSound, PLAY_BACKGROUND, 1);
    WaitMilliseconds(500);
    StopSoundHandle(menuBgm);
    ReleaseHandle(menuBgm);
    menuBgm = -1;
    ReleaseHandle(run.decideSound);
    SetMouseCursorVisible(mouseDesign ? 0 : 1);
    SetBlendModeAndParam(0, 0);
    // A new game (Start without a resume) begins with kFirstScriptName; a resumed game keeps the
    // script ResumeSuspendedGame restored.
    if (scene == SCENE_PLAY && !resumed) LoadScenarioScript(kFirstScriptName, scriptStore);
    return scene;
}

}  // namespace

void LoadTitleButtonImages()
{
    // The buttons' files are decoded side by side; the loads below take them in turn.
    std::vector<const char*> files;
    // This lists 14 files: five off, five on, and four over, since Gift's shared file is listed
    // once.
    for (const TitleButtonFiles& f : kButtonFiles) {
        files.push_back(f.off);
        files.push_back(f.on);
        if (f.over != f.off) files.push_back(f.over);
    }
    PredecodeImageFiles(files.data(), static_cast<int>(files.size()));
    for (int i = 0; i < 5; ++i) {
        titleButtonImages[i].off = LoadImageToGraph(kButtonFiles[i].off, 0);
        titleButtonImages[i].on = LoadImageToGraph(kButtonFiles[i].on, 0);
        // The Gift button's over image is its off image: one decode serves both.
        titleButtonImages[i].over = kButtonFiles[i].over == kButtonFiles[i].off
                                        ? titleButtonImages[i].off
                                        : LoadImageToGraph(kButtonFiles[i].over, 0);
    }
    SetBlendModeAndParam(0, 0);
    SetDrawTintRGB(255, 255, 255);
}

void ReleaseTitleButtonImages()
{
    for (TitleButtonImages& images : titleButtonImages) {
        ReleaseHandle(images.off);
        ReleaseHandle(images.on);
        // Gift's over handle equals its off handle, so it is released once.
        if (images.over != images.off) ReleaseHandle(images.over);
        images = {-1, -1, -1};
    }
}

int RunTitleScreen()
{
    TitleRun run;
    StartTitle(run);
    while (scene == SCENE_TITLE) {
        // Escape is checked against the keys read in the previous frame, because this frame's keys
        // are read just after.
        if (ProcessWindowMessages() != 0 || keyState[KEY_ESCAPE] == 1) return LeaveTitleForQuit(run);
        int now = GetMilliseconds();
        GetKeyboardState256(keyState);
        bool atPressed = AtKeyPressed();
        if (!fullScreen && mouseDesign) {
            // This uses the pointer position from the previous frame's HitTest.
            if (run.my < 0 && !run.systemCursor) {
                SetMouseCursorVisible(1);
                run.systemCursor = true;
            } else if (run.my >= 0 && run.systemCursor) {
                SetMouseCursorVisible(0);
                run.systemCursor = false;
            }
        }
        if (inputLock) {
            // On the frame the lock is released, the keys are not handled; they count from the
            // next frame.
            if (!keyState[KEY_RETURN] && !(GetMouseButtons() & MOUSE_LEFT)) {
                inputLock = 0;
                TRACE("ロックを解除したよ\n");
            }
        } else {
            HandleTitleKeys(run, now, atPressed);
        }
        DrawTitle(run);
        HitTest(run);
        DrawTitleButtons(run);
        Sleep(40);
        PresentScreen();
        if (screenshotPending) {
            TakeScreenshot();
            screenshotPending = 0;
        }
        // The over or on image lasts one frame; HitTest reapplies it while the hover or press
        // holds.
        if (run.selection != TITLE_NONE) run.shown[run.selection] = titleButtonImages[run.selection].off;
    }
    // The Exit button takes the same quit path as Escape and window close.
    if (scene == SCENE_EXIT_CHOSEN) return LeaveTitleForQuit(run);
    return LeaveTitleForScene(run);
}
