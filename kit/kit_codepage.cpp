// Code-page conversion on iconv, with the bounds every caller relies on: the destination is
// always terminated, never overrun, and cut at a character boundary.
#include "kit/kit_codepage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct CodePageName {
    int codePage;
    const char* iconvName;
    int unitSize;   // bytes of one code unit (terminator size)
};

constexpr CodePageName kCodePages[] = {
    {932, "CP932", 1},      {65001, "UTF-8", 1},    {1200, "UTF-16LE", 2}, {1201, "UTF-16BE", 2},
    {12000, "UTF-32LE", 4}, {12001, "UTF-32BE", 4}, {936, "CP936", 1},     {949, "CP949", 1},
    {950, "CP950", 1},      {1252, "CP1252", 1},
};

const CodePageName* FindCodePage(int codePage)
{
    for (const auto& cp : kCodePages)
        if (cp.codePage == codePage) return &cp;
    return nullptr;
}

std::mutex converterLock;

// The open converters, one per pair of code pages, closed when the program ends.
struct ConverterCache {
    std::map<std::pair<int, int>, iconv_t> open;
    ~ConverterCache()
    {
        for (auto& [pair, cd] : open)
            if (cd != (iconv_t)-1) iconv_close(cd);
    }
};
ConverterCache converterCache;
std::map<std::pair<int, int>, iconv_t>& converters = converterCache.open;

// Returns a cached converter (reset to its initial state), or (iconv_t)-1.
iconv_t Converter(const CodePageName& from, const CodePageName& to)
{
    auto key = std::make_pair(from.codePage, to.codePage);
    auto it = converters.find(key);
    if (it == converters.end()) it = converters.emplace(key, iconv_open(to.iconvName, from.iconvName)).first;
    iconv_t cd = it->second;
    if (cd != (iconv_t)-1) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
}

size_t TerminatedLength(const char* src, int unitSize)
{
    size_t n = 0;
    for (;;) {
        bool zero = true;
        for (int i = 0; i < unitSize; i++)
            if (src[n + i] != 0) zero = false;
        if (zero) return n;
        n += unitSize;
    }
}

} // namespace

int ConvertCodePageBuffer(int srcCodePage, const void* src, size_t srcBytes, int dstCodePage, void* dst,
                          size_t dstSize)
{
    const CodePageName* from = FindCodePage(srcCodePage);
    const CodePageName* to = FindCodePage(dstCodePage);
    if (!dst || dstSize == 0) return -1;
    int unit = to ? to->unitSize : 1;
    if (dstSize < static_cast<size_t>(unit)) {
        memset(dst, 0, dstSize);
        return -1;
    }
    memset(dst, 0, unit);
    if (!from || !to || !src) return -1;

    std::lock_guard<std::mutex> guard(converterLock);
    iconv_t cd = Converter(*from, *to);
    if (cd == (iconv_t)-1) return -1;

    char* in = const_cast<char*>(static_cast<const char*>(src));
    size_t inLeft = srcBytes;
    char* out = static_cast<char*>(dst);
    size_t room = dstSize - unit;   // keep room for the terminator
    size_t outLeft = room;
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    // E2BIG: the output is full; iconv stops between characters. EINVAL: the input ends in the
    // middle of a character (a truncated lead byte), which is dropped. Both keep what was made.
    if (rc == (size_t)-1 && errno == EILSEQ) {
        memset(dst, 0, unit);
        return -1;
    }
    // Flush any shift state, within the room left.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    size_t written = room - outLeft;
    memset(static_cast<char*>(dst) + written, 0, unit);
    return static_cast<int>(written);
}

int ConvertStringCodePage(int srcCodePage, const char* src, int dstCodePage, char* dst, size_t dstSize)
{
    const CodePageName* from = FindCodePage(srcCodePage);
    if (!src || !from) {
        if (dst && dstSize) memset(dst, 0, dstSize < 4 ? dstSize : 4);
        return -1;
    }
    return ConvertCodePageBuffer(srcCodePage, src, TerminatedLength(src, from->unitSize), dstCodePage, dst,
                                 dstSize);
}

bool IsLeadByte(int codePage, unsigned char c)
{
    switch (codePage) {
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
    }
}

int CharBytes(int codePage, const char* p)
{
    unsigned char c = static_cast<unsigned char>(p[0]);
    if (c == 0) return 1;
    if (codePage == CP_UTF8) {
        int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        for (int i = 1; i < n; i++)
            if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
        return n;
    }
    if (IsLeadByte(codePage, c) && p[1] != 0) return 2;
    return 1;
}

size_t CopyTextBounded(char* dst, size_t dstSize, const char* src, int codePage)
{
    if (!dst || dstSize == 0) return 0;
    size_t n = 0;
    if (src) {
        while (src[n] != 0) {
            size_t len = CharBytes(codePage, src + n);
            if (n + len > dstSize - 1) break;
            n += len;
        }
        memmove(dst, src, n);
    }
    dst[n] = 0;
    return n;
}

bool IsCharBoundary(int codePage, const char* text, size_t offset)
{
    size_t i = 0;
    while (i < offset && text[i] != 0) i += CharBytes(codePage, text + i);
    return i == offset;
}
