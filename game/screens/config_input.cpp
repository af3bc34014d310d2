// The config screen's pointer handling: the controls of the shown page tested in a fixed
// order, hover images, and each click applied to the settings at once.
#include <cmath>
#include <cstring>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/screens/config_local.h"
#include "game/screens/menu.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "kit/kit.h"
#include "platform/platform.h"

namespace {

// How a test of the pointer ended. Consumed: the click was taken (input lock). Plain: nothing
// more. Elsewhere: a click off the controls closes the font list and is taken.
enum class Outcome { Consumed, Plain, Elsewhere };

const ConfigControl kSpeedButtons[4] = {CTRL_SPEED1, CTRL_SPEED2, CTRL_SPEED3, CTRL_SPEED4};
const ConfigControl kMuteButtons[3] = {CTRL_MUTE_BGM, CTRL_MUTE_SE, CTRL_MUTE_MAIN};

bool Clicked()
{
    return (GetMouseButtons() & MOUSE_LEFT) != 0;
}

void PlayClickSound()
{
    PlaySoundHandle(configClickSe, PLAY_BACKGROUND, 1);
}

void RegisterHover(ConfigControl control)
{
    menuHoverId = kConfigControls[control].hoverId;
    menuHoverPending = 1;
}

void Hover(ConfigControl control)
{
    ShowOver(control);
    RegisterHover(control);
}

int& RowLevel(ConfigStepRow row)
{
    switch (row) {
    case ROW_BGM: return bgmLevel;
    case ROW_SE: return seLevel;
    case ROW_MAIN: return mainLevel;
    default: return opacityLevel;
    }
}

int& MuteMemory(ConfigStepRow row)
{
    switch (row) {
    case ROW_BGM: return mutedBgmLevel;
    case ROW_SE: return mutedSeLevel;
    default: return mutedMainLevel;
    }
}

// Stores a row's level and applies it; the click sound follows the SE and master levels.
void ApplyRowLevel(ConfigStepRow row, int level)
{
    RowLevel(row) = level;
    switch (row) {
    case ROW_BGM: SetBgmLevel(level); break;
    case ROW_SE:
        SetSeLevel(level);
        SetSoundVolume(PlayedVolume(mainLevel, seVolume), configClickSe);
        break;
    case ROW_MAIN:
        ApplyMainLevel(level);
        SetSoundVolume(PlayedVolume(mainLevel, seVolume), configClickSe);
        break;
    default: SetWindowOpacity(); break;
    }
}

// ---- Bottom row ---------------------------------------------------------------------------

Outcome HandleTab(int page)
{
    const ConfigControl tab = page == 1 ? CTRL_TAB_GRAPHICS : CTRL_TAB_TEXT;
    const ConfigControl other = page == 1 ? CTRL_TAB_TEXT : CTRL_TAB_GRAPHICS;
    if (configPage == page) return Outcome::Plain;
    if (!Clicked()) {
        Hover(tab);
        return Outcome::Plain;
    }
    ShowOn(tab);
    ShowOff(other);
    configPage = page;
    return Outcome::Consumed;
}

Outcome HandleBottomRow()
{
    if (PointerOn(CTRL_TAB_GRAPHICS)) return HandleTab(1);
    if (PointerOn(CTRL_TAB_TEXT)) return HandleTab(2);
    if (PointerOn(CTRL_TITLE)) {
        if (!Clicked()) {
            Hover(CTRL_TITLE);
            return Outcome::Plain;
        }
        ShowOn(CTRL_TITLE);
        ResetToTitle();
        // Released and forgotten: the ring must not keep numbers of sounds that are gone.
        ReleaseAllSe();
        SetDrawTintRGB(255, 255, 255);
        SetBlendModeAndParam(0, 255);
        scene = SCENE_TITLE;
        leaveConfig = true;
        return Outcome::Plain;
    }
    if (PointerOn(CTRL_GAME_END)) {
        if (!Clicked()) {
            Hover(CTRL_GAME_END);
            return Outcome::Plain;
        }
        ShowOn(CTRL_GAME_END);
        scene = SCENE_QUIT;
        leaveConfig = true;
    }
    return Outcome::Plain;
}

// ---- Two-way buttons ------------------------------------------------------------------------

struct ToggleButton {
    ConfigControl button, partner;
    unsigned char* flag;
    unsigned char value;
    const char* trace;   // UTF-8, or nullptr
};

const ToggleButton kToggles[] = {
    {CTRL_CURSOR_ON, CTRL_CURSOR_OFF, &mouseDesign, 1, "マウスデザインを使う設定にしたはずなんだけど...\n"},
    {CTRL_CURSOR_OFF, CTRL_CURSOR_ON, &mouseDesign, 0, "マウスデザインを使わない設定にしたはずなんだけど...\n"},
    {CTRL_AUTO_HIDE_ON, CTRL_AUTO_HIDE_OFF, &mouseAutoHide, 1, nullptr},
    {CTRL_AUTO_HIDE_OFF, CTRL_AUTO_HIDE_ON, &mouseAutoHide, 0, nullptr},
    {CTRL_SKIP_ON, CTRL_SKIP_OFF, &skipReadOnly, 1, nullptr},
    {CTRL_SKIP_OFF, CTRL_SKIP_ON, &skipReadOnly, 0, nullptr},
};

Outcome HandleToggle(ConfigControl button)
{
    for (const ToggleButton& t : kToggles) {
        if (t.button != button) continue;
        if ((*t.flag != 0) == (t.value != 0)) return Outcome::Plain;   // selected
        if (!Clicked()) {
            Hover(button);
            return Outcome::Plain;
        }
        *t.flag = t.value;
        if (t.flag == &mouseDesign) SetMouseCursorVisible(t.value ? 0 : 1);
        ShowOn(t.button);
        ShowOff(t.partner);
        if (t.trace) TraceSjis("%s", Sjis(t.trace));
        PlayClickSound();
        return Outcome::Consumed;
    }
    return Outcome::Plain;
}

// ---- Window size ----------------------------------------------------------------------------

}  // namespace

// Changes the screen mode; a change that the kit refuses puts the previous sizes, scales and
// flags back, so drawing and hit tests stay right. False when refused.
bool ChangeWindowSize(int size, int width, int height, bool toFull)
{
    const int oldWidth = windowWidth, oldHeight = windowHeight;
    const unsigned char oldFull = fullScreen;
    const double oldXScale = xScale, oldYScale = yScale;
    // The mode in force, not the stored size: the maximise box makes a window full screen too.
    const bool modeChanges = toFull != (fullScreen != 0);
    bool ok = SetScreenMode(width, height, 32, 60) == 0;
    if (ok) {
        windowWidth = width;
        windowHeight = height;
        fullScreen = toFull ? 1 : 0;
        xScale = windowWidth / 1920.0;
        yScale = windowHeight / 1080.0;
        if (modeChanges && ChangeWindowMode(toFull ? 0 : 1) != 0) {
            SetScreenMode(oldWidth, oldHeight, 32, 60);
            ok = false;
        }
    }
    if (!ok) {
        windowWidth = oldWidth;
        windowHeight = oldHeight;
        fullScreen = oldFull;
        xScale = oldXScale;
        yScale = oldYScale;
        TRACE("画面サイズを%d x %dに変えられなかったよ\n", width, height);
        return false;
    }
    if (modeChanges) {
        SetDrawTarget(kBackBuffer);
        if (!toFull) SetWindowTitle(Sjis("Marnevo ~Dorvenhal~ 体験版"));
    }
    windowSize = size;
    return true;
}

namespace {

Outcome HandleWindowSize(int size)
{
    const ConfigControl sizes[3] = {CTRL_SIZE1, CTRL_SIZE2, CTRL_SIZE3};
    const ConfigControl button = sizes[size - 1];
    // The button of the size in force is selected: full screen however it came, else the
    // window's size.
    if ((fullScreen ? 3 : windowSize) == size) return Outcome::Plain;
    if (!Clicked()) {
        Hover(button);
        return Outcome::Plain;
    }
    int width = 1280, height = 720;
    if (size == 2) {
        WritePrivateProfileStringA("WINDOW", "window_size", "2", iniFilePath.c_str());
        width = 960;
        height = 540;
    } else if (size == 3) {
        // The screen's own size, each side rounded down on its own (16 and 9 units).
        width = GetPrimaryScreenWidth() / 16 * 16;
        height = GetPrimaryScreenHeight() / 9 * 9;
    }
    if (!ChangeWindowSize(size, width, height, size == 3)) return Outcome::Consumed;
    for (int i = 0; i < 3; ++i) ShowState(sizes[i], i == size - 1);
    SetMouseCursorVisible(mouseDesign ? 0 : 1);
    PlayClickSound();
    return Outcome::Consumed;
}

// ---- Mutes and steps ------------------------------------------------------------------------

Outcome HandleMute(ConfigStepRow row)
{
    const ConfigControl mute = kMuteButtons[row];
    int& level = RowLevel(row);
    int& memory = MuteMemory(row);
    if (level != 0) {
        RegisterHover(mute);
        if (!Clicked()) {
            ShowOver(mute);
            return Outcome::Plain;
        }
        memory = level;
        ApplyRowLevel(row, 0);
        ShowOn(mute);
        ShowStepLevel(row, 0);
        PlayClickSound();
        return Outcome::Consumed;
    }
    if (memory == 0 || !Clicked()) return Outcome::Plain;
    ApplyRowLevel(row, memory);
    ShowStepLevel(row, level);
    Hover(mute);
    PlayClickSound();
    return Outcome::Consumed;
}

// A click on a row of steps: the walk from the first step, one step of 72 units every 78
// units; a click in the gap after a step counts as the next one.
Outcome HandleStep(ConfigStepRow row)
{
    if (row != ROW_OPACITY && RowLevel(row) == 0) ShowOff(kMuteButtons[row]);
    int d = menuMouseX - ScaleX(kConfigStepRows[row].x0);
    // Past the tenth step's walk (a few pixels at some full-screen widths): the top level.
    int level = kConfigSteps;
    for (int k = 1; k <= kConfigSteps; ++k) {
        if (d <= ScaleX(kStepWidth)) {
            level = k;
            break;
        }
        d -= ScaleX(kStepPitch);
    }
    ApplyRowLevel(row, level);
    ShowStepLevel(row, level);
    return Outcome::Consumed;
}

Outcome HandleDefaults()
{
    if (Clicked()) {
        ResetSettingsToDefaults();
        SelectConfigShownImages();
        ShowOn(CTRL_DEFAULTS);
    } else {
        ShowOver(CTRL_DEFAULTS);
    }
    RegisterHover(CTRL_DEFAULTS);
    return Outcome::Elsewhere;
}

Outcome HandleGraphicsPage()
{
    if (PointerIn(113, 182, 355, 901)) {
        if (PointerOn(CTRL_SIZE1)) return HandleWindowSize(1);
        if (PointerOn(CTRL_CURSOR_ON)) return HandleToggle(CTRL_CURSOR_ON);
        if (PointerOn(CTRL_AUTO_HIDE_ON)) return HandleToggle(CTRL_AUTO_HIDE_ON);
        return Outcome::Plain;
    }
    if (PointerIn(383, 182, 625, 901)) {
        if (PointerOn(CTRL_SIZE2)) return HandleWindowSize(2);
        if (PointerOn(CTRL_CURSOR_OFF)) return HandleToggle(CTRL_CURSOR_OFF);
        if (PointerOn(CTRL_AUTO_HIDE_OFF)) return HandleToggle(CTRL_AUTO_HIDE_OFF);
        return Outcome::Plain;
    }
    if (PointerOn(CTRL_SIZE3)) return HandleWindowSize(3);
    if (PointerIn(986, 298, 1018, 654)) {
        for (int row = ROW_BGM; row <= ROW_MAIN; ++row)
            if (PointerOn(kMuteButtons[row])) return HandleMute(static_cast<ConfigStepRow>(row));
        return Outcome::Elsewhere;
    }
    if (Clicked()) {
        for (int row = ROW_BGM; row <= ROW_MAIN; ++row) {
            const ConfigStepRowInfo& r = kConfigStepRows[row];
            if (PointerIn(r.x0, r.y1, r.x0 + kStepPitch * 9 + kStepWidth, r.y2))
                return HandleStep(static_cast<ConfigStepRow>(row));
        }
    }
    if (PointerOn(CTRL_DEFAULTS)) return HandleDefaults();
    return Outcome::Elsewhere;
}

// ---- Text page ------------------------------------------------------------------------------

Outcome HandleSpeed(int speed)
{
    if (textSpeed == speed) return Outcome::Elsewhere;
    const ConfigControl button = kSpeedButtons[speed - 1];
    Hover(button);
    if (!Clicked()) return Outcome::Plain;
    for (int i = 0; i < 4; ++i) ShowState(kSpeedButtons[i], i == speed - 1);
    SetTextSpeed(speed);
    PlayClickSound();
    return Outcome::Consumed;
}

// Takes the font of a list row and makes the preview fonts from it. A font wider than the
// window's 30-pixel cell is previewed at a size that fits 840 pixels.
Outcome ChooseFont(int row)
{
    const char* name = FontListRowName(row);
    // A row below the listed names: nothing, so an empty name is never stored.
    if (name[0] == '\0') return Outcome::Plain;
    strncpy(fontName, name, sizeof fontName - 1);
    fontName[sizeof fontName - 1] = '\0';
    ReleaseFontHandle(textFont);
    ReleaseFontHandle(edgeTextFont);
    textFont = CreateFontToHandle(fontName, 28, 5, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1);
    edgeTextFont = CreateFontToHandle(fontName, 28, 5, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1);
    const int width = GetFormattedStringWidth(edgeTextFont, kFontWidthSample);
    if (width > 30) {
        ReleaseFontHandle(textFont);
        ReleaseFontHandle(edgeTextFont);
        // Nothing here draws with the edge font; leaving the screen makes it again.
        edgeTextFont = -1;
        const int size = static_cast<int>(std::floor(840.0 / width));
        TRACE("test font width is %d\n", size);
        textFont = CreateFontToHandle(fontName, size, 5, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1);
    }
    fontListOpen = false;
    return Outcome::Elsewhere;
}

Outcome HandleTextPage()
{
    if (fontListOpen) {
        for (int r = 0; r < kFontRows; ++r) {
            const int top = kFontRowTop + kFontRowHeight * r;
            if (PointerIn(kFontListX1, top, kFontListX2, top + kFontRowHeight) && Clicked()) return ChooseFont(r);
        }
        return Outcome::Elsewhere;
    }
    if (PointerOn(CTRL_FONT_FIELD)) {
        if (!Clicked()) {
            Hover(CTRL_FONT_FIELD);
            return Outcome::Plain;
        }
        TRACE("フォントの選択に入る予定だよ\n");
        fontListOpen = true;
        ShowOn(CTRL_FONT_FIELD);
        inputLock = 1;
        lastInputTime = GetMilliseconds();
        return Outcome::Plain;
    }
    if (PointerIn(113, 232, 625, 304)) {
        if (PointerOn(CTRL_SKIP_ON)) return HandleToggle(CTRL_SKIP_ON);
        if (PointerOn(CTRL_SKIP_OFF)) return HandleToggle(CTRL_SKIP_OFF);
        return Outcome::Elsewhere;
    }
    if (PointerIn(113, 425, 895, 497)) {
        for (int speed = 1; speed <= 4; ++speed)
            if (PointerOn(kSpeedButtons[speed - 1])) return HandleSpeed(speed);
        return Outcome::Elsewhere;
    }
    const ConfigStepRowInfo& opacity = kConfigStepRows[ROW_OPACITY];
    if (Clicked() && PointerIn(opacity.x0, opacity.y1, opacity.x0 + kStepPitch * 9 + kStepWidth, opacity.y2))
        return HandleStep(ROW_OPACITY);
    return Outcome::Elsewhere;
}

}  // namespace

void HandleConfigInput()
{
    Outcome outcome;
    if (PointerIn(730, 952, 1680, 1027)) outcome = HandleBottomRow();
    else if (configPage == 1) outcome = HandleGraphicsPage();
    else outcome = HandleTextPage();
    if (outcome == Outcome::Elsewhere) {
        if (!Clicked()) return;
        fontListOpen = false;
        outcome = Outcome::Consumed;
    }
    if (outcome == Outcome::Consumed) {
        lastInputTime = GetMilliseconds();
        inputLock = 1;
    }
}
