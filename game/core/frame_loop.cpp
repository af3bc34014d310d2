// The frame loop: one pass per frame, the scene dispatch, the play-screen frame, the drawing
// order, the closing movie and the way back to the title.
#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "game/core/core.h"
#include "game/core/core_local.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/screens/screens.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "platform/platform.h"

int scene = SCENE_TITLE;
int returnScene = SCENE_TITLE;
int clickWait = 0;
int choicePending = 0;
unsigned char sequenceWait = 0;
unsigned char chimeHold = 0;
unsigned char suspendedGame = 0;
unsigned char windowHidden = 0;
unsigned char screenshotPending = 0;
KitHandle endingMovie = -1;
int (*scriptLineRunner)(const char* line, ScriptStore& store) = ExecuteScriptLine;

namespace {

// The closing movie ends on a press seen after Enter and the left button were both up:
// the click that started the movie does not end it.
bool movieInputArmed = false;

enum class FrameResult { Continue, ScriptThrew };

// Appends the failing line to the error log; nothing is written when it cannot be opened.
void LogScriptException(const char* line)
{
    FILE* log = fopen("errors.txt", "a");
    if (!log) return;
    fprintf(log, "%s\n", line);
    fclose(log);
}

void RunSaveScene()
{
    RunSaveScreen();
    saveButtonImage = ViewpointSet(saveButtonSets).off;
    remove("./save/kari.png");
    UnloadSaveLoadScreenImages();
}

// The chosen slot is read and checked before anything of the running game changes; a save
// that cannot be restored leaves the game as it was, on the screen the load was opened from.
void RunLoadSequence(int slotId)
{
    ClearDrawTarget();
    DrawScaledStringWithFont(windowWidth / 2, windowHeight / 2, windowWidth / 1280.0, windowHeight / 720.0,
                             "Now Loading...", normalTextColour, textFont, edgeColour, 0);
    PresentScreen();
    if (RestoreSaveSlot(scriptStore, slotId)) {
        scene = SCENE_PLAY;
        return;
    }
    TRACE("セーブ%dはロードできなかったよ\n", slotId);
    scene = returnScene;
}

void RunLoadScene()
{
    scene = RunLoadScreen();
    if (chosenLoadSlot != kNoLoadSlot) RunLoadSequence(chosenLoadSlot + 1);
    UnloadSaveLoadScreenImages();
    loadButtonImage = ViewpointSet(loadButtonSets).off;
}

void RunTitleScene()
{
    inputLock = 1;
    scene = RunTitleScreen();
    ReleaseTitleButtonImages();
    SetBlendModeAndParam(0, 0);
    SetDrawTintRGB(255, 255, 255);
}

// Runs the line at currentLine, guarded; false when it threw.
bool ExecuteCurrentLine()
{
    int line = scriptStore.currentLine;
    if (line < 0 || line >= scriptStore.lineCount) {
        // Past the end (or before the start) of the script: back to the title, as a route's
        // end without a movie does.
        TRACE("スクリプトの%d行目は無いみたいだ。タイトルに戻るね\n", line + 1);
        ResetToTitle();
        suspendedGame = 0;
        return true;
    }
    // Every line before this one has run: the player has read up to here.
    NoteLineReached(line);
    static char lineCopy[kScriptLineBytes];
    memcpy(lineCopy, scriptStore.lines[line], sizeof lineCopy);
    lineCopy[sizeof lineCopy - 1] = '\0';
    try {
        scriptLineRunner(scriptStore.lines[line], scriptStore);
    } catch (...) {
        LogScriptException(lineCopy);
        return false;
    }
    scriptStore.currentLine += 1;
    return true;
}

FrameResult RunPlayScreenFrame()
{
    RunPlayScreenInput();
    if (choicePending) PollChoice();
    RunAutoAdvance();
    StepBgmFade();
    if (chimeHold && IsSoundPlaying(chimeSound) != 1) chimeHold = 0;
    if (chimeHold || sequenceWait) return FrameResult::Continue;
    if (clickWait != 1 && choicePending != 1 && !suspendedGame && !windowHidden && scene == SCENE_PLAY) {
        if (!ExecuteCurrentLine()) return FrameResult::ScriptThrew;
    }
    return FrameResult::Continue;
}

// The story is over: back to the title, where its sound effects are of no more use (the ring
// is released as at the other returns to the title, so a finished play leaves nothing behind).
void ReturnToTitleAtTheEnd()
{
    scene = SCENE_TITLE;
    suspendedGame = 1;
    ResetToTitle();
    ReleaseAllSe();
}

void RunMovieFrame()
{
    GetKeyboardState256(keyState);
    bool pressed = keyState[KEY_RETURN] || (GetMouseButtons() & MOUSE_LEFT);
    if (!pressed) movieInputArmed = true;
    // A movie that reports anything but playing (ended, or an invalid handle) is over.
    if (QueryGraphMovieState(endingMovie) != 1 || (pressed && movieInputArmed)) {
        ReleaseHandle(endingMovie);
        endingMovie = -1;
        ReturnToTitleAtTheEnd();
    }
}

FrameResult DispatchScene()
{
    switch (scene) {
    case SCENE_TITLE: RunTitleScene(); break;
    case SCENE_PLAY: return RunPlayScreenFrame();
    case SCENE_BACKLOG: RunBacklogViewFrame(); break;
    case SCENE_SAVE: RunSaveScene(); break;
    case SCENE_LOAD: RunLoadScene(); break;
    case SCENE_CONFIG:
        scene = RunConfigScreen();
        UnloadConfigScreenImages();
        break;
    case SCENE_CG_GALLERY: scene = RunCgGallery(); break;
    case SCENE_MUSIC_ROOM: scene = RunMusicRoom(); break;
    case SCENE_MOVIE: RunMovieFrame(); break;
    default: break;
    }
    return FrameResult::Continue;
}

void DrawOwnCursor()
{
    if (!cursorVisible || !mouseDesign || systemCursorShown || scene == SCENE_SAVE) return;
    DrawGraphStretched(mouseX, mouseY, static_cast<int>(mouseX + 57 * xScale),
                       static_cast<int>(mouseY + 57 * yScale), cursorImage, 1);
}

void DrawFrame()
{
    if (scene == SCENE_MOVIE) {
        frameWaitMs = 10;
        DrawGraphStretched(0, 0, static_cast<int>(1920 * xScale), static_cast<int>(1080 * yScale),
                           endingMovie, 0);
        return;
    }
    DrawStage();
    if (attackState != 1) UpdateAttackCutIn();
    if (effectId != 0 || IsAnyFilterOn()) DrawScreenEffects();
    if (cgShown) DrawCgLayers();
    DrawChoices();
    DrawMessageWindow();
    DrawOwnCursor();
}

// The frame in which Save was clicked becomes the thumbnail the save screen copies.
void SaveFrameThumbnail()
{
    CreateDirectoryPlain("./save");
    SaveScreenAreaToPng(0, 0, windowWidth, windowHeight, "./save/kari.png", -1);
}

}  // namespace

bool ComposeFrame()
{
    ClearDrawTarget();
    if (DispatchScene() == FrameResult::ScriptThrew) return false;
    DrawFrame();
    return true;
}

int RunFrameLoop()
{
    while (ProcessWindowMessages() == 0 && keyState[KEY_ESCAPE] != 1 && scene != SCENE_QUIT) {
        if (!ComposeFrame()) return 1;
        Sleep(frameWaitMs);
        PresentScreen();
        if (scene == SCENE_SAVE) SaveFrameThumbnail();
        if (screenshotPending) {
            TakeScreenshot();
            screenshotPending = 0;
        }
        ApplyWindowButtonHover();
    }
    return 0;
}

void LoadEndingMovie()
{
    movieInputArmed = false;
    endingMovie = LoadImageToGraph("tester.mp4", 0);
    if (endingMovie == -1) {
        TRACE("うーん、動画ファイルが読み込めないみたいだ\n");
        ReturnToTitleAtTheEnd();
        return;
    }
    TRACE("動画ファイルは準備できたよ\n");
    SetGraphMovieVolume(PlayedVolume(mainLevel, bgmVolume), endingMovie);
}

void ResetCoreState()
{
    scene = SCENE_TITLE;
    returnScene = SCENE_TITLE;
    clickWait = 0;
    choicePending = 0;
    sequenceWait = 0;
    chimeHold = 0;
    suspendedGame = 0;
    windowHidden = 0;
    screenshotPending = 0;
    endingMovie = -1;
    scriptLineRunner = ExecuteScriptLine;
    movieInputArmed = false;

    instanceMutex = -1;
    windowMode = 20;
    virtualScreenWidth = 0;
    virtualScreenHeight = 0;
    cursorImage = -1;
    configClickSe = -1;
    chimeSound = -1;
    // The archive extension and key that start-up sets, as at program start.
    SetArchiveExtension("");
    SetArchiveKeyString(nullptr);

    inputLock = 1;
    lastInputTime = 0;
    memset(keyState, 0, sizeof keyState);
    wheelNotches = 0;
    mouseX = 0;
    mouseY = 0;
    windowButtonHover = 0;
    cursorVisible = 0;
    systemCursorShown = 0;
    lastMouseX = 0;
    lastMouseY = 0;
    lastMouseMoveTime = 0;
    volumeKeyTime = 0;
    scriptNameTraceTime = 0;
    screenshotKeyTime = 0;
    iniFilePath.clear();
    skipMode = 0;
    ctrlSkip = 0;
    autoMode = 0;
    atKeyHeld = 1;
    memset(keyPressTaken, 0, sizeof keyPressTaken);
}

void ResetToTitle()
{
    StoreReadProgress();
    returnScene = scene;
    scene = SCENE_TITLE;
    suspendedGame = 1;
    ClearImageTable();
    ClearStageSlots();
    skipMode = 0;
    LoadMessageWindowImages();
    // The next game starts with the message as the first one did: a new game's first message,
    // and the quick resume's replay of the suspended game from its first line, name no speaker,
    // add to no ruby and continue no line that the game before left.
    ClearMessage();
    autoMode = 0;
    windowHidden = 0;
    sequenceWait = 0;
    chimeHold = 0;
    centredMode = 0;
    centredWhite = 0;
    savedBackgroundPath.clear();
    ResetScreenEffects();
    ReleaseEffectImages();
    if (backlogHead) ClearBacklog(backlogHead);
    StopBgm();
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    if (!IsInClickFreeBand(x, y)) clickWait = 0;
    ClearCgLayer(0);
    ClearCgLayer(1);
    cgShown = 0;
    ResetUsaHud();
    scene = SCENE_TITLE;
    SetBlendModeAndParam(0, 0);
    SetDrawTintRGB(255, 255, 255);
}
