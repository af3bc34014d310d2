// The archive packer: builds an archive image of any version (0 to 6) from a list of files,
// with stored or LZ-compressed members, scrambled with a key string, no key string, or the
// fallback key. Used by tools/archive.cpp and by the archive tests' fixtures.
//
// It is written independently of the reader: its own byte-by-byte XOR, key making and a
// plain greedy LZ encoder, sharing only the format's fixed values (archive/arc_format.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/arc_format.h"
#include "kit/kit_codepage.h"

namespace pack {

// Selects the key source in MakeKey: Fallback fills every key byte with one fixed value, String
// derives the key from Options::key, and None takes the fill-byte path.
enum class KeyMode { None, String, Fallback };

struct Options {
    int version = 6;
    bool compress = false;          // versions 2 to 6 only
    int codePage = 932;             // of the names; stored in versions 4 to 6
    uint64_t storedCodePage = 0;    // when non-zero, written in the header instead of codePage
    KeyMode keyMode = KeyMode::None;
    std::string key;                // the key string (bytes as given)
    uint64_t dataGap = 0;           // bytes between the header and the member data
};

struct File {
    // Empty segments, from leading, trailing or doubled slashes, are skipped when the tree is
    // built, and a repeated path names the same node.
    std::string path;               // inside the archive, "/"-separated, UTF-8
    std::vector<uint8_t> data;
    bool directory = false;         // an empty directory (directories of files are implied)
    uint64_t writeTime = 0;         // FILETIME
};

// Where things landed, for tests that damage a field on purpose. Offsets are absolute file
// offsets unless said otherwise.
struct Member {
    // Filled only after every entry is written, from a second walk of the tree.
    std::string path;
    uint64_t entryOffset;           // of its file entry
    uint64_t dataOffset;            // of its stored bytes or LZ block
    uint64_t storedBytes;           // bytes at dataOffset
    // The decoded size; in versions 5 and 6 it is also the starting key phase when Scramble XORs
    // this member's stored bytes.
    uint64_t dataSize;
    bool compressed;
};

struct Layout {
    uint64_t headerBytes = 0;
    // headerBytes plus Options::dataGap; the gap bytes stay zero.
    uint64_t dataStart = 0;
    // The header block follows all member data, so it is the image's last region.
    uint64_t headerBlockOffset = 0;
    uint64_t headerBlockSize = 0;
    uint64_t fileTableOffset = 0;       // relative to the header block
    uint64_t directoryTableOffset = 0;  // relative to the header block
    // Files only, in file-table order; directories go to directoryEntries.
    std::vector<Member> members;
    std::vector<uint64_t> directoryRecords;   // absolute offsets, root first
    std::vector<uint64_t> directoryEntries;   // absolute offsets of directory entries
};

// Fills key with kArcKeyBytes bytes: a cyclic repeat of the key string, or the fill byte when
// there is none, each passed through ArcTransformKeyByte with its index; Fallback skips the
// transform.
inline void MakeKey(const Options& o, uint8_t key[kArcKeyBytes])
{
    if (o.keyMode == KeyMode::Fallback) {
        for (int i = 0; i < kArcKeyBytes; i++) key[i] = kArcFallbackKeyByte;
        return;
    }
    uint8_t raw[kArcKeyBytes];
    // c_str() cuts the string at its first NUL byte, so bytes after an embedded zero never reach
    // the key.
    std::string k = o.keyMode == KeyMode::String ? std::string(o.key.c_str()) : std::string();
    if (k.size() > kArcKeyBytes) k.resize(kArcKeyBytes);
    for (int i = 0; i < kArcKeyBytes; i++)
        raw[i] = k.empty() ? kArcKeyFillByte : static_cast<uint8_t>(k[static_cast<size_t>(i) % k.size()]);
    for (int i = 0; i < kArcKeyBytes; i++) key[i] = ArcTransformKeyByte(i, raw[i]);
}

// XORs n bytes starting at key index phase modulo kArcKeyBytes, so p[i] uses key[(phase + i) %
// kArcKeyBytes]; applying it twice with the same phase restores the bytes.
inline void Xor(uint8_t* p, uint64_t n, uint64_t phase, const uint8_t key[kArcKeyBytes])
{
    for (uint64_t i = 0; i < n; i++) p[i] ^= key[(phase + i) % kArcKeyBytes];
}

// ---- LZ encoder: greedy, one hash slot per 4-byte prefix ----------------------------------

inline std::vector<uint8_t> LzEncode(const uint8_t* in, size_t n)
{
    // The escape is the least frequent byte value, ties going to the lowest value, so the literals
    // equal to it, which must be doubled, add the fewest bytes.
    size_t counts[256] = {};
    for (size_t i = 0; i < n; i++) counts[in[i]]++;
    uint8_t escape = 0;
    for (int b = 1; b < 256; b++)
        if (counts[b] < counts[escape]) escape = static_cast<uint8_t>(b);

    // The block starts with kArcLzHeaderBytes of header: decoded size at 0 and coded size (header
    // included) at 4, both filled in at the end, and the escape byte at 8.
    std::vector<uint8_t> out(kArcLzHeaderBytes);
    out[8] = escape;
    // A literal equal to the escape is written twice, which is how a decoder tells it from a
    // match.
    auto literal = [&](uint8_t b) {
        out.push_back(b);
        if (b == escape) out.push_back(escape);
    };
    // Hash chains over 4-byte prefixes; the longest of the first few candidates wins.
    constexpr int kHashBits = 16;
    constexpr int kChainDepth = 16;
    // head holds the newest position for each hash value and chain links each position to the
    // previous one with the same hash; -1 ends a chain.
    std::vector<int64_t> head(size_t(1) << kHashBits, -1);
    std::vector<int64_t> chain(n, -1);
    auto hash = [&](size_t i) {
        uint32_t v;
        memcpy(&v, in + i, 4);
        // Multiplicative hash of the 4 bytes at i, keeping the top kHashBits bits; it reads 4
        // bytes, so it is only called where i + 4 <= n.
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](size_t i) {
        uint32_t h = hash(i);
        chain[i] = head[h];
        head[h] = static_cast<int64_t>(i);
    };
    // Starting at 1 lets a first match at distance 1 use the repeat-distance form.
    size_t previousDistance = 1;
    size_t i = 0;
    while (i < n) {
        size_t bestLength = 0, bestDistance = 0;
        if (i + 4 <= n) {
            int64_t candidate = head[hash(i)];
            for (int depth = 0; depth < kChainDepth && candidate >= 0; depth++) {
                size_t c = static_cast<size_t>(candidate);
                // Chains run newest first, so distances only grow; once one exceeds the window,
                // the rest do too.
                if (i - c > kArcLzMaxDistance) break;
                size_t length = 0;
                while (i + length < n && length < kArcLzMaxMatch && in[c + length] == in[i + length]) length++;
                // Only matches of 4 or more bytes are coded; on equal length the earlier, nearer
                // candidate is kept.
                if (length >= 4 && length > bestLength) {
                    bestLength = length;
                    bestDistance = i - c;
                }
                candidate = chain[c];
            }
            // Inserted after the search so that position i never matches itself.
            insert(i);
        }
        if (bestLength == 0) {
            literal(in[i]);
            i++;
            continue;
        }
        // Code byte: bits 3 to 7 hold the low five bits of length minus 4, bit 2 flags an extra
        // length byte, bits 0 and 1 pick a 1-, 2- or 3-byte distance field, or 3 for the previous
        // distance. Length 40: field 36, code 0x20 | 4, extension byte 1.
        size_t lengthField = bestLength - 4;
        unsigned code = static_cast<unsigned>((lengthField & 31) << 3);
        bool extension = lengthField >= 32;
        if (extension) code |= 4;
        size_t field = bestDistance - 1;
        int fieldBytes;
        // The repeat form is refused when it would make the code 255, since the shift below would
        // then wrap it to 0.
        if (bestDistance == previousDistance && (code | 3) != 255) {
            code |= 3;
            fieldBytes = 0;
        } else if (field < 256) {
            fieldBytes = 1;
        } else if (field < 65536) {
            code |= 1;
            fieldBytes = 2;
        } else {
            code |= 2;
            fieldBytes = 3;
        }
        out.push_back(escape);
        // Codes at or above the escape are raised by one, so the byte after an escape equals the
        // escape only for a doubled literal.
        out.push_back(static_cast<uint8_t>(code >= escape ? code + 1 : code));
        if (extension) out.push_back(static_cast<uint8_t>(lengthField >> 5));
        // Distance minus 1, little-endian: distance 300 gives field 299, bytes 0x2B 0x01, with
        // code bit 0 set.
        for (int k = 0; k < fieldBytes; k++) out.push_back(static_cast<uint8_t>(field >> (8 * k)));
        previousDistance = bestDistance;
        // Positions inside the match are hashed too, so later matches can start in it; the last
        // three bytes have no full prefix and are skipped.
        for (size_t k = 1; k < bestLength && i + k + 4 <= n; k++) insert(i + k);
        i += bestLength;
    }
    uint32_t decoded = static_cast<uint32_t>(n), coded = static_cast<uint32_t>(out.size());
    memcpy(out.data(), &decoded, 4);
    memcpy(out.data() + 4, &coded, 4);
    return out;
}

// ---- Building the image -------------------------------------------------------------------

namespace detail {

// One path segment in the tree built by BuildPlain; children are ordered by their UTF-8 key, and
// that order fixes the entry order in the file table and in Layout::members.
struct Node {
    std::string name;               // in the archive's code page
    bool directory = false;
    const File* file = nullptr;
    std::map<std::string, Node> children;   // keyed by the UTF-8 name
    // Its index in breadth-first order times the record size, relative to the directory table.
    uint64_t recordAddress = 0;     // directories: their record's directory address
};

// Writes the low `bytes` bytes of value little-endian at v[at]; v must already be that long.
inline void Put(std::vector<uint8_t>& v, uint64_t at, uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; k++) v[at + static_cast<uint64_t>(k)] = static_cast<uint8_t>(value >> (8 * k));
}

// Bytes per code unit: 2 for 1200 and 1201, 4 for 32766 and 32767, which ConversionCodePage maps
// to UTF-32, else 1.
inline int UnitBytes(int cp)
{
    return cp == 1200 || cp == 1201 ? 2 : (cp == 32766 || cp == 32767) ? 4 : 1;
}

inline int ConversionCodePage(int cp)
{
    // Maps the archive's code-page numbers to ones the converter takes: 32764 converts as 1252,
    // 32766 and 32767 as little- and big-endian UTF-32.
    return cp == 32764 ? 1252 : cp == 32766 ? CP_UTF32LE : cp == 32767 ? CP_UTF32BE : cp;
}

inline std::string ToArchiveCodePage(const std::string& utf8, int cp)
{
    // Four bytes per input byte plus slack bounds the output; on a conversion error the UTF-8
    // bytes are kept as they are.
    std::vector<char> out(utf8.size() * 4 + 8);
    int n = ConvertCodePageBuffer(CP_UTF8, utf8.data(), utf8.size(), ConversionCodePage(cp), out.data(), out.size());
    if (n < 0) return utf8;
    return std::string(out.data(), static_cast<size_t>(n));
}

// Bytes of the character at p in the code page (ASCII letters matter only).
inline size_t CharLength(int cp, const std::string& s, size_t i)
{
    int unit = UnitBytes(cp);
    // For wide code pages every unit is taken as one character, surrogates included.
    if (unit > 1) return static_cast<size_t>(unit);
    uint8_t c = static_cast<uint8_t>(s[i]);
    size_t n = 1;
    // Shift-JIS lead bytes start two-byte characters, so a trail byte in the a-z range is never
    // taken as a letter.
    if (cp == 932 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))) n = 2;
    if ((cp == 936 || cp == 949 || cp == 950) && c >= 0x81 && c <= 0xFE) n = 2;
    if (cp == 65001) n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // Clamped so a lead byte at the end never runs past the string.
    return std::min(n, s.size() - i);
}

// Upper-cases ASCII a-z only where the letter is one whole code unit whose other bytes are zero:
// in UTF-16LE "a\0" becomes "A\0", while multi-byte characters are left alone.
inline std::string SearchForm(int cp, const std::string& name)
{
    std::string form = name;
    bool bigEndian = cp == 1201 || cp == 32767;
    int unit = UnitBytes(cp);
    for (size_t i = 0; i < form.size();) {
        size_t n = CharLength(cp, form, i);
        if (n == static_cast<size_t>(unit)) {
            // The letter's byte is the last of the unit in big-endian forms and the first
            // otherwise.
            size_t low = bigEndian ? i + n - 1 : i;
            bool ascii = true;
            for (size_t k = i; k < i + n; k++)
                if (k != low && form[k] != 0) ascii = false;
            char c = form[low];
            if (ascii && c >= 'a' && c <= 'z') form[low] = static_cast<char>(c - 'a' + 'A');
        }
        i += n;
    }
    return form;
}

} // namespace detail

// Builds the archive's bytes before scrambling.
inline std::vector<uint8_t> BuildPlain(const std::vector<File>& files, const Options& o, Layout* layout)
{
    using detail::Node;
    using detail::Put;
    // Version 6 widens offsets and sizes to 8-byte fields.
    const bool wide = o.version >= 6;
    // Names below version 4 are always encoded as 932, whatever Options::codePage says.
    const int cp = o.version >= 4 ? o.codePage : 932;
    const bool compress = o.compress && o.version >= 2;
    const uint64_t headerBytes = wide ? kArcHeaderBytesV6 : o.version >= 4 ? kArcHeaderBytesV4 : kArcHeaderBytesV0;
    const uint64_t entryBytes = wide ? kArcEntryBytes64 : o.version >= 2 ? kArcEntryBytesV2 : kArcEntryBytesV0;
    const uint64_t recordBytes = wide ? kArcDirRecordBytes64 : kArcDirRecordBytes32;
    const int field = wide ? 8 : 4;
    // none marks an absent value: the root's own entry and parent, or the stored size of an
    // uncompressed member.
    const uint64_t none = wide ? kArcNone64 : kArcNone32;

    Node root;
    root.directory = true;
    for (const File& f : files) {
        Node* at = &root;
        size_t start = 0;
        // Each segment between slashes becomes a node.
        while (start <= f.path.size()) {
            size_t slash = f.path.find('/', start);
            std::string part = f.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            bool last = slash == std::string::npos;
            if (!part.empty()) {
                // operator[] reuses an existing node, so files in the same folder share its node.
                Node& child = at->children[part];
                child.name = detail::ToArchiveCodePage(part, cp);
                // Every segment but the last, and the last one of a directory File, becomes a
                // directory.
                if (last && !f.directory) child.file = &f;
                else child.directory = true;
                at = &child;
            }
            if (last) break;
            start = slash + 1;
        }
    }

    // Directories breadth first: each one's entries lie together in the file table.
    std::vector<Node*> order{&root};
    // Indexing rather than iterating, because order grows inside the loop; map nodes do not move,
    // so the pointers stay valid.
    for (size_t i = 0; i < order.size(); i++)
        for (auto& [key, child] : order[i]->children)
            if (child.directory) order.push_back(&child);
    for (size_t i = 0; i < order.size(); i++) order[i]->recordAddress = i * recordBytes;

    std::vector<uint8_t> names;
    // Appends a name record: 2-byte unit count, 2-byte byte sum of the search form, then the
    // search form and the name, each in units × 4 bytes. units leaves at least one zero byte: a
    // 4-byte name takes 2 units, a 20-byte record.
    auto addName = [&](const std::string& name) {
        uint64_t at = names.size();
        uint64_t units = (name.size() + 4) / 4;
        std::string form = detail::SearchForm(cp, name);
        uint16_t sum = 0;
        // The sum wraps modulo 65536.
        for (char c : form) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
        names.resize(at + 4 + units * 8, 0);
        Put(names, at, units, 2);
        Put(names, at + 2, sum, 2);
        memcpy(names.data() + at + 4, form.data(), form.size());
        memcpy(names.data() + at + 4 + units * 4, name.data(), name.size());
        return at;
    };

    struct PendingEntry {
        Node* node;
        Node* parent;
        uint64_t nameAddress;
    };
    std::vector<PendingEntry> entries;
    std::vector<uint64_t> firstEntry(order.size()), entryCount(order.size());
    std::map<const Node*, uint64_t> ownEntry;
    // Each directory's entries are contiguous, in breadth-first directory order; firstEntry is a
    // byte offset within the file table.
    for (size_t d = 0; d < order.size(); d++) {
        firstEntry[d] = entries.size() * entryBytes;
        for (auto& [key, child] : order[d]->children) {
            // The offset of the entry naming this node in its parent, later written as the first
            // field of a directory's record.
            ownEntry[&child] = entries.size() * entryBytes;
            entries.push_back({&child, order[d], addName(child.name)});
        }
        entryCount[d] = order[d]->children.size();
    }
    while (names.size() % 4) names.push_back(0);

    // Member data.
    std::vector<uint8_t> data;
    std::vector<uint64_t> dataAddress(entries.size()), storedBytes(entries.size());
    std::vector<bool> compressed(entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        // Directories have no data; their entries take recordAddress instead.
        if (entries[i].node->directory) continue;
        const std::vector<uint8_t>& bytes = entries[i].node->file->data;
        // Compression, when on, applies to every member, even an empty one, which becomes a bare
        // LZ header.
        std::vector<uint8_t> payload = compress ? LzEncode(bytes.data(), bytes.size()) : bytes;
        // Addresses are relative to dataStart.
        dataAddress[i] = data.size();
        storedBytes[i] = payload.size();
        compressed[i] = compress;
        data.insert(data.end(), payload.begin(), payload.end());
    }

    // The header block is the name records, then the file table, then the directory table.
    const uint64_t fileTableOffset = names.size();
    const uint64_t directoryTableOffset = fileTableOffset + entries.size() * entryBytes;
    const uint64_t headerBlockSize = directoryTableOffset + order.size() * recordBytes;
    const uint64_t dataStart = headerBytes + o.dataGap;
    const uint64_t headerBlockOffset = dataStart + data.size();

    std::vector<uint8_t> out(headerBlockOffset + headerBlockSize, 0);
    Put(out, 0, kArcMagic, 2);
    Put(out, 2, static_cast<uint64_t>(o.version), 2);
    // The header block size is 4 bytes in every version.
    Put(out, 4, headerBlockSize, 4);
    Put(out, 8, dataStart, field);
    Put(out, 8 + field, headerBlockOffset, field);
    Put(out, 8 + 2 * field, fileTableOffset, field);
    Put(out, 8 + 3 * field, directoryTableOffset, field);
    // storedCodePage lets a header claim a code page other than the one the names were encoded in.
    if (o.version >= 4) Put(out, 8 + 4 * field, o.storedCodePage ? o.storedCodePage : static_cast<uint64_t>(o.codePage), field);
    memcpy(out.data() + dataStart, data.data(), data.size());

    uint8_t* block = out.data() + headerBlockOffset;
    memcpy(block, names.data(), names.size());
    // Entries and records are assembled in blockBytes, which starts as the name records, and
    // copied into the image at the end.
    std::vector<uint8_t> blockBytes(headerBlockSize);
    memcpy(blockBytes.data(), names.data(), names.size());
    if (layout) *layout = Layout{};
    for (size_t i = 0; i < entries.size(); i++) {
        uint64_t at = fileTableOffset + i * entryBytes;
        Node* n = entries[i].node;
        uint64_t time = n->file ? n->file->writeTime : 0;
        uint64_t dataSize = n->file ? n->file->data.size() : 0;
        Put(blockBytes, at, entries[i].nameAddress, field);
        // Files get 0x20, the Windows archive attribute.
        Put(blockBytes, at + field, n->directory ? kArcAttrDirectory : 0x20, field);
        // The one writeTime fills all three 8-byte time fields.
        Put(blockBytes, at + 2 * field, time, 8);
        Put(blockBytes, at + 2 * field + 8, time, 8);
        Put(blockBytes, at + 2 * field + 16, time, 8);
        uint64_t tail = 2 * field + 24;
        if (wide) tail = 40;
        // A directory entry points at its record in the directory table, a file entry at its data
        // relative to dataStart.
        Put(blockBytes, at + tail, n->directory ? n->recordAddress : dataAddress[i], field);
        Put(blockBytes, at + tail + field, dataSize, field);
        // Versions 2 and up carry the stored size, or none for uncompressed data.
        if (o.version >= 2) Put(blockBytes, at + tail + 2 * field, compressed[i] ? storedBytes[i] : none, field);
        if (layout) {
            if (n->directory) {
                layout->directoryEntries.push_back(headerBlockOffset + at);
            } else {
                layout->members.push_back({"", headerBlockOffset + at, dataStart + dataAddress[i], storedBytes[i],
                                           dataSize, compressed[i]});
            }
        }
    }
    for (size_t d = 0; d < order.size(); d++) {
        uint64_t at = directoryTableOffset + d * recordBytes;
        Node* parent = nullptr;
        // The parent comes from the entry naming this directory; the root has no such entry and
        // takes none for both links.
        for (auto& e : entries)
            if (e.node == order[d]) parent = e.parent;
        // Record fields: own entry, parent record address, entry count, first entry offset.
        Put(blockBytes, at, d == 0 ? none : ownEntry[order[d]], field);
        Put(blockBytes, at + field, d == 0 ? none : parent->recordAddress, field);
        Put(blockBytes, at + 2 * field, entryCount[d], field);
        Put(blockBytes, at + 3 * field, firstEntry[d], field);
        if (layout) layout->directoryRecords.push_back(headerBlockOffset + at);
    }
    memcpy(block, blockBytes.data(), headerBlockSize);
    if (layout) {
        layout->headerBytes = headerBytes;
        layout->dataStart = dataStart;
        layout->headerBlockOffset = headerBlockOffset;
        layout->headerBlockSize = headerBlockSize;
        layout->fileTableOffset = fileTableOffset;
        layout->directoryTableOffset = directoryTableOffset;
        // Member paths in file-table order, for the caller's convenience.
        size_t m = 0;
        std::vector<std::string> paths(order.size());
        for (size_t d = 0; d < order.size(); d++)
            for (auto& [key, child] : order[d]->children) {
                std::string full = paths[d].empty() ? key : paths[d] + "/" + key;
                if (child.directory) {
                    // A directory's path is stored at its order index; children come later in
                    // order than their parent, so it is set before they are visited.
                    for (size_t k = 0; k < order.size(); k++)
                        if (order[k] == &child) paths[k] = full;
                } else {
                    layout->members[m++].path = full;
                }
            }
    }
    return out;
}

// Scrambles a plain image in place, region by region as the reader descrambles it.
inline void Scramble(std::vector<uint8_t>& image, const Options& o, const Layout& layout)
{
    // Versions 0 to 4 use one stream keyed by file offset; versions 5 and 6 key the header and the
    // header block from phase 0 and each member from its decoded size, leaving the gap
    // unscrambled.
    uint8_t key[kArcKeyBytes];
    MakeKey(o, key);
    if (o.version <= 4) {
        Xor(image.data(), image.size(), 0, key);   // one stream keyed by file offset
        return;
    }
    Xor(image.data(), layout.headerBytes, 0, key);
    Xor(image.data() + layout.headerBlockOffset, layout.headerBlockSize, 0, key);
    // The phase is the member's decoded size, not its stored size or offset.
    for (const Member& m : layout.members) Xor(image.data() + m.dataOffset, m.storedBytes, m.dataSize, key);
}

inline std::vector<uint8_t> Build(const std::vector<File>& files, const Options& o, Layout* layout = nullptr)
{
    // Scramble needs the layout even when the caller passes none.
    Layout local;
    std::vector<uint8_t> image = BuildPlain(files, o, &local);
    Scramble(image, o, local);
    if (layout) *layout = local;
    return image;
}

} // namespace pack
