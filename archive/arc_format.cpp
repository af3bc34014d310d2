// The archive format: reading and checking the header and the tables, characters of the
// archive's code page, search names, and the directory operations (change directory, member
// lookup, pattern split, wildcard match, listing).
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_set>
#include <vector>

#include "archive/arc_local.h"
#include "kit/kit_codepage.h"

namespace {

uint16_t Le16(const uint8_t* p)
{
    // Little-endian reads that do not depend on the host's byte order. For example, bytes 34 12
    // give 0x1234.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Le64(const uint8_t* p)
{
    return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

uint64_t Widen32(uint32_t v)
{
    // Maps the 32-bit "none" marker to the 64-bit one, so both layouts compare against kArcNone64.
    return v == kArcNone32 ? kArcNone64 : v;
}

// a + b <= limit, without overflow.
bool FitsIn(uint64_t a, uint64_t b, uint64_t limit)
{
    // Checking a <= limit first keeps limit - a from wrapping. For example, a=10, b=5, limit=12
    // fails because 5 > 2.
    return a <= limit && b <= limit - a;
}

} // namespace

// ---- Entries and records ------------------------------------------------------------------

size_t ArcEntryBytes(const ArchiveState* archive)
{
    if (archive->layout == 0) return kArcEntryBytes64;
    // Layout 1 entries of versions 0 and 1 are the short form with no compressed size.
    return archive->header.version <= 1 ? kArcEntryBytesV0 : kArcEntryBytesV2;
}

size_t ArcDirectoryBytes(const ArchiveState* archive)
{
    return archive->layout == 0 ? kArcDirRecordBytes64 : kArcDirRecordBytes32;
}

ArcEntry ArcReadEntry(const ArchiveState* archive, const uint8_t* p)
{
    ArcEntry e;
    if (archive->layout == 0) {
        e.nameAddress = Le64(p);
        e.attributes = Le64(p + 8);
        e.creationTime = Le64(p + 16);
        e.lastAccessTime = Le64(p + 24);
        e.lastWriteTime = Le64(p + 32);
        e.dataAddress = Le64(p + 40);
        e.dataSize = Le64(p + 48);
        e.compressedSize = Le64(p + 56);
        return e;
    }
    e.nameAddress = Le32(p);
    e.attributes = Le32(p + 4);
    e.creationTime = Le64(p + 8);
    e.lastAccessTime = Le64(p + 16);
    e.lastWriteTime = Le64(p + 24);
    e.dataAddress = Le32(p + 32);
    e.dataSize = Le32(p + 36);
    // Before version 2 no compressed size is stored, so the entry reads as not compressed.
    e.compressedSize = archive->header.version >= 2 ? Widen32(Le32(p + 40)) : kArcNone64;
    return e;
}

ArcDirectory ArcReadDirectory(const ArchiveState* archive, const uint8_t* p)
{
    ArcDirectory d;
    if (archive->layout == 0) {
        d.ownEntry = Le64(p);
        d.parent = Le64(p + 8);
        d.entryCount = Le64(p + 16);
        d.firstEntry = Le64(p + 24);
    } else {
        // Both links are widened so a root's missing parent reads as kArcNone64 in either layout.
        d.ownEntry = Widen32(Le32(p));
        d.parent = Widen32(Le32(p + 4));
        d.entryCount = Le32(p + 8);
        d.firstEntry = Le32(p + 12);
    }
    return d;
}

bool ArcEntryIsCompressed(const ArchiveState* archive, const ArcEntry& entry)
{
    return archive->header.version >= 2 && entry.compressedSize != kArcNone64;
}

// ---- Characters of the archive's code page ------------------------------------------------

int ArcUnitBytes(int codePage)
{
    // 1200 and 1201 are UTF-16 little- and big-endian. 32766 and 32767 are the two code pages that
    // ArcConversionCodePage maps to UTF-32.
    if (codePage == 1200 || codePage == 1201) return 2;
    if (codePage == 32766 || codePage == 32767) return 4;
    return 1;
}

int ArcConversionCodePage(int codePage)
{
    switch (codePage) {
    case 32764: return 1252;
    case 32766: return CP_UTF32LE;
    case 32767: return CP_UTF32BE;
    default: return codePage;
    }
}

// The width of the character at p: a full unit for the wide code pages, and lead-byte ranges for
// the multi-byte ones. For example, in 932 a lead byte 0x82 followed by a terminator gives 1, not
// 2.
int ArcCharBytes(int codePage, const uint8_t* p)
{
    int unit = ArcUnitBytes(codePage);
    if (unit != 1) return unit;
    uint8_t c = p[0];
    int n = 1;
    switch (codePage) {
    case 932:
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) n = 2;
        break;
    case 936:
    case 949:
    case 950:
        if (c >= 0x81 && c <= 0xFE) n = 2;
        break;
    case 65001:
        if (c >= 0xC0 && c <= 0xDF) n = 2;
        else if (c >= 0xE0 && c <= 0xEF) n = 3;
        else if (c >= 0xF0 && c <= 0xF7) n = 4;
        break;
    default:
        break;
    }
    // Never step over a terminator: a lead byte at the end of the text stands alone.
    for (int i = 1; i < n; i++)
        if (p[i] == 0) return i;
    return n;
}

uint32_t ArcCharValue(int codePage, const uint8_t* p, int bytes)
{
    int unit = ArcUnitBytes(codePage);
    uint32_t v;
    // A character wider than one unit yields 0x10000, which never equals an ASCII character or the
    // terminator.
    if (bytes != unit) return 0x10000;
    switch (codePage) {
    case 1200: v = Le16(p); break;
    case 1201: v = static_cast<uint32_t>(p[0] << 8 | p[1]); break;
    case 32766: v = Le32(p); break;
    case 32767: v = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; break;
    default: v = p[0]; break;
    }
    // ASCII values stay as they are. Any other value becomes 0x100 or more, so it can never be
    // mistaken for '\\', '/', '*', '?' or ':'. For example, UTF-16 0x3042 gives 0x3142.
    return v < 0x80 ? v : 0x100 | (v & 0xFFFF);
}

namespace {

// Writes an ASCII character as one unit of the code page; returns the bytes written.
int PutAscii(int codePage, uint32_t value, uint8_t* out)
{
    int unit = ArcUnitBytes(codePage);
    memset(out, 0, static_cast<size_t>(unit));
    bool bigEndian = codePage == 1201 || codePage == 32767;
    // For example, 'A' in 1201 becomes 00 41, and in 1200 it becomes 41 00.
    out[bigEndian ? unit - 1 : 0] = static_cast<uint8_t>(value);
    return unit;
}

uint32_t CharAt(int codePage, const uint8_t* p, int* bytes)
{
    *bytes = ArcCharBytes(codePage, p);
    return ArcCharValue(codePage, p, *bytes);
}

bool IsSeparator(uint32_t c)
{
    return c == '\\' || c == '/';
}

// The length in bytes of a terminated text of the code page (without the terminator).
size_t TextBytes(int codePage, const uint8_t* p)
{
    size_t n = 0;
    int b;
    while (CharAt(codePage, p + n, &b) != 0) n += static_cast<size_t>(b);
    return n;
}

// Upper-cases the ASCII letters of a terminated text in place.
void UpperAscii(int codePage, uint8_t* p)
{
    int b;
    uint32_t c;
    while ((c = CharAt(codePage, p, &b)) != 0) {
        // An ASCII letter takes exactly one unit, so the rewrite never changes the text's length.
        if (c >= 'a' && c <= 'z') PutAscii(codePage, c - 'a' + 'A', p);
        p += b;
    }
}

bool TextIs(int codePage, const uint8_t* p, const char* ascii)
{
    int b;
    for (; *ascii; ascii++) {
        // Each character must match exactly, and the text must end where the ASCII text ends.
        if (CharAt(codePage, p, &b) != static_cast<uint8_t>(*ascii)) return false;
        p += b;
    }
    return CharAt(codePage, p, &b) == 0;
}

} // namespace

// ---- Reading the header and checking the tables ---------------------------------------------

int ArcReadRegion(ArchiveState* archive, uint64_t offset, void* buffer, uint64_t n, uint64_t phase)
{
    // The range is checked against fileSize before any read. The bytes are descrambled with the
    // phase of their first byte, and a zero length reads nothing.
    if (!FitsIn(offset, n, archive->fileSize)) return -1;
    if (archive->file) {
        if (n > 0 && PlainFileReadAt(archive->file, buffer, static_cast<size_t>(n), static_cast<int64_t>(offset)) !=
                         static_cast<int64_t>(n))
            return -1;
    } else if (archive->image) {
        memcpy(buffer, archive->image + offset, static_cast<size_t>(n));
    } else {
        return -1;
    }
    ArcXorKey(buffer, n, phase, archive->key);
    return 0;
}

int ArcReadHeader(ArchiveState* archive, const char* keyString)
{
    // If the magic does not match with the key from keyString, the fallback key is tried once
    // before the archive is refused.
    ArcMakeKey(keyString, &archive->key);
    uint8_t head[kArcHeaderBytesV6];
    if (ArcReadRegion(archive, 0, head, 4, 0) != 0) return -1;
    if (Le16(head) != kArcMagic) {
        ArcFallbackKey(&archive->key);
        if (ArcReadRegion(archive, 0, head, 4, 0) != 0 || Le16(head) != kArcMagic) return -1;
    }
    ArchiveHeader& h = archive->header;
    h.magic = Le16(head);
    h.version = Le16(head + 2);
    if (h.version > kArcMaxVersion) return -1;
    if (h.version < 6) {
        archive->layout = 1;
        // The header size depends on the version. The 4 bytes already read (magic and version) are
        // skipped, and phase 4 continues the stream at that offset.
        size_t rest = (h.version <= 3 ? kArcHeaderBytesV0 : kArcHeaderBytesV4) - 4;
        if (ArcReadRegion(archive, 4, head + 4, rest, 4) != 0) return -1;
        h.headerBlockSize = Le32(head + 4);
        h.dataStart = Le32(head + 8);
        h.headerBlockOffset = Le32(head + 12);
        h.fileTableOffset = Le32(head + 16);
        h.directoryTableOffset = Le32(head + 20);
        h.codePage = h.version >= 4 ? Le32(head + 24) : 0;
        // An unknown or missing code page falls back to 932.
        archive->codePage = h.version >= 4 && ArcIsKnownCodePage(h.codePage) ? static_cast<int>(h.codePage) : 932;
    } else {
        archive->layout = 0;
        if (ArcReadRegion(archive, 4, head + 4, kArcHeaderBytesV6 - 4, 4) != 0) return -1;
        h.headerBlockSize = Le32(head + 4);
        h.dataStart = Le64(head + 8);
        h.headerBlockOffset = Le64(head + 16);
        h.fileTableOffset = Le64(head + 24);
        h.directoryTableOffset = Le64(head + 32);
        h.codePage = Le64(head + 40);
        archive->codePage = ArcIsKnownCodePage(h.codePage) ? static_cast<int>(h.codePage) : 932;
    }
    // Everything the tables need must lie inside the file, with the root's record inside
    // the header block.
    if (!FitsIn(h.headerBlockOffset, h.headerBlockSize, archive->fileSize)) return -1;
    if (h.dataStart > archive->fileSize) return -1;
    // Only the start of the file table is checked here; ArcCheckTables checks each directory's
    // entries.
    if (h.fileTableOffset > h.headerBlockSize) return -1;
    if (!FitsIn(h.directoryTableOffset, ArcDirectoryBytes(archive), h.headerBlockSize)) return -1;
    return 0;
}

namespace {

// A name entry must lie in the header block with both of its forms terminated inside it.
bool NameEntryIsSound(const ArchiveState* archive, uint64_t address)
{
    uint64_t blockSize = archive->header.headerBlockSize;
    if (!FitsIn(address, 4, blockSize)) return false;
    const uint8_t* p = archive->nameTable + address;
    uint64_t units = Le16(p);
    if (units == 0 || !FitsIn(address + 4, units * 8, blockSize)) return false;
    int unit = ArcUnitBytes(archive->codePage);
    uint64_t formBytes = units * 4;
    for (int form = 0; form < 2; form++) {
        const uint8_t* text = p + 4 + form * formBytes;
        bool terminated = false;
        for (uint64_t i = 0; i + static_cast<uint64_t>(unit) <= formBytes && !terminated; i += static_cast<uint64_t>(unit)) {
            bool zero = true;
            for (int k = 0; k < unit; k++)
                if (text[i + static_cast<uint64_t>(k)] != 0) zero = false;
            terminated = zero;
        }
        if (!terminated) return false;
    }
    return true;
}

bool MemberRangeIsSound(const ArchiveState* archive, const ArcEntry& e)
{
    uint64_t start = archive->header.dataStart;
    if (!FitsIn(start, e.dataAddress, archive->fileSize)) return false;
    uint64_t at = start + e.dataAddress;
    bool compressed = ArcEntryIsCompressed(archive, e);
    // A compressed member occupies compressedSize bytes in the file; any other member occupies
    // dataSize bytes.
    uint64_t bytes = compressed ? e.compressedSize : e.dataSize;
    if (!FitsIn(at, bytes, archive->fileSize)) return false;
    // Member bytes are descrambled in place in memory: they must not overlap the header block.
    const ArchiveHeader& h = archive->header;
    if (bytes > 0 && at < h.headerBlockOffset + h.headerBlockSize && h.headerBlockOffset < at + bytes) return false;
    if (!compressed) return true;
    if (e.compressedSize < kArcLzHeaderBytes) return false;
    // No block can decode to more than its tokens can carry.
    uint64_t tokens = e.compressedSize - kArcLzHeaderBytes;
    return e.dataSize <= tokens * kArcLzMaxExpansionPerByte;
}

} // namespace

void ArcSetTablePlaces(ArchiveState* archive)
{
    const ArchiveHeader& h = archive->header;
    // The name table starts the block, and the other offsets are relative to the block. The
    // current directory goes back to the root record at the start of the directory table.
    archive->nameTable = archive->headerBlock;
    archive->fileTable = archive->headerBlock + h.fileTableOffset;
    archive->directoryTable = archive->headerBlock + h.directoryTableOffset;
    archive->currentDirectory = archive->directoryTable;
}

uint64_t ArcHeaderBlockPhase(const ArchiveState* archive)
{
    // For versions up to 4 the phase is the block's file offset; later versions scramble the block
    // from phase 0.
    return archive->header.version <= 4 ? archive->header.headerBlockOffset : 0;
}

uint64_t ArcMemberPhase(const ArchiveState* archive, uint64_t dataAddress, uint64_t dataSize, uint64_t position)
{
    // Versions 0 to 4 are one XOR stream keyed by file offset; later ones key each member
    // on its own, starting at its data size.
    if (archive->header.version <= 4) return archive->header.dataStart + dataAddress + position;
    // For example, in version 4 with dataStart 100, dataAddress 20 and position 5, the phase is
    // 125, the byte's file offset. In version 5 with dataSize 300 the phase is 305.
    return dataSize + position;
}

int ArcCheckTables(ArchiveState* archive)
{
    const ArchiveHeader& h = archive->header;
    uint64_t blockSize = h.headerBlockSize;
    // A depth-first walk from the root record at 0, whose expected parent is none. Each directory
    // record must fit, link back to the directory that listed it, and hold entries inside the file
    // table. Each entry needs a sound name, each subdirectory must be new, and each member must
    // lie in range.
    ArcSetTablePlaces(archive);

    size_t entryBytes = ArcEntryBytes(archive);
    size_t recordBytes = ArcDirectoryBytes(archive);
    // These subtractions cannot wrap: ArcReadHeader checked both offsets against the block size.
    uint64_t tableBytes = blockSize - h.fileTableOffset;
    uint64_t directoryBytes = blockSize - h.directoryTableOffset;
    // Each entry belongs to one directory: more entries visited than the file table holds
    // means directories share entries, which would also make the walk's work unbounded.
    uint64_t entriesLeft = tableBytes / entryBytes;

    struct Pending {
        uint64_t address;
        uint64_t parent;
    };
    std::vector<Pending> stack{{0, kArcNone64}};
    std::unordered_set<uint64_t> seen{0};
    while (!stack.empty()) {
        Pending dirAt = stack.back();
        stack.pop_back();
        if (!FitsIn(dirAt.address, recordBytes, directoryBytes)) return -1;
        ArcDirectory dir = ArcReadDirectory(archive, archive->directoryTable + dirAt.address);
        // A record reached from a directory other than its stored parent is refused. Going up with
        // ".." therefore always leads back the way the walk came.
        if (dir.parent != dirAt.parent) return -1;
        if (dir.entryCount > entriesLeft) return -1;
        entriesLeft -= dir.entryCount;
        // The count is compared after a division, so entryCount * entryBytes is never formed and
        // cannot overflow.
        if (dir.firstEntry > tableBytes || dir.entryCount > (tableBytes - dir.firstEntry) / entryBytes) return -1;
        for (uint64_t i = 0; i < dir.entryCount; i++) {
            ArcEntry e = ArcReadEntry(archive, archive->fileTable + dir.firstEntry + i * entryBytes);
            if (!NameEntryIsSound(archive, e.nameAddress)) return -1;
            if (e.attributes & kArcAttrDirectory) {
                if (!seen.insert(e.dataAddress).second) return -1;   // a cycle or a shared record
                stack.push_back({e.dataAddress, dirAt.address});
            } else if (!MemberRangeIsSound(archive, e)) {
                return -1;
            }
        }
    }
    return 0;
}

// ---- Search names -----------------------------------------------------------------------------

int ArcMakeSearchName(ArchiveState* archive, SearchName* out, const uint8_t* component, size_t* consumed)
{
    int cp = archive->codePage;
    size_t n = 0;
    int b;
    uint32_t c;
    memset(out, 0, sizeof *out);
    bool fits = true;
    while ((c = CharAt(cp, component + n, &b)) != 0 && !IsSeparator(c)) {
        // At least one zero byte always stays after the name. Once a character does not fit, none
        // after it is copied.
        if (n + static_cast<size_t>(b) > sizeof out->name - 1) fits = false;
        if (fits) {
            if (c >= 'a' && c <= 'z') PutAscii(cp, c - 'a' + 'A', out->name + n);
            else memcpy(out->name + n, component + n, static_cast<size_t>(b));
        }
        n += static_cast<size_t>(b);
    }
    if (consumed) *consumed = n;
    if (!fits) {
        memset(out, 0, sizeof *out);
        return -1;
    }
    uint16_t sum = 0;
    // The sum adds the name's bytes modulo 65536, matching the sum stored in each name entry.
    for (size_t i = 0; i < n; i++) sum = static_cast<uint16_t>(sum + out->name[i]);
    out->sum = sum;
    // The unit count is the number of 4-byte units that hold the name plus at least one zero byte.
    // For example, n=2 gives 1 and n=4 gives 2.
    out->units = static_cast<uint16_t>((n + 4) / 4);
    return 0;
}

namespace {

bool NameEquals(const ArchiveState* archive, uint64_t nameAddress, const SearchName* name)
{
    const uint8_t* p = archive->nameTable + nameAddress;
    // The count and sum are cheap first tests. The compare then covers all units*4 bytes, so the
    // stored padding must be zero as well.
    if (Le16(p) != name->units || Le16(p + 2) != name->sum) return false;
    return memcmp(p + 4, name->name, static_cast<size_t>(name->units) * 4) == 0;
}

const uint8_t* EntryAt(const ArchiveState* archive, const ArcDirectory& dir, uint64_t i)
{
    return archive->fileTable + dir.firstEntry + i * ArcEntryBytes(archive);
}

// The first entry of the current directory with the name, a directory or not as asked.
const uint8_t* FindEntry(ArchiveState* archive, const SearchName* name, bool directory)
{
    // A linear scan of the current directory; the first match wins.
    ArcDirectory dir = ArcReadDirectory(archive, archive->currentDirectory);
    for (uint64_t i = 0; i < dir.entryCount; i++) {
        const uint8_t* raw = EntryAt(archive, dir, i);
        ArcEntry e = ArcReadEntry(archive, raw);
        if (((e.attributes & kArcAttrDirectory) != 0) == directory && NameEquals(archive, e.nameAddress, name))
            return raw;
    }
    return nullptr;
}

int FindSubdirectoryLoaded(ArchiveState* archive, const SearchName* name)
{
    const uint8_t* raw = FindEntry(archive, name, true);
    if (!raw) return -1;
    // The current directory moves only on success.
    archive->currentDirectory = archive->directoryTable + ArcReadEntry(archive, raw).dataAddress;
    return 0;
}

// Walks the components of path up to stop: an empty component goes to the root, every other
// one must be a subdirectory; a separator at the end is ignored.
int WalkDirectories(ArchiveState* archive, const uint8_t* path, const uint8_t* stop, SearchName* lastName)
{
    int cp = archive->codePage;
    int b;
    SearchName local;
    SearchName* name = lastName ? lastName : &local;
    const uint8_t* p = path;
    while (p < stop) {
        uint32_t c = CharAt(cp, p, &b);
        if (c == 0) break;
        if (IsSeparator(c)) {
            archive->currentDirectory = archive->directoryTable;
            p += b;
            continue;
        }
        size_t n;
        if (ArcMakeSearchName(archive, name, p, &n) != 0) return -1;
        if (FindSubdirectoryLoaded(archive, name) != 0) return -1;
        p += n;
        if (p < stop && IsSeparator(CharAt(cp, p, &b))) p += b;
    }
    return 0;
}

// The place of the last separator of a terminated text (or null), and its end.
const uint8_t* LastSeparator(int codePage, const uint8_t* p, const uint8_t** end, bool colonToo)
{
    // With colonToo set, ':' also splits, as it does for search patterns. The result is null when
    // the text has no separator.
    const uint8_t* last = nullptr;
    int b;
    uint32_t c;
    while ((c = CharAt(codePage, p, &b)) != 0) {
        if (IsSeparator(c) || (colonToo && c == ':')) last = p;
        p += b;
    }
    if (end) *end = p;
    return last;
}

} // namespace

int ArcFindSubdirectory(ArchiveState* archive, const SearchName* name)
{
    ArcWaitWholeLoad(archive);
    return FindSubdirectoryLoaded(archive, name);
}

int ArcChangeDirectory(ArchiveState* archive, const char* pathText, SearchName* lastName)
{
    ArcWaitWholeLoad(archive);
    int cp = archive->codePage;
    const uint8_t* path = reinterpret_cast<const uint8_t*>(pathText);
    // ".", a lone separator and ".." are special only as the whole text. Inside a longer path they
    // are looked up as ordinary names.
    if (TextIs(cp, path, ".")) return 0;
    if (TextIs(cp, path, "\\") || TextIs(cp, path, "/")) {
        archive->currentDirectory = archive->directoryTable;
        return 0;
    }
    if (TextIs(cp, path, "..")) {
        ArcDirectory dir = ArcReadDirectory(archive, archive->currentDirectory);
        if (dir.parent == kArcNone64) return -1;
        archive->currentDirectory = archive->directoryTable + dir.parent;
        return 0;
    }
    const uint8_t* end;
    // With no separator the path is a single name, and lastName receives the search name that was
    // built.
    if (!LastSeparator(cp, path, &end, false)) {
        SearchName local;
        SearchName* name = lastName ? lastName : &local;
        if (ArcMakeSearchName(archive, name, path, nullptr) != 0) return -1;
        return FindSubdirectoryLoaded(archive, name);
    }
    return WalkDirectories(archive, path, end, lastName);
}

const uint8_t* ArcLookupFile(ArchiveState* archive, const char* memberPath)
{
    int cp = archive->codePage;
    const uint8_t* path = reinterpret_cast<const uint8_t*>(memberPath);
    // The lookup starts from the current directory, or from the root for a leading separator, and
    // restores the current directory whatever happens. For example, "DATA\\A.BIN" walks into DATA
    // and then looks for a member A.BIN there.
    uint8_t* kept = archive->currentDirectory;
    const uint8_t* result = nullptr;
    const uint8_t* sep = LastSeparator(cp, path, nullptr, false);
    const uint8_t* last = path;
    bool walked = true;
    if (sep) {
        // The last component starts just past the separator character, whatever its width.
        last = sep + ArcCharBytes(cp, sep);
        walked = WalkDirectories(archive, path, last, nullptr) == 0;
    }
    SearchName name;
    int b;
    // An empty last component, as in a path ending in a separator, finds nothing. Only an entry
    // that is not a directory matches.
    if (walked && CharAt(cp, last, &b) != 0 && ArcMakeSearchName(archive, &name, last, nullptr) == 0)
        result = FindEntry(archive, &name, false);
    archive->currentDirectory = kept;
    return result;
}

const uint8_t* ArcLookupFile32(ArchiveState* archive, const char* memberPath)
{
    // Gives null when the archive has the other layout.
    return archive->layout == 1 ? ArcLookupFile(archive, memberPath) : nullptr;
}

const uint8_t* ArcLookupFile64(ArchiveState* archive, const char* memberPath)
{
    return archive->layout == 0 ? ArcLookupFile(archive, memberPath) : nullptr;
}

// ---- Patterns ---------------------------------------------------------------------------------

int ArcSplitPath(ArchiveState* archive, const char* patternText, char* name, size_t nameBytes, char* directory,
                 size_t directoryBytes)
{
    int cp = archive->codePage;
    size_t unit = static_cast<size_t>(ArcUnitBytes(cp));
    const uint8_t* pattern = reinterpret_cast<const uint8_t*>(patternText);
    const uint8_t* end;
    // The split is at the last separator or colon. For example, "SE\\*.OGG" gives directory "SE"
    // and name "*.OGG". Either output buffer may be null to skip that part, and each part is
    // terminated with a full all-zero unit.
    const uint8_t* sep = LastSeparator(cp, pattern, &end, true);
    const uint8_t* nameStart = sep ? sep + ArcCharBytes(cp, sep) : pattern;
    size_t nameLen = static_cast<size_t>(end - nameStart);
    size_t dirLen = sep ? static_cast<size_t>(sep - pattern) : 0;
    // A part left out or cut would name another directory (the current one, or a shorter
    // path): a pattern whose parts do not fit is refused whole.
    if ((name && nameLen + unit > nameBytes) || (directory && dirLen + unit > directoryBytes)) {
        WriteLogLine("archive search refused: its pattern does not fit the search buffers\n");
        return -1;
    }
    if (name) {
        memcpy(name, nameStart, nameLen);
        memset(name + nameLen, 0, unit);
    }
    if (directory) {
        memcpy(directory, pattern, dirLen);
        memset(directory + dirLen, 0, unit);
    }
    return 0;
}

// Returns 0 on a match and -1 otherwise. Characters are compared as bytes, so case must agree;
// callers upper-case the pattern, and the stored form is upper-cased. '?' matches one character of
// any width. For example, "*.OGG" against "BGM.OGG" skips to the first '.', and "OGG" then
// matches.
int ArcWildcardMatch(ArchiveState* archive, const uint8_t* name, const uint8_t* pattern)
{
    int cp = archive->codePage;
    int nb, pb;
    auto same = [](const uint8_t* a, int ab, const uint8_t* b, int bb) { return ab == bb && memcmp(a, b, static_cast<size_t>(ab)) == 0; };
    uint32_t nc;
    while ((nc = CharAt(cp, name, &nb)) != 0) {
        uint32_t pc = CharAt(cp, pattern, &pb);
        // Name left over with the pattern ended means no match.
        if (pc == 0) return -1;
        if (pc == '*') {
            while ((pc = CharAt(cp, pattern, &pb)) == '*') pattern += pb;
            if (pc == 0) return 0;
            // No backtracking: the first place where the following character appears.
            while ((nc = CharAt(cp, name, &nb)) != 0 && !same(name, nb, pattern, pb)) name += nb;
            if (nc == 0) return -1;
        } else if (pc != '?' && !same(name, nb, pattern, pb)) {
            return -1;
        }
        name += nb;
        pattern += pb;
    }
    uint32_t pc;
    while ((pc = CharAt(cp, pattern, &pb)) == '*') pattern += pb;
    return pc == 0 ? 0 : -1;
}

// ---- Listing ----------------------------------------------------------------------------------

namespace {

void FileTimeToSix(uint64_t fileTime, int* six)
{
    // FILETIME counts 100 ns units since 1601-01-01 UTC.
    int64_t seconds = static_cast<int64_t>(fileTime / 10000000ULL) - 11644473600LL;
    // For example, 116444736000000000 becomes 0 seconds, the Unix epoch. LocalTimeFields fills the
    // six fields.
    LocalTimeFields(seconds, six);
}

void FillRecord(ArchiveState* archive, const ArcEntry& e, FileFindRecord* out)
{
    memset(out, 0, sizeof *out);
    const uint8_t* p = archive->nameTable + e.nameAddress;
    uint64_t units = Le16(p);
    // The listed name is the second, as-written form, converted to UTF-16LE. A failed conversion
    // leaves an empty name.
    const uint8_t* written = p + 4 + units * 4;
    size_t len = TextBytes(archive->codePage, written);
    if (ConvertCodePageBuffer(ArcConversionCodePage(archive->codePage), written, len, CP_UTF16LE, out->name,
                              sizeof out->name) < 0)
        out->name[0] = 0;
    out->directory = (e.attributes & kArcAttrDirectory) ? 1 : 0;
    // The size is the decoded size, even for a compressed member.
    out->size = static_cast<int64_t>(e.dataSize);
    FileTimeToSix(e.creationTime, out->creationTime);
    FileTimeToSix(e.lastWriteTime, out->lastWriteTime);
}

void FillDotRecord(const char* dots, FileFindRecord* out)
{
    memset(out, 0, sizeof *out);
    for (int i = 0; dots[i]; i++) out->name[i] = static_cast<char16_t>(dots[i]);
    out->directory = 1;
}

} // namespace

ArchiveSearch* ArcFindFirstInArchive(ArchiveState* archive, const char* pattern, FileFindRecord* out)
{
    ArcWaitWholeLoad(archive);
    // Both pattern parts are upper-cased to compare with the stored upper-cased names. The
    // directory part is resolved from the current directory, which is restored on every path.
    ArchiveSearch* search = new (std::nothrow) ArchiveSearch{};
    if (!search) return nullptr;
    search->archive = archive;
    // ArcSplitPath refuses parts longer than these zeroed buffers.
    uint8_t name[kArcPatternBytes] = {};
    uint8_t directory[kArcPatternBytes] = {};
    if (ArcSplitPath(archive, pattern, reinterpret_cast<char*>(name), sizeof name, reinterpret_cast<char*>(directory),
                     sizeof directory) != 0) {
        delete search;
        return nullptr;
    }
    UpperAscii(archive->codePage, name);
    UpperAscii(archive->codePage, directory);
    uint8_t* kept = archive->currentDirectory;
    int b;
    if (CharAt(archive->codePage, directory, &b) != 0 &&
        ArcChangeDirectory(archive, reinterpret_cast<const char*>(directory), nullptr) != 0) {
        archive->currentDirectory = kept;
        delete search;
        return nullptr;
    }
    search->directory = archive->currentDirectory;
    archive->currentDirectory = kept;
    memcpy(search->pattern, name, sizeof name);
    search->next = 0;
    // The first match is searched from index 0. next is then stepped past it, and null is returned
    // when nothing matches.
    if (ArcFindNextInArchive(search, out) != 0) {
        delete search;
        return nullptr;
    }
    search->next++;
    return search;
}

int ArcFindNextInArchive(ArchiveSearch* search, FileFindRecord* out)
{
    ArchiveState* archive = search->archive;
    int cp = archive->codePage;
    ArcDirectory dir = ArcReadDirectory(archive, search->directory);
    // The candidates are the entries, then ".", then ".." only below the root. For example, 3
    // entries with a parent give indices 0 to 4, where 3 is "." and 4 is "..".
    uint64_t candidates = dir.entryCount + (dir.parent == kArcNone64 ? 1 : 2);
    uint8_t dots[16];
    for (uint64_t i = search->next; i < candidates; i++) {
        if (i < dir.entryCount) {
            ArcEntry e = ArcReadEntry(archive, EntryAt(archive, dir, i));
            if (ArcWildcardMatch(archive, archive->nameTable + e.nameAddress + 4, search->pattern) != 0) continue;
            if (out) FillRecord(archive, e, out);
        } else {
            const char* text = i == dir.entryCount ? "." : "..";
            uint8_t* d = dots;
            // The dots are written in the archive's code page so that the matcher compares like
            // with like. ".." plus its terminator takes at most 12 of the 16 bytes.
            for (const char* t = text; *t; t++) d += PutAscii(cp, static_cast<uint8_t>(*t), d);
            PutAscii(cp, 0, d);
            if (ArcWildcardMatch(archive, dots, search->pattern) != 0) continue;
            if (out) FillDotRecord(text, out);
        }
        // next holds the index just found, not the one after it.
        search->next = i;
        return 0;
    }
    return -1;
}

void ArcFreeSearch(ArchiveSearch* search)
{
    // Frees only the search record; the archive it refers to is left as it is.
    delete search;
}
