// Whether an archive opens with the key in force: lets the game tell a wrong key (no archive
// of the game opens) from a missing file.
#include <new>

#include "archive/arc_local.h"
#include "archive/archive.h"
#include "kit/kit_codepage.h"

bool ArchiveOpensWithCurrentKey(const char* path)
{
    char16_t wide[1024] = {};
    if (!path || ConvertStringCodePage(CP_SJIS, path, CP_UTF16LE, reinterpret_cast<char*>(wide), sizeof wide - 2) < 0)
        return false;
    ArchiveState* archive = new (std::nothrow) ArchiveState{};
    if (!archive) return false;
    char keyBuffer[kArcKeyBytes + 1];
    const bool opens = ArcOpenArchiveFile(archive, wide, ArcCopyKeyString(keyBuffer)) == 0;
    if (opens) ArcCloseAndClear(archive);
    delete archive;
    return opens;
}
