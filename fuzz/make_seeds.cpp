// Writes the fuzzers' seeds: small archives of every version from the packer, and LZ blocks.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/archive_pack.h"

namespace {

// Writes the bytes to the path; a file that cannot be opened is skipped without any error.
void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Returns exactly n bytes, stepping through the words seven characters at a time, so the text
// repeats and the LZ encoder finds matches; n of 0 gives an empty vector.
std::vector<uint8_t> Text(size_t n)
{
    const std::string words = "the archive member stream key phase block window ";
    std::vector<uint8_t> v;
    for (size_t i = 0; v.size() < n; i++) v.push_back(static_cast<uint8_t>(words[(i * 7) % words.size()]));
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    // Expects two folders: the archive seeds go in the first and the LZ block seeds in the second.
    if (argc != 3) return 2;
    std::string images = argv[1], blocks = argv[2];
    std::vector<pack::File> files;
    pack::File a;
    a.path = "a.txt";
    a.data = Text(200);
    pack::File b;
    b.path = "sub/b.bin";
    b.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    pack::File e;
    e.path = "sub/deeper/empty";
    // e has no data, so every archive holds an empty member.
    files = {a, b, e};
    int n = 0;
    // Seven versions, each uncompressed and compressed, give 14 images named seed0 to seed13.
    for (int version = 0; version <= 6; version++) {
        for (bool compress : {false, true}) {
            pack::Options o;
            o.version = version;
            o.compress = compress;
            o.keyMode = version == 3 ? pack::KeyMode::Fallback : pack::KeyMode::None;
            Write(images + "/seed" + std::to_string(n++), pack::Build(files, o));
        }
    }
    // Block seeds are named by their text size; size 0 encodes an empty block.
    for (size_t size : {0, 1, 10, 100, 1000, 5000}) {
        std::vector<uint8_t> text = Text(size);
        Write(blocks + "/seed" + std::to_string(size), pack::LzEncode(text.data(), text.size()));
    }
    return 0;
}
