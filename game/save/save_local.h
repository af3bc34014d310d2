// Helpers shared by the files of game/save only.
#pragma once

#include "game/save/save.h"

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
