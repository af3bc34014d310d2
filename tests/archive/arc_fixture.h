// Helpers shared by the archive tests: a private temporary folder, test data, and archives
// built with the packer.
#pragma once

#include <gtest/gtest.h>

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
