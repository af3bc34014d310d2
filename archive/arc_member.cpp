// Member streams: one open member of an archive, read and sought like a file.
//
// A stored member is read straight from the archive (its file, by offset, or its image) and
// descrambled in the caller's buffer. A compressed member is decoded once at open into a
// buffer of its whole size. In the asynchronous mode descrambling and decoding wait for the
// next poll; plain reads complete at once, so the first poll always completes them.
#include <climits>
#include <cstring>
#include <new>

#include "archive/arc_local.h"

namespace {

// Larger decoded members are refused rather than allocated.
constexpr uint64_t kMaxDecodedMember = uint64_t(1) << 30;

// The member's offset in the archive file or image: the archive's data start plus the member's
// data address.
uint64_t DataOffset(const MemberStream* m)
{
    return m->archive->header.dataStart + m->dataAddress;
}

// Succeeds only when ArcDecode fills exactly dataSize bytes of the decoded buffer from the
// compressedSize-byte block; a header naming another size also fails.
bool Decode(MemberStream* m, const uint8_t* block)
{
    return ArcDecode(block, m->compressedSize, m->decoded, m->dataSize) == static_cast<int64_t>(m->dataSize);
}

// Nulling the pointers after delete[] lets a later call run again on the same member without
// freeing twice.
void FreeBuffers(MemberStream* m)
{
    delete[] m->decoded;
    delete[] m->compressed;
    m->decoded = nullptr;
    m->compressed = nullptr;
}

// A member whose block turned out damaged after an asynchronous open reads as empty.
void DropBroken(MemberStream* m)
{
    FreeBuffers(m);
    // With dataSize 0, the next ArcMemberRead finds position >= dataSize and reports end of file.
    m->dataSize = 0;
    m->position = 0;
}

// Polls with 1 ms sleeps until no read, descrambling or decoding is pending, so callers see
// finished data.
void WaitPending(MemberStream* m)
{
    while (!ArcMemberIdleCheck(m)) ArcSleep(1);
}

// On overflow the result sticks to the end that b points at; ArcMemberSeek then clamps it into the
// member, so position 10 plus INT64_MAX ends at the member's size.
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

} // namespace

int ArcMemberOpen(MemberStream* m, ArchiveState* archive, const char* memberPath, int async)
{
    ArcWaitWholeLoad(archive);
    // Zeroing first means every failure path leaves the stream empty; filePosition -1 marks that
    // no file read has been made yet.
    memset(m, 0, sizeof *m);
    m->archive = archive;
    m->async = async ? 1 : 0;
    m->filePosition = -1;
    if (!archive->memoryResident && !archive->file) return -1;

    // Layout 1 archives use the 32-bit entry lookup, every other layout uses the 64-bit one.
    const uint8_t* raw = archive->layout == 1 ? ArcLookupFile32(archive, memberPath) : ArcLookupFile64(archive, memberPath);
    if (!raw) {
        memset(m, 0, sizeof *m);
        return -1;
    }
    ArcEntry e = ArcReadEntry(archive, raw);
    m->entry = raw;
    m->dataAddress = e.dataAddress;
    m->dataSize = e.dataSize;
    m->compressedSize = e.compressedSize;
    // A stored member keeps decoded null, so ArcMemberRead fetches and descrambles its bytes from
    // the archive on each read.
    if (!ArcEntryIsCompressed(archive, e)) return 0;

    if (m->dataSize > kMaxDecodedMember) {
        memset(m, 0, sizeof *m);
        return -1;
    }
    // One byte is allocated for an empty member so that decoded is still non-null, which
    // ArcMemberRead takes as a decoded member.
    m->decoded = new (std::nothrow) uint8_t[m->dataSize ? m->dataSize : 1];
    // The phase at member position 0 is the phase that descrambles the whole block.
    uint64_t blockPhase = ArcMemberPhase(archive, m->dataAddress, m->dataSize, 0);
    bool ok = m->decoded != nullptr;
    if (ok && !archive->memoryResident) {
        // Archive file: read the block (stored as the file offset), descramble, decode.
        m->compressed = new (std::nothrow) uint8_t[m->compressedSize];
        m->fileOffset = static_cast<int64_t>(DataOffset(m));
        ok = m->compressed != nullptr;
        // Asynchronous: only the raw read is issued here; the compressed buffer stays alive until
        // ArcMemberIdleCheck descrambles and decodes it with pending 1.
        if (ok && m->async) {
            ok = PlainFileReadAt(archive->file, m->compressed, m->compressedSize, m->fileOffset) ==
                 static_cast<int64_t>(m->compressedSize);
            if (ok) {
                m->pending = 1;
                return 0;
            }
        } else if (ok) {
            ok = ArcReadRegion(archive, DataOffset(m), m->compressed, m->compressedSize, blockPhase) == 0 &&
                 Decode(m, m->compressed);
            delete[] m->compressed;
            m->compressed = nullptr;
        }
    } else if (ok && !archive->keepScrambled) {
        // An image that is not kept scrambled is decoded straight from the archive image.
        ok = Decode(m, archive->image + DataOffset(m));
    } else if (ok) {
        // A scrambled image is descrambled into a copy, so the image itself stays unchanged for
        // other members.
        uint8_t* copy = new (std::nothrow) uint8_t[m->compressedSize];
        ok = copy != nullptr;
        if (ok) {
            memcpy(copy, archive->image + DataOffset(m), m->compressedSize);
            ArcXorKey(copy, m->compressedSize, blockPhase, archive->key);
            ok = Decode(m, copy);
            delete[] copy;
        }
    }
    if (!ok) {
        FreeBuffers(m);
        memset(m, 0, sizeof *m);
        return -1;
    }
    return 0;
}

int ArcMemberIdleCheck(MemberStream* m)
{
    if (!m->async || !m->pending) return 1;
    // Returns 0 while the archive file still has a read in flight; a pending state is finished
    // only after that read has completed.
    if (m->archive->file && PlainFileIdleCheck(m->archive->file) != 1) return 0;
    ArchiveState* archive = m->archive;
    if (m->pending == 1) {
        ArcXorKey(m->compressed, m->compressedSize, ArcMemberPhase(archive, m->dataAddress, m->dataSize, 0), archive->key);
        bool ok = Decode(m, m->compressed);
        delete[] m->compressed;
        m->compressed = nullptr;
        if (!ok) DropBroken(m);
    } else if (m->pending == 2) {
        // The read's file offset minus the member's data offset is the member position of the
        // first byte read, e.g. 4196 - 4096 = 100, and the phase is taken there.
        uint64_t position = static_cast<uint64_t>(m->fileOffset) - DataOffset(m);
        ArcXorKey(m->pendingBuffer, static_cast<uint64_t>(m->pendingSize),
                  ArcMemberPhase(archive, m->dataAddress, m->dataSize, position), archive->key);
        m->pendingBuffer = nullptr;
        m->pendingSize = 0;
    }
    m->pending = 0;
    return 1;
}

uint64_t ArcMemberRead(MemberStream* m, void* buffer, uint64_t size)
{
    WaitPending(m);
    // The eof flag stays set until a seek clears it.
    if (m->eof) return 0;
    uint64_t position = static_cast<uint64_t>(m->position);
    if (position >= m->dataSize) {
        m->eof = 1;
        return 0;
    }
    uint64_t n = size < m->dataSize - position ? size : m->dataSize - position;
    ArchiveState* archive = m->archive;
    if (m->decoded) {
        memcpy(buffer, m->decoded + position, n);
    } else if (!archive->memoryResident) {
        int64_t offset = static_cast<int64_t>(DataOffset(m) + position);
        // A failed read returns 0 without moving the position.
        int64_t got = PlainFileReadAt(archive->file, buffer, n, offset);
        // A short read (the file changed under us) gives only the bytes really read.
        if (got < 0) return 0;
        n = static_cast<uint64_t>(got);
        m->filePosition = offset + got;
        // Asynchronous: the caller's buffer is descrambled at the next poll, so it must stay valid
        // until then.
        if (m->async) {
            m->fileOffset = offset;
            m->pendingBuffer = static_cast<uint8_t*>(buffer);
            m->pendingSize = got;
            m->pending = 2;
        } else {
            ArcXorKey(buffer, n, ArcMemberPhase(archive, m->dataAddress, m->dataSize, position), archive->key);
        }
    } else {
        memcpy(buffer, archive->image + DataOffset(m) + position, n);
        // Only a scrambled image needs descrambling; an unscrambled image is copied as it is.
        if (archive->keepScrambled)
            ArcXorKey(buffer, n, ArcMemberPhase(archive, m->dataAddress, m->dataSize, position), archive->key);
    }
    m->eof = 0;
    m->position = static_cast<int64_t>(position + n);
    return n;
}

int ArcMemberSeek(MemberStream* m, int64_t offset, int origin)
{
    WaitPending(m);
    int64_t size = static_cast<int64_t>(m->dataSize);
    int64_t target;
    // Origin 1 is the current position, 2 is the end, and any other value is an absolute offset.
    switch (origin) {
    case 1: target = SaturatingAdd(m->position, offset); break;
    case 2: target = SaturatingAdd(size, offset); break;
    default: target = offset; break;
    }
    // The target is clamped into [0, size], so a seek never fails and never passes the end.
    if (target < 0) target = 0;
    if (target > size) target = size;
    m->position = target;
    m->eof = 0;
    return 0;
}

int64_t ArcMemberTell(MemberStream* m)
{
    WaitPending(m);
    return m->position;
}

int ArcMemberEof(MemberStream* m)
{
    WaitPending(m);
    // Returns -1 once a read has hit the end, and 0 otherwise.
    return m->eof ? -1 : 0;
}

int ArcMemberClose(MemberStream* m)
{
    WaitPending(m);
    FreeBuffers(m);
    // Closes the member's own file handle if one is set, then zeroes the stream so it can be
    // opened again.
    if (m->file) PlainFileClose(m->file);
    memset(m, 0, sizeof *m);
    return 0;
}
