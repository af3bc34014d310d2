// Member streams over every version and open mode, and the member read, seek and end rules.
#include "tests/archive/arc_fixture.h"

#include <climits>
#include <cstring>

namespace {

// Files are named f00.bin to f25.bin with the sizes given by their numbers, followed by a nested
// text file and a nested binary file.
std::vector<pack::File> RoundTripFiles()
{
    std::vector<pack::File> files;
    // Sizes 0 to 25 one after another put the members at every phase mod 12.
    for (int i = 0; i <= 25; i++) {
        char name[16];
        snprintf(name, sizeof name, "f%02d.bin", i);
        files.push_back(PackFile(name, TestBytes(static_cast<size_t>(i), static_cast<uint32_t>(i))));
    }
    files.push_back(PackFile("sub/deep/t.txt", TextBytes(5000, 4)));
    files.push_back(PackFile("sub/r.bin", TestBytes(3000, 9)));
    return files;
}

// Six ways to open one archive; ModeName indexes its table by these values, so the two must keep
// the same order.
enum class Mode { File, WholeFile, WholeFileAsync, ImageCopied, ImageScrambled, ImageInPlace };

const char* ModeName(Mode m)
{
    static const char* names[] = {"file", "whole file", "whole file async", "image copied", "image scrambled",
                                  "image in place"};
    return names[static_cast<int>(m)];
}

// File modes read rt.qdz7 from the working directory, which the test writes first. The three image
// modes differ only in the two flags after the size: (1, 0), (0, 1) and (0, 0).
int Open(Mode mode, ArchiveState* a, std::vector<uint8_t>& image, const char* key)
{
    std::u16string path = U16("rt.qdz7");
    switch (mode) {
    case Mode::File: return ArcOpenArchiveFile(a, path.c_str(), key);
    case Mode::WholeFile: return ArcOpenArchiveToMemory(a, path.c_str(), key, 0);
    case Mode::WholeFileAsync: return ArcOpenArchiveToMemory(a, path.c_str(), key, 1);
    case Mode::ImageCopied: return ArcOpenArchiveFromMemory(a, image.data(), image.size(), 1, 0, key, nullptr);
    case Mode::ImageScrambled: return ArcOpenArchiveFromMemory(a, image.data(), image.size(), 0, 1, key, nullptr);
    case Mode::ImageInPlace: return ArcOpenArchiveFromMemory(a, image.data(), image.size(), 0, 0, key, nullptr);
    }
    // Reached only for a value outside the enumerators.
    return -1;
}

// For versions 0 to 6, stored and compressed, every mode must read every member whole and also
// from offset 7 to its end.
TEST(ArcMember, RoundTripEveryVersionStoredAndCompressedInEveryMode)
{
    ArcTempDir dir;
    std::vector<pack::File> files = RoundTripFiles();
    const Mode modes[] = {Mode::File,        Mode::WholeFile,      Mode::WholeFileAsync,
                          Mode::ImageCopied, Mode::ImageScrambled, Mode::ImageInPlace};
    for (int version = 0; version <= 6; version++) {
        for (bool compress : {false, true}) {
            std::vector<uint8_t> image = pack::Build(files, PackOptions(version, compress, "rt-key"));
            ASSERT_TRUE(WriteBytes("rt.qdz7", image));
            // Kept to check that even the in-place mode gives back the caller's image unchanged
            // after the close.
            const std::vector<uint8_t> original = image;
            for (Mode mode : modes) {
                SCOPED_TRACE(testing::Message() << "version " << version << (compress ? " compressed " : " stored ")
                                                << ModeName(mode));
                ArchiveState a{};
                ASSERT_EQ(Open(mode, &a, image, "rt-key"), 0);
                for (const pack::File& f : files) {
                    EXPECT_EQ(ReadMember(&a, f.path, 7), f.data) << f.path;
                    if (f.data.size() > 7) {
                        MemberStream m;
                        ASSERT_EQ(ArcMemberOpen(&m, &a, f.path.c_str(), 0), 0);
                        ArcMemberSeek(&m, 7, 0);
                        std::vector<uint8_t> rest(f.data.size());
                        // Asking for the full size returns only the size - 7 bytes left after the
                        // seek.
                        ASSERT_EQ(ArcMemberRead(&m, rest.data(), rest.size()), f.data.size() - 7);
                        EXPECT_TRUE(std::equal(f.data.begin() + 7, f.data.end(), rest.begin())) << f.path;
                        ArcMemberClose(&m);
                    }
                }
                EXPECT_EQ(ArcCloseArchive(&a), 0);
                EXPECT_EQ(image, original) << "the caller's image is given back unchanged";
            }
        }
    }
}

// One ten-byte stored member in a version 5 archive, opened from a copied image. SetUp opens the
// archive before the member, and TearDown closes them in the reverse order.
class StoredMember : public testing::Test {
protected:
    void SetUp() override
    {
        image = pack::Build({PackText("ten.txt", "0123456789")}, PackOptions(5, false));
        ASSERT_EQ(ArcOpenArchiveFromMemory(&archive, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
        ASSERT_EQ(ArcMemberOpen(&member, &archive, "ten.txt", 0), 0);
    }
    void TearDown() override
    {
        ArcMemberClose(&member);
        ArcCloseArchive(&archive);
    }
    std::string Read(uint64_t n)
    {
        std::string out(n, '\0');
        // Shrinks to the count actually read, so a short read gives a shorter string.
        out.resize(ArcMemberRead(&member, out.data(), n));
        return out;
    }
    std::vector<uint8_t> image;
    ArchiveState archive{};
    MemberStream member;
};

// Reads of 4 give 4, 4 and then 2 bytes. The read that comes up short does not set the end flag;
// only a read that finds nothing left does, after which ArcMemberEof gives -1.
TEST_F(StoredMember, ReadsInFoursThenSetsTheEndFlag)
{
    struct Step {
        std::string bytes;
        int eof;
    } steps[] = {{"0123", 0}, {"4567", 0}, {"89", 0}, {"", -1}, {"", -1}};
    for (const Step& s : steps) {
        EXPECT_EQ(Read(4), s.bytes);
        EXPECT_EQ(ArcMemberEof(&member), s.eof);
    }
    EXPECT_EQ(ArcMemberTell(&member), 10);
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end; results are
// clamped to 0..10 even for INT64_MAX and INT64_MIN. An unknown origin 9 lands at 3, as from the
// start. Each seek returns 0 and clears the end flag.
TEST_F(StoredMember, SeeksClampAndClearTheEndFlag)
{
    struct Case {
        int64_t offset;
        int origin;
        int64_t position;
    } cases[] = {
        {-3, 2, 7}, {-5, 0, 0}, {25, 0, 10}, {4, 1, 4}, {-100, 1, 0}, {3, 9, 3},
        {INT64_MAX, 1, 10}, {INT64_MIN, 2, 0}, {INT64_MAX, 2, 10},
    };
    for (const Case& c : cases) {
        Read(100);
        Read(1);   // at the end: sets the flag
        ASSERT_EQ(ArcMemberEof(&member), -1);
        // Cases relative to the current position start from 0, so 4 lands at 4 and -100 clamps to
        // 0.
        if (c.origin == 1) ArcMemberSeek(&member, 0, 0);
        EXPECT_EQ(ArcMemberSeek(&member, c.offset, c.origin), 0);
        EXPECT_EQ(ArcMemberTell(&member), c.position) << c.offset << " " << c.origin;
        EXPECT_EQ(ArcMemberEof(&member), 0);
    }
    // -3 from the end is position 7, so an 8-byte read returns the last three bytes.
    ArcMemberSeek(&member, -3, 2);
    EXPECT_EQ(Read(8), "789");
}

TEST(ArcMember, AsynchronousReadsAreDescrambledByTheIdleCheck)
{
    ArcTempDir dir;
    std::vector<uint8_t> text = TextBytes(2000, 5);
    for (bool compress : {false, true}) {
        ASSERT_TRUE(WriteBytes("a.qdz7", pack::Build({PackFile("t.txt", text)}, PackOptions(6, compress, "async"))));
        ArchiveState a{};
        ASSERT_EQ(ArcOpenArchiveFile(&a, U16("a.qdz7").c_str(), "async"), 0);
        MemberStream m;
        // "T.TXT" finds the member stored as t.txt, and the final 1 opens it for asynchronous
        // reads.
        ASSERT_EQ(ArcMemberOpen(&m, &a, "T.TXT", 1), 0);
        std::vector<uint8_t> out(text.size());
        ASSERT_EQ(ArcMemberRead(&m, out.data(), 1000), 1000u);
        // The idle check runs after each read and before the bytes are compared, since by the
        // test's name it is what descrambles them.
        EXPECT_EQ(ArcMemberIdleCheck(&m), 1);
        ASSERT_EQ(ArcMemberRead(&m, out.data() + 1000, 1000), 1000u);
        EXPECT_EQ(ArcMemberIdleCheck(&m), 1);
        EXPECT_EQ(out, text) << compress;
        ArcMemberClose(&m);
        ArcCloseArchive(&a);
    }
}

TEST(ArcMember, MissingMemberFailsToOpen)
{
    std::vector<uint8_t> image = pack::Build({PackText("a.txt", "a")}, PackOptions(6, true));
    ArchiveState a{};
    ASSERT_EQ(ArcOpenArchiveFromMemory(&a, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
    MemberStream m;
    // A failed open leaves nothing to close, so only the archive is closed.
    EXPECT_EQ(ArcMemberOpen(&m, &a, "b.txt", 0), -1);
    ArcCloseArchive(&a);
}

} // namespace
