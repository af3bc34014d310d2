// The choices: up to three option boxes over the play screen, placed, drawn and hit-tested in
// design units scaled to the window like every other screen element (their labels in the
// default font at its own size), and the jump to the picked option's label.
#include <cstring>

#include "game/core/core.h"
#include "game/message/message_local.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

ChoiceRecord choiceRecords[4];
int choiceUiActive;
char choiceTexts[4][100];
KitHandle choiceBoxImages[3] = {-1, -1, -1};
KitHandle choiceImages[6] = {-1, -1, -1, -1, -1, -1};
KitColor choiceTextColour;

namespace {

// Boxes shown for the current choice: only real options get a box. choiceBoxRecord maps a
// box (0-based) to the record whose option it shows, as empty records are passed over.
int choiceBoxCount;
int choiceBoxRecord[3];

// Design units: the boxes are 100 high, one under the other, their texts 50 in and 30 down.
constexpr int kBoxLeft = 310, kBoxRight = 1610, kBoxHeight = 100;
constexpr int kTextLeft = 360, kTextDown = 30;

int BoxTop(int box)
{
    return 200 + kBoxHeight * (box - 1);
}

// Both edges belong to the box, compared in window pixels.
bool InBox(int box, int x, int y)
{
    return x >= ScaleX(kBoxLeft) && x <= ScaleX(kBoxRight) && y >= ScaleY(BoxTop(box)) &&
           y <= ScaleY(BoxTop(box) + kBoxHeight);
}

bool IsEmptyRecord(const ChoiceRecord& record)
{
    return record.text[0] == 0 && record.label[0] == 0;
}

} // namespace

void LoadChoiceImages()
{
    // Every box shows the off image ("./01/Choice_Off.png"), and the hovered one is marked by
    // its alpha. The on and over images and the second set ("Choice_On.png", "Choice_Over.png",
    // "Choice_Off2.png" ...) are never drawn, so they are not loaded: their handles stay -1.
    LoadImageOnce(choiceImages[0], "./01/Choice_Off.png");
    for (KitHandle& box : choiceBoxImages) box = choiceImages[0];
    choiceTextColour = MakeColorValue(255, 255, 255);
    memset(choiceTexts, 0, sizeof choiceTexts);
    choiceUiActive = 0;
    choiceBoxCount = 0;
    // The title screen comes here: a choice left open by the last game is dropped.
    memset(choiceRecords, 0, sizeof choiceRecords);
    choicePending = 0;
    choiceSelectLine = -1;
}

int ShowChoices()
{
    memset(choiceTexts, 0, sizeof choiceTexts);
    choiceBoxCount = 0;
    // An option with neither text nor label ("@@select,@@,B@@b") gets no box; the options
    // after it move up.
    for (int k = 0; k < 4 && choiceBoxCount < 3; k++) {
        if (IsEmptyRecord(choiceRecords[k])) continue;
        choiceBoxRecord[choiceBoxCount] = k;
        choiceBoxCount++;
        CopyTextBounded(choiceTexts[choiceBoxCount], sizeof choiceTexts[choiceBoxCount], choiceRecords[k].text);
    }
    choiceUiActive = choiceBoxCount > 0 ? 1 : 0;
    return choiceBoxCount;
}

int PickChoice()
{
    // The click that advanced to the choice may still be held: only a new press picks, one that
    // finds the lock clear or that the message took in this same frame (showing it whole after
    // skipping takes the lock, and the same click picks).
    if (!choiceUiActive || (inputLock && !advanceClickTaken) || !(GetMouseButtons() & MOUSE_LEFT)) return 0;
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    for (int box = 1; box <= choiceBoxCount; box++) {
        if (!InBox(box, x, y)) continue;
        memset(choiceTexts, 0, sizeof choiceTexts);
        choiceUiActive = 0;
        inputLock = 1;
        lastInputTime = GetMilliseconds();
        return box;
    }
    return 0;
}

void DrawChoices()
{
    if (!choiceUiActive) return;
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    for (int box = 1; box <= choiceBoxCount; box++) {
        SetBlendModeAndParam(1, InBox(box, x, y) ? 255 : 128);
        KitHandle image = choiceBoxImages[box - 1];
        int width = 0, height = 0;
        QueryGraphSize(image, &width, &height);
        DrawGraphStretched(ScaleX(kBoxLeft), ScaleY(BoxTop(box)), ScaleX(kBoxLeft + width),
                           ScaleY(BoxTop(box) + height), image, 1);
    }
    SetBlendModeAndParam(0, 0);
    for (int box = 1; box <= choiceBoxCount; box++)
        // The labels keep the default font's own size at every window size: scaled down with
        // a small window they could not be read.
        DrawStringDefaultFont(ScaleX(kTextLeft), ScaleY(BoxTop(box) + kTextDown), choiceTexts[box], choiceTextColour, 0);
}

void PollChoice()
{
    if (!choicePending) return;
    int r = PickChoice();
    if (r < 1 || r > choiceBoxCount) return;
    TakeChoice(r);
}

void TakeChoice(int option)
{
    if (option < 1 || option > choiceBoxCount) return;
    const char* label = choiceRecords[choiceBoxRecord[option - 1]].label;
    int line = FindLabelLine(label, scriptStore);
    int selectLine = choiceSelectLine;
    choicePending = 0;
    memset(choiceTexts, 0, sizeof choiceTexts);
    choiceUiActive = 0;
    if (line == -1) {
        // The story goes on after the "@@select" rather than waiting for a choice it cannot show.
        TRACE("スクリプトエラー；条件分岐のラベルが間違っているよ(%d 行目 %s )\n", -1, label);
        if (selectLine >= 0) scriptStore.currentLine = selectLine + 1;
    } else {
        scriptStore.currentLine = line;
    }
    // The quick resume takes the same option when it replays this choice.
    RecordChoicePick(selectLine, option);
    choiceSelectLine = -1;
}

void ResetChoiceState()
{
    for (ChoiceRecord& record : choiceRecords) record = ChoiceRecord{};
    choiceUiActive = 0;
    memset(choiceTexts, 0, sizeof choiceTexts);
    for (KitHandle& image : choiceBoxImages) image = -1;
    for (KitHandle& image : choiceImages) image = -1;
    choiceTextColour = KitColor{};
    choiceBoxCount = 0;
    memset(choiceBoxRecord, 0, sizeof choiceBoxRecord);
}
