// Helpers shared by the stage's own files.
#pragma once

#include "game/stage/stage.h"

// Image ids and slot numbers run from 1 to 20.
bool IsStageIndexValid(int n);
// Releases a graphic once no registered entry and no occupied slot refers to it.
void ReleaseGraphicIfUnused(KitHandle graphic);
void EmptyRegisteredEntry(RegisteredImage& entry);
// Empties a slot whole and releases its graphic when nothing else uses it.
void EmptyStageSlot(StageSlot& slot);
// The clip rectangle back to the whole design screen.
void ResetStageClip();
