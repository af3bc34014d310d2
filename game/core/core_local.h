// Helpers shared by the files of game/core only.
#pragma once

#include "game/message/message.h"

// The set of a viewpoint-dependent window button for the current viewpoint.
inline const ButtonImageSet& ViewpointSet(const ButtonImageSet (&sets)[4])
{
    return sets[viewpoint >= 0 && viewpoint < 4 ? viewpoint : 0];
}
