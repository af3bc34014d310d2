/*
 * Holds the game's settings in globals and moves them between the globals and the t_parameter row
 * of the Description database. LoadSettings steps the SELECT and hands each row's column texts to
 * ApplySettingsRow, which clamps levels, derives volumes, alpha, frame wait and fade step, and
 * rebuilds the fonts. When no row has been read in this run, defaults are used instead.
 * SaveSettings writes the whole row in a transaction; SaveSoundLevels writes only the two sound
 * levels.
 */
#include "game/settings/settings.h"

#include <cstdlib>
#include <cstring>

#include "game/settings/db.h"
#include "game/sound/sound.h"
#include "kit/kit.h"
#include "platform/platform.h"

int mainLevel = 10;
int bgmLevel = 5;
int bgmVolume = 127;
int seLevel = 5;
int seVolume = 127;
int windowSize = 0;
int windowWidth = 1280;
int windowHeight = 720;
unsigned char fullScreen = 0;
double xScale = 1280 / 1920.0;
double yScale = 720 / 1080.0;
unsigned char windowSizeHeld = 0;
int opacityLevel = 5;
int windowAlpha = 122;
unsigned char mouseDesign = 0;
unsigned char mouseAutoHide = 0;
int textSpeed = 1;
int frameWaitMs = 30;
float bgmFadeStep = 0;
char fontName[64] = "";
KitHandle textFont = -1;
KitHandle edgeTextFont = -1;
KitHandle rubyFont = -1;
KitHandle rubyEdgeFont = -1;
unsigned char skipReadOnly = 0;

namespace {

// What this run has learnt of the settings row: a row was read (a later failed read keeps what
// it gave), and an unreadable row was said on standard error (it is said once).
struct SettingsRun {
    bool rowRead = false;
    bool unreadableReported = false;
};
SettingsRun settingsRun;

// The write-back: every column of the single row, each value bound.
const char* const kSettingsUpdate =
    "UPDATE t_parameter SET  dgm_vol = ?, se_vol = ?, main_vol = ?, window_size = ?, window_pct = ?, "
    "mouse_design = ?, mouse_auto = ?, speed = ?, font = ?, skip = ?, check_flg = ?, right_flg = ?  ";

// The settings row; column order is what ApplySettingsRow reads by position.
const char* const kSettingsSelect =
    "SELECT  dgm_vol, se_vol, main_vol, window_size, window_pct, mouse_design, mouse_auto, speed, "
    "font, skip, check_flg, right_flg  FROM t_parameter ";
constexpr int kSettingsColumns = 12;

enum Column { COL_BGM, COL_SE, COL_MAIN, COL_WINDOW_SIZE, COL_WINDOW_PCT, COL_MOUSE_DESIGN,
              COL_MOUSE_AUTO, COL_SPEED, COL_FONT, COL_SKIP };

// Reads an integer column; false for NULL (the current value is kept).
bool ReadInt(char** texts, int count, int column, int* out)
{
    // A column beyond count counts as NULL; atoi turns non-numeric text into 0 rather than
    // failing.
    if (column >= count || !texts[column]) return false;
    *out = atoi(texts[column]);
    return true;
}

int ClampLevel(int level)
{
    return level < 0 ? 0 : level > 10 ? 10 : level;
}

void ApplyWindowSize(int size)
{
    struct Size { int width, height; unsigned char full; };
    // Indexed by windowSize - 1: size 2 gives 960 x 540, so xScale and yScale both become 0.5. Any
    // other size changes nothing, not even the screen mode.
    static const Size sizes[] = {{1280, 720, 0}, {960, 540, 0}, {1920, 1080, 1}};
    if (size < 1 || size > 3) return;
    const Size& s = sizes[size - 1];
    windowWidth = s.width;
    windowHeight = s.height;
    fullScreen = s.full;
    SetScreenMode(windowWidth, windowHeight, 32, 60);
    xScale = windowWidth / 1920.0;
    yScale = windowHeight / 1080.0;
}

int AlphaForOpacity(int level)
{
    // Level 5 gives trunc(5 x 25.5) = 127; levels outside 0-10 become 0 or 255.
    if (level >= 10) return 255;
    if (level <= 0) return 0;
    return static_cast<int>(level * 25.5);
}

float FadeStepForFrameWait()
{
    // The divisor 150 / frameWaitMs is the number of steps a fade from full master level lasts. At
    // bgmVolume 127 and 30 ms the step is 127 / 5 = 25.4, so the fade ends in five steps; at 5 ms
    // it is 127 / 30, about 4.23.
    return static_cast<float>(bgmVolume) / static_cast<float>(150.0f / static_cast<float>(frameWaitMs));
}

}  // namespace

void CreateGameFonts()
{
    // Each font is released before it is remade, so rebuilding after every settings read replaces
    // the four handles rather than adding to them.
    ReleaseFontHandle(textFont);
    ReleaseFontHandle(edgeTextFont);
    ReleaseFontHandle(rubyFont);
    ReleaseFontHandle(rubyEdgeFont);
    textFont = CreateFontToHandle(fontName, 28, -1, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1);
    edgeTextFont = CreateFontToHandle(fontName, 28, -1, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1);
    rubyFont = CreateFontToHandle(fontName, 7, -1, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1);
    rubyEdgeFont = CreateFontToHandle(fontName, 3, -1, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1);
    SetFontCharSpacing(1, rubyEdgeFont);
    SetFontCharSpacing(1, rubyFont);
    TRACE("font width is %d % d\n", GetFormattedStringWidth(edgeTextFont, kFontWidthSample), 16);
}

int FrameWaitForSpeed(int speed, int current)
{
    // Speeds 1 and 2 share the 5 ms wait. Any other value, such as 0 or 7, returns current, so an
    // invalid stored speed keeps the previous wait.
    switch (speed) {
    case 1:
    case 2: return 5;
    case 3: return 15;
    case 4: return 30;
    default: return current;
    }
}

// Has sqlite3_exec's callback shape, but LoadSettings calls it directly once per row. Columns are
// read by Column position, so that enum must follow the order of kSettingsSelect.
int ApplySettingsRow(void* /*context*/, int columnCount, char** columnTexts, char** /*columnNames*/)
{
    int value;
    // Levels are clamped on read: a stored value outside 0-10 would give volumes outside the
    // table and make the arrow keys step from nonsense.
    if (ReadInt(columnTexts, columnCount, COL_MAIN, &value)) mainLevel = ClampLevel(value);
    if (ReadInt(columnTexts, columnCount, COL_BGM, &value)) {
        bgmLevel = ClampLevel(value);
        bgmVolume = LevelToVolume(bgmLevel);
    }
    if (ReadInt(columnTexts, columnCount, COL_SE, &value)) {
        seLevel = ClampLevel(value);
        seVolume = LevelToVolume(seLevel);
    }
    // Once windowSizeHeld is set, the stored column is not read at all and the run's own
    // windowSize is applied again.
    if (windowSizeHeld) {
        ApplyWindowSize(windowSize);
    } else if (ReadInt(columnTexts, columnCount, COL_WINDOW_SIZE, &value)) {
        windowSize = value;
        ApplyWindowSize(value);
    }
    if (ReadInt(columnTexts, columnCount, COL_WINDOW_PCT, &value)) {
        // Unlike the levels, an out-of-range opacity is reset rather than clamped: 12 becomes 5,
        // which gives alpha 127.
        opacityLevel = (value < 0 || value > 10) ? 5 : value;
        windowAlpha = AlphaForOpacity(opacityLevel);
    }
    if (ReadInt(columnTexts, columnCount, COL_MOUSE_DESIGN, &value)) mouseDesign = value == 1;
    if (ReadInt(columnTexts, columnCount, COL_MOUSE_AUTO, &value)) mouseAutoHide = value == 1;
    if (ReadInt(columnTexts, columnCount, COL_SPEED, &value)) {
        textSpeed = value;
        frameWaitMs = FrameWaitForSpeed(value, frameWaitMs);
    }
    // Recomputed on every row, not only when the speed is read, because the BGM column may have
    // changed bgmVolume.
    bgmFadeStep = FadeStepForFrameWait();
    if (COL_FONT < columnCount && columnTexts[COL_FONT]) {
        // Bounded and cut at a character boundary: a stored name longer than the buffer
        // must not run over it.
        ConvertStringCodePage(CP_UTF8, columnTexts[COL_FONT], CP_SJIS, fontName, sizeof fontName);
    }
    TRACE("読み込んだフォント名は%sだけどあってるかな？\n", fontName);
    CreateGameFonts();
    if (ReadInt(columnTexts, columnCount, COL_SKIP, &value)) skipReadOnly = value == 1;
    // Applies the new bgmLevel to the playing BGM, scaled by the mainLevel read above.
    SetBgmLevel(bgmLevel);
    return 0;
}

// The settings row could not be read at all (no database, a damaged file, no table, no row)
// and none was read before in this run: the game plays with the defaults, fonts included, so
// that the story still has text. Said once on standard error.
static void UseDefaultsForUnreadableSettings()
{
    if (!settingsRun.unreadableReported) {
        ReportProblem("the settings in \"Description\" could not be read; playing with the default settings");
        settingsRun.unreadableReported = true;
    }
    ResetSettingsToDefaults();
    if (windowSize < 1 || windowSize > 3) {
        windowSize = 1;
        ApplyWindowSize(1);
    }
    CreateGameFonts();
}

void LoadSettings()
{
    Database db(kDescriptionDb, true);
    if (!db.ok()) {
        TRACE("ごめんね失敗したみたいだ\n");
    } else {
        TRACE("実験は成功だね\n");
    }
    Statement st(db, kSettingsSelect);
    bool failed = !st.ok();
    int rows = 0;
    // Rows are applied in turn, so with several rows the last row's non-NULL values win.
    while (!failed && st.step()) {
        rows++;
        char* texts[kSettingsColumns];
        for (int i = 0; i < kSettingsColumns; ++i) {
            texts[i] = const_cast<char*>(st.columnText(i));
        }
        ApplySettingsRow(nullptr, kSettingsColumns, texts, nullptr);
    }
    if (st.failed()) failed = true;
    if (!failed) {
        TRACE("設定を読み込んでおいたよ\n読み込んだフォント名は%sだけどあってるかな？\n", fontName);
    } else {
        TRACE("失敗……？そんなはずは……\n");
    }
    if (db.ok()) TRACE("開けたら〆る……だね\n");
    // A read with no row falls back to defaults only when no earlier read in this run gave one;
    // after a good read, later failures keep its values.
    if (rows > 0) {
        settingsRun.rowRead = true;
    } else if (!settingsRun.rowRead) {
        UseDefaultsForUnreadableSettings();
    }
}

bool SaveSettings()
{
    Database db(kDescriptionDb);
    // BEGIN also serves as the open check: on a database that did not open, exec returns false and
    // nothing else is tried, not even ROLLBACK.
    const bool began = db.exec("BEGIN");
    bool saved = false;
    if (began) {
        Statement st(db, kSettingsUpdate);
        st.bind(1, bgmLevel).bind(2, seLevel).bind(3, mainLevel).bind(4, windowSize).bind(5, opacityLevel);
        st.bind(6, mouseDesign ? 1 : 0).bind(7, mouseAutoHide ? 1 : 0).bind(8, textSpeed);
        st.bindSjis(9, fontName).bind(10, skipReadOnly ? 1 : 0).bind(11, 0).bindSjis(12, fontName);
        st.step();
        // A table without its row changes nothing: that is a failure too, not a save.
        saved = st.ok() && !st.failed() && db.changes() > 0;
    }
    if (saved) {
        TRACE("設定値を保存だね、任せて \n");
    } else {
        TRACE("ごめんね失敗したみたいEXTREME\n");
    }
    // A failed COMMIT turns the save into a failure, so the ROLLBACK below undoes the UPDATE.
    if (saved && !db.exec("COMMIT")) {
        TRACE("あれ、完了できない？ %d\n", db.errorCode());
        saved = false;
    }
    if (began && !saved) db.exec("ROLLBACK");
    return saved;
}

bool SaveSoundLevels()
{
    Database db(kDescriptionDb);
    // There is no transaction here, so the single UPDATE commits on its own; with no WHERE, it
    // sets every row of the table.
    Statement st(db, "UPDATE t_parameter SET dgm_vol = ?, se_vol = ?");
    st.bind(1, bgmLevel).bind(2, seLevel);
    st.step();
    const bool saved = st.ok() && !st.failed() && db.changes() > 0;
    if (!saved) TRACE("音量を設定に書けなかったよ……次に読んだら元に戻っちゃうね\n");
    return saved;
}

void ResetSettingsState()
{
    // These values mirror the initializers at the top of this file, so the two lists must change
    // together.
    mainLevel = 10;
    bgmLevel = 5;
    bgmVolume = 127;
    seLevel = 5;
    seVolume = 127;
    windowSize = 0;
    windowWidth = 1280;
    windowHeight = 720;
    fullScreen = 0;
    xScale = 1280 / 1920.0;
    yScale = 720 / 1080.0;
    windowSizeHeld = 0;
    opacityLevel = 5;
    windowAlpha = 122;
    mouseDesign = 0;
    mouseAutoHide = 0;
    textSpeed = 1;
    frameWaitMs = 30;
    bgmFadeStep = 0;
    fontName[0] = '\0';
    textFont = edgeTextFont = rubyFont = rubyEdgeFont = -1;
    skipReadOnly = 0;
    settingsRun = SettingsRun{};
}

void ResetSettingsToDefaults()
{
    TRACE("設定値の初期化だね。頑張って思い出してみるよ\n");
    mainLevel = 10;
    bgmLevel = 5;
    bgmVolume = 127;
    SetBgmLevel(5);
    seLevel = 5;
    seVolume = 127;
    // The config defaults differ from the startup values: full opacity, the own cursor and speed
    // 3. The fade step bgmVolume / 10 = 12.7 equals FadeStepForFrameWait at 15 ms, 127 / (150 /
    // 15).
    opacityLevel = 10;
    windowAlpha = 255;
    mouseDesign = 1;
    SetMouseCursorVisible(0);
    mouseAutoHide = 0;
    textSpeed = 3;
    frameWaitMs = 15;
    bgmFadeStep = bgmVolume / 10.0f;
    skipReadOnly = 0;
}

void SetTextSpeed(int speed)
{
    // textSpeed is stored as given even when FrameWaitForSpeed keeps the old wait, for example for
    // speed 9.
    textSpeed = speed;
    frameWaitMs = FrameWaitForSpeed(speed, frameWaitMs);
    bgmFadeStep = FadeStepForFrameWait();
}

int ScaleX(double x)
{
    // Truncates toward zero: at window size 1, design x 100 gives 100 x 0.667 = 66.67, so 66.
    return static_cast<int>(x * xScale);
}

int ScaleY(double y)
{
    return static_cast<int>(y * yScale);
}

double TextScaleX()
{
    // Relative to 1280 x 720 rather than the 1920 x 1080 design size: 960 x 540 gives 0.75 and
    // full screen gives 1.5.
    return windowWidth / 1280.0;
}

double TextScaleY()
{
    return windowHeight / 720.0;
}
