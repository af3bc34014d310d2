// Save data: the hundred save slots of "Description" (writer and restore) and the quick
// snapshot of the at-sign key with its resume. What the rest of the game calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/kit_types.h"

struct ScriptStore;

constexpr int kSaveSlotCount = 100;      // slot ids 1-100; 0 names the quick snapshot
constexpr int kSlotsPerPage = 10;
constexpr int kQuickSnapshotEntry = 10;  // the entry of saveSlots that holds the snapshot
constexpr int kSlotTextBytes = 300;

// One save slot as the save and load screens show it; line 0 is an empty slot.
struct SaveSlotRecord {
    int32_t line;                        // the last script line run before the save
    char scriptName[2000];               // code page 932, as the loader was given it
    char speaker[21];                    // "mess": no speaker
    char message[53];                    // the start of the first message line
    char thumbnailPath[kSlotTextBytes];
    int32_t month, day;
    char savedYmd[kSlotTextBytes];       // "null": no date shown
    char numberText[10];                 // the slot id as "%03d"
};

// Entries 0-9: the page shown on the save and load screens; entry 10: the quick snapshot.
extern SaveSlotRecord saveSlots[kSlotsPerPage + 1];
// The thumbnails of the ten slots of the shown page, -1 for none.
extern KitHandle slotThumbnails[kSlotsPerPage];

// The page entry of a slot id (1-100): 0-9.
int SlotEntry(int slotId);
// The speaker as a slot shows it (size bytes, code page 932): the name as stored, in UTF-8,
// cut to its first 20 bytes at a character boundary, then converted. Used by the page read and
// by the writer's record of a slot just saved, so that both show the same name.
void CutSlotSpeaker(const char* utf8Name, char* speaker, size_t size);
// Empties a record (line 0, every text empty, month and day 0).
void ClearSaveSlotRecord(SaveSlotRecord& record);

// ---- Slot writer ------------------------------------------------------------------------------
// Writes the running game into slot 1-100 as one transaction with its thumbnail, a copy of
// "./save/kari.png", then updates the shown page's record and reloads its thumbnail. Slot 0
// takes the quick snapshot. True when the slot was saved; on false the slot keeps its old save.
bool WriteSaveSlot(int slotId);
// Removes what a save cut short may have left of a slot's thumbnails: the one of its two
// pictures that its row (namedPath) does not name, and half-copied files.
void RemoveStaleThumbnails(int slotId, const char* namedPath);
// The ten display flags of t_usa (sp, sb, hf, ecm, arm, zw, cw, rad, eum, alart).
void CollectUsaFlags(int flags[10]);
// The save date text of a local time: "2024/3/7  (THU)".
void FormatSaveDate(int year, int month, int day, int weekday, char* out, int size);

// ---- Restore ----------------------------------------------------------------------------------
// Puts slot 1-100 back on the play screen. Everything is read and checked first; when the
// save is incomplete or damaged, nothing of the running game is changed and false comes back.
bool RestoreSaveSlot(ScriptStore& store, int slotId);

// ---- Quick snapshot ---------------------------------------------------------------------------
// The quick resume is replaying a script: sound commands stay silent, no hold starts.
extern unsigned char replaying;
// A snapshot was taken by the at-sign key and not yet resumed or dropped.
extern unsigned char quickSnapshotValid;

// Takes the quick snapshot in memory (entry 10 and the choices picked in the script so far).
void TakeQuickSnapshot();
// Drops the snapshot (Start and Load on the title).
void ClearQuickSnapshot();
// Loads the snapshot's script and replays it silently up to the line it was taken at.
void ResumeSuspendedGame();
// The choices picked since the script was loaded or a slot restored, which the replay takes
// again.
void RecordChoicePick(int selectLine, int option);
// A line of the script store runs: the replay runs as many, so that it leaves a loop in the
// round in which the game was suspended.
void CountLineRun();
// A script was loaded into the script store by the title's Start, a restore or the resume ("":
// none): the replay starts at its first line, with no picks.
void ForgetChoicePicks(const char* script);
// "@@nescript": loads the next script of the story into the script store. The replay keeps
// where the game began and the picks, and goes on through the change: the change keeps the
// stage, the message, the backlog and the music that the scripts before it built, which a
// replay of the last script alone cannot build again.
int LoadNextScenarioScript(const char* fileName);
