// The config screen (scene 6): its controls and images, the font list read at entry, the
// screen's own loop and the ways out of it, with the write-back of the settings.
#include <cstring>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/screens/config_local.h"
#include "game/screens/menu.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

int configPage = 1;
bool leaveConfig = false;
char installedFontNames[kInstalledFontSlots][64];
int fontListPages = 1;
bool fontListOpen = false;
int mutedBgmLevel = 0, mutedSeLevel = 0, mutedMainLevel = 0;

ConfigButtonImages configImages[SET_COUNT];
KitHandle configShown[CTRL_COUNT];
KitHandle configStepShown[ROW_COUNT][kConfigSteps];
KitHandle configBackgrounds[2] = {-1, -1};
KitHandle configPreviewBackdrop = -1;
KitHandle configPreviewWindow = -1;
KitHandle configPreviewFunctions = -1;
int installedFontCount = 0;

const ConfigControlInfo kConfigControls[CTRL_COUNT] = {
    {852, 1043, 1067, 1080, 21, SET_EXIT},
    {730, 952, 945, 1027, 38, SET_TAB_GRAPHICS},
    {975, 952, 1190, 1027, 39, SET_TAB_TEXT},
    {1220, 952, 1435, 1027, 49, SET_TITLE},
    {1465, 952, 1680, 1027, 50, SET_GAME_END},
    {113, 182, 355, 254, 31, SET_SIZE1},
    {383, 182, 625, 254, 32, SET_SIZE2},
    {652, 182, 894, 254, 33, SET_SIZE3},
    {113, 347, 355, 419, 34, SET_GS_ON},
    {383, 347, 625, 419, 35, SET_GS_OFF},
    {113, 509, 355, 581, 36, SET_GS_ON},
    {383, 509, 625, 581, 37, SET_GS_OFF},
    {986, 298, 1018, 330, 41, SET_MUTE},
    {986, 460, 1018, 492, 42, SET_MUTE},
    {986, 622, 1018, 654, 43, SET_MUTE},
    {1290, 829, 1532, 901, 52, SET_INIT},
    {113, 232, 355, 304, 44, SET_GS_ON},
    {383, 232, 625, 304, 45, SET_GS_OFF},
    {113, 425, 288, 497, 46, SET_SPEED0},
    {314, 425, 489, 497, 47, SET_SPEED1},
    {517, 425, 692, 497, 48, SET_SPEED2},
    {720, 425, 895, 497, 53, SET_SPEED3},
    {113, 807, 647, 879, 51, SET_FONT_FIELD},
};

const ConfigStepRowInfo kConfigStepRows[ROW_COUNT] = {
    {1029, 298, 328}, {1029, 460, 490}, {1029, 622, 652}, {117, 623, 653}};

namespace {

// off, on, over of each image set.
const char* const kSetFiles[SET_COUNT][3] = {
    {"./02/exit_off.png", "./02/exit_on.png", "./02/exit_over.png"},
    {"./02/Size1_off.png", "./02/Size1_on.png", "./02/Size1_over.png"},
    {"./02/Size2_off.png", "./02/Size2_on.png", "./02/Size2_over.png"},
    {"./02/Size3_off.png", "./02/Size3_on.png", "./02/Size3_over.png"},
    {"./02/gS_ON_off.png", "./02/gS_ON_on.png", "./02/gS_ON_over.png"},
    {"./02/gS_OFF_off.png", "./02/gS_OFF_on.png", "./02/gS_OFF_over.png"},
    {"./02/voL_off.png", "./02/voL_on.png", "./02/voL_over.png"},
    {"./02/pG_off.png", "./02/pG_on.png", "./02/pG_over.png"},
    {"./02/pT_off.png", "./02/pT_on.png", "./02/pT_over.png"},
    {"./02/init_off.png", "./02/init_on.png", "./02/init_over.png"},
    {"./02/vol_off_off.png", "./02/vol_off_on.png", "./02/vol_off_over.png"},
    {"./02/T_Speed0_off.png", "./02/T_Speed0_on.png", "./02/T_Speed0_over.png"},
    {"./02/T_Speed1_off.png", "./02/T_Speed1_on.png", "./02/T_Speed1_over.png"},
    {"./02/T_Speed2_off.png", "./02/T_Speed2_on.png", "./02/T_Speed2_over.png"},
    {"./02/T_Speed3_off.png", "./02/T_Speed3_on.png", "./02/T_Speed3_over.png"},
    {"./02/ReturnToTitileOff.png", "./02/ReturnToTitileOn.png", "./02/ReturnToTitileOver.png"},
    {"./02/GameEndOff.png", "./02/GameEndOn.png", "./02/GameEndOver.png"},
    {"./02/fontFieldOff.png", "./02/fontFieldOn.png", "./02/fontFieldOver.png"},
};

void Release(KitHandle& handle)
{
    ReleaseHandle(handle);
    handle = -1;
}

// Reads the installed fonts; returns the slider page that shows the stored font on the first
// row, always within 1 to the page count.
int ReadFontList()
{
    // Cleared first: names of an earlier, longer list must not show below a shorter one.
    memset(installedFontNames, 0, sizeof installedFontNames);
    const int n = ListInstalledFontNames(installedFontNames, kInstalledFontSlots, 1);
    installedFontCount = n < 0 ? 0 : n;
    int page = 0;
    for (int i = 0; i < installedFontCount; ++i) {
        if (strncmp(fontName, installedFontNames[i], 64) == 0) {
            page = installedFontCount - i - 2;
            if (page < 3) page = 1;
        }
        TraceSjis("%d : %s\n", i, installedFontNames[i]);
    }
    fontListPages = installedFontCount - 2 < 1 ? 1 : installedFontCount - 2;
    // A stored font that is not installed: the list opens on its first names.
    if (page < 1 || page > fontListPages) page = fontListPages;
    return page;
}

void SetUpFontSlider(int page)
{
    ScrollSlider& s = scrollSlider;
    s.x = kSliderX;
    s.width = kSliderWidth;
    s.top = kSliderTop;
    s.bottom = kSliderBottom;
    s.pageCount = fontListPages;
    s.knobHeight = (kSliderBottom - kSliderTop) / s.pageCount;
    s.page = page;
    s.knobY = kSliderBottom - s.knobHeight * page;
    s.dragging = 0;
    TRACE("slider の位置は%d x = %d y = %d widht = %d height = %d divNum = %dだね\n", page, s.x, s.knobY, s.width,
          s.knobHeight, s.pageCount);
}

// Escape (which ends the game) or a closed window: nothing is written or read again. A font
// preview made on this visit is put back to the four game fonts, so no released font or
// preview size stays in use.
int LeaveConfigAtOnce(int back)
{
    ClearDrawTarget();
    configPage = 1;
    CreateGameFonts();
    return back;
}

// The window size and mode in force when the screen opened.
struct EntryWindowSize {
    int size, width, height;
    unsigned char full;
};

// Exit, right click, return to title or game end.
int LeaveConfig(int back, const EntryWindowSize& entry)
{
    ClearDrawTarget();
    bool keepInForce = false;
    if (scene != SCENE_TITLE && scene != SCENE_QUIT) {
        keepInForce = !SaveSettings();
    } else if (windowSize != entry.size || windowWidth != entry.width || windowHeight != entry.height ||
               fullScreen != entry.full) {
        // Nothing is written, so a size chosen on this visit is dropped like every other
        // change: the window goes back to the size and mode in force when the screen opened.
        ChangeWindowSize(entry.size, entry.width, entry.height, entry.full != 0);
    }
    configPage = 1;
    inputLock = 1;
    if (keepInForce) {
        // The stored row is not what the player chose: keep the choice in force rather than
        // reading the old row back, and only rebuild the fonts a preview may have changed.
        TRACE("設定値を保存できなかったから、今の設定のままにしておくね\n");
        CreateGameFonts();
    } else {
        LoadSettings();
    }
    WaitMilliseconds(600);
    lastInputTime = GetMilliseconds();
    SetMouseCursorVisible(mouseDesign ? 0 : 1);
    TRACE("やあ、ただいま\n");
    if (scene == SCENE_TITLE || scene == SCENE_QUIT) return scene;
    return back;
}

// Windowed with the own cursor, the system cursor shows while the pointer is above the client
// area; systemCursor tells whether it is shown.
void UpdateSystemCursor(bool& systemCursor)
{
    if (!mouseDesign || fullScreen) return;
    const bool wanted = menuMouseY < 0;
    if (wanted != systemCursor) {
        SetMouseCursorVisible(wanted ? 1 : 0);
        systemCursor = wanted;
    }
}

// Input lock, right click and the exit button; everything else goes to HandleConfigInput.
void HandleConfigFrameInput()
{
    const bool enter = menuScreenKeys[KEY_RETURN] != 0;
    if (inputLock) {
        if (!enter && !(GetMouseButtons() & MOUSE_LEFT)) {
            inputLock = 0;
            TRACE("ロックを解除したよ\n");
        }
    } else if (GetMouseButtons() & MOUSE_RIGHT) {
        leaveConfig = true;
    } else if (PointerOn(CTRL_EXIT)) {
        if (enter || (GetMouseButtons() & MOUSE_LEFT)) {
            ShowOn(CTRL_EXIT);
            inputLock = 1;
            leaveConfig = true;
            scene = SCENE_PLAY;
        } else {
            ShowOver(CTRL_EXIT);
            menuHoverId = kConfigControls[CTRL_EXIT].hoverId;
            menuHoverPending = 1;
        }
    } else {
        HandleConfigInput();
    }
}

}  // namespace

bool PointerIn(int x1, int y1, int x2, int y2)
{
    return ScaleX(x1) <= menuMouseX && menuMouseX <= ScaleX(x2) && ScaleY(y1) <= menuMouseY &&
           menuMouseY <= ScaleY(y2);
}

bool PointerOn(ConfigControl control)
{
    const ConfigControlInfo& c = kConfigControls[control];
    return PointerIn(c.x1, c.y1, c.x2, c.y2);
}

void ShowOff(ConfigControl control) { configShown[control] = configImages[kConfigControls[control].set].off; }
void ShowOn(ConfigControl control) { configShown[control] = configImages[kConfigControls[control].set].on; }
void ShowOver(ConfigControl control) { configShown[control] = configImages[kConfigControls[control].set].over; }

void ShowState(ConfigControl control, bool selected)
{
    if (selected) ShowOn(control);
    else ShowOff(control);
}

void ShowStepLevel(ConfigStepRow row, int level)
{
    for (int i = 0; i < kConfigSteps; ++i)
        configStepShown[row][i] = i < level ? configImages[SET_VOL_STEP].on : configImages[SET_VOL_STEP].off;
}

void ShowWindowSizeInForce()
{
    if (fullScreen) {
        ShowOff(CTRL_SIZE1);
        ShowOff(CTRL_SIZE2);
        ShowOn(CTRL_SIZE3);
    } else if (windowSize == 1 || windowSize == 2) {
        ShowState(CTRL_SIZE1, windowSize == 1);
        ShowState(CTRL_SIZE2, windowSize == 2);
        ShowOff(CTRL_SIZE3);
    }
}

bool FollowWindowModeInForce()
{
    // Only full screen comes without the game: the kit leaves it only when the game asks.
    if (fullScreen || !IsFullScreenMode()) return false;
    fullScreen = 1;
    return true;
}

void SelectConfigShownImages()
{
    ShowWindowSizeInForce();
    ShowState(CTRL_CURSOR_ON, mouseDesign);
    ShowState(CTRL_CURSOR_OFF, !mouseDesign);
    ShowState(CTRL_AUTO_HIDE_ON, mouseAutoHide);
    ShowState(CTRL_AUTO_HIDE_OFF, !mouseAutoHide);
    ShowState(CTRL_SKIP_ON, skipReadOnly);
    ShowState(CTRL_SKIP_OFF, !skipReadOnly);
    const ConfigControl speeds[4] = {CTRL_SPEED1, CTRL_SPEED2, CTRL_SPEED3, CTRL_SPEED4};
    for (int i = 0; i < 4; ++i) ShowState(speeds[i], textSpeed == i + 1);
    ShowState(CTRL_MUTE_BGM, bgmLevel == 0);
    ShowState(CTRL_MUTE_SE, seLevel == 0);
    ShowState(CTRL_MUTE_MAIN, mainLevel == 0);
    ShowStepLevel(ROW_BGM, bgmLevel);
    ShowStepLevel(ROW_SE, seLevel);
    ShowStepLevel(ROW_MAIN, mainLevel);
    ShowStepLevel(ROW_OPACITY, opacityLevel);
}

const char* FontListRowName(int row)
{
    const int index = fontListPages - scrollSlider.page + row;
    if (index < 0 || index >= installedFontCount) return "";
    return installedFontNames[index];
}

void LoadConfigScreenImages()
{
    UnloadConfigScreenImages();
    configPage = 1;
    configBackgrounds[0] = LoadImageToGraph("./02/bg_g.jpg", 0);
    configBackgrounds[1] = LoadImageToGraph("./02/bg_t.jpg", 0);
    for (int i = 0; i < SET_COUNT; ++i) {
        configImages[i].off = LoadImageToGraph(kSetFiles[i][0], 0);
        configImages[i].on = LoadImageToGraph(kSetFiles[i][1], 0);
        configImages[i].over = LoadImageToGraph(kSetFiles[i][2], 0);
    }
    configPreviewBackdrop = LoadImageToGraph("./04/windowChecker.jpg", 0);
    configPreviewWindow = LoadImageToGraph("./01/Window_Message.png", 0);
    configPreviewFunctions = LoadImageToGraph("./04/sampleFunctions.png", 0);
    // Every control starts on its off image, so a stored window size outside 1-3 still
    // draws its three buttons.
    for (int c = 0; c < CTRL_COUNT; ++c) ShowOff(static_cast<ConfigControl>(c));
    ShowOn(CTRL_TAB_GRAPHICS);
    SelectConfigShownImages();
}

void UnloadConfigScreenImages()
{
    configPage = 1;
    for (KitHandle& bg : configBackgrounds) Release(bg);
    for (ConfigButtonImages& set : configImages) {
        Release(set.off);
        Release(set.on);
        Release(set.over);
    }
    Release(configPreviewBackdrop);
    Release(configPreviewWindow);
    Release(configPreviewFunctions);
    for (KitHandle& shown : configShown) shown = 0;
    for (auto& row : configStepShown)
        for (KitHandle& step : row) step = 0;
}

int RunConfigScreen()
{
    const int back = returnScene;
    leaveConfig = false;
    // Read before the images are chosen, so the screen shows the stored settings, with the
    // window mode in force (the maximise box may have made a window full screen).
    LoadSettings();
    FollowWindowModeInForce();
    const EntryWindowSize entry{windowSize, windowWidth, windowHeight, fullScreen};
    LoadConfigScreenImages();
    inputLock = 1;
    // The keys as they are now: an Escape that left another screen must not end this one.
    ReadMenuKeysOnEntry();
    const int page = ReadFontList();
    if (!fullScreen) TRACE("ここからしばらくは僕はサポートから離れるよ\n");
    SetUpFontSlider(page);
    bool systemCursor = false;

    while (ProcessWindowMessages() == 0) {
        // The maximise box may turn the window full screen while the screen is shown.
        if (FollowWindowModeInForce()) ShowWindowSizeInForce();
        // Escape ends the game from here, however briefly it was down: the frame loop's own
        // Escape test reads the play screen's keys, which never saw a tap read here.
        if (menuScreenKeys[KEY_ESCAPE] == 1) return LeaveConfigAtOnce(SCENE_QUIT);
        ClearDrawTarget();
        GetMousePosition(&menuMouseX, &menuMouseY);
        GetKeyboardState256(menuScreenKeys);
        UpdateSystemCursor(systemCursor);
        // A press on the slider's track sets the input lock, so it reaches no control below.
        UpdateScrollSlider();
        HandleConfigFrameInput();
        DrawConfigScreen();
        if (mouseDesign && !systemCursor) {
            DrawGraphStretched(menuMouseX, menuMouseY, static_cast<int>(menuMouseX + 57 * xScale),
                               static_cast<int>(menuMouseY + 57 * yScale), cursorImage, 1);
        }
        Sleep(frameWaitMs);
        PresentScreen();
        if (menuHoverPending) ResetConfigHover();
        if (leaveConfig) return LeaveConfig(back, entry);
    }
    return LeaveConfigAtOnce(back);
}
