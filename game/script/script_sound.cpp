// Sound commands: sound effects through the ring and the BGM.
#include <cstdio>

#include "game/script/script_local.h"
#include "game/sound/sound.h"
#include "platform/platform.h"

int CommandSeLoad(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    LoadAndPlaySe(fields.at(1));
    return 1;
}

int CommandSeStop(const ScriptFields&)
{
    StopAllSe();
    return 1;
}

int CommandSePlay(const ScriptFields& fields)
{
    int slot;
    // The ring has ten slots; a field without a number names none of them.
    if (!ReadScriptNumber(fields.at(1), &slot) || slot < 0 || slot > 9) return 0;
    PlaySeSlot(slot);
    return 1;
}

int CommandBgm(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    if (fields.is(1, "NULL")) {
        TRACE("BGMを止めるね\n");
        std::snprintf(bgmName, sizeof bgmName, "NULL");
        StartBgmFade();
        return 1;
    }
    StartBgm(fields.at(1), fields.is(2, "noLoop") ? 0 : 1);
    return 1;
}
