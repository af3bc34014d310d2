// Helpers shared by the files of game/save only.
#pragma once

#include "game/save/save.h"

constexpr int kNodesPerSlot = 20;

// The row id of node k (0-19) of a slot in t_gnode and t_gvnode.
inline int NodeRowId(int slotId, int k)
{
    return kNodesPerSlot * slotId - (kNodesPerSlot - 1) + k;
}

// The thumbnail path of a slot: "./save/save<id>.png".
void SlotThumbnailPath(int slotId, char* out, int size);
