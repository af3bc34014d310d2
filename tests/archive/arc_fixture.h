// Helpers shared by the archive tests: a private temporary folder, test data, and archives
// built with the packer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/arc_local.h"
#include "kit/kit_codepage.h"
#include "tools/archive_pack.h"

// Creates a folder under /tmp and makes it the current directory for the test's life.
class ArcTempDir {
public:
    ArcTempDir()
    {
        char pattern[] = "/tmp/arc-test-XXXXXX";
        path = mkdtemp(pattern);
        char cwd[4096];
        old = getcwd(cwd, sizeof cwd) ? cwd : "/";
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~ArcTempDir()
    {
        if (chdir(old.c_str()) != 0) return;
        std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    std::string path;

private:
    std::string old;
};

inline std::vector<uint8_t> TestBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v[i] = static_cast<uint8_t>(x);
    }
    return v;
}

// Text-like bytes: words from a small vocabulary, so that LZ finds matches.
inline std::vector<uint8_t> TextBytes(size_t n, uint32_t seed)
{
    static const char* words[] = {"the ", "archive ", "member ", "stream ", "key ", "phase ", "block ",
                                  "decoder ", "window ", "message ", "\n", "zone ", "Marnevo ", "of "};
    std::vector<uint8_t> v;
    uint32_t x = seed + 7;
    while (v.size() < n) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % (sizeof words / sizeof words[0])];
        for (const char* p = w; *p && v.size() < n; p++) v.push_back(static_cast<uint8_t>(*p));
    }
    return v;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

inline std::u16string U16(const std::string& utf8)
{
    std::vector<char16_t> out(utf8.size() + 2);
    ConvertCodePageBuffer(CP_UTF8, utf8.data(), utf8.size(), CP_UTF16LE, out.data(), out.size() * 2);
    return out.data();
}

inline pack::File PackFile(const std::string& path, const std::vector<uint8_t>& data)
{
    pack::File f;
    f.path = path;
    f.data = data;
    return f;
}

inline pack::File PackText(const std::string& path, const std::string& text)
{
    return PackFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline pack::Options PackOptions(int version, bool compress, const char* key = nullptr)
{
    pack::Options o;
    o.version = version;
    o.compress = compress;
    if (key) {
        o.keyMode = pack::KeyMode::String;
        o.key = key;
    }
    return o;
}

// Reads a whole member through the member stream in chunks of the given size.
inline std::vector<uint8_t> ReadMember(ArchiveState* archive, const std::string& path, size_t chunk = 4096)
{
    MemberStream m;
    std::vector<uint8_t> out;
    if (ArcMemberOpen(&m, archive, path.c_str(), 0) != 0) {
        ADD_FAILURE() << "no member " << path;
        return out;
    }
    std::vector<uint8_t> buffer(chunk);
    uint64_t n;
    while ((n = ArcMemberRead(&m, buffer.data(), chunk)) > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
    ArcMemberClose(&m);
    return out;
}

// A version 6 image whose folders nest depth deep ("A/A/.../A/F"), the member F holding
// payload; built field by field, as the packer's tree would not go that deep.
inline std::vector<uint8_t> DeepTreeImage(uint64_t depth, const std::vector<uint8_t>& payload, uint64_t* dataStart)
{
    using pack::detail::Put;
    const uint64_t header = kArcHeaderBytesV6, entryBytes = kArcEntryBytes64, recordBytes = kArcDirRecordBytes64;
    // Two name records of 12 bytes: units, sum, the search form and the name ("A" and "F").
    const uint64_t names = 24;
    const uint64_t fileTable = names, directoryTable = fileTable + (depth + 1) * entryBytes;
    const uint64_t blockSize = directoryTable + (depth + 1) * recordBytes;
    const uint64_t blockOffset = header + payload.size();
    std::vector<uint8_t> image(blockOffset + blockSize, 0);
    Put(image, 0, kArcMagic, 2);
    Put(image, 2, 6, 2);
    Put(image, 4, blockSize, 4);
    Put(image, 8, header, 8);
    Put(image, 16, blockOffset, 8);
    Put(image, 24, fileTable, 8);
    Put(image, 32, directoryTable, 8);
    Put(image, 40, 932, 8);
    std::copy(payload.begin(), payload.end(), image.begin() + static_cast<long>(header));
    uint8_t* block = image.data() + blockOffset;
    const char letters[2] = {'A', 'F'};
    for (int n = 0; n < 2; n++) {
        block[n * 12] = 1;
        block[n * 12 + 2] = static_cast<uint8_t>(letters[n]);
        block[n * 12 + 4] = block[n * 12 + 8] = static_cast<uint8_t>(letters[n]);
    }
    std::vector<uint8_t> tables(blockSize - names, 0);
    for (uint64_t d = 0; d <= depth; d++) {
        // Folder record d holds one entry: folder d + 1, or the member in the deepest one.
        uint64_t entry = d * entryBytes, record = (depth + 1) * entryBytes + d * recordBytes;
        bool member = d == depth;
        Put(tables, entry, member ? 12 : 0, 8);
        Put(tables, entry + 8, member ? 0x20 : kArcAttrDirectory, 8);
        Put(tables, entry + 40, member ? 0 : (d + 1) * recordBytes, 8);
        Put(tables, entry + 48, member ? payload.size() : 0, 8);
        Put(tables, entry + 56, kArcNone64, 8);
        Put(tables, record, d == 0 ? kArcNone64 : (d - 1) * entryBytes, 8);
        Put(tables, record + 8, d == 0 ? kArcNone64 : (d - 1) * recordBytes, 8);
        Put(tables, record + 16, 1, 8);
        Put(tables, record + 24, d * entryBytes, 8);
    }
    std::copy(tables.begin(), tables.end(), image.begin() + static_cast<long>(blockOffset + names));
    // Scrambled as the packer does: header, header block, and the member at its own phase.
    uint8_t key[kArcKeyBytes];
    pack::MakeKey(pack::Options{}, key);
    pack::Xor(image.data(), header, 0, key);
    pack::Xor(image.data() + blockOffset, blockSize, 0, key);
    pack::Xor(image.data() + header, payload.size(), payload.size(), key);
    *dataStart = header;
    return image;
}
