// The quick snapshot of the at-sign key and its resume: the snapshot lives in memory, and the
// resume replays the script silently up to the line it was taken at.
#include <cstring>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/save/save_local.h"
#include "game/script/script.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "platform/platform.h"

unsigned char replaying = 0;
unsigned char quickSnapshotValid = 0;

namespace {

ReplayStart snapshotStart;   // where the snapshot's replay starts, and its picks

// The BGM as it stood at the suspend.
struct SuspendedBgm {
    std::string name;
    bool playing = false;
    int position = 0;   // milliseconds from its start
};
SuspendedBgm snapshotBgm;

// Whether the line's command (field 0) is name.
bool LineCommandIs(const char* line, const char* name)
{
    while (*line == ',') line++;
    size_t n = strlen(name);
    return strncmp(line, name, n) == 0 && (line[n] == ',' || line[n] == 0);
}

// What the frames do while the player reads a message, looks at a choice or waits out a hold:
// every timed sequence runs to its end (the time-passed wipe shows its background, the stage
// comes to rest, the blood and the shooting end, the cut-in's cover leaves, the display starts
// up and opens its windows, the CG fades end, the BGM's fade ends). The replay draws no frames,
// so it finishes them at once; the holds end with them.
void FinishWaitingFrames()
{
    FinishBgmFade();
    FinishTimePassedEffect();
    SettleStageAnimations();
    SettleScreenEffects();
    SettleUsaHud();
    SettleCgLayers();
    sequenceWait = 0;
    chimeHold = 0;
}

// The click that took the player past a message: the play screen then clears the click wait
// and the rubies that the message showed.
void ClickPastMessage()
{
    FinishWaitingFrames();
    clickWait = 0;
    messageComplete = 0;
    rubyPending = 0;
}

// Runs the script from the store's current line, through the changes of script and the lines
// run before the suspend, up to and including lastLine of the last script, as the frame loop
// would, without drawing: one stage frame after each line, and where the player waited (a
// message, a choice, a hold) everything the frames would have finished. A choice takes the
// option picked before the suspend; the replay stops at a choice it has no pick for, at the
// end of a route or a change of script that the game had not made, and, past the lines the
// game ran, after twice a script's line count (a loop that the picks do not leave). The
// replay's own lines count the changes and the lines in replayStart again.
void ReplayUpTo(int lastLine)
{
    const std::vector<ChoicePick>& picks = snapshotStart.picks;
    size_t nextPick = 0;
    long budget = 2L * scriptStore.lineCount;
    while (true) {
        const int changes = replayStart.scriptChanges;
        const bool lastScript = changes >= snapshotStart.scriptChanges;
        const bool caughtUp = lastScript && replayStart.linesRun >= snapshotStart.linesRun;
        if (choicePending) {
            if (nextPick >= picks.size() || picks[nextPick].selectLine != choiceSelectLine) {
                TRACE("選択肢のところで止めておくね(%d行目)\n", choiceSelectLine + 1);
                return;
            }
            FinishWaitingFrames();
            TakeChoice(picks[nextPick++].option);
            if (choicePending) return;
        }
        int line = scriptStore.currentLine;
        if ((caughtUp && line > lastLine) || line < 0 || line >= scriptStore.lineCount) return;
        const char* text = scriptStore.lines[line];
        if (LineCommandIs(text, "@@end") || (lastScript && LineCommandIs(text, "@@nescript"))) {
            TRACE("%d行目でシナリオが変わるから、再生はここまでにするね\n", line + 1);
            return;
        }
        if (caughtUp && budget-- <= 0) {
            TRACE("同じところを何度も回っているみたいだ。%d行目で止めておくね\n", line + 1);
            return;
        }
        if (clickWait == 1) ClickPastMessage();
        scriptLineRunner(text, scriptStore);
        scriptStore.currentLine += 1;
        if (replayStart.scriptChanges != changes) budget = 2L * scriptStore.lineCount;
        StepStageAnimations();
        if (sequenceWait || chimeHold) FinishWaitingFrames();
    }
}

// The BGM that the replay loaded (silently) comes back as it stood at the suspend: one that
// played goes on from where it stood, looped or once as its "@@bgm" said; a BGM played once
// that had ended stays silent. A BGM that was not the one of the suspend starts from the top.
void ResumeBgm()
{
    if (bgmHandle <= 0 || bgmName[0] == 0 || strcmp(bgmName, "NULL") == 0) return;
    const bool suspended = snapshotBgm.name == bgmName;
    if (suspended && !snapshotBgm.playing) return;
    if (suspended) SetSoundPosition(snapshotBgm.position, bgmHandle);
    PlaySoundHandle(bgmHandle, bgmLoop ? PLAY_LOOP : PLAY_BACKGROUND, suspended ? 0 : 1);
}

}  // namespace

ReplayStart replayStart;

void RecordChoicePick(int selectLine, int option)
{
    replayStart.picks.push_back({selectLine, option});
}

void CountLineRun()
{
    replayStart.linesRun += 1;
}

void ForgetChoicePicks(const char* script)
{
    replayStart = ReplayStart();
    replayStart.script = script;
}

int LoadNextScenarioScript(const char* fileName)
{
    ReplayStart kept = std::move(replayStart);
    const int result = LoadScenarioScript(fileName, scriptStore);
    kept.scriptChanges += 1;
    replayStart = std::move(kept);
    return result;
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
    snapshotStart = replayStart;
    snapshotBgm.name = bgmName;
    snapshotBgm.playing = IsSoundPlaying(bgmHandle) == 1;
    snapshotBgm.position = GetSoundPosition(bgmHandle);
    quickSnapshotValid = 1;
}

void ClearQuickSnapshot()
{
    ClearSaveSlotRecord(saveSlots[kQuickSnapshotEntry]);
    snapshotStart = ReplayStart();
    snapshotBgm = SuspendedBgm();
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
    // A game that came from a save slot starts again from that slot's state, where its picks
    // begin; any other from the first line of the script it began with.
    const char* firstScript = snapshotStart.script.empty() ? snapshot.scriptName : snapshotStart.script.c_str();
    bool loaded = snapshotStart.slot ? ApplySavedGame(scriptStore, *snapshotStart.slot)
                                     : LoadScenarioScript(firstScript, scriptStore) == 0;
    if (loaded) {
        ReplayUpTo(snapshot.line);
        // The player was reading when the game was suspended: what ran meanwhile had ended.
        FinishWaitingFrames();
        typewriterChars = messageLastLineLength;
        typewriterLine = messageLastLine;
        TRACE("loadingnow...今のファイルパスは%s\n", scriptStore.name);
    }
    replaying = 0;
    // The replay starts no hold; the BGM it ends with plays as it stood.
    sequenceWait = 0;
    chimeHold = 0;
    ResumeBgm();
    ClearQuickSnapshot();
}
