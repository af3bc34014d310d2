// The flow commands: labels, jumps, choices, the next script, the end of a route and the chime.
#include <cstring>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script_local.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "platform/platform.h"

int choiceSelectLine = -1;

namespace {

// Splits an option at the first "@@" that starts a character: the text before it and the
// label after it (a run of further "@" belongs to the separator). An "@" that is the trail
// byte of a two-byte character separates nothing.
void SplitOption(const char* option, ChoiceRecord& record)
{
    const char* p = option;
    while (*p != 0) {
        if (p[0] == '@' && p[1] == '@') break;
        p += CharBytes(CP_SJIS, p);
    }
    char text[kScriptLineBytes];
    size_t n = static_cast<size_t>(p - option);
    memcpy(text, option, n);
    text[n] = 0;
    CopyText(record.text, sizeof record.text, text);
    while (*p == '@') p++;
    CopyText(record.label, sizeof record.label, p);
}

} // namespace

int CommandLabel(const ScriptFields&)
{
    return 1;
}

int CommandGoto(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    int index = FindLabelLine(fields.at(1), scriptStore);
    if (index < 0) {
        // The story goes on with the next line rather than restarting from the top.
        TRACE("スクリプトエラー：指定したラベルが見つからなかったよ(%d 行目)\n", scriptStore.currentLine);
        return 1;
    }
    scriptStore.currentLine = index;
    return 1;
}

int CommandSelect(const ScriptFields& fields)
{
    int options = 0;
    for (int k = 1; k <= 4 && fields.has(k); k++) options++;
    if (options == 0) return 0;
    memset(choiceRecords, 0, sizeof choiceRecords);
    for (int k = 0; k < options; k++) SplitOption(fields.at(k + 1), choiceRecords[k]);
    for (int k = 0; k < options; k++) TRACE("条件 %d: %sをセットするね\n", k + 1, choiceRecords[k].text);
    // Only options that get a box make a choice: a choice pending with no box would hold the
    // story for good.
    if (ShowChoices() == 0) {
        choicePending = 0;
        return 0;
    }
    choicePending = 1;
    choiceSelectLine = scriptStore.currentLine;
    return 1;
}

int CommandNescript(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    const char* file = fields.at(1);
    TRACE("シナリオファイル%s に移動するよ\n", file);
    StartAttackCutIn("", 1, 0);
    centredMode = 0;
    effectId = 0;
    SetViewpoint(0);
    ResetUsaHud();
    LoadNextScenarioScript(file);
    scriptStore.currentLine = -1;
    return 1;
}

int CommandEnd(const ScriptFields& fields)
{
    TRACE("このルートはここで終わりだよ\n");
    typewriterChars = 0;
    typewriterLine = 0;
    memset(messageLines, 0, sizeof messageLines);
    CopyText(speakerName, sizeof speakerName, "mess");
    rubyShown = rubyPending;
    if (textSpeed == 1) {
        typewriterLine = messageLastLine;
        typewriterChars = messageLastLineLength;
    }
    StopBgm();
    CopyText(bgmName, sizeof bgmName, "NULL");
    sequenceWait = 0;
    effectId = 0;
    ClearImageTable();
    ClearStageSlots();
    scriptStore.currentLine = -1;
    if (!fields.has(1)) {
        // Back to the title with the whole scenario reset, so nothing of this route shows in
        // the next game; there is no game left to resume.
        ResetToTitle();
        suspendedGame = 0;
        return 1;
    }
    LoadEndingMovie();
    if (scene != SCENE_TITLE && endingMovie > 0) {
        PlayGraphMovie(endingMovie, 1, 0);
        scene = SCENE_MOVIE;
    }
    return 1;
}

int CommandChaim(const ScriptFields& fields)
{
    TRACE("変わったチャイムっぽい！\n");
    if (replaying) {
        // The quick resume's replay plays no chime and starts no hold, but the chime still
        // leaves the play screen waiting for a click, as it did for the player.
        clickWait = 1;
        return 1;
    }
    SetSoundVolume(PlayedVolume(mainLevel, seVolume), chimeSound);
    PlaySoundHandle(chimeSound, PLAY_BACKGROUND, 1);
    if (fields.is(1, "wait")) chimeHold = 1;
    inputLock = 1;
    clickWait = 1;
    lastInputTime = GetMilliseconds() - 6000;
    return 1;
}
