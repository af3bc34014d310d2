// Opening an archive in its three ways (file kept open, whole file read into memory, image
// handed in), completing a whole-file load, closing, and the accessors for archives held in
// memory.
//
// Every way reads the header and the header block and checks all tables before it trusts
// them, and before it changes a byte of an image handed in by the caller.
#include <cstring>
#include <new>

#include "archive/arc_local.h"
#include "kit/kit_codepage.h"

namespace {

// Copies a terminated UTF-16 path into archive->path. A null path leaves the field as it is and
// still succeeds. A path of kArcPathUnits units or more fails before anything is written, so the
// longest accepted path (kArcPathUnits - 1 units) is copied with its terminator in exactly
// kArcPathUnits units.
bool CopyPath(ArchiveState* archive, const char16_t* path)
{
    if (!path) return true;
    size_t n = 0;
    while (path[n]) {
        if (++n >= kArcPathUnits) return false;
    }
    memcpy(archive->path, path, (n + 1) * sizeof(char16_t));
    return true;
}

// Reads the header and the header block from the archive's file (or scrambled image) into an
// own buffer, and checks the tables.
int ReadHeaderAndBlock(ArchiveState* archive, const char* keyString)
{
    if (ArcReadHeader(archive, keyString) != 0) return -1;
    uint64_t size = archive->header.headerBlockSize;
    // A header block of size zero still allocates one byte.
    uint8_t* block = new (std::nothrow) uint8_t[size ? size : 1];
    if (!block) return -1;
    // The block is marked as owned before it is filled, so FailOpen frees it even when the read or
    // the table check below fails.
    archive->headerBlock = block;
    archive->ownsHeaderBlock = 1;
    // ArcHeaderBlockPhase gives the block's file offset for versions up to 4. The descrambled
    // bytes then line up with the one stream that covers the whole file.
    if (ArcReadRegion(archive, archive->header.headerBlockOffset, block, size, ArcHeaderBlockPhase(archive)) != 0)
        return -1;
    // ArcCheckTables also points nameTable, fileTable, directoryTable and currentDirectory into
    // this own buffer.
    return ArcCheckTables(archive);
}

void FreeOwnHeaderBlock(ArchiveState* archive)
{
    // Only a buffer this state allocated is deleted. When headerBlock points into an image, the
    // image's owner frees it.
    if (archive->ownsHeaderBlock) delete[] archive->headerBlock;
    archive->headerBlock = nullptr;
    archive->ownsHeaderBlock = 0;
}

// Versions 0 to 4 are scrambled as one stream from offset 0.
bool WholeImageStream(const ArchiveState* archive)
{
    // ArcReadHeader sets layout 1 for every version below 6.
    return archive->layout == 1 && archive->header.version <= 4;
}

void DescrambleMembers(ArchiveState* archive)
{
    // Layout 0 is the 64-bit table form of version 6 and later.
    if (archive->layout == 0) ArcDescrambleAll64(archive, archive->directoryTable);
    else ArcDescrambleAll32(archive, archive->directoryTable);
}

int OpenPlain(ArchiveState* archive, const char16_t* path)
{
    // A state that already holds a file or an image is refused, so an open archive is never
    // overwritten.
    if (archive->file || archive->image || !path) return -1;
    if (!CopyPath(archive, path)) return -1;
    archive->file = PlainFileOpen(path, 0, 1, 0);
    if (!archive->file) return -1;
    int64_t size = PlainFileSize(archive->file);
    // A negative size is PlainFileSize's failure result.
    if (size < 0) return -1;
    archive->fileSize = static_cast<uint64_t>(size);
    return 0;
}

// Undoes what a failed open has done so far and clears the state, so each failure path can simply
// return this -1. An image is deleted when this state allocated it, either read from the file
// (imageGiven 0) or copied from the caller's bytes. An image used in place stays with the caller.
int FailOpen(ArchiveState* archive)
{
    if (archive->file) PlainFileClose(archive->file);
    if (archive->wholeLoadFile) PlainFileClose(archive->wholeLoadFile);
    FreeOwnHeaderBlock(archive);
    if (!archive->imageGiven) delete[] archive->image;
    else if (archive->copied) delete[] archive->image;
    ArcClearState(archive);
    return -1;
}

} // namespace

int ArcClearState(ArchiveState* archive)
{
    // The all-zero state is what the other functions read as closed: no file, no image, no pending
    // load.
    memset(archive, 0, sizeof *archive);
    return 0;
}

int ArcOpenArchiveFile(ArchiveState* archive, const char16_t* path, const char* keyString)
{
    if (archive->file || archive->image) return -1;
    // The file stays open in archive->file, and the header block is an own descrambled copy.
    if (OpenPlain(archive, path) != 0 || ReadHeaderAndBlock(archive, keyString) != 0) return FailOpen(archive);
    return 0;
}

int ArcOpenArchiveToMemory(ArchiveState* archive, const char16_t* path, const char* keyString, int async)
{
    if (archive->file || archive->image) return -1;
    if (OpenPlain(archive, path) != 0 || ReadHeaderAndBlock(archive, keyString) != 0) return FailOpen(archive);
    uint64_t size = archive->fileSize;
    archive->image = new (std::nothrow) uint8_t[size ? size : 1];
    if (!archive->image) return FailOpen(archive);
    // The whole file, header included, is read into the image from offset 0 and is still
    // scrambled.
    if (PlainFileReadAt(archive->file, archive->image, static_cast<size_t>(size), 0) != static_cast<int64_t>(size))
        return FailOpen(archive);
    archive->imageSize = size;
    // The handle moves from file to wholeLoadFile. The archive now counts as held in memory, while
    // ArcPollWholeLoad still waits on the handle before it descrambles.
    archive->wholeLoadFile = archive->file;
    archive->file = 0;
    archive->wholeLoadPending = 1;
    archive->memoryResident = 1;
    // With async set, the image stays scrambled until a poll finishes the load. Each accessor here
    // waits first.
    if (!async) ArcWaitWholeLoad(archive);
    return 0;
}

// Returns 1 when no load is pending or it has just finished, and 0 while the handle is not idle.
// On finishing it descrambles the image in place: as one stream for versions up to 4, member by
// member otherwise. The member walk reads the own header block, so the image's copy of that block
// stays scrambled.
int ArcPollWholeLoad(ArchiveState* archive)
{
    if (!archive->wholeLoadPending) return 1;
    if (PlainFileIdleCheck(archive->wholeLoadFile) != 1) return 0;
    PlainFileClose(archive->wholeLoadFile);
    archive->wholeLoadFile = 0;
    if (WholeImageStream(archive)) ArcXorKey(archive->image, archive->imageSize, 0, archive->key);
    else DescrambleMembers(archive);
    archive->wholeLoadPending = 0;
    return 1;
}

void ArcWaitWholeLoad(ArchiveState* archive)
{
    while (!ArcPollWholeLoad(archive)) ArcSleep(0);
}

int ArcOpenArchiveFromMemory(ArchiveState* archive, void* image, uint64_t size, int copy, int keepScrambled,
                             const char* keyString, const char16_t* path)
{
    if (archive->file || archive->image || !image) return -1;
    if (!CopyPath(archive, path)) return -1;
    archive->imageGiven = 1;
    archive->imageSize = size;
    archive->fileSize = size;
    archive->memoryResident = 1;
    // A copy is always descrambled, so keepScrambled applies only to an image used in place.
    archive->keepScrambled = copy ? 0 : (keepScrambled ? 1 : 0);
    if (copy) {
        archive->image = new (std::nothrow) uint8_t[size ? size : 1];
        if (!archive->image) return FailOpen(archive);
        memcpy(archive->image, image, static_cast<size_t>(size));
        archive->callerImage = static_cast<uint8_t*>(image);
        archive->copied = 1;
    } else {
        archive->image = static_cast<uint8_t*>(image);
    }
    // Header and tables come from a descrambled copy: nothing of the image changes until
    // they are known to be sound.
    if (ReadHeaderAndBlock(archive, keyString) != 0) return FailOpen(archive);
    // With keepScrambled set, the tables stay in the own descrambled block and the caller's image
    // is left unchanged.
    if (archive->keepScrambled) return 0;

    // From here the tables are read from inside the image. The own block is freed, headerBlock
    // points at its place in the image, and that place is then descrambled in place.
    FreeOwnHeaderBlock(archive);
    archive->headerBlock = archive->image + archive->header.headerBlockOffset;
    ArcSetTablePlaces(archive);
    if (WholeImageStream(archive)) {
        ArcXorKey(archive->image, size, 0, archive->key);
    } else {
        // The header block is descrambled before the members, because DescrambleMembers walks the
        // tables through directoryTable.
        ArcXorKey(archive->headerBlock, archive->header.headerBlockSize, 0, archive->key);
        DescrambleMembers(archive);
    }
    return 0;
}

int ArcCloseArchive(ArchiveState* archive)
{
    // With nothing open, the call returns 0 and leaves the state untouched.
    if (!archive->file && !archive->image && !archive->wholeLoadFile) return 0;
    ArcWaitWholeLoad(archive);
    if (archive->file) {
        PlainFileClose(archive->file);
        FreeOwnHeaderBlock(archive);
    } else if (archive->imageGiven) {
        if (archive->copied) {
            delete[] archive->image;
            FreeOwnHeaderBlock(archive);
        } else if (archive->keepScrambled) {
            FreeOwnHeaderBlock(archive);
        } else if (WholeImageStream(archive)) {
            // The caller gets its bytes back as they were.
            ArcXorKey(archive->image, archive->imageSize, 0, archive->key);
        } else {
            // Scrambling is reapplied in reverse order from the open. The members go first while
            // the tables in the header block can still be read, then the block itself.
            DescrambleMembers(archive);
            ArcXorKey(archive->headerBlock, archive->header.headerBlockSize, 0, archive->key);
        }
    } else {
        // The image was loaded by ArcOpenArchiveToMemory, so both the image and the own header
        // block belong to this state.
        delete[] archive->image;
        FreeOwnHeaderBlock(archive);
    }
    ArcClearState(archive);
    return 0;
}

int ArcCloseAndClear(ArchiveState* archive)
{
    ArcCloseArchive(archive);
    // ArcCloseArchive already clears after a close. This second clear also covers a state that the
    // early return left as it was.
    return ArcClearState(archive);
}

uint8_t* ArcGetImage(ArchiveState* archive)
{
    ArcWaitWholeLoad(archive);
    // An archive kept on file has no image and gets null.
    return archive->memoryResident ? archive->image : nullptr;
}

int ArcGetMemberLocation(ArchiveState* archive, int pathCodePage, const char* memberPath, uint64_t* offset,
                         uint64_t* size)
{
    char converted[4096];
    const char* path = memberPath;
    // The path is converted only when its code page differs from the archive's. Its length is
    // found by scanning in 2-byte units for the two UTF-16 code pages and 1-byte units otherwise,
    // up to an all-zero unit.
    if (pathCodePage != archive->codePage) {
        int unit = pathCodePage == CP_UTF16LE || pathCodePage == CP_UTF16BE ? 2 : 1;
        size_t bytes = 0;
        while (true) {
            bool zero = true;
            for (int k = 0; k < unit; k++)
                if (memberPath[bytes + static_cast<size_t>(k)]) zero = false;
            if (zero) break;
            bytes += static_cast<size_t>(unit);
        }
        // The conversion target is the archive's code page as ArcConversionCodePage maps it.
        if (ConvertCodePageBuffer(pathCodePage, memberPath, bytes, ArcConversionCodePage(archive->codePage),
                                  converted, sizeof converted) < 0)
            return -1;
        path = converted;
    }
    ArcWaitWholeLoad(archive);
    const uint8_t* raw = ArcLookupFile(archive, path);
    if (!raw) return -1;
    // The offset is the member's byte place in the file or image (dataStart + dataAddress). The
    // size is dataSize, which for a compressed member is its decoded size, not compressedSize.
    ArcEntry e = ArcReadEntry(archive, raw);
    *offset = archive->header.dataStart + e.dataAddress;
    *size = e.dataSize;
    return 0;
}
