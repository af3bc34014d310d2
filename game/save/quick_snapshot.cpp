// The quick snapshot of the at-sign key and its resume: the snapshot lives in memory, and the
// resume replays the script silently up to the line it was taken at.
#include <cstring>
#include <vector>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/save/save_local.h"
#include "game/script/script.h"
#include "game/sound/sound.h"
#include "kit/kit.h"
#include "platform/platform.h"

unsigned char replaying = 0;
unsigned char quickSnapshotValid = 0;

namespace {

struct ChoicePick {
    int selectLine;
    int option;   // 1-3
};

std::vector<ChoicePick> choicePicks;     // picked since the script was loaded
std::vector<ChoicePick> snapshotPicks;   // the picks the snapshot replays

// Whether the line's command (field 0) is name.
bool LineCommandIs(const char* line, const char* name)
{
    while (*line == ',') line++;
    size_t n = strlen(name);
    return strncmp(line, name, n) == 0 && (line[n] == ',' || line[n] == 0);
}

// Runs the script from its first line up to and including lastLine, as the frame loop would,
// with every hold and wait ignored. A choice takes the option picked before the suspend; the
// replay stops at a choice it has no pick for, at the end of a route or a change of script,
// and after twice the line count (a loop that the picks do not leave).
void ReplayUpTo(int lastLine)
{
    size_t nextPick = 0;
    long budget = 2L * scriptStore.lineCount;
    while (true) {
        if (choicePending) {
            if (nextPick >= snapshotPicks.size() || snapshotPicks[nextPick].selectLine != choiceSelectLine) {
                TRACE("選択肢のところで止めておくね(%d行目)\n", choiceSelectLine + 1);
                return;
            }
            TakeChoice(snapshotPicks[nextPick++].option);
            if (choicePending) return;
        }
        int line = scriptStore.currentLine;
        if (line > lastLine || line < 0 || line >= scriptStore.lineCount) return;
        const char* text = scriptStore.lines[line];
        if (LineCommandIs(text, "@@end") || LineCommandIs(text, "@@nescript")) {
            TRACE("%d行目でシナリオが変わるから、再生はここまでにするね\n", line + 1);
            return;
        }
        if (budget-- <= 0) {
            TRACE("同じところを何度も回っているみたいだ。%d行目で止めておくね\n", line + 1);
            return;
        }
        ExecuteScriptLine(text, scriptStore);
        scriptStore.currentLine += 1;
    }
}

}  // namespace

void RecordChoicePick(int selectLine, int option)
{
    choicePicks.push_back({selectLine, option});
}

void ForgetChoicePicks()
{
    choicePicks.clear();
}

void TakeQuickSnapshot()
{
    SaveSlotRecord& snapshot = saveSlots[kQuickSnapshotEntry];
    ClearSaveSlotRecord(snapshot);
    snapshot.line = scriptStore.currentLine - 1;
    TRACE("%d ", snapshot.line);
    CopyTextBounded(snapshot.scriptName, sizeof snapshot.scriptName, scriptStore.name);
    CopyTextBounded(snapshot.speaker, sizeof snapshot.speaker, speakerName);
    CopyTextBounded(snapshot.message, sizeof snapshot.message, messageLines[0]);
    CopyTextBounded(snapshot.thumbnailPath, sizeof snapshot.thumbnailPath, "   ");
    TRACE("%s %d %d\n%s %s\n", snapshot.scriptName, snapshot.month, snapshot.day, snapshot.speaker, snapshot.message);
    snapshotPicks = choicePicks;
    quickSnapshotValid = 1;
}

void ClearQuickSnapshot()
{
    ClearSaveSlotRecord(saveSlots[kQuickSnapshotEntry]);
    snapshotPicks.clear();
    quickSnapshotValid = 0;
}

void ResumeSuspendedGame()
{
    if (!quickSnapshotValid) {
        TRACE("セーブファイルを開けなかったみたいだ...\n");
        return;
    }
    replaying = 1;
    SaveSlotRecord& snapshot = saveSlots[kQuickSnapshotEntry];
    SetViewpoint(0);
    TRACE("セーブデータを読み込んでみようか\n行数は%d ファイルパスは%s\n", snapshot.line, snapshot.scriptName);
    TRACE("キャラ名：%s %s\n", snapshot.speaker, snapshot.message);
    if (LoadScenarioScript(snapshot.scriptName, scriptStore) == 0) {
        ReplayUpTo(snapshot.line);
        typewriterChars = messageLastLineLength;
        typewriterLine = messageLastLine;
        TRACE("loadingnow...今のファイルパスは%s\n", scriptStore.name);
    }
    replaying = 0;
    // The replay starts no hold; the BGM it ends with plays.
    sequenceWait = 0;
    chimeHold = 0;
    if (bgmHandle > 0 && bgmName[0] != 0 && strcmp(bgmName, "NULL") != 0) PlaySoundHandle(bgmHandle, PLAY_LOOP, 1);
    ClearQuickSnapshot();
}
