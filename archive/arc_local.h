// Archive reader internals: the state of opened archives, member streams and searches, and
// the functions the archive sources share. Only archive/ sources, the archive tool and the
// archive tests include this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/arc_format.h"
#include "archive/archive.h"
#include "kit/kit_file.h"

// Waits between polls (0 ms yields).
void ArcSleep(int ms);

// ---- Keys and descrambling ----------------------------------------------------------------

struct ArchiveKey {
    uint8_t bytes[kArcKeyBytes];
};

// Null switches the key string off; a string switches it on, cut to its first 12 bytes.
void ArcSetKeyString(const char* key);
// The key string in force (a copy into buffer of at least 13 bytes), or null when none is in use.
const char* ArcCopyKeyString(char* buffer);
void ArcMakeKey(const char* keyString, ArchiveKey* out);
void ArcFallbackKey(ArchiveKey* out);
// XORs size bytes in place with key byte (phase + i) mod 12.
void ArcXorKey(void* buffer, uint64_t size, uint64_t phase, const ArchiveKey& key);

struct ArchiveState;

// Reads size bytes from the file's current position and descrambles them at the phase (all bits
// set: the position before the read). 0, or -1 on a short or failed read.
int ArcReadKeyed(void* buffer, uint64_t size, StreamHandle file, const ArchiveKey& key, uint64_t phase);
// XOR every member below the directory record of an archive held in memory. 0, -1.
int ArcDescrambleAll32(ArchiveState* archive, const uint8_t* directory);
int ArcDescrambleAll64(ArchiveState* archive, const uint8_t* directory);

// Decodes an LZ block of blockBytes bytes into out (outBytes bytes). With out null it only
// checks the block's header and returns its decoded size. Returns the decoded size, or -1 when
// the block is damaged: coded size below 9 or beyond the block, a token cut short, a match
// reaching before the output or past its end, a decoded size other than outBytes, or a
// stream that ends before the decoded size is filled.
int64_t ArcDecode(const void* block, uint64_t blockBytes, void* out, uint64_t outBytes);

// ---- Opened archives ----------------------------------------------------------------------

struct ArchiveHeader {
    uint16_t magic;
    uint16_t version;
    uint32_t headerBlockSize;
    uint64_t dataStart;
    uint64_t headerBlockOffset;
    uint64_t fileTableOffset;         // relative to the header block
    uint64_t directoryTableOffset;    // relative to the header block
    uint64_t codePage;                // as stored (0 for versions 0 to 3)
};

constexpr size_t kArcPathUnits = 1024;

struct ArchiveState {
    int layout;                       // 1: versions 0 to 5 (32-bit tables), 0: version 6
    ArchiveHeader header;
    int codePage;                     // of every name inside
    StreamHandle file;                // the plain file kept open, or 0
    uint8_t* image;                   // the archive's bytes in memory, or null
    uint8_t* headerBlock;             // descrambled; an own buffer or a place in the image
    uint8_t* fileTable;
    uint8_t* directoryTable;          // the root's record
    uint8_t* nameTable;
    uint8_t* currentDirectory;
    char16_t path[kArcPathUnits];
    ArchiveKey key;
    int memoryResident;
    int imageGiven;
    uint64_t imageSize;
    int copied;
    int keepScrambled;
    uint8_t* callerImage;
    int wholeLoadPending;
    StreamHandle wholeLoadFile;
    int ownsHeaderBlock;              // the header block is an own buffer
    uint64_t fileSize;                // bytes of the archive file or image
};

// One path component in the form names are compared in.
struct SearchName {
    uint8_t name[1024];
    uint16_t sum;
    uint16_t units;
};

// The longest search pattern, and each of its parts, in bytes with the terminator.
constexpr size_t kArcPatternBytes = 1536;

struct ArchiveSearch {
    ArchiveState* archive;
    uint8_t pattern[kArcPatternBytes];
    const uint8_t* directory;
    uint64_t next;                    // candidate index: entries, then ".", then ".."
};

// A file entry or directory record widened to 64 bits.
struct ArcEntry {
    uint64_t nameAddress;
    uint64_t attributes;
    uint64_t creationTime;
    uint64_t lastAccessTime;
    uint64_t lastWriteTime;
    uint64_t dataAddress;
    uint64_t dataSize;
    uint64_t compressedSize;          // kArcNone64 when stored
};

struct ArcDirectory {
    uint64_t ownEntry;
    uint64_t parent;                  // kArcNone64 for the root
    uint64_t entryCount;
    uint64_t firstEntry;
};

size_t ArcEntryBytes(const ArchiveState* archive);
size_t ArcDirectoryBytes(const ArchiveState* archive);
ArcEntry ArcReadEntry(const ArchiveState* archive, const uint8_t* entry);
ArcDirectory ArcReadDirectory(const ArchiveState* archive, const uint8_t* record);
bool ArcEntryIsCompressed(const ArchiveState* archive, const ArcEntry& entry);

// Steps shared by every open mode. The caller has set file or image, fileSize and path.
// Makes the key, reads and checks the header (with the fallback key when needed).
int ArcReadHeader(ArchiveState* archive, const char* keyString);
// Checks every table the lookups will walk, then sets the table places. 0, or -1 when any
// record, entry, name or member range lies outside the header block or the file, or the
// directories do not form a tree.
int ArcCheckTables(ArchiveState* archive);
// Sets the name, file and directory tables and the current directory from the header block.
void ArcSetTablePlaces(ArchiveState* archive);
// The phase of the header block, and of a member's stored bytes or compressed block.
uint64_t ArcHeaderBlockPhase(const ArchiveState* archive);
uint64_t ArcMemberPhase(const ArchiveState* archive, uint64_t dataAddress, uint64_t dataSize, uint64_t position);
// Reads n bytes at a file offset from the archive file or image, descrambled at the phase.
int ArcReadRegion(ArchiveState* archive, uint64_t offset, void* buffer, uint64_t n, uint64_t phase);

// Character stepping in an archive code page.
int ArcCharBytes(int codePage, const uint8_t* p);
// The character's value when it is ASCII (0 for the terminator), else 0x100 or above.
uint32_t ArcCharValue(int codePage, const uint8_t* p, int bytes);
int ArcUnitBytes(int codePage);
// The kit conversion code page for an archive code page.
int ArcConversionCodePage(int codePage);

// 0, or -1 when the component is 1024 bytes or longer.
int ArcMakeSearchName(ArchiveState* archive, SearchName* out, const uint8_t* component, size_t* consumed);
int ArcFindSubdirectory(ArchiveState* archive, const SearchName* name);
int ArcChangeDirectory(ArchiveState* archive, const char* path, SearchName* lastName);
const uint8_t* ArcLookupFile32(ArchiveState* archive, const char* memberPath);
const uint8_t* ArcLookupFile64(ArchiveState* archive, const char* memberPath);
const uint8_t* ArcLookupFile(ArchiveState* archive, const char* memberPath);
// Splits a pattern at its last backslash, slash or colon into the name part and the directory
// part. 0, or -1 (nothing copied) when a part does not fit its buffer with its terminator.
int ArcSplitPath(ArchiveState* archive, const char* pattern, char* name, size_t nameBytes, char* directory,
                 size_t directoryBytes);
int ArcWildcardMatch(ArchiveState* archive, const uint8_t* name, const uint8_t* pattern);
ArchiveSearch* ArcFindFirstInArchive(ArchiveState* archive, const char* pattern, FileFindRecord* out);
int ArcFindNextInArchive(ArchiveSearch* search, FileFindRecord* out);
void ArcFreeSearch(ArchiveSearch* search);

// ---- Open modes, close ----------------------------------------------------------------------

int ArcOpenArchiveFile(ArchiveState* archive, const char16_t* path, const char* keyString);
int ArcOpenArchiveToMemory(ArchiveState* archive, const char16_t* path, const char* keyString, int async);
int ArcOpenArchiveFromMemory(ArchiveState* archive, void* image, uint64_t size, int copy, int keepScrambled,
                             const char* keyString, const char16_t* path);
int ArcCloseArchive(ArchiveState* archive);
int ArcClearState(ArchiveState* archive);
int ArcCloseAndClear(ArchiveState* archive);
// Completes a whole-file load when its read has finished: 1 when nothing is pending.
int ArcPollWholeLoad(ArchiveState* archive);
void ArcWaitWholeLoad(ArchiveState* archive);
uint8_t* ArcGetImage(ArchiveState* archive);
int ArcGetMemberLocation(ArchiveState* archive, int pathCodePage, const char* memberPath, uint64_t* offset,
                         uint64_t* size);

// ---- Member streams -------------------------------------------------------------------------

struct MemberStream {
    ArchiveState* archive;
    const uint8_t* entry;
    uint8_t* decoded;
    uint8_t* compressed;
    StreamHandle file;                // own handle (archives not held in memory), or 0
    int eof;
    int64_t position;
    int async;
    int pending;                      // 0 none, 1 compressed block read, 2 stored read
    int64_t fileOffset;
    uint8_t* pendingBuffer;
    int64_t pendingSize;
    // From the file entry and the header:
    uint64_t dataAddress;
    uint64_t dataSize;
    uint64_t compressedSize;
    int64_t filePosition;             // where the own file stands, -1 when unknown
};

int ArcMemberOpen(MemberStream* member, ArchiveState* archive, const char* memberPath, int async);
uint64_t ArcMemberRead(MemberStream* member, void* buffer, uint64_t size);
int ArcMemberSeek(MemberStream* member, int64_t offset, int origin);
int64_t ArcMemberTell(MemberStream* member);
int ArcMemberEof(MemberStream* member);
int ArcMemberIdleCheck(MemberStream* member);
int ArcMemberClose(MemberStream* member);

// ---- Routing (the archive-aware stream set) -------------------------------------------------

int ArcInitialize();
int ArcTerminate();
int ArcSetExtension(const char16_t* extension);
int ArcResolvePath(const char16_t* path, int* archiveIndex, char* memberPath, size_t memberBytes);
int ArcOpenArchiveCached(const char16_t* path, void* image, uint64_t imageSize, int copy, int keepScrambled,
                         int tryFirst, int mode, int async);
void ArcPurgeUnused();
// The state of a cached archive, or null.
ArchiveState* ArcCachedArchive(int index);
int ArcCachedReferenceCount(int index);
// Number of cached archives, and of open streams.
int ArcCachedArchiveCount();
int ArcOpenStreamCount();

StreamHandle ArcStreamOpen(const char16_t* path, int readCache, int ignored, int async);
int ArcStreamClose(StreamHandle stream);
int64_t ArcStreamTell(StreamHandle stream);
int ArcStreamSeek(StreamHandle stream, int64_t offset, int origin);
size_t ArcStreamRead(void* buffer, size_t elementSize, size_t count, StreamHandle stream);
int ArcStreamEof(StreamHandle stream);
int ArcStreamIdleCheck(StreamHandle stream);
int ArcStreamChDir(const char16_t* path);
int ArcStreamGetDir(char16_t* buffer);
int ArcStreamGetDirN(char16_t* buffer, size_t size);
FindHandle ArcStreamFindFirst(const char16_t* pattern, FileFindRecord* out);
int ArcStreamFindNext(FindHandle search, FileFindRecord* out);
int ArcStreamFindClose(FindHandle search);

const StreamFunctionTable& ArcStreamFunctions();
