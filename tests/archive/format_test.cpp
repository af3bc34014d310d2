// The archive format: header versions and code pages, search names, lookups, directories,
// wildcards and listing.
#include "tests/archive/arc_fixture.h"

#include <cstring>

namespace {

// Tests archive lookups against images the packer builds in memory. The fixture ArcTree packs a
// tree, opens it from memory with no key, and offers Member (a lookup, then a full read) and List
// (a find-first/next walk with '/' appended to folders) helpers. The tests cover case-insensitive
// paths with either separator, search-name construction, directory changes, wildcard results,
// listing, limits on path splitting, and trail bytes in code page 932. Sjis and Utf8 convert test
// strings into the archive's code page and listed names back. The ArcHeader tests pack one member
// under varied versions, stored code pages and key modes, then check what the open reports.
std::string Sjis(const std::string& utf8)
{
    char out[512];
    EXPECT_GE(ConvertStringCodePage(CP_UTF8, utf8.c_str(), CP_SJIS, out, sizeof out), 0);
    return out;
}

std::string Utf8(const char16_t* wide)
{
    // The length is counted in UTF-16 units; each unit is 2 bytes, so n * 2 bytes are converted.
    size_t n = 0;
    while (wide[n]) n++;
    char out[1024];
    ConvertCodePageBuffer(CP_UTF16LE, wide, n * 2, CP_UTF8, out, sizeof out);
    return out;
}

class ArcTree : public testing::Test {
protected:
    void Open(int version, const std::vector<pack::File>& files, int codePage = 932)
    {
        // Only versions 2 and up are compressed, so version 1 below also covers stored members.
        pack::Options o = PackOptions(version, version >= 2);
        o.codePage = codePage;
        image = pack::Build(files, o);
        ASSERT_EQ(ArcOpenArchiveFromMemory(&archive, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
    }
    void TearDown() override { ArcCloseArchive(&archive); }
    std::string Member(const std::string& sjisPath)
    {
        const uint8_t* e = ArcLookupFile(&archive, sjisPath.c_str());
        if (!e) return "<none>";
        std::vector<uint8_t> bytes = ReadMember(&archive, sjisPath);
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<std::string> List(const std::string& pattern)
    {
        std::vector<std::string> names;
        FileFindRecord r;
        ArchiveSearch* s = ArcFindFirstInArchive(&archive, pattern.c_str(), &r);
        if (!s) return names;
        do {
            // The helper appends '/' to folder names so that folders and files with the same name
            // can be told apart.
            names.push_back(Utf8(r.name) + (r.directory ? "/" : ""));
            if (ArcFindNextInArchive(s, &r) != 0) break;
            // After each successful next, the helper itself advances the search's cursor before
            // the following record.
            s->next++;
        } while (true);
        ArcFreeSearch(s);
        return names;
    }
    std::vector<uint8_t> image;
    ArchiveState archive{};
};

std::vector<pack::File> TreeFiles()
{
    // Both the root and sub hold a "deeper" folder, so the lookups can show which one a path
    // reaches. "x" is a file and cannot stand as a folder in "x/y.png". "a.b.png" has two dots,
    // and Ａ is a full-width letter outside ASCII.
    return {PackText("a.png", "A"),         PackText("abcd", "4"),          PackText("sub/x.png", "X"),
            PackText("sub/deeper/d.png", "D"), PackText("x", "file x"),     PackText("a.b.png", "AB"),
            PackText("deeper/r.png", "R"),  PackText("Ａ.txt", "fullwidth upper")};
}

TEST_F(ArcTree, LookupsByPath)
{
    // Versions 1, 3 and 6 cover both table layouts, with and without compression.
    for (int version : {1, 3, 6}) {
        SCOPED_TRACE(version);
        Open(version, TreeFiles());
        struct Case {
            const char* path;
            const char* found;
        } cases[] = {
            {"a.png", "A"},         {"A.PNG", "A"},          {"sub/x.png", "X"},   {"SUB\\X.PNG", "X"},
            {"/sub/x.png", "X"},    {"sub/", "<none>"},      {"sub", "<none>"},    {"x/y.png", "<none>"},
            {"sub//deeper/r.png", "R"},   {"sub/deeper/d.png", "D"},  {"abcd", "4"},  {"missing", "<none>"},
            {"", "<none>"},
        };
        // ASCII letters match in any case, and '\\' works like '/'. Folders are not members.
        // "sub//deeper/r.png" finds the root's deeper/r.png ("R"), not sub/deeper, so a doubled
        // separator restarts the walk from the root.
        for (const Case& c : cases) EXPECT_EQ(Member(c.path), c.found) << c.path;
        EXPECT_EQ(Member(Sjis("ａ.txt")), "<none>") << "non-ASCII letters keep their case";
        EXPECT_EQ(Member(Sjis("Ａ.txt")), "fullwidth upper");
        // Lookups resolve from the root and leave the current directory there.
        EXPECT_EQ(archive.currentDirectory, archive.directoryTable);
        ArcCloseArchive(&archive);
    }
}

TEST_F(ArcTree, SearchNameOfFourBytesHasTwoUnits)
{
    Open(6, TreeFiles());
    SearchName n;
    size_t consumed = 0;
    // The name stops at the separator after 4 bytes. Units are 4 bytes each, so "ABCD" fills one
    // unit and a second all-zero unit follows it.
    ASSERT_EQ(ArcMakeSearchName(&archive, &n, reinterpret_cast<const uint8_t*>("abcd/rest"), &consumed), 0);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(n.units, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(n.name), 8), std::string("ABCD\0\0\0\0", 8));
    // The sum adds the upper-cased bytes: 65 + 66 + 67 + 68 = 266.
    EXPECT_EQ(n.sum, 'A' + 'B' + 'C' + 'D');
    std::string longName(1024, 'q');
    // A 1024-byte component does not fit in a search name, so it is refused and the lookup misses.
    EXPECT_EQ(ArcMakeSearchName(&archive, &n, reinterpret_cast<const uint8_t*>(longName.c_str()), nullptr), -1);
    EXPECT_EQ(Member(longName), "<none>");
}

TEST_F(ArcTree, ChangeDirectory)
{
    Open(6, TreeFiles());
    uint8_t* root = archive.directoryTable;
    ASSERT_EQ(ArcChangeDirectory(&archive, "sub", nullptr), 0);
    uint8_t* sub = archive.currentDirectory;
    ASSERT_NE(sub, root);
    ASSERT_EQ(ArcChangeDirectory(&archive, "deeper", nullptr), 0);
    uint8_t* subDeeper = archive.currentDirectory;
    struct Case {
        const char* path;
        uint8_t* from;
        int result;
        uint8_t* to;
    } cases[] = {
        {".", sub, 0, sub},           {"/", sub, 0, root},           {"\\", sub, 0, root},
        {"..", subDeeper, 0, sub},    {"..", root, -1, root},        {"/sub", sub, 0, sub},
        {"sub/deeper", root, 0, subDeeper},  {"sub/deeper/", root, 0, subDeeper},
        {"sub//deeper", root, 0, nullptr /* root's deeper */},        {"sub/nope", root, -1, sub},
        {"x", root, -1, root},        {"sub/..", root, -1, sub},
    };
    // Each case starts from a set directory. "sub/nope" fails but leaves the walk in sub, keeping
    // the parts that resolved. ".." is refused at the root, and "sub/.." from the root also fails,
    // stopping in sub.
    for (const Case& c : cases) {
        archive.currentDirectory = c.from;
        EXPECT_EQ(ArcChangeDirectory(&archive, c.path, nullptr), c.result) << c.path;
        if (c.to) EXPECT_EQ(archive.currentDirectory, c.to) << c.path;
        else EXPECT_TRUE(archive.currentDirectory != root && archive.currentDirectory != subDeeper) << c.path;
    }
    SearchName last;
    archive.currentDirectory = root;
    EXPECT_EQ(ArcChangeDirectory(&archive, "sub/nope", &last), -1);
    // On failure, last holds the upper-cased search name of the part that was not found.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(last.name)), "NOPE");
}

TEST_F(ArcTree, WildcardTable)
{
    Open(6, TreeFiles());
    struct Case {
        const char* name;
        const char* pattern;
        int result;
    } cases[] = {
        {"A.PNG", "*.PNG", 0},   {"A.B.PNG", "*.PNG", -1},  {"A.PNG", "*", 0},      {"A.PNG", "?.PNG", 0},
        {"AB.PNG", "?.PNG", -1}, {"A.PNG", "A.PNG**", 0},   {"A.PNG", "A.PN", -1},  {"A", "A?", -1},
        {"AXB", "*?B", -1},      {"A?B", "*?B", 0},         {"", "*", 0},           {"", "", 0},
        {"ABC", "**C", 0},
    };
    // 0 means a match and -1 no match. "*.PNG" matches A.PNG but not A.B.PNG, while "*" alone
    // matches A.PNG. A trailing "**" matches nothing extra. "*?B" matches "A?B" but not "AXB".
    for (const Case& c : cases)
        EXPECT_EQ(ArcWildcardMatch(&archive, reinterpret_cast<const uint8_t*>(c.name),
                                   reinterpret_cast<const uint8_t*>(c.pattern)),
                  c.result)
            << c.name << " ~ " << c.pattern;
}

TEST_F(ArcTree, Listing)
{
    Open(6, TreeFiles());
    std::vector<std::string> all = List("\\*");
    // The root listing ends with "." and has no "..".
    EXPECT_EQ(all.size(), 8u);   // a.b.png, a.png, abcd, deeper/, sub/, x, Ａ.txt and "."
    EXPECT_EQ(all.back(), "./");
    // A subfolder listing ends with "./" and "../".
    EXPECT_EQ(List("sub/*"), (std::vector<std::string>{"deeper/", "x.png", "./", "../"}));
    // Consistent with the wildcard table, "*.png" skips a.b.png.
    EXPECT_EQ(List("*.png"), (std::vector<std::string>{"a.png"}));
    // The pattern's case and separator are ignored, but names come back as stored.
    EXPECT_EQ(List("sub\\*.PNG"), (std::vector<std::string>{"x.png"}));
    EXPECT_TRUE(List("nope/*").empty());
    EXPECT_TRUE(List("*.jpg").empty());

    FileFindRecord r;
    ArchiveSearch* s = ArcFindFirstInArchive(&archive, "abcd", &r);
    ASSERT_NE(s, nullptr);
    // A pattern with no wildcard finds the single member; "abcd" holds the one byte "4".
    EXPECT_EQ(r.size, 1);
    EXPECT_EQ(r.directory, 0);
    ArcFreeSearch(s);
}

TEST_F(ArcTree, APatternThatDoesNotFitIsRefusedNeverCut)
{
    // Eight nested folders of 200 letters: the deepest one's path is longer than a pattern holds.
    std::string path;
    // Each level adds 201 bytes, so the whole folder path is 8 × 201 = 1608 bytes.
    for (char c = 'b'; c < 'j'; c++) path += std::string(200, c) + "/";
    Open(6, {PackText(path + "f.txt", "deep"), PackText("root.txt", "r")});
    std::string seven = path.substr(0, 7 * 201);
    // The first seven levels (1407 bytes) still fit, and the listing shows the eighth folder, made
    // of 'i'.
    EXPECT_EQ(List(seven + "*"), (std::vector<std::string>{std::string(200, 'i') + "/", "./", "../"}));
    // The eighth is not found, rather than the root listed in its stead.
    EXPECT_EQ(List(path + "*"), std::vector<std::string>{});

    struct Case {
        std::string pattern;
        int result;
        const char* name;
        const char* directory;
    } cases[] = {
        {"dir/a:b*", 0, "b*", "dir/a"},
        {"*.png", 0, "*.png", ""},
        {"dir/" + std::string(15, 'n'), 0, "nnnnnnnnnnnnnnn", "dir"},
        {"dir/" + std::string(16, 'n'), -1, "keep", "keep"},      // the name part does not fit
        {std::string(16, 'd') + "/n", -1, "keep", "keep"},        // nor the directory part
    };
    // The buffers hold 16 bytes: 15 characters plus the terminator fit, while 16 characters make
    // the split return -1 with both buffers left as "keep". The split is at the last '/', so ':'
    // stays in the directory part.
    for (const Case& c : cases) {
        char name[16] = "keep", directory[16] = "keep";
        EXPECT_EQ(ArcSplitPath(&archive, c.pattern.c_str(), name, sizeof name, directory, sizeof directory), c.result)
            << c.pattern;
        EXPECT_STREQ(name, c.name) << c.pattern;
        EXPECT_STREQ(directory, c.directory) << c.pattern;
    }
}

TEST_F(ArcTree, CodePageTrailBytesAreNeitherSeparatorsNorLetters)
{
    // 表 ends in 0x5C; 餌 (0x89 0x61) would become 陰 (0x89 0x41) if its trail byte were upper-cased.
    Open(6, {PackText("表/餌.png", "bait"), PackText("表/陰.png", "shade"), PackText("ソ.txt", "so")});
    EXPECT_EQ(Member(Sjis("表/餌.png")), "bait");
    EXPECT_EQ(Member(Sjis("表/陰.png")), "shade");
    EXPECT_EQ(Member(Sjis("ソ.txt")), "so");
    // The listing gives 陰 (0x89 0x41) before 餌 (0x89 0x61).
    EXPECT_EQ(List(Sjis("表/*.png")), (std::vector<std::string>{"陰.png", "餌.png"}));
}

TEST(ArcHeader, CodePageRule)
{
    struct Case {
        int version;
        uint64_t stored;
        int codePage;
    } cases[] = {
        {2, 0, 932},        {3, 65001, 932},   {4, 65001, 65001}, {4, 437, 932},   {5, 1200, 1200},
        {6, 950, 950},      {6, (uint64_t(1) << 32) | 65001, 932},                {6, 32767, 32767},
    };
    for (const Case& c : cases) {
        pack::Options o = PackOptions(c.version, false);
        o.storedCodePage = c.stored;
        // Members are packed in the code page the open is expected to report, so that the lookups
        // stay consistent.
        o.codePage = c.stored == 1200 || c.stored == 950 || c.stored == 32767 ? static_cast<int>(c.stored) : 932;
        std::vector<uint8_t> image = pack::Build({PackText("a.txt", "a")}, o);
        ArchiveState a{};
        ASSERT_EQ(ArcOpenArchiveFromMemory(&a, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
        // Versions below 4 always report 932, and version 4 honours 65001 but not 437. A stored
        // value with bits above 32 falls back to 932.
        EXPECT_EQ(a.codePage, c.codePage) << c.version << " " << c.stored;
        // Version 6 reports layout 0 and every earlier version reports layout 1.
        EXPECT_EQ(a.layout, c.version == 6 ? 0 : 1);
        ArcCloseArchive(&a);
    }
}

TEST(ArcHeader, WideCodePagesFindTheirMembers)
{
    for (int cp : {1200, 1201, 65001, 32766}) {
        pack::Options o = PackOptions(6, true);
        o.codePage = cp;
        std::vector<uint8_t> image = pack::Build({PackText("dir/Name.txt", "wide")}, o);
        ArchiveState a{};
        ASSERT_EQ(ArcOpenArchiveFromMemory(&a, image.data(), image.size(), 1, 0, nullptr, nullptr), 0);
        char path[64] = {};
        const char* utf8 = "DIR/name.TXT";
        // The query is converted into the code page that ArcConversionCodePage gives for the
        // archive's page. Its mixed case still finds "dir/Name.txt".
        ConvertCodePageBuffer(CP_UTF8, utf8, strlen(utf8), ArcConversionCodePage(cp), path, sizeof path);
        // The whole zero-padded 64-byte buffer is passed as the path.
        std::vector<uint8_t> bytes = ReadMember(&a, std::string(path, sizeof path));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "wide") << cp;
        ArcCloseArchive(&a);
    }
}

TEST(ArcHeader, KeysAndFallbackKey)
{
    std::vector<pack::File> files = {PackText("a.txt", "keyed")};
    struct Case {
        pack::KeyMode mode;
        const char* packKey;
        const char* openKey;
        int result;
    } cases[] = {
        {pack::KeyMode::String, "right", "right", 0},  {pack::KeyMode::String, "right", "wrong", -1},
        {pack::KeyMode::None, nullptr, nullptr, 0},    {pack::KeyMode::None, nullptr, "any", -1},
        {pack::KeyMode::Fallback, nullptr, "any", 0},  {pack::KeyMode::Fallback, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        pack::Options o = PackOptions(6, false);
        o.keyMode = c.mode;
        if (c.packKey) o.key = c.packKey;
        std::vector<uint8_t> image = pack::Build(files, o);
        ArchiveState a{};
        // A string key opens only with that same key. An archive without a key opens only when no
        // key is given. A fallback-key archive opens with any key or with none.
        EXPECT_EQ(ArcOpenArchiveFromMemory(&a, image.data(), image.size(), 1, 0, c.openKey, nullptr), c.result)
            << static_cast<int>(c.mode) << " " << (c.openKey ? c.openKey : "(none)");
        ArcCloseArchive(&a);
    }
}

} // namespace
