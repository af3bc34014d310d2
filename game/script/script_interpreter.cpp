// The interpreter: line syntax, the command table and its dispatch, and the label lookup.
#include <climits>
#include <cstring>

#include "game/script/script_local.h"
#include "game/effects/effects.h"
#include "game/save/save.h"
#include "game/hud/hud.h"
#include "game/stage/stage.h"
#include "kit/kit_codepage.h"
#include "platform/platform.h"

namespace {

using CommandHandler = int (*)(const ScriptFields&);

// One row of the command table: ExecuteScriptLine compares a line's first field with name by exact
// strcmp, and the first row that matches takes the line.
struct CommandEntry {
    const char* name;
    CommandHandler handler;   // null: not built yet, traced like an unknown command
};

// The command table in dispatch order.
const CommandEntry kCommands[] = {
    {"@@message", CommandMessage},
    {"@@name", CommandName},
    {"@@chara", CommandChara},
    {"@@back", CommandBack},
    {"@@ruby", CommandRuby},
    {"@@quake", CommandQuake},
    {"@@fall", CommandFall},
    {"@@charaload", CommandCharaLoad},
    {"@@cg", CommandCg},
    {"@@move", CommandMove},
    {"@@pintout", CommandPintOut},
    {"@@attack", CommandAttack},
    {"@@blood", CommandBlood},
    {"@@shoot", CommandShoot},
    {"@@filter", CommandFilter},
    {"@@changeface", CommandChangeFace},
    {"@@delchara", CommandDelChara},
    {"@@hide", CommandHide},
    {"@@alldel", CommandAllDel},
    {"@@seload", CommandSeLoad},
    {"@@sestop", CommandSeStop},
    {"@@seplay", CommandSePlay},
    {"@@bgm", CommandBgm},
    {"@@mescat", CommandMescat},
    {"@@chView", CommandChView},
    {"@@armerOn", CommandArmerOn},
    {"@@armerOff", CommandArmerOff},
    {"@@ecm", CommandEcm},
    {"@@usaMode", CommandUsaMode},
    {"@@comWindow", CommandComWindow},
    {"@@zoomWin", CommandZoomWin},
    {"@@usaAlart", CommandUsaAlart},
    {"@@blink", CommandBlink},
    {"@@timePassed", CommandTimePassed},
    {"@@zoom", CommandZoom},
    {"@@run", CommandRun},
    {"@@nescript", CommandNescript},
    {"@@select", CommandSelect},
    {"@@goto", CommandGoto},
    {"@@chaim", CommandChaim},
    {"@@end", CommandEnd},
    {"@@label", CommandLabel},
};

// The splitter's work buffer: a line is split in place, without allocation.
char workLine[kScriptLineBytes];

// The word of text that starts at p (after blanks), as [start, end); false when there is none.
bool NextWord(const char*& p, const char*& start, const char*& end)
{
    while (*p == ' ') p++;
    if (*p == 0) return false;
    start = p;
    while (*p != 0 && *p != ' ') p++;
    end = p;
    return true;
}

} // namespace

bool ScriptFields::is(int i, const char* keyword) const
{
    return has(i) && strcmp(field[i], keyword) == 0;
}

// Writes a terminator over each separator and points parts into text itself, so text must outlive
// parts. Runs of separators collapse and empty fields are dropped: "@@goto,,x" gives two parts,
// "@@goto" and "x". Once maxParts are taken, the rest of the text is left out.
int SplitInPlace(char* text, char separator, const char** parts, int maxParts)
{
    int count = 0;
    char* p = text;
    while (*p != 0 && count < maxParts) {
        while (*p == separator) p++;
        if (*p == 0) break;
        parts[count++] = p;
        while (*p != 0 && *p != separator) p++;
        if (*p == 0) break;
        *p++ = 0;
    }
    return count;
}

void SplitDollarList(const char* field, ScriptList& list)
{
    // The field is copied first, so the caller's field keeps its separators; a null field gives a
    // count of 0.
    CopyTextBounded(list.buffer, sizeof list.buffer, field ? field : "");
    list.count = SplitInPlace(list.buffer, '$', list.part, kMaxListParts);
}

// Leading blanks and one sign are allowed, and the first non-digit ends the number, so "12px"
// reads as 12. With no digit it returns false and leaves *value unwritten; out-of-range values
// clamp to INT_MIN or INT_MAX.
bool ReadScriptNumber(const char* text, int* value)
{
    if (!text) return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long number = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        number = number * 10 + (*p - '0');
        // Capping at INT_MAX + 1 keeps a long run of digits from overflowing, yet still lets the
        // negative of INT_MAX + 1 come out as INT_MIN exactly.
        if (number > static_cast<long long>(INT_MAX) + 1) number = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) number = -number;
    *value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
    return true;
}

int ParseScriptInt(const char* text)
{
    // Starts at 0 and is left as is when the text is no number, so "abc" and null both give 0.
    int value = 0;
    ReadScriptNumber(text, &value);
    return value;
}

void TraceScriptError()
{
    TRACE("スクリプトエラー(%d行目)\n", scriptStore.currentLine);
}

void CopyText(char* dst, size_t size, const char* text)
{
    CopyTextBounded(dst, size, text ? text : "");
}

int ExecuteScriptLine(const char* line, ScriptStore& store)
{
    // Only lines of the main store are counted; lines run on any other store pass uncounted.
    if (&store == &scriptStore) CountLineRun();
    // Split a copy: the fields point into workLine, so they hold only until the next call.
    CopyText(workLine, sizeof workLine, line);
    ScriptFields fields;
    fields.count = SplitInPlace(workLine, ',', fields.field, kMaxScriptFields);
    if (fields.count == 0) return 0;
    for (const CommandEntry& entry : kCommands) {
        if (strcmp(fields.field[0], entry.name) != 0) continue;
        if (entry.handler && entry.handler(fields)) return 1;
        TraceScriptError();
        // A known command answers 1 even when its handler failed, after the trace; a row with a
        // null handler answers 0, like an unknown command.
        return entry.handler ? 1 : 0;
    }
    TraceScriptError();
    return 0;
}

// Returns the first line whose first two space-separated words are "@@label" and label, so a
// duplicate label resolves to its earliest line; -1 when the store is empty, label is null or
// nothing matches.
int FindLabelLine(const char* label, const ScriptStore& store)
{
    if (store.lineCount < 1 || !label) return -1;
    size_t labelLength = strlen(label);
    for (int i = 0; i < store.lineCount && i < kScriptMaxLines; i++) {
        const char* p = store.lines[i];
        const char *start, *end;
        if (!NextWord(p, start, end)) continue;
        // The length test keeps a longer word such as "@@labels" from matching on its first seven
        // bytes.
        if (end - start != 7 || strncmp(start, "@@label", 7) != 0) continue;
        if (!NextWord(p, start, end)) continue;
        if (static_cast<size_t>(end - start) == labelLength && strncmp(start, label, labelLength) == 0) return i;
    }
    return -1;
}
