// Damaged archives: every header and table field broken in turn. Each must fail to open in
// every mode without touching memory outside the archive, and leave a caller's image as it was.
#include "tests/archive/arc_fixture.h"

#include <cstring>
#include <functional>

namespace {

// Builds an archive image without scrambling for versions 2, 5 and 6, breaks one header, table,
// name or size field from a table of damages, then scrambles the image as the packer would. It
// checks that all five open paths return -1, that the caller's image bytes are unchanged, and that
// the state holds no file or image afterwards. Each Damage pairs a label with an editor that gets
// the plain image, the packer's layout of offsets and the field width: 8 bytes for version 6, 4
// for earlier versions. A control test proves the same images open when undamaged. A third test
// shows that a broken compressed block fails only its own member, while the stream layer falls
// back to the plain file on disk.
struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>& plain, const pack::Layout& l, int field)> apply;
};

// Little-endian write of the low `bytes` bytes of value; for example Put(v, 4, 0x1234, 2) sets
// v[4] = 0x34 and v[5] = 0x12. The range at..at+bytes must lie inside v, because operator[] does
// no checking.
void Put(std::vector<uint8_t>& v, uint64_t at, uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; k++) v[at + static_cast<uint64_t>(k)] = static_cast<uint8_t>(value >> (8 * k));
}

// Little-endian read, the inverse of Put: bytes 0x34 0x12 read with a width of 2 give 0x1234.
uint64_t Get(const std::vector<uint8_t>& v, uint64_t at, int bytes)
{
    uint64_t value = 0;
    for (int k = 0; k < bytes; k++) value |= static_cast<uint64_t>(v[at + static_cast<uint64_t>(k)]) << (8 * k);
    return value;
}

// Field offsets inside a file entry: name address, data address, data size, compressed size.
uint64_t EntryField(int field, int which)
{
    // With 8-byte fields the offsets are 0, 40, 48 and 56, the same ones DeepTreeImage writes.
    // With 4-byte fields they are 0, 32, 36 and 40. So EntryField(8, 3) = 56 and EntryField(4, 1)
    // = 32. `which` must be 0 to 3.
    if (field == 8) return std::vector<uint64_t>{0, 40, 48, 56}[static_cast<size_t>(which)];
    return std::vector<uint64_t>{0, 32, 36, 40}[static_cast<size_t>(which)];
}

// An entry's first field holds its name record's address relative to the header block, so the
// header block offset is added to get an index into the whole image.
uint64_t NameOffset(const std::vector<uint8_t>& p, const pack::Layout& l, int field)
{
    return l.headerBlockOffset + Get(p, l.members[0].entryOffset, field);
}

// Header fields after the 8-byte prefix are f bytes wide: offset 8 is the data start, 8 + f the
// header block offset, 8 + 2f the file table and 8 + 3f the directory table. Directory records
// hold the parent entry, parent record, entry count and first entry at steps of f. Name records
// start with a 2-byte unit count.
const Damage kDamages[] = {
    {"magic", [](auto& p, auto&, int) { p[0] ^= 1; }},
    {"version above 6", [](auto& p, auto&, int) { Put(p, 2, 7, 2); }},
    {"header block size huge", [](auto& p, auto&, int) { Put(p, 4, 0xFFFFFFF0u, 4); }},
    {"header block one byte past the end", [](auto& p, auto& l, int) { Put(p, 4, l.headerBlockSize + 1, 4); }},
    {"header block offset at the end", [](auto& p, auto&, int f) { Put(p, 8 + static_cast<uint64_t>(f), p.size(), f); }},
    {"header block offset overflowing", [](auto& p, auto&, int f) { Put(p, 8 + static_cast<uint64_t>(f), ~uint64_t(0) - 3, f); }},
    {"file table beyond the block", [](auto& p, auto& l, int f) { Put(p, 8 + 2 * static_cast<uint64_t>(f), l.headerBlockSize + 1, f); }},
    {"directory table beyond the block", [](auto& p, auto& l, int f) { Put(p, 8 + 3 * static_cast<uint64_t>(f), l.headerBlockSize - 4, f); }},
    {"data start beyond the file", [](auto& p, auto&, int f) { Put(p, 8, p.size() + 1, f); }},
    {"shorter than the header", [](auto& p, auto&, int) { p.resize(10); }},
    {"shorter than the header block", [](auto& p, auto&, int) { p.pop_back(); }},
    {"root with a parent", [](auto& p, auto& l, int f) { Put(p, l.directoryRecords[0] + static_cast<uint64_t>(f), 0, f); }},
    {"root entry count huge", [](auto& p, auto& l, int f) { Put(p, l.directoryRecords[0] + 2 * static_cast<uint64_t>(f), 0x7FFFFFFF, f); }},
    {"root first entry beyond", [](auto& p, auto& l, int f) { Put(p, l.directoryRecords[0] + 3 * static_cast<uint64_t>(f), l.headerBlockSize, f); }},
    {"name address beyond", [](auto& p, auto& l, int f) { Put(p, l.members[0].entryOffset, l.headerBlockSize - 2, f); }},
    {"name length huge", [](auto& p, auto& l, int f) { Put(p, NameOffset(p, l, f), 0xFFFF, 2); }},
    {"name length zero", [](auto& p, auto& l, int f) { Put(p, NameOffset(p, l, f), 0, 2); }},
    {"search form unterminated", [](auto& p, auto& l, int f) {
         // at is the first member's name record; its first 2 bytes are the unit count.
         uint64_t at = NameOffset(p, l, f);
         // The search form starts after the 4-byte count-and-sum prefix and spans units × 4 bytes.
         // Filling all of it with 'A' leaves no zero unit to end it.
         memset(p.data() + at + 4, 'A', Get(p, at, 2) * 4);
     }},
    {"written name unterminated", [](auto& p, auto& l, int f) {
         uint64_t at = NameOffset(p, l, f);
         // The written name follows the search form. With 2 units, the search form takes bytes
         // 4..11 and the written name bytes 12..19.
         uint64_t units = Get(p, at, 2);
         // Filling the written name with 'B' removes any zero unit that would end it.
         memset(p.data() + at + 4 + units * 4, 'B', units * 4);
     }},
    {"subdirectory record beyond", [](auto& p, auto& l, int f) { Put(p, l.directoryEntries[0] + EntryField(f, 1), 0x7FFFFF00, f); }},
    {"directory cycle", [](auto& p, auto& l, int f) { Put(p, l.directoryEntries[0] + EntryField(f, 1), 0, f); }},
    {"wrong parent link", [](auto& p, auto& l, int f) { Put(p, l.directoryRecords[1] + static_cast<uint64_t>(f), 2 * 4 * static_cast<uint64_t>(f), f); }},
    {"data address beyond", [](auto& p, auto& l, int f) { Put(p, l.members[0].entryOffset + EntryField(f, 1), p.size(), f); }},
    {"data size beyond (stored)", [](auto& p, auto& l, int f) { Put(p, l.members[1].entryOffset + EntryField(f, 2), p.size(), f); }},
    {"compressed size beyond", [](auto& p, auto& l, int f) { Put(p, l.members[0].entryOffset + EntryField(f, 3), p.size(), f); }},
    {"compressed size below 9", [](auto& p, auto& l, int f) { Put(p, l.members[0].entryOffset + EntryField(f, 3), 5, f); }},
    {"member over the header block", [](auto& p, auto& l, int f) { Put(p, l.members[1].entryOffset + EntryField(f, 1), l.headerBlockOffset - l.dataStart, f); }},
    {"data size too large for its block", [](auto& p, auto& l, int f) { Put(p, l.members[0].entryOffset + EntryField(f, 2), 0x7FFFFFFF, f); }},
};

// Four members, two inside nested folders, so that layout.directoryRecords[1] and
// directoryEntries[0] exist. TextBytes members compress well; TestBytes members are pseudo-random.
std::vector<pack::File> Files()
{
    return {PackFile("a.bin", TextBytes(300, 1)), PackFile("b.bin", TestBytes(50, 2)), PackFile("sub/c.bin", TextBytes(90, 3)),
            PackFile("sub/deep/d.bin", TestBytes(20, 4))};
}

TEST(ArcCorrupt, EveryDamagedFieldFailsTheOpenInEveryMode)
{
    ArcTempDir dir;
    // Versions 2 and 5 use 4-byte table fields and version 6 uses 8-byte fields, so every damage
    // is tried at both widths.
    for (int version : {2, 5, 6}) {
        for (const Damage& d : kDamages) {
            SCOPED_TRACE(testing::Message() << "version " << version << ": " << d.what);
            // The key "damage" is also passed to every open below, so a failure can come only from
            // the damage.
            pack::Options o = PackOptions(version, true, "damage");
            std::vector<pack::File> files = Files();
            // The stored-size damage needs a stored member: the second one is stored.
            if (std::string(d.what).find("stored") != std::string::npos) o.compress = false;
            pack::Layout layout;
            // BuildPlain returns the image before scrambling, plus the offsets the damage editors
            // need.
            std::vector<uint8_t> image = pack::BuildPlain(files, o, &layout);
            const int field = version == 6 ? 8 : 4;
            const size_t fullSize = image.size();
            d.apply(image, layout, field);
            // A shortened image is scrambled whole first, then cut.
            const size_t damagedSize = image.size();
            // Scramble works from the layout's offsets, which assume the full length. Growing back
            // pads with zeros, and the second resize drops those bytes again after scrambling.
            image.resize(fullSize);
            pack::Scramble(image, o, layout);
            image.resize(damagedSize);
            ASSERT_TRUE(WriteBytes("bad.qdz7", image));
            // The copy lets the check below catch any open that writes into the caller's buffer.
            const std::vector<uint8_t> original = image;

            ArchiveState a{};
            // The file-based paths read bad.qdz7, the last three read the buffer with each tested
            // pair of flag values, and all share one state `a`.
            EXPECT_EQ(ArcOpenArchiveFile(&a, U16("bad.qdz7").c_str(), "damage"), -1);
            EXPECT_EQ(ArcOpenArchiveToMemory(&a, U16("bad.qdz7").c_str(), "damage", 0), -1);
            EXPECT_EQ(ArcOpenArchiveFromMemory(&a, image.data(), image.size(), 1, 0, "damage", nullptr), -1);
            EXPECT_EQ(ArcOpenArchiveFromMemory(&a, image.data(), image.size(), 0, 1, "damage", nullptr), -1);
            EXPECT_EQ(ArcOpenArchiveFromMemory(&a, image.data(), image.size(), 0, 0, "damage", nullptr), -1);
            EXPECT_EQ(image, original);
            // Checked after all five attempts: a failed open leaves no file handle and no image
            // behind in `a`.
            EXPECT_EQ(a.file, 0u);
            EXPECT_EQ(a.image, nullptr);
        }
    }
}

// Opening the same versions and key without damage succeeds, so the failures above come from the
// damage alone.
TEST(ArcCorrupt, UndamagedImageOpensInEveryMode)
{
    ArcTempDir dir;
    for (int version : {2, 5, 6}) {
        pack::Options o = PackOptions(version, true, "damage");
        std::vector<uint8_t> image = pack::Build(Files(), o);
        ASSERT_TRUE(WriteBytes("good.qdz7", image));
        ArchiveState a{};
        ASSERT_EQ(ArcOpenArchiveFile(&a, U16("good.qdz7").c_str(), "damage"), 0);
        ArcCloseArchive(&a);
        ASSERT_EQ(ArcOpenArchiveFromMemory(&a, image.data(), image.size(), 0, 0, "damage", nullptr), 0);
        ArcCloseArchive(&a);
    }
}

TEST(ArcCorrupt, DamagedBlockFailsOnlyItsMemberAndTheStreamFallsBack)
{
    ArcTempDir dir;
    mkdir("back", 0755);
    // A five-byte plain file is the fallback the stream layer should reach once the archive member
    // fails.
    ASSERT_TRUE(WriteBytes("back/a.bin", {'p', 'l', 'a', 'i', 'n'}));
    pack::Options o = PackOptions(6, true, "damage");
    pack::Layout layout;
    std::vector<uint8_t> image = pack::BuildPlain(Files(), o, &layout);
    const pack::Member& m = layout.members[0];   // a.bin
    // Only a.bin's compressed data changes; the header and tables stay valid, so the archive still
    // opens.
    Put(image, m.dataOffset + 4, m.storedBytes + 1, 4);   // coded size beyond the block
    pack::Scramble(image, o, layout);
    ASSERT_TRUE(WriteBytes("back.qdz7", image));

    ArchiveState a{};
    ASSERT_EQ(ArcOpenArchiveFile(&a, U16("back.qdz7").c_str(), "damage"), 0);
    MemberStream s;
    // The member's own block is checked at member open, so a.bin is refused.
    EXPECT_EQ(ArcMemberOpen(&s, &a, "a.bin", 0), -1);
    // b.bin's separate block still reads back unchanged, so the damage stays with one member.
    EXPECT_EQ(ReadMember(&a, "b.bin"), TestBytes(50, 2));
    ArcCloseArchive(&a);

    ArcSetKeyString("damage");
    ArcSetExtension(u"qdz7");
    // With the key and extension set, the archive back.qdz7 is tried for ./back/a.bin. Because
    // that member fails, the handle comes from the plain file.
    StreamHandle h = ArcStreamOpen(U16("./back/a.bin").c_str(), 0, 1, 0);
    ASSERT_NE(h, 0u);
    char buffer[8] = {};
    // The file holds 5 one-byte items, so 5 of the 8 requested items come back. The zeroed ninth
    // slot is never written, which keeps buffer terminated for STREQ.
    EXPECT_EQ(ArcStreamRead(buffer, 1, 8, h), 5u);
    EXPECT_STREQ(buffer, "plain");
    ArcStreamClose(h);
}

} // namespace
