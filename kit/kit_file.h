// Kit: the file layer. Every file the kit reads for the game (images, sounds, the movie) is
// opened and read through one table of thirteen stream functions. The archive reader fills it
// with its archive-aware set; the plain set below reads ordinary files.
//
// Paths, patterns and directory names in the table are UTF-16 (char16_t, NUL-terminated);
// positions are signed 64-bit; a stream handle is a non-zero 32-bit value, 0 on failure; a
// search handle is -1 on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <vector>

using StreamHandle = uint32_t;
using FindHandle = int32_t;

struct FileFindRecord {
    char16_t name[260];
    int directory;            // 1 directory, 0 file
    int64_t size;
    int creationTime[6];      // year, month, day, hour, minute, second (local time)
    int lastWriteTime[6];
};

// Fills six (year, month, day, hour, minute, second) with the local time of a Unix time;
// all zero when it cannot be represented.
void LocalTimeFields(int64_t unixSeconds, int six[6]);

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

// The six functions handed to a decoder together with an open stream.
struct FileStreamTable {
    int64_t (*tell)(StreamHandle stream);
    int (*seek)(StreamHandle stream, int64_t offset, int origin);
    size_t (*read)(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
    int (*eof)(StreamHandle stream);
    int (*idleCheck)(StreamHandle stream);
    int (*close)(StreamHandle stream);
};

// The table itself; it holds the archive-aware set from program start.
StreamFunctionTable* GetStreamFunctionTable();
FileStreamTable* GetFileStreamThunkTable();
// The six slots for a stream over a block in memory (see MemoryStreamOpen).
FileStreamTable* GetMemoryStreamThunkTable();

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
// plain set while archives are off).
void SetStreamFunctionTable(const StreamFunctionTable* table);
// Null installs the default set; a table is installed through adapters that convert paths.
void SetFileAccessFunctions(const NarrowStreamFunctionTable* table);
// 1 when the table holds the default set (the idle-check slot is not compared), else 0.
int IsDefaultStreamTable();
// Starts file access once: 0, or -1 when it was already started.
int InitializeFileAccess();
// The kit's "File" handle records: closes the stream that the record holds.
void ReleaseFileHandleRecord(StreamHandle stream);

// The process code pages: narrow (932) and wide (UTF-16 little endian).
void SetupProcessCodePages();
int ProcessNarrowCodePage();
int ProcessWideCodePage();

// The file layer's log lines (UTF-8), kept in memory; the newest are last.
void WriteLogLine(const char* utf8Line);
const std::vector<std::string>& KitFileLogLines();

// Thunks: each calls its slot of the current table with its arguments unchanged.
StreamHandle StreamOpenThunk(const char16_t* path, int readCache, int ignored, int async);
int StreamCloseThunk(StreamHandle stream);
int64_t StreamTellThunk(StreamHandle stream);
int StreamSeekThunk(StreamHandle stream, int64_t offset, int origin);
size_t StreamReadThunk(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
int StreamEofThunk(StreamHandle stream);
int StreamIdleCheckThunk(StreamHandle stream);
int StreamChDirThunk(const char16_t* path);
int StreamGetDirThunk(char16_t* buffer, size_t size);

// Memory streams: a read-only stream over a block the caller keeps alive until close.
StreamHandle MemoryStreamOpen(const void* data, size_t size);
int64_t MemoryStreamTell(StreamHandle stream);
int MemoryStreamSeek(StreamHandle stream, int64_t offset, int origin);
size_t MemoryStreamRead(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
int MemoryStreamEof(StreamHandle stream);
int MemoryStreamIdleCheck(StreamHandle stream);
int MemoryStreamClose(StreamHandle stream);

// The plain set: ordinary POSIX files (regular files only, 64-bit offsets).
StreamHandle PlainFileOpen(const char16_t* path, int readCache, int ignored, int async);
int PlainFileClose(StreamHandle stream);
int64_t PlainFileTell(StreamHandle stream);
int PlainFileSeek(StreamHandle stream, int64_t offset, int origin);
size_t PlainFileRead(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
int PlainFileEof(StreamHandle stream);
int PlainFileIdleCheck(StreamHandle stream);
int PlainChangeDirectory(const char16_t* path);
int PlainGetDirectory(char16_t* buffer);
int PlainGetDirectoryN(char16_t* buffer, size_t size);
FindHandle PlainFindFirst(const char16_t* pattern, FileFindRecord* out);
int PlainFindNext(FindHandle search, FileFindRecord* out);
int PlainFindClose(FindHandle search);
const StreamFunctionTable& PlainStreamFunctions();
// Reads up to size bytes at an absolute offset without moving the file position (pread).
// Returns the bytes read, or -1 for an invalid handle or a read error.
int64_t PlainFileReadAt(StreamHandle stream, void* buffer, size_t size, int64_t offset);
// The file's size in bytes, or -1.
int64_t PlainFileSize(StreamHandle stream);

// Reads a whole file through the current table (path in code page 932). Returns false when it
// cannot be opened or read. Used by every kit loader.
bool KitReadWholeFile(const char* path, std::vector<unsigned char>& out);

// Run by StartLibrary and EndLibrary: start and end the file layer (and the archive reader).
void KitFileLayerStart();
void KitFileLayerEnd();
