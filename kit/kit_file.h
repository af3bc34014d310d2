// Kit: the file layer. The plain set reads ordinary files, memory streams read blocks in
// memory, and every file the kit reads for the game (images, sounds, the movie) is opened
// through the route (below), which a layer above may register to send opens elsewhere.
//
// Paths, patterns and directory names are UTF-16 (char16_t, NUL-terminated); positions are
// signed 64-bit; a stream handle is a non-zero 32-bit value, 0 on failure; a search handle is
// -1 on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// The six functions handed to a decoder together with an open stream.
struct FileStreamTable {
    int64_t (*tell)(StreamHandle stream);
    int (*seek)(StreamHandle stream, int64_t offset, int origin);
    size_t (*read)(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
    int (*eof)(StreamHandle stream);
    int (*idleCheck)(StreamHandle stream);
    int (*close)(StreamHandle stream);
};

// The six slots for a stream over a block in memory (see MemoryStreamOpen).
FileStreamTable* GetMemoryStreamThunkTable();

// ---- The route: the seam through which the kit's loaders reach files --------------------------
// Every file the kit opens for its loaders, and the current directory that its start keeps and
// its end restores, go through one route. Until a route is registered it is the plain set
// below. A layer above the kit (the archive reader) registers its own route, through which
// opens may reach other sources; the kit knows nothing of them.
struct FileRoute {
    StreamHandle (*open)(const char16_t* path, int readCache, int ignored, int async);
    int (*close)(StreamHandle stream);
    int64_t (*tell)(StreamHandle stream);
    int (*seek)(StreamHandle stream, int64_t offset, int origin);   // 0 start, 1 current, 2 end
    size_t (*read)(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
    int (*changeDirectory)(const char16_t* path);
    int (*getDirectory)(char16_t* buffer, size_t size);
    // Optional: run by every start of the kit's file layer (before the start directory is
    // read), and by every end (after the start directory is restored).
    void (*start)();
    void (*end)();
};

// Registers the route (copied); null brings back the plain one.
void RegisterFileRoute(const FileRoute* route);
// The route in force.
const FileRoute& CurrentFileRoute();

// The process code pages: narrow (932) and wide (UTF-16 little endian).
void SetupProcessCodePages();
int ProcessNarrowCodePage();
int ProcessWideCodePage();

// The file layer's log lines (UTF-8), kept in memory; the newest are last.
void WriteLogLine(const char* utf8Line);
const std::vector<std::string>& KitFileLogLines();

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
// Reads up to size bytes at an absolute offset without moving the file position (pread).
// Returns the bytes read, or -1 for an invalid handle or a read error.
int64_t PlainFileReadAt(StreamHandle stream, void* buffer, size_t size, int64_t offset);
// The file's size in bytes, or -1.
int64_t PlainFileSize(StreamHandle stream);

// The current directory read through a get-directory function (the route's, or a stream
// table's), however long it is: the buffer grows until it fits. False when it cannot be read.
bool ReadCurrentDirectory(int (*getDirectory)(char16_t* buffer, size_t size), std::u16string& out);

// Reads a whole file through the route (path in code page 932). Returns false when it cannot be
// opened or read. Used by every kit loader.
bool KitReadWholeFile(const char* path, std::vector<unsigned char>& out);

// Run by StartLibrary and EndLibrary: start and end the file layer. The start sets up the
// process code pages, runs the route's start and keeps the current directory; the end
// restores that directory and runs the route's end.
void KitFileLayerStart();
void KitFileLayerEnd();
