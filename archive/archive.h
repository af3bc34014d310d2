// Archive access: the stream-function table through which the kit's loaders open files, its
// thunks and installers, and the setters that the game calls. What the game, the tools and an
// embedding program call.
//
// The table holds the archive-aware set from program start: each path is looked up as a
// member of an archive named after one of its folders, else opened as the plain file. The
// kit's file layer reaches the table through its route (kit/kit_file.h), which every installer
// of the table and SetUseArchive register; the game does so at start-up, where it switches
// archives on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/kit_file.h"

// ---- The stream-function table ----------------------------------------------------------------

struct StreamFunctionTable {
    StreamHandle (*open)(const char16_t* path, int readCache, int ignored, int async);
    int (*close)(StreamHandle stream);
    int64_t (*tell)(StreamHandle stream);
    int (*seek)(StreamHandle stream, int64_t offset, int origin);   // 0 start, 1 current, 2 end
    size_t (*read)(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
    int (*eof)(StreamHandle stream);                 // -1 once a read found the end, else 0
    int (*idleCheck)(StreamHandle stream);           // 1 when nothing asynchronous is pending
    int (*changeDirectory)(const char16_t* path);
    int (*getDirectory)(char16_t* buffer);
    int (*getDirectoryN)(char16_t* buffer, size_t size);
    FindHandle (*findFirst)(const char16_t* pattern, FileFindRecord* out);
    int (*findNext)(FindHandle search, FileFindRecord* out);
    int (*findClose)(FindHandle search);
};

// The table itself; it holds the archive-aware set from program start.
StreamFunctionTable* GetStreamFunctionTable();
// The six thunks handed to a decoder with a stream opened through the table.
FileStreamTable* GetFileStreamThunkTable();
// The kit's plain set as a table.
const StreamFunctionTable& PlainStreamFunctions();

// A table whose path functions take paths in the process narrow code page (932), installed
// with SetFileAccessFunctions through adapters.
struct NarrowFileFindRecord {
    char name[520];
    int directory;
    int64_t size;
    int creationTime[6];
    int lastWriteTime[6];
};

struct NarrowStreamFunctionTable {
    StreamHandle (*open)(const char* path, int readCache, int ignored, int async);
    int (*close)(StreamHandle stream);
    int64_t (*tell)(StreamHandle stream);
    int (*seek)(StreamHandle stream, int64_t offset, int origin);
    size_t (*read)(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
    int (*eof)(StreamHandle stream);
    int (*idleCheck)(StreamHandle stream);
    int (*changeDirectory)(const char* path);
    int (*getDirectory)(char* buffer);
    int (*getDirectoryN)(char* buffer, size_t size);
    FindHandle (*findFirst)(const char* pattern, NarrowFileFindRecord* out);
    int (*findNext)(FindHandle search, NarrowFileFindRecord* out);
    int (*findClose)(FindHandle search);
};

// A table copies all thirteen slots; null installs the default set (archive-aware, or the
// plain set while archives are off). Registers the kit's route to the table.
void SetStreamFunctionTable(const StreamFunctionTable* table);
// Null installs the default set; a table is installed through adapters that convert paths.
// Registers the kit's route to the table.
void SetFileAccessFunctions(const NarrowStreamFunctionTable* table);
// 1 when the table holds the default set (the idle-check slot is not compared), else 0.
int IsDefaultStreamTable();
// Starts file access once: 0, or -1 when it was already started.
int InitializeFileAccess();
// The kit's "File" handle records: closes the stream that the record holds.
void ReleaseFileHandleRecord(StreamHandle stream);

// Thunks: each calls its slot of the current table with its arguments unchanged.
StreamHandle StreamOpenThunk(const char16_t* path, int readCache, int ignored, int async);
int StreamCloseThunk(StreamHandle stream);
int64_t StreamTellThunk(StreamHandle stream);
int StreamSeekThunk(StreamHandle stream, int64_t offset, int origin);
size_t StreamReadThunk(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
int StreamEofThunk(StreamHandle stream);
int StreamIdleCheckThunk(StreamHandle stream);
int StreamChDirThunk(const char16_t* path);
// Slot 10 with the size when it is set, else slot 9 with the buffer alone.
int StreamGetDirThunk(char16_t* buffer, size_t size);

// Registers the table into the kit's file layer as its route (RegisterFileRoute): from then on
// the kit's loaders open their files through the table, and every start and end of the kit's
// file layer starts and ends the archive layer. Registering again changes nothing.
void RegisterArchiveFileRoute();

// ---- What the game calls at start-up -----------------------------------------------------------

// Archives on (non-zero) or off (0). Returns 0. Archives are on from program start; the call
// also registers the kit's route to the table, so that the kit's loaders use it.
int SetUseArchive(int use);
// The file extension of archives (code page 932), e.g. "qdz7". An empty one, or one of 64
// characters or more, brings back the default extension.
void SetArchiveExtension(const char* extension);
// The key string of archives (code page 932, at most 12 bytes are used), or nullptr for none.
void SetArchiveKeyString(const char* key);

// Start and end steps of the archive layer, run by the start and end of the kit's file layer
// once the route is registered.
void ArcFileLayerStart();
void ArcFileLayerEnd();

// Whether the archive file (a code page 932 path) opens with the key set now: false when it
// cannot be read or its header does not read as an archive under that key.
bool ArchiveOpensWithCurrentKey(const char* path);
