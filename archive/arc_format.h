// Archive file format: the fixed values and on-disk sizes that the reader and the packer
// (tools/archive) must agree on. Changing any value here makes existing archives unreadable.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kArcMagic = 0x5844;        // the bytes 0x44 0x58
constexpr int kArcMaxVersion = 6;
// The extension archives have when none is set: three letters, kept as their code units.
constexpr char16_t kArcDefaultExtension[] = {0x44, 0x58, 0x41, 0};
constexpr int kArcKeyBytes = 12;

constexpr size_t kArcHeaderBytesV0 = 24;      // versions 0 to 3
constexpr size_t kArcHeaderBytesV4 = 28;      // versions 4 and 5 (adds the code page)
constexpr size_t kArcHeaderBytesV6 = 48;      // version 6 (64-bit fields)

constexpr size_t kArcEntryBytesV0 = 40;       // versions 0 and 1: no compressed size
constexpr size_t kArcEntryBytesV2 = 44;       // versions 2 to 5
constexpr size_t kArcEntryBytes64 = 64;       // version 6
constexpr size_t kArcDirRecordBytes32 = 16;
constexpr size_t kArcDirRecordBytes64 = 32;

constexpr uint32_t kArcAttrDirectory = 0x10;
constexpr uint64_t kArcNone64 = ~uint64_t(0);       // "all bits set": no parent, stored member
constexpr uint32_t kArcNone32 = ~uint32_t(0);

constexpr size_t kArcLzHeaderBytes = 9;      // decoded size, coded size, escape byte

// ---- Key making ------------------------------------------------------------------------
// With no key string all twelve places hold the fill byte before the transform.
constexpr uint8_t kArcKeyFillByte = 0xA7;
// Used as it is (no transform) when the magic does not appear with the made key. It differs
// from the key made from no string, so an archive written with either is told apart.
constexpr uint8_t kArcFallbackKeyByte = 0x3C;

// The transform applied to each of the twelve places on its own: rotate left, then
// complement where asked, then XOR with the place's constant.
struct ArcKeyTransformStep {
    uint8_t rotateLeft;
    bool complement;
    uint8_t xorValue;
};

constexpr ArcKeyTransformStep kArcKeyTransform[kArcKeyBytes] = {
    {3, true, 0x5B},  {5, false, 0x2D}, {1, false, 0xC7}, {7, true, 0x81},
    {2, false, 0x3E}, {6, true, 0xF4},  {4, true, 0x19},  {3, false, 0x6A},
    {5, false, 0xB2}, {1, true, 0xD8},  {6, false, 0x47}, {2, true, 0x9C},
};

constexpr uint8_t ArcTransformKeyByte(int place, uint8_t value)
{
    const ArcKeyTransformStep& step = kArcKeyTransform[place];
    int r = step.rotateLeft & 7;
    uint8_t v = static_cast<uint8_t>((value << r) | (value >> ((8 - r) & 7)));
    if (step.complement) v = static_cast<uint8_t>(~v);
    return static_cast<uint8_t>(v ^ step.xorValue);
}

// Code pages an archive may declare; any other value reads as 932.
constexpr int kArcCodePages[] = {932, 936, 949, 950, 1252, 1200, 1201, 65001, 32764, 32766, 32767};

constexpr bool ArcIsKnownCodePage(uint64_t codePage)
{
    for (int cp : kArcCodePages)
        if (codePage == static_cast<uint64_t>(cp)) return true;
    return false;
}

// The longest match and distance one LZ token can carry.
constexpr size_t kArcLzMaxMatch = 8195;
constexpr size_t kArcLzMaxDistance = 16777216;
// One three-byte token can expand to at most kArcLzMaxMatch bytes: the bound on the decoded
// size of a block of a given coded size.
constexpr uint64_t kArcLzMaxExpansionPerByte = kArcLzMaxMatch / 3 + 1;
