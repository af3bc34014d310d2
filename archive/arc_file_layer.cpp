// The file-layer entry points: the stream-function table through which the kit's loaders open
// files, its thunks, installers and adapters, the start of file access, the setters that the
// game calls, and the route that connects the kit's file layer to the table.
#include "archive/archive.h"

#include <cstring>

#include "archive/arc_local.h"
#include "kit/kit_codepage.h"

namespace {

// Counts UTF-16 units up to the terminator; ToNarrow doubles the count into bytes.
size_t Utf16Length(const char16_t* s)
{
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

// The set used while archives are off: every call goes straight to plain files.
const StreamFunctionTable kPlainSet = {
    PlainFileOpen,  PlainFileClose,     PlainFileTell,        PlainFileSeek,     PlainFileRead,
    PlainFileEof,   PlainFileIdleCheck, PlainChangeDirectory, PlainGetDirectory, PlainGetDirectoryN,
    PlainFindFirst, PlainFindNext,      PlainFindClose,
};

// The archive-aware set: the default while archives are on (from program start).
const StreamFunctionTable kArchiveSet = {
    ArcStreamOpen,      ArcStreamClose,     ArcStreamTell,  ArcStreamSeek,   ArcStreamRead,
    ArcStreamEof,       ArcStreamIdleCheck, ArcStreamChDir, ArcStreamGetDir, ArcStreamGetDirN,
    ArcStreamFindFirst, ArcStreamFindNext,  ArcStreamFindClose,
};

// The live table that every Stream*Thunk calls through. It starts as the archive set, and the
// installers below replace it.
StreamFunctionTable streamTable = kArchiveSet;
// Thunks handed out for file streams. InitializeFileAccess writes the same entries again.
FileStreamTable fileStreamThunks = {StreamTellThunk, StreamSeekThunk, StreamReadThunk,
                                    StreamEofThunk,  StreamIdleCheckThunk, StreamCloseThunk};

int noArchive;                 // 0: archives in use (from program start)
// Guards InitializeFileAccess against a second start. RouteEnd clears it so that a later
// RouteStart can start file access again.
int fileAccessStarted;
int fileHandleTypeRegistered;
// A copy of the narrow-path table that the Adapt* functions call; SetFileAccessFunctions fills it.
NarrowStreamFunctionTable userTable;

const StreamFunctionTable& DefaultSet()
{
    // The default follows noArchive, so changing that flag changes what a null install restores.
    return noArchive ? kPlainSet : kArchiveSet;
}

// Adapters for a table of narrow-path functions.

constexpr size_t kNarrowPathBytes = 1536;

bool ToNarrow(const char16_t* path, char* out)
{
    if (!path) return false;
    // If the conversion fails (for example, a path too long for kNarrowPathBytes) the adapters
    // fail too: open returns 0, and changing directory and the first find return -1.
    return ConvertCodePageBuffer(ProcessWideCodePage(), path, Utf16Length(path) * 2, ProcessNarrowCodePage(), out,
                                 kNarrowPathBytes) >= 0;
}

void NarrowToWide(const char* text, char16_t* out, size_t units)
{
    // The unit count is doubled into a byte capacity. On a failed conversion the output becomes
    // empty when it has room for one unit.
    if (ConvertCodePageBuffer(ProcessNarrowCodePage(), text, strlen(text), ProcessWideCodePage(), out, units * 2) < 0 &&
        units > 0)
        out[0] = 0;
}

void FromNarrowRecord(const NarrowFileFindRecord& in, FileFindRecord* out)
{
    memset(out, 0, sizeof *out);
    // The narrow name may fill its array with no terminator, so it is copied into a buffer one
    // byte longer and terminated.
    char name[sizeof in.name + 1];
    memcpy(name, in.name, sizeof in.name);
    name[sizeof in.name] = 0;
    NarrowToWide(name, out->name, 260);
    out->directory = in.directory;
    out->size = in.size;
    memcpy(out->creationTime, in.creationTime, sizeof out->creationTime);
    memcpy(out->lastWriteTime, in.lastWriteTime, sizeof out->lastWriteTime);
}

StreamHandle AdaptOpen(const char16_t* path, int readCache, int ignored, int async)
{
    char narrow[kNarrowPathBytes];
    if (!ToNarrow(path, narrow)) return 0;
    return userTable.open(narrow, readCache, ignored, async);
}

int AdaptChangeDirectory(const char16_t* path)
{
    char narrow[kNarrowPathBytes];
    if (!ToNarrow(path, narrow)) return -1;
    return userTable.changeDirectory(narrow);
}

int AdaptGetDirectoryN(char16_t* buffer, size_t size)
{
    // The buffer is zeroed and its last byte forced to zero after the call, so a result that fills
    // it is cut rather than left unterminated.
    char narrow[kNarrowPathBytes * 2] = {};
    // The sized getter is preferred when the narrow table has one.
    int result = userTable.getDirectoryN ? userTable.getDirectoryN(narrow, sizeof narrow - 1)
                                         : userTable.getDirectory(narrow);
    narrow[sizeof narrow - 1] = 0;
    NarrowToWide(narrow, buffer, size);
    return result;
}

int AdaptGetDirectory(char16_t* buffer)
{
    return AdaptGetDirectoryN(buffer, 2147483647);
}

FindHandle AdaptFindFirst(const char16_t* pattern, FileFindRecord* out)
{
    char narrow[kNarrowPathBytes];
    if (!ToNarrow(pattern, narrow)) return -1;
    NarrowFileFindRecord record{};
    FindHandle h = userTable.findFirst(narrow, &record);
    // The record is converted only on success (a handle other than -1) and only when the caller
    // wants it.
    if (h != -1 && out) FromNarrowRecord(record, out);
    return h;
}

int AdaptFindNext(FindHandle search, FileFindRecord* out)
{
    NarrowFileFindRecord record{};
    int result = userTable.findNext(search, &record);
    // findNext reports success with 0; only then is the record converted.
    if (result == 0 && out) FromNarrowRecord(record, out);
    return result;
}

// These calls carry no paths, so they pass through unchanged.
int AdaptClose(StreamHandle s) { return userTable.close(s); }
int64_t AdaptTell(StreamHandle s) { return userTable.tell(s); }
int AdaptSeek(StreamHandle s, int64_t offset, int origin) { return userTable.seek(s, offset, origin); }
size_t AdaptRead(void* b, size_t e, size_t c, StreamHandle s) { return userTable.read(b, e, c, s); }
int AdaptEof(StreamHandle s) { return userTable.eof(s); }
int AdaptIdleCheck(StreamHandle s) { return userTable.idleCheck(s); }
int AdaptFindClose(FindHandle h) { return userTable.findClose(h); }

} // namespace

// ---- The table, its thunks and installers -------------------------------------------------------

StreamFunctionTable* GetStreamFunctionTable()
{
    // Callers get the live table itself, so a change through this pointer takes effect at once for
    // every thunk.
    return &streamTable;
}

FileStreamTable* GetFileStreamThunkTable()
{
    return &fileStreamThunks;
}

// The thunks are fixed addresses that stay valid when the table is replaced, and each call reads
// the entry current at that moment.
StreamHandle StreamOpenThunk(const char16_t* path, int readCache, int ignored, int async)
{
    return streamTable.open(path, readCache, ignored, async);
}
int StreamCloseThunk(StreamHandle stream) { return streamTable.close(stream); }
int64_t StreamTellThunk(StreamHandle stream) { return streamTable.tell(stream); }
int StreamSeekThunk(StreamHandle stream, int64_t offset, int origin) { return streamTable.seek(stream, offset, origin); }
size_t StreamReadThunk(void* buffer, size_t elementSize, size_t count, StreamHandle stream)
{
    return streamTable.read(buffer, elementSize, count, stream);
}
int StreamEofThunk(StreamHandle stream) { return streamTable.eof(stream); }
int StreamIdleCheckThunk(StreamHandle stream) { return streamTable.idleCheck(stream); }
int StreamChDirThunk(const char16_t* path) { return streamTable.changeDirectory(path); }

int StreamGetDirThunk(char16_t* buffer, size_t size)
{
    // Without the sized getter the size is not passed on.
    if (streamTable.getDirectoryN) return streamTable.getDirectoryN(buffer, size);
    return streamTable.getDirectory(buffer);
}

void SetStreamFunctionTable(const StreamFunctionTable* table)
{
    // The route is registered before the table is set, so the kit's file layer reaches it through
    // the thunks. A null table restores DefaultSet.
    RegisterArchiveFileRoute();
    streamTable = table ? *table : DefaultSet();
}

void SetFileAccessFunctions(const NarrowStreamFunctionTable* table)
{
    RegisterArchiveFileRoute();
    if (!table) {
        SetStreamFunctionTable(nullptr);
        return;
    }
    userTable = *table;
    // Each path-taking entry converts its path to the narrow code page and calls the user table; a
    // null table instead resets to the default set.
    streamTable = StreamFunctionTable{
        AdaptOpen, AdaptClose,          AdaptTell,         AdaptSeek,           AdaptRead,
        AdaptEof,  AdaptIdleCheck,      AdaptChangeDirectory, AdaptGetDirectory, AdaptGetDirectoryN,
        AdaptFindFirst, AdaptFindNext,  AdaptFindClose,
    };
}

int IsDefaultStreamTable()
{
    // The live table is compared entry by entry with the default set for the current noArchive.
    // SetUseArchive uses this to tell a default table from one a program installed.
    const StreamFunctionTable& d = DefaultSet();
    const StreamFunctionTable& t = streamTable;
    return t.open == d.open && t.close == d.close && t.tell == d.tell && t.seek == d.seek && t.read == d.read &&
                   t.eof == d.eof && t.changeDirectory == d.changeDirectory && t.getDirectory == d.getDirectory &&
                   t.getDirectoryN == d.getDirectoryN && t.findFirst == d.findFirst && t.findNext == d.findNext &&
                   t.findClose == d.findClose
               ? 1
               : 0;
}

int SetUseArchive(int use)
{
    RegisterArchiveFileRoute();
    // Use 0 turns archives off (noArchive 1). Repeating the current setting returns without
    // touching the table.
    int flag = use == 0 ? 1 : 0;
    if (flag == noArchive) return 0;
    // This must be checked before noArchive changes, since the default depends on it. For example,
    // with the archive set live, SetUseArchive(0) installs kPlainSet, but an adapter table stays.
    bool wasDefault = IsDefaultStreamTable() == 1;
    noArchive = flag;
    // A table that a program installed itself stays.
    if (wasDefault) SetStreamFunctionTable(nullptr);
    return 0;
}

void SetArchiveExtension(const char* text)
{
    char16_t wide[1024] = {};
    // A null text or a failed conversion passes an empty extension. sizeof wide is the byte
    // capacity of 1024 units.
    if (text && ConvertCodePageBuffer(ProcessNarrowCodePage(), text, strlen(text), ProcessWideCodePage(), wide,
                                      sizeof wide) < 0)
        wide[0] = 0;
    ArcSetExtension(wide);
}

void SetArchiveKeyString(const char* key)
{
    ArcSetKeyString(key);
}

void ReleaseFileHandleRecord(StreamHandle stream)
{
    // A null handle is skipped.
    if (stream) streamTable.close(stream);
}

int InitializeFileAccess()
{
    // A second call while started returns -1 and changes nothing.
    if (fileAccessStarted) return -1;
    WriteLogLine("ファイルアクセス処理の初期化...");
    fileHandleTypeRegistered = 1;   // "File" records: at most 32768, closed by ReleaseFileHandleRecord
    // Both thunk tables are reset to their fixed functions, undoing any edits made through the
    // returned pointers.
    fileStreamThunks = {StreamTellThunk, StreamSeekThunk, StreamReadThunk,
                        StreamEofThunk,  StreamIdleCheckThunk, StreamCloseThunk};
    *GetMemoryStreamThunkTable() = {MemoryStreamTell, MemoryStreamSeek,      MemoryStreamRead,
                                    MemoryStreamEof,  MemoryStreamIdleCheck, MemoryStreamClose};
    WriteLogLine("成功\n");
    fileAccessStarted = 1;
    return 0;
}

// ---- The kit's route to the table ---------------------------------------------------------------

namespace {

// Every start of the kit's file layer starts the archive layer, installs the default set and
// starts file access; every end ends the archive layer (purging the archives no stream holds).
void RouteStart()
{
    // The order matters. The archive layer starts first, then the null install, which also
    // registers the route and picks the default set, then file access.
    ArcFileLayerStart();
    SetFileAccessFunctions(nullptr);
    InitializeFileAccess();
}

void RouteEnd()
{
    ArcFileLayerEnd();
    // Clearing the flag lets the next RouteStart initialize file access again.
    fileAccessStarted = 0;
}

// The kit's file layer calls the Stream thunks, so it is served by whichever table is live.
const FileRoute kArchiveRoute = {
    StreamOpenThunk, StreamCloseThunk, StreamTellThunk,   StreamSeekThunk, StreamReadThunk,
    StreamChDirThunk, StreamGetDirThunk, RouteStart, RouteEnd,
};

} // namespace

void RegisterArchiveFileRoute()
{
    // The open entry shows whether this route is already current. The setters call this on every
    // use, and only the first call registers.
    if (CurrentFileRoute().open == kArchiveRoute.open) return;
    RegisterFileRoute(&kArchiveRoute);
}

const StreamFunctionTable& PlainStreamFunctions()
{
    // Always the plain set, whatever noArchive says.
    return kPlainSet;
}
