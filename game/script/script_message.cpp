// The message and text commands: "@@message", "@@name", "@@ruby", "@@mescat", "@@chView".
#include <cstring>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/script/script_local.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "platform/platform.h"

namespace {

// A missing part (null) counts as "emp", so a list shorter than three entries reads as blank
// lines.
bool IsEmp(const char* part)
{
    return part == nullptr || strcmp(part, "emp") == 0;
}

// The three text lines of a "$" list: "emp" and missing parts give blank lines. Returns the
// index of the last line that is not "emp" (0 when all are).
int TakeMessageLines(const char* field, char lines[3][kMessageLineBytes])
{
    ScriptList list;
    SplitDollarList(field, list);
    int last = 0;
    for (int i = 0; i < 3; i++) {
        const char* part = i < list.count ? list.part[i] : nullptr;
        if (IsEmp(part)) {
            lines[i][0] = 0;
            continue;
        }
        CopyText(lines[i], kMessageLineBytes, part);
        // Only lines that are not "emp" move last: "emp$b$emp" gives 1, and "a$emp$emp" gives 0.
        last = i;
    }
    return last;
}

void ShowBackground(const char* path)
{
    if (RegisterImage(1, path) == 0) PlaceImageInSlot(1, 1, 0, 0, 1);
}

void ClearStage()
{
    ClearImageTable();
    ClearStageSlots();
}

// Field 2 picks the mode. "center" clears the stage for a centred message, with field 3 as its
// background, or white without it; "normal" leaves that mode. Any other value changes nothing.
void ApplyCentredField(const ScriptFields& fields)
{
    if (fields.is(2, "center")) {
        // The background shown before the centred message, for a later "normal" with "black".
        std::string before = registeredImages[0].id != 0 ? registeredImages[0].path : "";
        centredMode = 1;
        ClearStage();
        TRACE("センターだよ、せんたー！\n");
        if (fields.has(3)) {
            TRACE("%s\n", fields.at(3));
            ShowBackground(fields.at(3));
        } else {
            // Only a white centred screen saves the earlier background, so "normal" with "black"
            // brings one back only after that case.
            savedBackgroundPath = before;
            ShowBackground("./back/white.jpg");
            centredWhite = 1;
        }
    } else if (fields.is(2, "normal")) {
        centredMode = 0;
        centredWhite = 0;
        if (!fields.has(3)) {
            ClearStage();
        } else if (fields.is(3, "black")) {
            // The background from before the centred message comes back; without one the
            // stage goes black.
            ClearStage();
            if (!savedBackgroundPath.empty()) ShowBackground(savedBackgroundPath.c_str());
        } else {
            ShowBackground(fields.at(3));
        }
        // Cleared after every "normal", so a saved background comes back at most once.
        savedBackgroundPath.clear();
    }
}

} // namespace

int CommandMessage(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    if (skipMode) rubyPending = 0;
    char lines[3][kMessageLineBytes];
    int last = TakeMessageLines(fields.at(1), lines);
    messageLastLine = last;
    // The length of the last line that is not "emp"; an instant text speed sets the typewriter to
    // it below.
    messageLastLineLength = static_cast<int>(strlen(lines[last]));
    ApplyCentredField(fields);
    AddBacklogEntry(pendingSpeaker, lines, messageLastLineLength, last + 1);
    typewriterChars = 0;
    typewriterLine = 0;
    memcpy(messageLines, lines, sizeof messageLines);
    // The speaker stays as the last "@@name" set it, for every later message until the next one.
    memcpy(speakerName, pendingSpeaker, sizeof speakerName);
    plateOffUntilNextMessage = 0;
    // A ruby list from "@@ruby" shows with this message; in skip mode rubyPending was cleared
    // above, so it does not.
    rubyShown = rubyPending;
    if (textSpeed == 1) {
        typewriterLine = messageLastLine;
        typewriterChars = messageLastLineLength;
    }
    messageComplete = 0;
    // In skip mode no click is waited for, so the story runs on.
    if (!skipMode) clickWait = 1;
    return 1;
}

int CommandName(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    CopyText(pendingSpeaker, sizeof pendingSpeaker, fields.at(1));
    return 1;
}

// Stores up to three ruby lines, blank for "emp" or missing parts; they appear with the next
// "@@message" through rubyPending.
int CommandRuby(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    ScriptList list;
    SplitDollarList(fields.at(1), list);
    for (int i = 0; i < 3; i++) {
        const char* part = i < list.count ? list.part[i] : nullptr;
        CopyText(rubyLines[i], kRubyLineBytes, IsEmp(part) ? "" : part);
    }
    rubyPending = 1;
    return 1;
}

int CommandMescat(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    bool se = fields.is(3, "SE");
    bool bgm = fields.is(3, "BGM");
    // "SE" and "BGM" need a sound name in field 4; any other field 3 is itself played as a sound
    // effect name.
    if ((se || bgm) && !fields.has(4)) return 0;

    if (se) {
        LoadAndPlaySe(fields.at(4));
    } else if (bgm) {
        StartBgm(fields.at(4), 1);
    } else if (fields.has(3)) {
        LoadAndPlaySe(fields.at(3));
    }

    char pieces[3][kMessageLineBytes];
    ScriptList list;
    SplitDollarList(fields.at(1), list);
    // Unlike "@@message", missing pieces here are the word "emp" itself, handed on to
    // AppendMessageLines.
    for (int i = 0; i < 3; i++) CopyText(pieces[i], kMessageLineBytes, i < list.count ? list.part[i] : "emp");

    if (!fields.has(2) || fields.is(2, "null")) {
        AppendMessageLines(pieces, nullptr, 0);
        return 1;
    }
    ScriptList rubyList;
    SplitDollarList(fields.at(2), rubyList);
    // A ruby list that starts with "null" appends the text without rubies, as a missing or "null"
    // field 2 does.
    if (rubyList.count > 0 && strcmp(rubyList.part[0], "null") == 0) {
        AppendMessageLines(pieces, nullptr, 0);
        return 1;
    }
    char rubies[3][kRubyLineBytes];
    for (int i = 0; i < 3; i++) CopyText(rubies[i], kMessageLineBytes, i < rubyList.count ? rubyList.part[i] : "");
    AppendMessageLines(pieces, rubies, 1);
    return 1;
}

int CommandChView(const ScriptFields& fields)
{
    // With no field the viewpoint toggles between 0 and 1. A field of 1 to 4 selects viewpoint 0
    // to 3, so "@@chView,3" sets 2; anything else, a non-number too, fails.
    if (!fields.has(1)) {
        SetViewpoint((viewpoint + 1) % 2);
        return 1;
    }
    int n = ParseScriptInt(fields.at(1));
    if (n < 1 || n > 4) return 0;
    SetViewpoint(n - 1);
    return 1;
}
