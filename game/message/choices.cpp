// The choices: up to three option boxes over the play screen, placed and hit-tested in window
// pixels (not scaled with the window), and the jump to the picked option's label.
#include <cstring>

#include "game/core/core.h"
#include "game/message/message_local.h"
#include "game/script/script.h"
#include "kit/kit.h"
#include "platform/platform.h"

ChoiceRecord choiceRecords[4];
int choiceUiActive;
char choiceTexts[4][100];
KitHandle choiceBoxImages[3] = {-1, -1, -1};
KitHandle choiceImages[6] = {-1, -1, -1, -1, -1, -1};
KitColor choiceTextColour;

namespace {

// Boxes shown for the current choice: only real options get a box.
int choiceBoxCount;

constexpr int kBoxLeft = 310, kBoxRight = 1610;

int BoxTop(int box)
{
    return 200 + 100 * (box - 1);
}

bool InBox(int box, int x, int y)
{
    return x >= kBoxLeft && x <= kBoxRight && y >= BoxTop(box) && y <= BoxTop(box) + 100;
}

} // namespace

void LoadChoiceImages()
{
    static const char* const kPaths[6] = {"./01/Choice_Off.png",  "./01/Choice_On.png",  "./01/Choice_Over.png",
                                          "./01/Choice_Off2.png", "./01/Choice_On2.png", "./01/Choice_Over2.png"};
    PredecodeImageFiles(kPaths, 6);   // decoded side by side; the loads take them in turn
    for (int i = 0; i < 6; i++) {
        ReleaseImage(choiceImages[i]);
        choiceImages[i] = LoadImageToGraph(kPaths[i], 0);
    }
    // Every box shows the off image; the hovered one is marked by its alpha.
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

void ShowChoices()
{
    memset(choiceTexts, 0, sizeof choiceTexts);
    choiceBoxCount = 0;
    for (int k = 0; k < 3; k++) {
        if (choiceRecords[k].text[0] == 0 && choiceRecords[k].label[0] == 0) break;
        CopyTextBounded(choiceTexts[k + 1], sizeof choiceTexts[k + 1], choiceRecords[k].text);
        choiceBoxCount = k + 1;
    }
    choiceUiActive = choiceBoxCount > 0 ? 1 : 0;
}

int PickChoice()
{
    // The click that advanced to the choice may still be held: only a new press picks.
    if (!choiceUiActive || inputLock || !(GetMouseButtons() & MOUSE_LEFT)) return 0;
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
        DrawGraphAt(kBoxLeft, BoxTop(box), choiceBoxImages[box - 1], 1);
    }
    SetBlendModeAndParam(0, 0);
    for (int box = 1; box <= choiceBoxCount; box++)
        DrawStringDefaultFont(360, BoxTop(box) + 30, choiceTexts[box], choiceTextColour, 0);
}

void PollChoice()
{
    if (!choicePending) return;
    int r = PickChoice();
    if (r < 1 || r > 3) return;
    const char* label = choiceRecords[r - 1].label;
    int line = FindLabelLine(label, scriptStore);
    choicePending = 0;
    if (line == -1) {
        // The story goes on after the "@@select" rather than waiting for a choice it cannot show.
        TRACE("スクリプトエラー；条件分岐のラベルが間違っているよ(%d 行目 %s )\n", -1, label);
        if (choiceSelectLine >= 0) scriptStore.currentLine = choiceSelectLine + 1;
    } else {
        scriptStore.currentLine = line;
    }
    choiceSelectLine = -1;
}
