// Helpers shared by the files of game/save only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/stage/stage.h"

constexpr int kNodesPerSlot = 20;

// The row id of node k (0-19) of a slot in t_gnode and t_gvnode.
inline int NodeRowId(int slotId, int k)
{
    return kNodesPerSlot * slotId - (kNodesPerSlot - 1) + k;
}

// The two names that a slot's thumbnail takes in turn, each save the one that the slot's row
// does not hold: "./save/save<id>.png" and "./save/save<id>_b.png".
constexpr int kThumbnailNameBytes = 32;
void SlotThumbnailNames(int slotId, char first[kThumbnailNameBytes], char second[kThumbnailNameBytes]);

// A slot's BGM column: the file name, with this mark after it for a BGM that plays once (the
// "@@bgm" field that asked for it); "NULL" for none, and for a BGM played once that had ended.
// A name without the mark loops, as in every slot saved before the mark.
constexpr char kBgmOnceMark[] = ",noLoop";

// One slot as read from the database, before anything of the running game changes.
struct SavedGame {
    char speaker[kSpeakerBytes];
    int line;
    char scriptName[kScriptLineBytes];
    char lines[3][kMessageLineBytes];
    int rubyFlag;
    char rubies[3][kRubyLineBytes];
    char bgm[kSlotTextBytes];
    int effect;
    char effectImage[kSlotTextBytes];
    int attack;
    int zoom;
    int centred, centredWhite;
    int armOn;
    struct Hud {
        int suppression, standby, highFrequency, ecm, zoomWindow, comWindow, eum, alert;
        int enemyRotation, enemyCount, tags[5];
        int zx, zy, zw, zh;
        char comName[kSlotTextBytes], zoomName[kSlotTextBytes];
    } hud;
    int viewpoint;
    char cg[kSlotTextBytes];
    struct Image {
        int id;
        char path[kImagePathBytes];
    } images[kNodesPerSlot];
    struct Slot {
        int imageId, slot, bright, x, y, baseX, baseY, state;
    } slots[kNodesPerSlot];
    int dash, past, blue;
};

// Puts a slot's state in place of the running game. Its script is loaded and the line checked
// first: when that fails, false comes back and the running game (its script, line and choice
// picks included) is as it was.
bool ApplySavedGame(ScriptStore& store, const SavedGame& game);

// A choice the player picked: the "@@select" line and the option (1-3).
struct ChoicePick {
    int selectLine;
    int option;
};

// Where the quick resume replays the running game from: the first line of the script the game
// began with, or the state that a restore put back (as it was read); then the changes of script
// and the choices picked since.
struct ReplayStart {
    std::shared_ptr<const SavedGame> slot;   // null: the first line of script
    std::string script;
    int scriptChanges = 0;                   // "@@nescript" lines run since
    long linesRun = 0;                       // lines run since
    std::vector<ChoicePick> picks;
};
extern ReplayStart replayStart;
