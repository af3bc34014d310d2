// The save and load screens: the hundred save slots ten at a time on ten pages, with their
// thumbnails, dates, speakers and message starts; a click saves into or loads from a slot.
#include <cstdio>
#include <cstring>

#include "game/core/core.h"
#include "game/save/save.h"
#include "game/screens/menu.h"
#include "game/screens/screens.h"
#include "game/settings/db.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

int savePage = 1;
uint8_t slotHasData[kSlotsPerPage];
int chosenLoadSlot = kNoLoadSlot;
uint8_t loadRequested = 0;

namespace {

struct ButtonImages {
    KitHandle off = -1, on = -1, over = -1;
};

struct SlotScreenImages {
    KitHandle background = -1;
    KitHandle emptySlot = -1;
    ButtonImages bar;
    ButtonImages tabs[kSlotsPerPage];
    ButtonImages exit;
    // What each button draws this frame.
    KitHandle barShown[kSlotsPerPage];
    KitHandle tabShown[kSlotsPerPage];
    KitHandle exitShown = -1;
};
SlotScreenImages images;
bool systemCursorOverTitleBar = false;

constexpr int kRowTop = 130, kRowPitch = 162, kRowHeight = 135;
constexpr int kColumnLeft[2] = {96, 1008};
constexpr int kColumnWidth = 816;
constexpr int kTabLeft[kSlotsPerPage] = {103, 285, 467, 649, 831, 1013, 1195, 1377, 1559, 1741};
constexpr int kTabTop[kSlotsPerPage] = {987, 970, 959, 952, 946, 946, 952, 959, 970, 987};
constexpr int kTabSize = 75;
constexpr int kExitLeft = 852, kExitTop = 1043, kExitRight = 1067, kExitBottom = 1080;
constexpr int kHoverExit = 21;

void ReleaseImage(KitHandle& image)
{
    if (image > 0) ReleaseHandle(image);
    image = -1;
}

void LoadButton(ButtonImages& button, const char* prefix)
{
    char path[64];
    snprintf(path, sizeof path, "%s_off.png", prefix);
    button.off = LoadImageToGraph(path, 0);
    snprintf(path, sizeof path, "%s_on.png", prefix);
    button.on = LoadImageToGraph(path, 0);
    snprintf(path, sizeof path, "%s_over.png", prefix);
    button.over = LoadImageToGraph(path, 0);
}

void ReleaseButton(ButtonImages& button)
{
    ReleaseImage(button.off);
    ReleaseImage(button.on);
    ReleaseImage(button.over);
}

bool InBox(int x, int y, int left, int top, int right, int bottom)
{
    return x >= ScaleX(left) && x <= ScaleX(right) && y >= ScaleY(top) && y <= ScaleY(bottom);
}

// The entry (0-9) of the slot bar under the pointer, -1 for none.
int SlotBarAt(int x, int y)
{
    for (int column = 0; column < 2; column++) {
        for (int row = 0; row < 5; row++) {
            int top = kRowTop + kRowPitch * row;
            int left = kColumnLeft[column];
            if (InBox(x, y, left, top, left + kColumnWidth, top + kRowHeight)) return column * 5 + row;
        }
    }
    return -1;
}

// The page tab (1-10) under the pointer, 0 for none.
int TabAt(int x, int y)
{
    for (int n = 1; n <= kSlotsPerPage; n++) {
        int left = kTabLeft[n - 1], top = kTabTop[n - 1];
        if (InBox(x, y, left, top, left + kTabSize, top + kTabSize)) return n;
    }
    return 0;
}

void SetHover(int id)
{
    menuHoverId = id;
    menuHoverPending = 1;
}

void ClearPageEntries()
{
    for (int e = 0; e < kSlotsPerPage; e++) {
        ClearSaveSlotRecord(saveSlots[e]);
        slotHasData[e] = 0;
        ReleaseImage(slotThumbnails[e]);
    }
}

// The slot screens' share of one frame's input: the slots, the exit button and the tabs.
void HandleSlotScreenInput(bool loadScreen)
{
    bool left = (GetMouseButtons() & MOUSE_LEFT) != 0;
    bool enter = menuScreenKeys[KEY_RETURN] == 1;
    int x = menuMouseX, y = menuMouseY;
    int entry = SlotBarAt(x, y);
    if (entry >= 0) {
        int slotId = kSlotsPerPage * savePage - (kSlotsPerPage - 1) + entry;
        bool acts = left && (!loadScreen || slotHasData[entry]);
        if (!acts) {
            images.barShown[entry] = images.bar.over;
            SetHover(entry + 1);
            if (left) inputLock = 1;
            return;
        }
        images.barShown[entry] = images.bar.on;
        inputLock = 1;
        if (loadScreen) {
            chosenLoadSlot = slotId - 1;
            if (entry == 0) TRACE("Load対象は %d だね\n", chosenLoadSlot);
            loadRequested = 1;
            scene = SCENE_PLAY;
        } else if (WriteSaveSlot(slotId)) {
            slotHasData[entry] = 1;
        } else {
            TRACE("スロット%dにはセーブできなかったよ。前のセーブはそのままだね\n", slotId);
        }
        return;
    }
    if (InBox(x, y, kExitLeft, kExitTop, kExitRight, kExitBottom)) {
        SetHover(kHoverExit);
        if (enter || left) {
            images.exitShown = images.exit.on;
            inputLock = 1;
            scene = SCENE_PLAY;
        } else {
            images.exitShown = images.exit.over;
        }
        return;
    }
    int tab = TabAt(x, y);
    if (tab != 0 && tab != savePage) {
        if (enter || left) {
            images.tabShown[savePage - 1] = images.tabs[savePage - 1].off;
            images.tabShown[tab - 1] = images.tabs[tab - 1].on;
            savePage = tab;
            LoadSaveSlotPage(tab - 1);
            inputLock = 1;
        } else {
            images.tabShown[tab - 1] = images.tabs[tab - 1].over;
            SetHover(10 + tab);
        }
        return;
    }
    // A press outside every button locks: a press dragged onto a slot or tab acts not at all.
    if (left) inputLock = 1;
}

void DrawText(int x, int y, const char* text)
{
    DrawScaledStringWithFont(ScaleX(x), ScaleY(y), windowWidth / 1920.0, windowHeight / 1080.0, text,
                             menuTextColor, textFont, 0, 0);
}

void DrawSlotEntry(int entry, int rowTop, int column)
{
    int pictureLeft = column == 0 ? 235 : 1147;
    int textLeft = column == 0 ? 486 : 1398;
    const SaveSlotRecord& record = saveSlots[entry];
    if (slotHasData[entry]) {
        DrawGraphStretched(ScaleX(pictureLeft), ScaleY(rowTop + 2), ScaleX(pictureLeft + 236), ScaleY(rowTop + 131),
                           slotThumbnails[entry], 1);
        if (strcmp(record.savedYmd, "null") != 0) DrawText(textLeft, rowTop + 20, record.savedYmd);
        if (strcmp(record.speaker, "mess") != 0) DrawText(textLeft, rowTop + 60, record.speaker);
        DrawText(textLeft, rowTop + 100, record.message);
    } else {
        DrawGraphStretched(ScaleX(pictureLeft), ScaleY(rowTop + 2), ScaleX(pictureLeft + 236), ScaleY(rowTop + 131),
                           images.emptySlot, 1);
        DrawText(textLeft, rowTop + 100, "NoData");
    }
}

void DrawButtonImage(int left, int top, int right, int bottom, KitHandle image)
{
    DrawGraphStretched(ScaleX(left), ScaleY(top), ScaleX(right), ScaleY(bottom), image, 1);
}

// In a window with the own cursor, the system cursor shows over the title bar.
void UpdateSystemCursor()
{
    if (fullScreen || !mouseDesign) return;
    if (menuMouseY < 0 && !systemCursorOverTitleBar) {
        systemCursorOverTitleBar = true;
        SetMouseCursorVisible(1);
    } else if (menuMouseY >= 0 && systemCursorOverTitleBar) {
        systemCursorOverTitleBar = false;
        SetMouseCursorVisible(0);
    }
}

void DrawOwnCursor()
{
    if (!mouseDesign || systemCursorOverTitleBar) return;
    DrawGraphStretched(menuMouseX, menuMouseY, static_cast<int>(menuMouseX + 57 * xScale),
                       static_cast<int>(menuMouseY + 57 * yScale), cursorImage, 1);
}

// Entry to either screen: the images, the lock against the press that opened it, the keys
// as they are now, and page 1.
void EnterSlotScreen()
{
    LoadSaveLoadScreenImages();
    inputLock = 1;
    ReadMenuKeysOnEntry();
    systemCursorOverTitleBar = false;
    if (!fullScreen) TRACE("ここからしばらくは僕はサポートから離れるよ\n");
    LoadSaveSlotPage(0);
}

// Whether the screen ends at once: the window closes or Escape was down last frame.
bool QuitRequested()
{
    return ProcessWindowMessages() != 0 || menuScreenKeys[KEY_ESCAPE] == 1;
}

// The scene after a screen that ended at once: Escape ends the game from here, however briefly
// it was down (the frame loop's own Escape test reads the play screen's keys, which never saw a
// tap read here); a closed window goes back, and the frame loop ends on its own.
int SceneAfterQuit(int back)
{
    return menuScreenKeys[KEY_ESCAPE] == 1 ? SCENE_QUIT : back;
}

// One frame of either screen. rightClicked is set when the right button asks to leave.
void RunSlotScreenFrame(bool loadScreen, bool& rightClicked)
{
    ClearDrawTarget();
    GetMousePosition(&menuMouseX, &menuMouseY);
    GetKeyboardState256(menuScreenKeys);
    UpdateSystemCursor();
    int buttons = GetMouseButtons();
    if (inputLock) {
        if (menuScreenKeys[KEY_RETURN] != 1 && !(buttons & MOUSE_LEFT)) {
            inputLock = 0;
            TRACE("ロックを解除したよ\n");
        }
    } else if (buttons & MOUSE_RIGHT) {
        rightClicked = true;
    } else if (loadScreen) {
        HandleLoadScreenInput();
    } else {
        HandleSaveScreenInput();
    }
    DrawSaveLoadScreen();
    DrawOwnCursor();
    Sleep(frameWaitMs);
    PresentScreen();
    if (menuHoverPending) ResetSaveLoadHover();
}

// The right button or the exit button's way back: a pause before the next screen.
void LeaveAfterPause()
{
    inputLock = 1;
    WaitMilliseconds(600);
    lastInputTime = GetMilliseconds();
    SetMouseCursorVisible(mouseDesign ? 0 : 1);
    TRACE("やあ、ただいま\n");
}

}  // namespace

void LoadSaveLoadScreenImages()
{
    UnloadSaveLoadScreenImages();
    images.emptySlot = LoadImageToGraph("./back/NoData.jpg", 0);
    savePage = 1;
    const char* tabPrefix = scene == SCENE_SAVE ? "./04/p" : scene == SCENE_LOAD ? "./03/p" : nullptr;
    if (!tabPrefix) return;
    images.background = LoadImageToGraph(scene == SCENE_SAVE ? "./04/bg.jpg" : "./03/bg.jpg", 0);
    LoadButton(images.bar, "./04/bar");
    for (int n = 1; n <= kSlotsPerPage; n++) {
        char prefix[16];
        snprintf(prefix, sizeof prefix, "%s%d", tabPrefix, n);
        LoadButton(images.tabs[n - 1], prefix);
        images.tabShown[n - 1] = images.tabs[n - 1].off;
        images.barShown[n - 1] = images.bar.off;
    }
    LoadButton(images.exit, "./02/exit");
    images.exitShown = images.exit.off;
    images.tabShown[0] = images.tabs[0].on;
}

void UnloadSaveLoadScreenImages()
{
    savePage = 1;
    ReleaseImage(images.emptySlot);
    ReleaseImage(images.background);
    ReleaseButton(images.bar);
    for (ButtonImages& tab : images.tabs) ReleaseButton(tab);
    ReleaseButton(images.exit);
    for (KitHandle& thumbnail : slotThumbnails) ReleaseImage(thumbnail);
    for (int e = 0; e < kSlotsPerPage; e++) images.barShown[e] = images.tabShown[e] = -1;
    images.exitShown = -1;
}

void LoadSaveSlotPage(int pageIndex)
{
    // Every entry of the page starts empty: a row the query does not deliver shows nothing
    // of the page before.
    ClearPageEntries();
    Database db(kDescriptionDb, true);
    if (!db.ok()) {
        TRACE("ごめんねセーブファイルの取得に失敗したみたいだL\n");
        return;
    }
    TRACE("セーブファイルへのアクセスはは成功だね\n");
    Statement st(db, "SELECT  id, name, message, month, day, line, scriptName, Screen, savedYmd FROM t_save "
                     "where id between ? and ? ORDER BY id ASC");
    int page = pageIndex + 1;
    st.bind(1, kSlotsPerPage * page - (kSlotsPerPage - 1)).bind(2, kSlotsPerPage * page);
    while (st.step()) FillSaveSlotFromRow(st);
    if (st.failed() || !st.ok()) TRACE("失敗……？そんなはずは……\n");
}

void FillSaveSlotFromRow(const Statement& row)
{
    int64_t id = row.columnInt(0);
    if (id < 1 || id > kSaveSlotCount) return;
    int entry = SlotEntry(static_cast<int>(id));
    SaveSlotRecord& record = saveSlots[entry];
    // The speaker is cut to 20 bytes of the stored UTF-8 text, the other texts after the
    // conversion; every cut at a character boundary. NULL reads as empty text.
    CutSlotSpeaker(row.columnText(1), record.speaker, sizeof record.speaker);
    row.columnSjis(2, record.message, 29);   // the start of the line: 28 bytes
    record.month = static_cast<int32_t>(row.columnInt(3));
    record.day = static_cast<int32_t>(row.columnInt(4));
    int64_t line = row.columnInt(5);
    record.line = line < INT32_MIN ? INT32_MIN : line > INT32_MAX ? INT32_MAX : static_cast<int32_t>(line);
    row.columnSjis(6, record.scriptName, sizeof record.scriptName);
    row.columnSjis(7, record.thumbnailPath, sizeof record.thumbnailPath);
    RemoveStaleThumbnails(static_cast<int>(id), record.thumbnailPath);
    row.columnSjis(8, record.savedYmd, sizeof record.savedYmd);
    snprintf(record.numberText, sizeof record.numberText, "%03d", static_cast<int>(id));
    TRACE("%dの行数は%dだよ\n %s %s\n%s %d %d\n", entry, record.line, record.speaker, record.message,
          record.scriptName, record.month, record.day);
    slotHasData[entry] = record.line != 0;
    if (record.line != 0 && record.thumbnailPath[0] != 0) {
        ReleaseImage(slotThumbnails[entry]);
        slotThumbnails[entry] = LoadImageToGraph(record.thumbnailPath, 0);
    }
}

void DrawSaveLoadScreen()
{
    DrawGraphStretched(0, 0, ScaleX(1920), ScaleY(1080), images.background, 1);
    for (int r = 0; r < 5; r++) {
        int top = kRowTop + kRowPitch * r;
        DrawButtonImage(96, top, 912, top + kRowHeight, images.barShown[r]);
        DrawSlotEntry(r, top, 0);
        DrawButtonImage(1008, top, 1824, top + kRowHeight, images.barShown[r + 5]);
        DrawSlotEntry(r + 5, top, 1);
        for (int n : {5 - r, 6 + r}) {
            DrawButtonImage(kTabLeft[n - 1], kTabTop[n - 1], kTabLeft[n - 1] + kTabSize, kTabTop[n - 1] + kTabSize,
                            images.tabShown[n - 1]);
        }
        DrawText(126, top + 67, saveSlots[r].numberText);
        DrawText(1038, top + 67, saveSlots[r + 5].numberText);
    }
    DrawButtonImage(kExitLeft, kExitTop, kExitRight, kExitBottom, images.exitShown);
}

void ResetSaveLoadHover()
{
    if (menuHoverId >= 1 && menuHoverId <= 10) {
        images.barShown[menuHoverId - 1] = images.bar.off;
    } else if (menuHoverId >= 11 && menuHoverId <= 20) {
        images.tabShown[menuHoverId - 11] = images.tabs[menuHoverId - 11].off;
    } else if (menuHoverId == kHoverExit) {
        images.exitShown = images.exit.off;
    }
    menuHoverPending = 0;
    menuHoverId = 0;
}

void HandleSaveScreenInput()
{
    HandleSlotScreenInput(false);
}

void HandleLoadScreenInput()
{
    HandleSlotScreenInput(true);
}

void RunSaveScreen()
{
    EnterSlotScreen();
    while (scene == SCENE_SAVE) {
        if (QuitRequested()) {
            ClearDrawTarget();
            scene = SceneAfterQuit(SCENE_PLAY);
            return;
        }
        bool rightClicked = false;
        RunSlotScreenFrame(false, rightClicked);
        if (rightClicked) scene = SCENE_PLAY;
        if (scene == SCENE_PLAY) {
            LeaveAfterPause();
            for (int e = 0; e < kSlotsPerPage; e++) ClearSaveSlotRecord(saveSlots[e]);
            ClearDrawTarget();
            return;
        }
    }
    ClearDrawTarget();
    scene = SCENE_PLAY;
}

int RunLoadScreen()
{
    int backTo = returnScene;
    loadRequested = 0;
    chosenLoadSlot = kNoLoadSlot;
    EnterSlotScreen();
    while (scene == SCENE_LOAD && !QuitRequested()) {
        bool rightClicked = false;
        RunSlotScreenFrame(true, rightClicked);
        if (rightClicked) {
            LeaveAfterPause();
            chosenLoadSlot = kNoLoadSlot;
            return backTo;
        }
    }
    ClearDrawTarget();
    if (loadRequested) {
        scene = SCENE_PLAY;
        return SCENE_PLAY;
    }
    chosenLoadSlot = kNoLoadSlot;
    scene = SceneAfterQuit(backTo);
    return scene;
}
