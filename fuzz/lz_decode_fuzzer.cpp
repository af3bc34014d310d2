// Fuzzes the LZ decoder with raw blocks: it must refuse or decode within its buffers, and agree
// with a plain byte-by-byte decoder on every block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/arc_local.h"

namespace {

uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// The token rules one byte at a time; false for a damaged block.
bool Reference(const uint8_t* in, size_t size, std::vector<uint8_t>& out)
{
    uint32_t decoded = U32(in), coded = U32(in + 4);
    uint8_t escape = in[8];
    size_t p = 9, previous = 1;
    out.clear();
    while (p < coded) {
        uint8_t b = in[p++];
        if (b != escape) {
            out.push_back(b);
            continue;
        }
        if (p >= coded) return false;
        unsigned c = in[p++];
        if (c == escape) {
            out.push_back(escape);
            continue;
        }
        if (c > escape) c--;
        size_t length = c >> 3;
        if (c & 4) {
            if (p >= coded) return false;
            length |= static_cast<size_t>(in[p++]) << 5;
        }
        length += 4;
        size_t fieldBytes = (c & 3) == 3 ? 0 : (c & 3) + 1;
        if (p + fieldBytes > coded) return false;
        size_t distance = previous;
        if (fieldBytes) {
            distance = 0;
            for (size_t k = 0; k < fieldBytes; k++) distance |= static_cast<size_t>(in[p + k]) << (8 * k);
            distance++;
            p += fieldBytes;
        }
        previous = distance;
        if (distance > out.size()) return false;
        for (size_t k = 0; k < length; k++) out.push_back(out[out.size() - distance]);
        if (out.size() > decoded) return false;
    }
    (void)size;
    return out.size() == decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int64_t decoded = ArcDecode(data, size, nullptr, 0);
    if (decoded < 0 || decoded > (int64_t(1) << 20)) return 0;
    // An exactly sized buffer, as a member gets (one byte for an empty member, so that it is
    // not null): any write past it is caught.
    std::vector<uint8_t> out(decoded ? static_cast<size_t>(decoded) : 1);
    int64_t n = ArcDecode(data, size, out.data(), static_cast<uint64_t>(decoded));
    out.resize(static_cast<size_t>(decoded));
    if (n != -1 && n != decoded) __builtin_trap();
    std::vector<uint8_t> expected;
    bool ok = Reference(data, size, expected);
    if (ok != (n == decoded)) __builtin_trap();
    if (ok && expected != out) __builtin_trap();
    return 0;
}
