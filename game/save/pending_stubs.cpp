#include "game/save/save.h"

// pending: spine (the sound-effect ring stays silent while a resume replays)
unsigned char replaying = 0;
