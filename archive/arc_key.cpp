// Archive keys: the key string setter, making the 12-byte key, the repeating XOR with its
// phase, keyed reads from a file, and descrambling the members of an archive image.
#include <cstring>
#include <mutex>
#include <vector>

#include "archive/arc_local.h"

namespace {

std::mutex keyLock;
char keyString[kArcKeyBytes + 1];
int keyInUse;

// Sixteen bytes as one value, so that the XOR works on whole vector registers where the machine
// has them (SSE2 on x86-64) and on plain words elsewhere.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// Four copies of the key back to back: 48 bytes, three whole 16-byte vectors.
struct WideKey {
    Bytes16 v[3];
};

WideKey MakeWideKey(const ArchiveKey& key)
{
    uint8_t bytes[48];
    for (unsigned i = 0; i < 48; i++) bytes[i] = key.bytes[i % kArcKeyBytes];
    WideKey wide;
    memcpy(wide.v, bytes, sizeof bytes);
    return wide;
}

// XORs one 48-byte block (four whole keys, starting at key index 0).
inline void XorBlock48(uint8_t* p, const WideKey& wide)
{
    Bytes16 a, b, c;
    memcpy(&a, p, 16);
    memcpy(&b, p + 16, 16);
    memcpy(&c, p + 32, 16);
    a ^= wide.v[0];
    b ^= wide.v[1];
    c ^= wide.v[2];
    memcpy(p, &a, 16);
    memcpy(p + 16, &b, 16);
    memcpy(p + 32, &c, 16);
}

} // namespace

void ArcSetKeyString(const char* key)
{
    std::lock_guard<std::mutex> guard(keyLock);
    memset(keyString, 0, sizeof keyString);
    if (!key) {
        keyInUse = 0;
        return;
    }
    size_t n = strnlen(key, kArcKeyBytes);
    memcpy(keyString, key, n);
    keyInUse = 1;
}

const char* ArcCopyKeyString(char* buffer)
{
    std::lock_guard<std::mutex> guard(keyLock);
    if (!keyInUse) return nullptr;
    memcpy(buffer, keyString, sizeof keyString);
    return buffer;
}

void ArcMakeKey(const char* text, ArchiveKey* out)
{
    uint8_t raw[kArcKeyBytes];
    size_t n = text ? strnlen(text, kArcKeyBytes) : 0;
    // An empty string has nothing to repeat: it makes the same key as no string.
    if (n == 0) {
        memset(raw, kArcKeyFillByte, sizeof raw);
    } else {
        for (int i = 0; i < kArcKeyBytes; i++) raw[i] = static_cast<uint8_t>(text[i % n]);
    }
    for (int i = 0; i < kArcKeyBytes; i++) out->bytes[i] = ArcTransformKeyByte(i, raw[i]);
}

void ArcFallbackKey(ArchiveKey* out)
{
    memset(out->bytes, kArcFallbackKeyByte, sizeof out->bytes);
}

void ArcXorKey(void* buffer, uint64_t size, uint64_t phase, const ArchiveKey& key)
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    unsigned k = static_cast<unsigned>(phase % kArcKeyBytes);
    // Bytes one by one up to the first key index 0 ...
    while (size > 0 && k != 0) {
        *p++ ^= key.bytes[k];
        k = (k + 1) % kArcKeyBytes;
        size--;
    }
    // ... then 48-byte blocks (four whole keys) as 16-byte vectors, two blocks a step ...
    const WideKey wide = MakeWideKey(key);
    while (size >= 96) {
        XorBlock48(p, wide);
        XorBlock48(p + 48, wide);
        p += 96;
        size -= 96;
    }
    if (size >= 48) {
        XorBlock48(p, wide);
        p += 48;
        size -= 48;
    }
    // ... and the rest one by one.
    for (uint64_t i = 0; i < size; i++) p[i] ^= key.bytes[i % kArcKeyBytes];
}

int ArcReadKeyed(void* buffer, uint64_t size, StreamHandle file, const ArchiveKey& key, uint64_t phase)
{
    if (phase == kArcNone64) {
        int64_t at = PlainFileTell(file);
        if (at < 0) return -1;
        phase = static_cast<uint64_t>(at);
    }
    if (size == 0) return 0;
    if (PlainFileRead(buffer, static_cast<size_t>(size), 1, file) != 1) return -1;
    while (PlainFileIdleCheck(file) != 1) ArcSleep(1);
    ArcXorKey(buffer, size, phase, key);
    return 0;
}

namespace {

// XORs the members below one directory record. The tables were checked at open, so the
// records, entries and member ranges all lie inside the image, and the tree has no cycle. The
// tree is walked with a stack of its own: a crafted archive may nest folders deeper than the
// call stack could follow.
void DescrambleTree(ArchiveState* archive, const uint8_t* root)
{
    size_t entryBytes = ArcEntryBytes(archive);
    std::vector<const uint8_t*> pending{root};
    while (!pending.empty()) {
        ArcDirectory dir = ArcReadDirectory(archive, pending.back());
        pending.pop_back();
        for (uint64_t i = 0; i < dir.entryCount; i++) {
            const uint8_t* raw = archive->fileTable + (dir.firstEntry + i * entryBytes);
            ArcEntry e = ArcReadEntry(archive, raw);
            if (e.attributes & kArcAttrDirectory) {
                pending.push_back(archive->directoryTable + e.dataAddress);
                continue;
            }
            // An empty member still has a compressed block when it is compressed: only members
            // with no bytes at all are skipped, so that every block is readable in memory.
            uint64_t bytes = ArcEntryIsCompressed(archive, e) ? e.compressedSize : e.dataSize;
            if (bytes == 0) continue;
            ArcXorKey(archive->image + archive->header.dataStart + e.dataAddress, bytes, e.dataSize, archive->key);
        }
    }
}

} // namespace

int ArcDescrambleAll32(ArchiveState* archive, const uint8_t* directory)
{
    if (!archive->memoryResident || !archive->image) return -1;
    if (archive->layout != 1 || archive->header.version < 5) return 0;
    DescrambleTree(archive, directory);
    return 0;
}

int ArcDescrambleAll64(ArchiveState* archive, const uint8_t* directory)
{
    if (!archive->memoryResident || !archive->image) return -1;
    if (archive->layout != 0) return 0;
    DescrambleTree(archive, directory);
    return 0;
}
