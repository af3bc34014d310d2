// The backlog: a pool of the last twenty messages, linked newest first, and the view that
// shows twelve of their lines at a time with a scroll slider.
#include <cstring>

#include "game/core/core.h"
#include "game/message/message_local.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

BacklogRecord backlogPool[kBacklogRecords];
BacklogRecord* backlogHead;
int backlogNextIndex;

uint8_t backlogViewOpen;
char backlogViewRows[kBacklogRows][kMessageLineBytes];
int backlogOffset;
uint8_t backlogAtOldest;
uint8_t savedCentredMode;
int savedCentredWhite;
KitHandle closeButtonOffImage = -1, closeButtonOnImage = -1, closeButtonImage = -1;

ScrollSlider scrollSlider;

namespace {

// The oldest record reached from the newest (at most twenty steps).
BacklogRecord* OldestRecord()
{
    BacklogRecord* r = backlogHead;
    // The step count stops the walk after twenty records even if the older links were to form a
    // loop.
    for (int i = 1; r && r->older && i < kBacklogRecords; i++) r = r->older;
    return r;
}

bool IsBlank(const char* line)
{
    return line[0] == 0;
}

void TraceSlider()
{
    const ScrollSlider& s = scrollSlider;
    TRACE("slider の位置は%d x = %d y = %d widht = %d height = %d divNum = %dだね\n", s.page, s.x, s.knobY, s.width,
          s.knobHeight, s.pageCount);
}

void ReleaseCloseButtonImages()
{
    ReleaseImage(closeButtonOffImage);
    ReleaseImage(closeButtonOnImage);
    closeButtonImage = -1;
}

// The page band (1-based) that holds window y, or 0.
int BandAt(int y)
{
    const ScrollSlider& s = scrollSlider;
    for (int p = 1; p <= s.pageCount; p++) {
        int top = ScaleY(s.bottom - p * s.knobHeight);
        int bottom = ScaleY(s.bottom - (p - 1) * s.knobHeight);
        if (y >= top && y <= bottom) return p;
    }
    return 0;
}

// Input is locked and time-stamped whether or not a band was hit. RunBacklogViewFrame only
// releases the lock once Enter and the left button are up and more than 100 ms have passed.
void GrabBand(int y, int now)
{
    ScrollSlider& s = scrollSlider;
    int p = BandAt(y);
    if (p > 0) {
        s.page = p;
        s.knobY = s.bottom - p * s.knobHeight;
        lastInputTime = now;
        s.dragging = 1;
        inputLock = 1;
        TRACE("返却値は%dだね\n", p);
    } else {
        lastInputTime = now;
        inputLock = 1;
        s.dragging = 0;
    }
}

void CloseAndDropCloseButton()
{
    CloseBacklogView();
    ReleaseCloseButtonImages();
}

} // namespace

void AddBacklogEntry(const char* speaker, const char lines[3][kMessageLineBytes], int lastLineLength, int lineCount)
{
    int k = backlogNextIndex;
    // After the twentieth entry backlogNextIndex is 20, so this check sends the twenty-first entry
    // back to slot 0, the oldest record. The pool is reused in ring order.
    if (k < 0 || k >= kBacklogRecords) k = 0;
    BacklogRecord* r = &backlogPool[k];
    r->newer = nullptr;
    CopyTextBounded(r->speaker, sizeof r->speaker, speaker);
    for (int i = 0; i < 3; i++) CopyTextBounded(r->lines[i], kMessageLineBytes, lines[i]);
    r->lastLineLength = lastLineLength;
    r->lineCount = lineCount;
    // The link to the previous head is skipped when the slot being reused is the head itself, so a
    // record never points to itself.
    if (backlogHead && backlogHead != r) {
        // The record after this one becomes the oldest: this one, which it pointed to, is reused.
        backlogPool[(k + 1) % kBacklogRecords].older = nullptr;
        r->older = backlogHead;
        backlogHead->newer = r;
    } else {
        r->older = nullptr;
    }
    backlogHead = r;
    backlogNextIndex = k + 1;
}

void ClearBacklog(BacklogRecord* record)
{
    if (!record) return;
    BacklogRecord* chain[kBacklogRecords];
    int n = 0;
    // The chain runs from the record passed toward older ones, capped at the pool size.
    for (BacklogRecord* r = record; r && n < kBacklogRecords; r = r->older) chain[n++] = r;
    // The older records first, then the one passed.
    for (int i = n - 1; i >= 0; i--) {
        BacklogRecord* r = chain[i];
        r->lastLineLength = 0;
        r->lineCount = 0;
        memset(r->lines, 0, sizeof r->lines);
        memset(r->speaker, 0, sizeof r->speaker);
        r->older = nullptr;
        // Only a record without a newer link (the head, when clearing starts from backlogHead)
        // empties the backlog. The newer link is tested before it is cleared below.
        if (r->newer == nullptr) {
            backlogHead = nullptr;
            TRACE("ふぅ......あ、提督、バックログの掃除が終わったよ！\n");
        }
        r->newer = nullptr;
    }
}

void OpenBacklogView(uint8_t fromWheel)
{
    // Opening by wheel also turns skip off and shows the skip button in its off state, even when
    // the backlog turns out to be empty.
    if (fromWheel) {
        skipMode = 0;
        skipButtonImage = skipButtonSets[viewpoint].off;
    }
    // An empty backlog leaves the scene, the centred mode and the slider untouched.
    if (!backlogHead) {
        TRACE("logが空みたいだ\n");
        return;
    }
    savedCentredMode = centredMode;
    savedCentredWhite = centredWhite;
    backlogViewOpen = 1;
    LoadCloseButtonImages();
    // A full screen of pixels that only the open view draws: loaded for it, released on close.
    LoadImageOnce(logBackImage, "./01/Log_Back.png");
    scene = SCENE_BACKLOG;
    backlogOffset = 0;
    backlogAtOldest = ShowBacklogPage(0);
    if (fromWheel) {
        if (centredWhite)
            TRACE("log Level 1\n");
        else
            TRACE("log Level MAx\n");
    }
    int lines = 0;
    BacklogRecord* r = backlogHead;
    for (int i = 0; r && i < kBacklogRecords; i++, r = r->older) lines += r->lineCount;
    ScrollSlider& s = scrollSlider;
    // Each page is one line of scroll, and twelve rows show at once. For example, 30 stored lines
    // give 30 - 11 = 19 pages; 12 or fewer lines give one page.
    s.pageCount = lines - 11 < 1 ? 1 : lines - 11;
    s.width = 38;
    // 900 is the track length from top 89 to bottom 989. With 19 pages the knob is 900 / 19 = 47
    // high, and page 1 puts it at the bottom, on the newest lines.
    s.knobHeight = 900 / s.pageCount;
    s.x = 1369;
    s.bottom = 989;
    s.knobY = 989 - s.knobHeight;
    s.top = 89;
    s.page = 1;
    s.dragging = 0;
    TRACE("logModeに移行するよ\n");
}

void RunBacklogViewFrame()
{
    UpdateMouseCursor();
    GetKeyboardState256(keyState);
    // The slider is updated first, so a drag made this frame sets the page that the offset is
    // taken from just below.
    UpdateScrollSlider();
    closeButtonImage = closeButtonOffImage;
    ScrollSlider& s = scrollSlider;
    int now = GetMilliseconds();
    int buttons = GetMouseButtons();
    bool enter = IsKeyDown(KEY_RETURN) != 0;
    if (s.dragging) {
        // While dragging, the page decides the offset: page 1 is offset 0, the newest twelve
        // lines.
        backlogOffset = s.page - 1;
        s.knobY = s.bottom - s.page * s.knobHeight;
        TraceSlider();
        s.dragging = 1;
        backlogAtOldest = ShowBacklogPage(backlogOffset);
    } else if (inputLock) {
        // The lock clears once both Enter and the left button are up (or the wheel turns toward
        // the newest), and only after 100 ms since the last input.
        if (((!enter && !(buttons & MOUSE_LEFT)) || GetMouseWheelDelta(1) < 0) && now - lastInputTime > 100) {
            inputLock = 0;
            TRACE("ロックを解除したよ\n");
            lastInputTime = now;
        }
    }
    if (buttons & MOUSE_RIGHT) {
        CloseBacklogView();
        return;
    }
    int mx = 0, my = 0;
    GetMousePosition(&mx, &my);
    int cx = ScaleX(1586), cy = ScaleY(539);
    // This hit area matches the close button drawn in DrawBacklogView: 160 by 52 design units from
    // 1586, 539.
    if (mx >= cx && mx <= cx + ScaleX(160) && my >= cy && my <= cy + ScaleY(52)) {
        closeButtonImage = closeButtonOnImage;
        GetMouseWheelDelta(1);
        // Enter or a left click under the lock is ignored, so the press that opened the view or
        // grabbed the slider cannot close it.
        if (!inputLock && (enter || (buttons & MOUSE_LEFT))) CloseAndDropCloseButton();
        return;
    }
    int wheel = GetMouseWheelDelta(1);
    bool moved = false;
    if (wheel < 0) {
        // Turning toward the newest while already on the newest page closes the view.
        if (backlogOffset == 0) {
            TRACE("logModeを終わりにするね\n");
            CloseBacklogView();
            backlogOffset = 0;
            ReleaseCloseButtonImages();
            return;
        }
        backlogOffset -= 1;
        backlogAtOldest = ShowBacklogPage(backlogOffset);
        s.page -= 1;
        moved = true;
    } else if (wheel > 0 && !backlogAtOldest) {
        backlogOffset += 1;
        backlogAtOldest = ShowBacklogPage(backlogOffset);
        s.page += 1;
        moved = true;
    }
    if (moved) {
        // The page is kept at 1 or above, so the knob never drops below the track.
        if (s.page < 1) s.page = 1;
        s.knobY = s.bottom - s.knobHeight * s.page;
        TraceSlider();
        s.dragging = 0;
    }
}

void CloseBacklogView()
{
    restoreFromBacklogPending = 1;
    if (backlogHead) {
        // The newest record becomes the current message again, and its speaker is the one the play
        // goes on with.
        RestoreMessageFromBacklog(backlogHead->speaker, backlogHead->lines);
        CopyTextBounded(pendingSpeaker, sizeof pendingSpeaker, backlogHead->speaker);
    }
    backlogViewOpen = 0;
    ReleaseImage(logBackImage);
    clickWait = 1;
    lastInputTime = GetMilliseconds();
    scene = SCENE_PLAY;
    // The input lock and the timestamp set here make the click that closed the view wait out the
    // lock before it can act again.
    inputLock = 1;
    LoadWindowButtonImages();
    backlogAtOldest = 0;
    scrollSlider.dragging = 0;
    centredMode = savedCentredMode;
    centredWhite = static_cast<uint8_t>(savedCentredWhite);
    if (savedCentredWhite == 1) TRACE("黒文字化の症状が出てるね\n");
}

uint8_t ShowBacklogPage(int offset)
{
    ClearBacklogView();
    if (offset < 0) offset = 0;
    BacklogRecord* oldest = OldestRecord();
    // Walk from the newest line toward the oldest until offset + 12 lines are counted.
    int counted = 0;
    BacklogRecord* stopRecord = nullptr;
    int stopLine = 0;
    BacklogRecord* r = backlogHead;
    for (int steps = 0; r && steps < kBacklogRecords && !stopRecord; steps++, r = r->older) {
        for (int li = 2; li >= 0; li--) {
            if (IsBlank(r->lines[li])) continue;
            // Only non-blank lines count. The stop line is the oldest line of the page, offset +
            // 12 lines back from the newest.
            if (++counted == offset + kBacklogRows) {
                stopRecord = r;
                stopLine = li;
                break;
            }
        }
        if (r == oldest) break;
    }
    int n;
    uint8_t atOldest;
    if (stopRecord) {
        n = kBacklogRows;
        // The page ends at the oldest only when it starts at the first line of the oldest record.
        atOldest = (stopRecord == oldest && stopLine == 0) ? 1 : 0;
    } else {
        // Fewer lines exist than offset + 12. For example, 8 stored lines at offset 0 give n = 8,
        // shown from the oldest line; an offset past all lines makes n negative, and the rows stay
        // blank.
        n = counted - offset;
        atOldest = 1;
        stopRecord = oldest;
        stopLine = 0;
    }
    if (n >= 0 && stopRecord) {
        // From the stop line toward the newest: the oldest line of the page goes to row 0.
        int row = 0, copied = 0;
        BacklogRecord* rec = stopRecord;
        for (int steps = 0; rec && steps < kBacklogRecords; steps++, rec = rec->newer) {
            for (int li = (rec == stopRecord ? stopLine : 0); li < 3; li++) {
                if (IsBlank(rec->lines[li])) continue;
                if (row < kBacklogRows) CopyTextBounded(backlogViewRows[row++], kMessageLineBytes, rec->lines[li]);
                copied++;
            }
            // The check falls only between records, so copied can pass n. The row guard above
            // keeps the copy within the twelve rows.
            if (copied >= n || rec == backlogHead) break;
        }
    }
    TRACE("ホイールを回した数すら覚えられないなんて……はぁ、%d回だよ\n", backlogOffset);
    if (backlogAtOldest) TRACE("ログの最後まで見せたみたいだね\n\n");
    // The offset is stored after clamping, so a negative request is kept as 0.
    backlogOffset = offset;
    LoadCloseButtonImages();
    return atOldest;
}

void DrawBacklogView()
{
    SetBlendModeAndParam(1, 180);
    DrawGraphStretched(0, 0, ScaleX(1920), ScaleY(1080), logBackImage, 1);
    DrawGraphStretched(ScaleX(1586), ScaleY(539), ScaleX(1746), ScaleY(591), closeButtonImage, 1);
    DrawGraphStretched(ScaleX(1360), ScaleY(990), ScaleX(1407), ScaleY(1025), bottomOffImage, 1);
    SetBlendModeAndParam(0, 0);
    // The rows are 67.5 design units apart from y 110: row 0 is at 110 and row 11 at 852.5.
    for (int i = 0; i < kBacklogRows; i++)
        DrawScaledStringWithFont(ScaleX(116), ScaleY(110 + 67.5 * i), TextScaleX(), TextScaleY(), backlogViewRows[i],
                                 backlogTextColour, textFont, edgeColour, 0);
    DrawScrollSlider();
}

void ClearBacklogView()
{
    memset(backlogViewRows, 0, sizeof backlogViewRows);
}

void UpdateScrollSlider()
{
    ScrollSlider& s = scrollSlider;
    int mx = 0, my = 0;
    GetMousePosition(&mx, &my);
    int now = GetMilliseconds();
    // Releasing the left button always ends a drag.
    if (!(GetMouseButtons() & MOUSE_LEFT)) {
        s.dragging = 0;
        return;
    }
    if (!s.dragging) {
        if (my > ScaleY(s.bottom) || my < ScaleY(s.top) || mx > ScaleX(s.x + s.width) || mx < ScaleX(s.x)) {
            s.dragging = 0;
            return;
        }
        GrabBand(my, now);
        return;
    }
    // While dragging above or below the track, the knob is pinned to that end and the page is not
    // changed.
    if (my < ScaleY(s.top)) {
        s.knobY = s.top;
        lastInputTime = now;
    } else if (my > ScaleY(s.bottom)) {
        s.knobY = s.bottom - s.knobHeight;
        lastInputTime = now;
    } else {
        GrabBand(my, now);
    }
}

void DrawScrollSlider()
{
    const ScrollSlider& s = scrollSlider;
    // The backlog view draws only the knob image. The config screen's font list draws an outlined
    // track with a filled knob.
    if (scene == SCENE_BACKLOG) {
        DrawGraphStretched(ScaleX(s.x), ScaleY(s.knobY), ScaleX(s.x + s.width), ScaleY(s.knobY + s.knobHeight),
                           sliderOffImage, 1);
        return;
    }
    DrawRectangle(ScaleX(s.x), ScaleY(s.top), ScaleX(s.x + s.width), ScaleY(s.bottom), normalTextColour, 0);
    DrawRectangle(ScaleX(s.x), ScaleY(s.knobY), ScaleX(s.x + s.width), ScaleY(s.knobY + s.knobHeight), normalTextColour,
                  1);
}

void LoadCloseButtonImages()
{
    LoadImageOnce(closeButtonOffImage, "./01/Close_Off.png");
    LoadImageOnce(closeButtonOnImage, "./01/Close_On.png");
    // Each call sets the shown close button back to its off image.
    closeButtonImage = closeButtonOffImage;
}
