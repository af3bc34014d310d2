#include "game/core/startup.h"

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "game/settings/db.h"
#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "platform/platform.h"

int instanceMutex = -1;
int windowMode = 20;
int virtualScreenWidth = 0;
int virtualScreenHeight = 0;
KitHandle cursorImage = -1;
KitHandle configClickSe = -1;
KitHandle chimeSound = -1;

namespace {

constexpr int kWindowModeAsk = 20;

// The game's window title, in a window and at full screen alike: a full-screen window is named
// in the task bar and the window switcher too.
const char* GameWindowTitle()
{
    return Sjis("Marnevo ~Dorvenhal~ 体験版");
}

void SetWindowSizeSetting(int size, int width, int height)
{
    windowSize = size;
    windowWidth = width;
    windowHeight = height;
}

void ComputeScale()
{
    xScale = windowWidth / 1920.0;
    yScale = windowHeight / 1080.0;
}

// The answer No: a stored full-screen size becomes the largest window the desktop holds, and
// that size is stored. A stored window that a desktop smaller than 1280 x 720 cannot hold falls
// back to 960 x 540 the same way.
void ChooseWindow()
{
    windowMode = 0;
    fullScreen = 0;
    const bool smallDesktop = virtualScreenWidth < 1280 || virtualScreenHeight < 720;
    if (windowSize == 2 || (windowSize != 3 && !smallDesktop)) return;
    if (smallDesktop) {
        SetWindowSizeSetting(2, 960, 540);
        ExecOnDatabase(kDescriptionDb, "UPDATE t_parameter SET window_size = 2 ;");
    } else {
        SetWindowSizeSetting(1, 1280, 720);
        ExecOnDatabase(kDescriptionDb, "UPDATE  t_parameter SET window_size = 1 ;");
    }
}

// Asks whether to run full screen; false when the player cancelled.
bool AskWindowMode()
{
    while (windowMode == kWindowModeAsk) {
        // An Enter still held from launching the program must not answer the question (its
        // key repeat would reach the box). A termination signal ends the wait.
        while (IsEnterHeld() && !TerminationSignal()) Sleep(10);
        if (TerminationSignal()) return false;
        inputLock = 0;
        int answer = AskYesNoCancel(Sjis("フルウィンドウで起動しますか？"), Sjis("ウィンドウサイズ確認"), fontName);
        // The question's window is the game's from here: it takes the game's title before it
        // changes its size or mode, so it is never seen with the question's caption or none.
        if (answer == ANSWER_YES || answer == ANSWER_NO) SetWindowTitle(GameWindowTitle());
        if (answer == ANSWER_YES) {
            windowMode = 1;
            fullScreen = 1;
            windowSize = 3;
            ChangeWindowMode(0);
        } else if (answer == ANSWER_NO) {
            ChooseWindow();
        } else {
            return false;   // Cancel, or a termination signal ended the question
        }
    }
    return true;
}

// A key that opens none of the game's archives (a wrong key in m_pass) leaves every image and
// sound in them unreadable: said once, naming the archives.
void CheckArchivesOpen()
{
    const std::vector<std::string> archives = ListDirectory(".", "*.qdz7");
    std::string names;
    for (const std::string& archive : archives) {
        if (ArchiveOpensWithCurrentKey(("./" + archive).c_str())) return;
        char utf8[1024];
        ConvertStringCodePage(CP_SJIS, archive.c_str(), CP_UTF8, utf8, sizeof utf8);
        names += (names.empty() ? "" : ", ") + std::string(utf8);
    }
    if (names.empty()) return;
    ReportProblem("the archive key in \"Description\" (table m_pass) opens none of the game's archives (%s); "
                  "what is in them cannot be read",
                  names.c_str());
}

// The two script shifts in "vector" must be there, be bytes and unscramble the first script;
// else every script reads as nonsense. Said once at start-up (the loader reads them for each
// script).
void CheckScriptKey()
{
    int64_t elem = 0, key = 0;
    {
        Database db(kVectorDb, true);
        if (!db.ok()) {
            // A database that is there but unusable has been said with its reason.
            if (!PathEntryExists(kVectorDb))
                ReportProblem("no database \"vector\"; the scripts cannot be unscrambled");
            return;
        }
        Statement st(db, "SELECT elem, key FROM m_pass");
        if (!st.ok() || !st.step() || st.isNull(0) || st.isNull(1)) {
            ReportProblem("no script key in \"vector\" (table m_pass, elem and key); the scripts cannot be unscrambled");
            return;
        }
        // A text that is not a number reads as 0, as the loader reads it.
        elem = st.columnInt(0);
        key = st.columnInt(1);
    }
    if (elem < 0 || elem > 255 || key < 0 || key > 255) {
        ReportProblem("the script key in \"vector\" (table m_pass) is out of range: elem %lld and key %lld must be "
                      "0 to 255; the scripts cannot be unscrambled",
                      static_cast<long long>(elem), static_cast<long long>(key));
        return;
    }
    if (!ScriptKeyFits(kFirstScriptName)) {
        ReportProblem("the script key in \"vector\" (table m_pass, elem %lld and key %lld as read) does not fit the "
                      "scripts: %s does not unscramble to code page 932 text",
                      static_cast<long long>(elem), static_cast<long long>(key), kFirstScriptName);
    }
}

void ReadArchiveKey()
{
    Database db(kDescriptionDb, true);
    Statement st(db, "SELECT arcive FROM m_pass");
    // Only a row with a text sets a key; without one, plain files still load.
    if (!st.step() || st.isNull(0)) {
        ReportProblem("no archive key in \"Description\" (table m_pass); archives of the game cannot be read, "
                      "plain files still load");
        return;
    }
    char key[1024];
    st.columnSjis(0, key, sizeof key);
    SetArchiveKeyString(key);
    CheckArchivesOpen();
}

}  // namespace

void InitGame()
{
    // The window size answered at the question holds from here on (windowSizeHeld).
    LoadSettings();
    if (windowMode == 1 || fullScreen) {
        ExecOnDatabase(kDescriptionDb, "UPDATE t_parameter SET window_size = 3 ;");
        fullScreen = 1;
        SetWindowSizeSetting(3, 1920, 1080);
        SetScreenMode(1920, 1080, 32, 60);
        ComputeScale();
    }

    SetRunWhenInactive(1);
    SetWindowSizable(1, 1);
    SetDrawTarget(kBackBuffer);
    SetMouseCursorVisible(mouseDesign ? 0 : 1);
    SetDrawSamplingMode(1);
    SetFullResetOnScreenModeChange(0);
    SetKeepGraphSourceForRestore(1);
    SetMaximizeBoxToggle(1, nullptr, nullptr);

    SetUseArchive(1);
    SetArchiveExtension("qdz7");
    ReadArchiveKey();
    CheckScriptKey();

    SetSoundCreateMode(2);

    LoadChoiceImages();
    LoadEffectImages();
    ClearStageSlots();
    characterCount = 0;
    LoadMessageWindowImages();

    cursorImage = LoadImageToGraph("./01/Mouse_cursor.png", 0);
    configClickSe = LoadSoundFile(Sjis("./se/サプレッション.mp3"), 3, -1);
    chimeSound = LoadSoundFile("./se/Rabit.mp3", 3, -1);

    ResetUsaHud();
    ResetScreenEffects();

    SetStartBgmFadeStep();
}

void SetStartBgmFadeStep()
{
    if (frameWaitMs != 0) {
        bgmFadeStep = static_cast<float>(bgmVolume) / static_cast<float>(1500 / frameWaitMs);
    } else {
        bgmFadeStep = static_cast<float>(bgmVolume) / 150.0f;
    }
}

// The exit code of a run that a termination signal ended: the shell's convention.
static int ExitCodeAfterSignal(int code)
{
    return TerminationSignal() ? 128 + TerminationSignal() : code;
}

// A run that ends before the frame loop: the lock goes, and the kit ends so that the fonts
// made from the settings are released.
static int EndRunEarly(int code)
{
    ReleaseNamedLock(instanceMutex);
    EndLibrary();
    return code;
}

int WinMain()
{
    InstallTerminationHandlers();
    SetLogFileEnabled(0);
    SetAllowSecondInstance(0);
    bool alreadyExists = false;
    instanceMutex = CreateNamedLock("VALT", &alreadyExists);
    if (alreadyExists) return -1;

    inputLock = 1;
    windowSizeHeld = 0;   // a new run starts from the stored size until the question is answered
    LoadSettings();
    std::string why;
    if (!DisplayAvailable(why)) {
        ReportProblem("no display to open the game's window on (%s); DISPLAY or WAYLAND_DISPLAY must name one",
                      why.c_str());
        return EndRunEarly(-1);
    }
    virtualScreenWidth = GetVirtualScreenWidth();
    virtualScreenHeight = GetVirtualScreenHeight();

    if (!AskWindowMode()) return EndRunEarly(ExitCodeAfterSignal(0));
    windowSizeHeld = 1;

    if (fullScreen) {
        windowWidth = 1920;
        windowHeight = 1080;
    }
    ComputeScale();
    SetScreenMode(windowWidth, windowHeight, 32, 60);
    ChangeWindowMode(fullScreen ? 0 : 1);
    SetWindowTitle(GameWindowTitle());

    if (StartLibrary() == -1) {
        ReportProblem("the game's window could not be opened (%s)", LastDisplayError().c_str());
        return EndRunEarly(-1);
    }
    // The window shows black at its new size at once, not what it held before (the question,
    // or nothing yet) while the game loads its first pictures.
    ClearDrawTarget();
    PresentScreen();
    InitGame();
    inputLock = 1;
    TRACE("%f %f\n", xScale, yScale);

    int exitCode = RunFrameLoop();
    // However the loop ended (Escape, the window closed, a termination signal, the end from a
    // menu), the read progress of the last few lines is kept.
    StoreReadProgress();
    ReleaseNamedLock(instanceMutex);
    FreeConsole();
    EndLibrary();
    return ExitCodeAfterSignal(exitCode);
}
