// The LZ decoder of compressed archive members.
//
// A block is: u32 decoded size, u32 coded size (the 9 header bytes included), u8 escape byte E,
// then tokens: a byte other than E is a literal; E E is the literal E; E c (c != E) is a match
// whose code is c, less 1 when c > E. Code bit 2: an extension byte follows with the length's
// upper bits; bits 3-7: the length's lower bits (length = value + 4); bits 0-1: a distance field
// of 1, 2 or 3 bytes follows (distance = field + 1), or 3: no field, the previous match's
// distance again (1 before the first match).
//
// Every token is checked against the input left and the output space, and a match may not
// reach before the start of the output: a damaged block is refused, never read or written
// out of bounds.
#include <cstring>

#include "archive/arc_local.h"

namespace {

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Appends length bytes that repeat the output distance bytes back. The caller has checked
// that distance <= bytes written and that length bytes fit.
inline void CopyMatch(uint8_t* out, size_t distance, size_t length)
{
    const uint8_t* from = out - distance;
    if (distance >= length) {
        memcpy(out, from, length);
        return;
    }
    // Overlapping: copy the period once, then from the same place twice as much each time
    // (the copied region always ends where the next copy starts), then the rest.
    size_t done = 0;
    size_t chunk = distance;
    while (length - done > chunk) {
        memcpy(out + done, from, chunk);
        done += chunk;
        chunk = done + distance;
    }
    memcpy(out + done, from, length - done);
}

// A match token is at most E, code, extension byte and a 3-byte distance field.
constexpr ptrdiff_t kLongestToken = 6;
// The distance field by the code's bits 0-1: its width in bytes and the mask of its value in a
// little-endian word (3: no field).
constexpr size_t kFieldBytes[4] = {1, 2, 3, 0};
constexpr size_t kFieldMask[4] = {0xFF, 0xFFFF, 0xFFFFFF, 0};

size_t ReadField(const uint8_t* p, size_t bytes)
{
    size_t value = 0;
    for (size_t k = 0; k < bytes; k++) value |= static_cast<size_t>(p[k]) << (8 * k);
    return value;
}

} // namespace

int64_t ArcDecode(const void* block, uint64_t blockBytes, void* outBuffer, uint64_t outBytes)
{
    if (!block || blockBytes < kArcLzHeaderBytes) return -1;
    const uint8_t* in = static_cast<const uint8_t*>(block);
    uint64_t decodedSize = ReadU32(in);
    uint64_t codedSize = ReadU32(in + 4);
    if (codedSize < kArcLzHeaderBytes || codedSize > blockBytes) return -1;
    if (!outBuffer) return static_cast<int64_t>(decodedSize);
    if (decodedSize != outBytes) return -1;

    const uint8_t escape = in[8];
    const uint8_t* p = in + kArcLzHeaderBytes;
    const uint8_t* end = in + codedSize;
    uint8_t* out = static_cast<uint8_t*>(outBuffer);
    uint8_t* const outStart = out;
    uint8_t* const outEnd = out + decodedSize;
    size_t previousDistance = 1;

    while (p < end) {
        if (*p != escape) {
            // A run of literals up to the next escape byte: short runs by a plain scan, long
            // ones by memchr.
            const uint8_t* run = p;
            const uint8_t* scanEnd = end - p > 32 ? p + 32 : end;
            do p++;
            while (p < scanEnd && *p != escape);
            if (p == scanEnd && p < end && *p != escape) {
                const uint8_t* esc = static_cast<const uint8_t*>(memchr(p, escape, static_cast<size_t>(end - p)));
                p = esc ? esc : end;
            }
            size_t n = static_cast<size_t>(p - run);
            size_t room = static_cast<size_t>(outEnd - out);
            if (n > room) return -1;
            if (n <= 16 && room >= 16 && end - run >= 16) memcpy(out, run, 16);   // the rest is overwritten later
            else memcpy(out, run, n);
            out += n;
            continue;
        }

        unsigned code;
        size_t length, distance;
        if (end - p >= kLongestToken + 1) {
            // Far from the end of the stream: the whole token is there, and the distance
            // field is read as one little-endian word and masked to its width, without a
            // branch on the width.
            code = p[1];
            if (code == escape) {
                if (out == outEnd) return -1;
                *out++ = escape;
                p += 2;
                continue;
            }
            if (code > escape) code--;
            length = code >> 3;
            const uint8_t* field = p + 2;
            if (code & 4) length |= static_cast<size_t>(*field++) << 5;
            length += 4;
            const unsigned width = code & 3;
            const size_t value = ReadU32(field) & kFieldMask[width];
            distance = width == 3 ? previousDistance : value + 1;
            p = field + kFieldBytes[width];
        } else {
            if (end - p < 2) return -1;
            code = p[1];
            p += 2;
            if (code == escape) {
                if (out == outEnd) return -1;
                *out++ = escape;
                continue;
            }
            if (code > escape) code--;
            length = code >> 3;
            if (code & 4) {
                if (p == end) return -1;
                length |= static_cast<size_t>(*p++) << 5;
            }
            length += 4;
            const unsigned width = code & 3;
            if (static_cast<size_t>(end - p) < kFieldBytes[width]) return -1;
            distance = width == 3 ? previousDistance : (ReadField(p, kFieldBytes[width]) + 1);
            p += kFieldBytes[width];
        }
        previousDistance = distance;
        if (distance > static_cast<size_t>(out - outStart)) return -1;
        const size_t room = static_cast<size_t>(outEnd - out);
        if (length > room) return -1;
        const uint8_t* from = out - distance;
        if (distance >= 16 && length <= 32 && room >= 32) {
            // The common match: two 16-byte chunks. With the distance at least 16 neither
            // chunk reads what it writes; bytes written past the match are overwritten later.
            memcpy(out, from, 16);
            memcpy(out + 16, from + 16, 16);
        } else if (distance >= 16 && room >= length + 16) {
            uint8_t* to = out;
            uint8_t* stop = out + length;
            do {
                memcpy(to, from, 16);
                to += 16;
                from += 16;
            } while (to < stop);
        } else if (distance >= 8 && room >= length + 8) {
            uint8_t* to = out;
            uint8_t* stop = out + length;
            do {
                memcpy(to, from, 8);
                to += 8;
                from += 8;
            } while (to < stop);
        } else {
            CopyMatch(out, distance, length);
        }
        out += length;
    }
    // An early end of the token stream leaves part of the output unwritten.
    if (out != outEnd) return -1;
    return static_cast<int64_t>(decodedSize);
}
