// The scenario: the one loaded script, its loader, and the interpreter that runs one line of
// it per frame. What the rest of the game calls.
#pragma once

#include <string>

// ---- Script store ---------------------------------------------------------------------------
constexpr int kScriptMaxLines = 30000;
constexpr int kScriptLineBytes = 2000;   // at most 1999 bytes of text and the terminator

struct ScriptStore {
    int lineCount;
    int currentLine;                     // the line the frame loop executes next (0-based)
    char name[kScriptLineBytes];         // the file name exactly as the loader was given it
    std::string baseName;                // the name without the folder "./script/"
    char lines[kScriptMaxLines][kScriptLineBytes];
};

extern ScriptStore scriptStore;
// The loaded script, its read progress and the pending choice line back to their state at
// program start (a new run in the same process starts from here).
void ResetScriptState();
// t_scenario.currentLine of the loaded script: the furthest line the player has reached, in
// this run or an earlier one. The script's lines before it have run (their messages were read).
extern int readLine;
// The frame loop is about to run this line of the loaded script: every line before it has run.
// Raises readLine (only upward) at once, and t_scenario every few lines.
void NoteLineReached(int line);
// Writes readLine to t_scenario when it is ahead of what is stored (only upward): when the
// script is left for another, for the title, or when the program ends.
void StoreReadProgress();

// The script that a new game starts with.
constexpr char kFirstScriptName[] = "./script/kvo.qdz7";

// Loads a scrambled script file into store. 0 when it was read; -1 when it does not open
// (the store is then empty and the game goes to the title).
int LoadScenarioScript(const char* fileName, ScriptStore& store);
// Whether the script key of "vector" fits a script file: false when its first line does not
// unscramble to code page 932 text starting with a command. True when there is nothing to
// judge (no such file, or no line in it).
bool ScriptKeyFits(const char* fileName);

// ---- Line syntax ----------------------------------------------------------------------------
constexpr int kMaxScriptFields = 100;
constexpr int kMaxListParts = 10;

// The fields of one script line: field 0 is the command name, 1... the arguments. A field is
// present with at least one byte or absent; the pointers point into the splitter's buffer and
// stay valid while the command runs.
struct ScriptFields {
    int count = 0;
    const char* field[kMaxScriptFields] = {};

    bool has(int i) const { return i >= 0 && i < count; }
    // The field, or nullptr when it is absent.
    const char* at(int i) const { return has(i) ? field[i] : nullptr; }
    // The field equals the keyword (whole, case-sensitive); false when absent.
    bool is(int i, const char* keyword) const;
};

// Splits text in place at separator bytes; a run of separators is one, and leading or
// trailing separators give no part. At most maxParts parts; returns their count.
int SplitInPlace(char* text, char separator, const char** parts, int maxParts);

// A "$" list of at most ten parts, copied out of a field.
struct ScriptList {
    int count = 0;
    const char* part[kMaxListParts] = {};
    char buffer[kScriptLineBytes] = {};
};
void SplitDollarList(const char* field, ScriptList& list);

// The one number reader of the script commands: the number at the start of a field, that is
// leading blanks, an optional sign and the digits that follow, as a signed int (values beyond
// the int range are clamped). What follows the digits does not count: "500 " and "3x" read
// 500 and 3. False, with value untouched, for an absent field or one without a leading digit;
// the command decides whether that is an error.
bool ReadScriptNumber(const char* text, int* value);
// The number of ReadScriptNumber, or 0 for a field without one: for the fields whose garbage
// reads as 0.
int ParseScriptInt(const char* text);

// Traces the script error of the line being executed ("スクリプトエラー(%d行目)").
void TraceScriptError();

// ---- Interpreter ----------------------------------------------------------------------------
// Executes one script line: 1 when field 0 named a command, 0 for a line without fields or
// without a command name.
//
// Every command handler, of this area and of the others (stage, effects, HUD, sound), has the
// form `int CommandXxx(const ScriptFields& fields)` and returns 1 when it ran, or 0 when a
// required field is missing or malformed: it then changes nothing and the interpreter traces
// the script error with the line number.
int ExecuteScriptLine(const char* line, ScriptStore& store);
// The index of the first label line ("@@label" and the name, separated by blanks), or -1.
int FindLabelLine(const char* label, const ScriptStore& store);

// The line of the "@@select" whose choice is pending (-1 for none).
extern int choiceSelectLine;
