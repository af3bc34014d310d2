// The archive-aware stream set: routing paths to archive members or plain files, the archive
// cache, stream handles and searches.
#include "tests/archive/arc_fixture.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "archive/archive.h"
#include "support/temp_folders.h"

namespace {

// Reads through the archive-aware stream set five bytes at a time, so longer contents take several
// reads; it returns "<no open>" when the open gives handle 0 and expects the close to return 0.
std::string ReadAll(const char* utf8Path)
{
    std::u16string path = U16(utf8Path);
    StreamHandle s = ArcStreamOpen(path.c_str(), 0, 1, 0);
    if (!s) return "<no open>";
    std::string out;
    char buffer[5];
    size_t n;
    while ((n = ArcStreamRead(buffer, 1, sizeof buffer, s)) > 0) out.append(buffer, n);
    EXPECT_EQ(ArcStreamClose(s), 0);
    return out;
}

// The default extension as a file name suffix (its letters are ASCII).
std::string DefaultExtension()
{
    std::string ext;
    for (const char16_t* p = kArcDefaultExtension; *p; p++) ext += static_cast<char>(*p);
    return ext;
}

// Counts entries under /proc/self/fd. These include "." and ".." and the listing's own descriptor,
// which is why only differences between two counts are compared.
int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}

class ArcRouting : public testing::Test {
protected:
    void SetUp() override
    {
        // Key string, extension and archive cache are process-wide, so each test resets them here.
        ArcTerminate();   // closes what earlier tests in the same process left cached
        ArcSetKeyString("route");
        ArcSetExtension(u"qdz7");
        mkdir("back", 0755);
        mkdir("se", 0755);
        ASSERT_TRUE(WriteBytes("back/missing.png", {'p', 'l', 'a', 'i', 'n'}));
        ASSERT_TRUE(WriteBytes("back/bg.jpg", {'d', 'i', 's', 'k'}));
        ASSERT_TRUE(WriteBytes("se/a.ogg", {'o', 'g', 'g'}));
        // back.qdz7 stands for the folder back: it holds BG.JPG and sub/c.png but not missing.png,
        // while back/bg.jpg on disk holds different bytes.
        ASSERT_TRUE(WriteBytes("back.qdz7", pack::Build({PackText("BG.JPG", "from archive"), PackText("sub/c.png", "deep")},
                                                        PackOptions(6, true, "route"))));
    }
    ArcTempDir dir;
};

// Names match without regard to case, "." and ".." are resolved before the lookup, and a member
// missing from the archive, or a folder with no archive, falls back to the plain file.
TEST_F(ArcRouting, MembersPlainFilesAndFallbacks)
{
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"./back/bg.jpg", "from archive"},
        {"back/BG.jpg", "from archive"},
        {"./back/sub/c.png", "deep"},
        {"./se/a.ogg", "ogg"},                      // no se.qdz7
        {"./back/missing.png", "plain"},            // the archive lacks it
        {"./back/../back/./bg.jpg", "from archive"},
        {"./nothing/at/all.png", "<no open>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAll(c.path), c.expected) << c.path;
    std::string absolute = dir.path + "/back/bg.jpg";
    EXPECT_EQ(ReadAll(absolute.c_str()), "from archive");
    // Closing each stream drops its reference but keeps the one archive cached.
    EXPECT_EQ(ArcCachedArchiveCount(), 1);
    EXPECT_EQ(ArcCachedReferenceCount(0), 0);
    EXPECT_EQ(ArcOpenStreamCount(), 0);
}

// A wrong key or no key makes back.qdz7 unusable, so the plain file is read; an archive built
// without a key opens even when no key string is set.
TEST_F(ArcRouting, WrongKeyOrNoKeyFallsBackToThePlainFile)
{
    ArcSetKeyString("other");
    EXPECT_EQ(ReadAll("./back/bg.jpg"), "disk");
    ArcSetKeyString(nullptr);
    EXPECT_EQ(ReadAll("./back/bg.jpg"), "disk");
    ASSERT_TRUE(WriteBytes("se.qdz7", pack::Build({PackText("a.ogg", "unkeyed")}, PackOptions(2, false))));
    EXPECT_EQ(ReadAll("./se/a.ogg"), "unkeyed");
}

TEST_F(ArcRouting, OuterArchiveWins)
{
    mkdir("data", 0755);
    ASSERT_TRUE(WriteBytes("data/back.qdz7", pack::Build({PackText("bg.jpg", "inner")}, PackOptions(6, false, "route"))));
    ASSERT_TRUE(WriteBytes("data.qdz7", pack::Build({PackText("BACK/BG.JPG", "outer")}, PackOptions(3, false, "route"))));
    // data.qdz7 answers for data/back/bg.jpg before data/back.qdz7 is consulted, including when
    // the path reaches data through "se/..".
    EXPECT_EQ(ReadAll("./se/../data/back/bg.jpg"), "outer");
    EXPECT_EQ(ReadAll("./data/back/bg.jpg"), "outer");
}

TEST_F(ArcRouting, ArchivesAreLookedForOnlyBelowTheWorkingDirectory)
{
    // The game runs in <tmp>/game; archives named after <tmp>/game itself or a folder above it
    // (made with the public fallback key, as anyone could) must not replace its assets.
    mkdir("game", 0755);
    mkdir("game/back", 0755);
    mkdir("other", 0755);
    ASSERT_TRUE(WriteBytes("game/back/bg.jpg", {'d', 'i', 's', 'k'}));
    ASSERT_TRUE(WriteBytes("other/x.png", {'o', 'u', 't'}));
    pack::Options fallback = PackOptions(6, false);
    fallback.keyMode = pack::KeyMode::Fallback;
    ASSERT_TRUE(WriteBytes("game.qdz7", pack::Build({PackText("back/bg.jpg", "planted")}, fallback)));
    ASSERT_TRUE(WriteBytes("other.qdz7", pack::Build({PackText("x.png", "planted")}, fallback)));
    // The last component of the temporary folder, so "../../" + above leads from game back into
    // game.
    std::string above = dir.path.substr(dir.path.rfind('/') + 1);
    // One beside the test's own folder, removed however the test ends.
    struct Planted {
        std::string path;
        // The destructor removes the archive planted beside the temporary folder even when an
        // ASSERT leaves the test early.
        ~Planted() { unlink(path.c_str()); }
    } planted{dir.path + ".qdz7"};
    ASSERT_TRUE(WriteBytes(planted.path, pack::Build({PackText("game/back/bg.jpg", "planted")}, fallback)));
    // From here on, game is the working directory, and every case names a file in it or outside
    // it.
    ASSERT_EQ(chdir("game"), 0);
    struct Case {
        std::string path;
        const char* expected;
    } cases[] = {
        {"./back/bg.jpg", "disk"},
        {dir.path + "/game/back/bg.jpg", "disk"},
        {"../game/back/bg.jpg", "disk"},
        {"../other/x.png", "out"},           // outside the working directory: the plain file
        {"../../" + above + "/game/back/bg.jpg", "disk"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAll(c.path.c_str()), c.expected) << c.path;
    // An archive below the working directory still stands for its folder.
    ASSERT_TRUE(WriteBytes("back.qdz7", pack::Build({PackText("bg.jpg", "archived")}, PackOptions(6, false, "route"))));
    EXPECT_EQ(ReadAll("./back/bg.jpg"), "archived");
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
}

TEST_F(ArcRouting, AGameFolderAtAnyDepthReadsItsArchives)
{
    // Archives are opened by their names in the game folder: its own depth does not count.
    // One just deeper than an archive state holds a whole path, and one near PATH_MAX.
    for (size_t depth : {size_t{1210}, size_t{4000}}) {
        // The files below are written relative to the working directory, so after EnterDeepFolder
        // they land inside the deep game folder.
        SCOPED_TRACE(depth);
        const std::string start = dir.path + "/" + std::to_string(depth);
        ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
        ASSERT_EQ(chdir(start.c_str()), 0);
        const std::string game = EnterDeepFolder(depth);
        ASSERT_EQ(game.size(), depth);
        mkdir("back", 0755);
        ASSERT_TRUE(WriteBytes("back/bg.jpg", {'d', 'i', 's', 'k'}));
        ASSERT_TRUE(WriteBytes("back.qdz7", pack::Build({PackText("bg.jpg", "from archive")}, PackOptions(6, true, "route"))));
        // One named after the game folder itself, beside it, is still never read.
        pack::Options fallback = PackOptions(6, false);
        fallback.keyMode = pack::KeyMode::Fallback;
        const std::string name = game.substr(game.rfind('/') + 1);
        ASSERT_TRUE(WriteBytes("../" + name + ".qdz7", pack::Build({PackText("back/bg.jpg", "planted")}, fallback)));
        // Captures stderr to check that reads from a deep game folder print nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadAll("./back/bg.jpg"), "from archive");
        EXPECT_EQ(ReadAll("back/../back/bg.jpg"), "from archive");
        // Reaching the game folder through its parent and its own name still reads its archive,
        // and the planted "../" + name + ".qdz7" is ignored.
        EXPECT_EQ(ReadAll(("../" + name + "/back/bg.jpg").c_str()), "from archive");
        EXPECT_EQ(ReadAll((game + "/back/bg.jpg").c_str()), "from archive");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
}

TEST_F(ArcRouting, LongArchivePathsAreCachedAndKeepNoDescriptor)
{
    // An archive path of more than 520 units: <tmp>/x.../y.../z.../back.qdz7.
    std::string folder = std::string(200, 'x') + "/" + std::string(200, 'y') + "/" + std::string(150, 'z');
    ASSERT_TRUE(std::filesystem::create_directories(folder + "/back"));
    ASSERT_TRUE(WriteBytes(folder + "/back.qdz7", pack::Build({PackText("bg.jpg", "long")}, PackOptions(6, true, "route"))));
    // The 11 units are "/" before the folder plus "/back.qdz7".
    ASSERT_GE(dir.path.size() + folder.size() + 11, 520u);
    std::string member = "./" + folder + "/back/bg.jpg";
    ASSERT_EQ(ReadAll(member.c_str()), "long");
    // Counted after the first read, so the one cached archive is already open; 5000 more opens
    // must not change the count.
    int descriptors = OpenDescriptors();
    for (int i = 0; i < 5000; i++) {
        std::string got = ReadAll(member.c_str());
        // Stops at the first failure so a fault is reported once, not 5000 times.
        if (got != "long") {
            ADD_FAILURE() << "open " << i << " read " << got;
            break;
        }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(ArcCachedArchiveCount(), 1);
}

TEST_F(ArcRouting, AnArchiveWhosePathIsTooLongIsReportedOnceByItsPath)
{
    // Folders below the working directory whose archive is named by a path of 1023 units in
    // it (the longest an archive state holds with its terminator) and one unit longer.
    for (size_t units : {kArcPathUnits - 1, kArcPathUnits}) {
        SCOPED_TRACE(units);
        // Five units are taken by ".qdz7".
        size_t folderUnits = units - 5;   // folder ".qdz7"
        std::string folder;
        while (folderUnits - folder.size() > 200) folder += std::string(199, static_cast<char>('k' + units % 2)) + "/";
        folder += std::string(folderUnits - folder.size(), 'q');
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        ASSERT_TRUE(WriteBytes(folder + "/bg.jpg", {'d', 'i', 's', 'k'}));
        ASSERT_TRUE(WriteBytes(folder + ".qdz7", pack::Build({PackText("bg.jpg", "from archive")},
                                                             PackOptions(6, true, "route"))));
        const std::string archivePath = folder + ".qdz7";
        ASSERT_EQ(U16(archivePath).size(), units);
        const std::string member = "./" + folder + "/bg.jpg";
        testing::internal::CaptureStderr();
        // Three reads of the same member: a path that fits reads the archive, a path one unit too
        // long falls back to the plain file.
        for (int i = 0; i < 3; i++) EXPECT_EQ(ReadAll(member.c_str()), units < kArcPathUnits ? "from archive" : "disk");
        std::string err = testing::internal::GetCapturedStderr();
        size_t logged = 0;
        // Across the three reads the too-long path must be logged once and shown once on stderr,
        // not once per read.
        for (const std::string& line : KitFileLogLines()) logged += line.find(archivePath) != std::string::npos;
        size_t reported = units < kArcPathUnits ? 0 : 1;
        EXPECT_EQ(logged, reported);
        size_t shown = 0;
        for (size_t at = err.find(archivePath); at != std::string::npos; at = err.find(archivePath, at + 1)) shown++;
        EXPECT_EQ(shown, reported) << err;
    }
}

TEST_F(ArcRouting, ACurrentDirectoryThatDoesNotFitIsRefusedNotCut)
{
    char16_t buffer[4096];
    size_t units = U16(dir.path).size();
    // Enough room, room for all but the terminator, and far too little.
    struct Case {
        size_t size;
        int result;
    } cases[] = {{units + 1, 0}, {units, -1}, {8, -1}};
    for (const Case& c : cases) {
        // The '?' shows that a refused call still overwrites the buffer, leaving an empty string
        // instead of a cut path.
        buffer[0] = u'?';
        EXPECT_EQ(StreamGetDirThunk(buffer, c.size), c.result) << c.size;
        EXPECT_EQ(std::u16string(buffer), c.result == 0 ? U16(dir.path) : u"") << c.size;
    }
}

TEST_F(ArcRouting, ArchivesStayCachedAndReferenced)
{
    std::u16string path = U16("./back/bg.jpg");
    StreamHandle a = ArcStreamOpen(path.c_str(), 0, 1, 0);
    StreamHandle b = ArcStreamOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Handles of archive members carry the top four bits set.
    EXPECT_EQ(a & 0xF0000000u, 0xF0000000u);
    EXPECT_EQ(ArcCachedArchiveCount(), 1);
    // Both streams share the single cached archive, which counts two references.
    EXPECT_EQ(ArcCachedReferenceCount(0), 2);
    // The archive file can go: the open archive keeps serving its members.
    ASSERT_EQ(unlink("back.qdz7"), 0);
    EXPECT_EQ(ReadAll("./back/bg.jpg"), "from archive");
    ArcStreamClose(a);
    ArcStreamClose(b);
    EXPECT_EQ(ArcCachedReferenceCount(0), 0);
    // Only once no stream refers to it can the purge drop the archive; the next read then finds no
    // back.qdz7 and gets the plain file.
    ArcPurgeUnused();
    EXPECT_EQ(ArcCachedArchiveCount(), 0);
    EXPECT_EQ(ReadAll("./back/bg.jpg"), "disk");
}

TEST_F(ArcRouting, StreamCountLimit)
{
    std::u16string path = U16("./back/bg.jpg");
    std::vector<StreamHandle> open;
    // 32768 streams open at once must all succeed.
    for (int i = 0; i < 32768; i++) {
        StreamHandle s = ArcStreamOpen(path.c_str(), 0, 1, 0);
        ASSERT_NE(s, 0u) << i;
        open.push_back(s);
    }
    size_t logBefore = KitFileLogLines().size();
    // The 32769th open returns 0 and appends a fixed message to the log.
    EXPECT_EQ(ArcStreamOpen(path.c_str(), 0, 1, 0), 0u);
    ASSERT_GT(KitFileLogLines().size(), logBefore);
    EXPECT_EQ(KitFileLogLines().back(), "同時に開けるファイルの数が限界を超えました\n");
    EXPECT_EQ(ArcStreamClose(open[1234]), 0);
    StreamHandle again = ArcStreamOpen(path.c_str(), 0, 1, 0);
    // The slot freed by closing stream 1234 is handed out again with the same handle value.
    EXPECT_EQ(again, open[1234]);
    for (size_t i = 0; i < open.size(); i++)
        if (i != 1234) ArcStreamClose(open[i]);
    ArcStreamClose(again);
    EXPECT_EQ(ArcOpenStreamCount(), 0);
}

TEST_F(ArcRouting, BadHandles)
{
    StreamHandle s = ArcStreamOpen(U16("./back/bg.jpg").c_str(), 0, 1, 0);
    ASSERT_EQ(ArcStreamClose(s), 0);
    char buffer[4];
    // Covers a closed handle, 0, 1, a handle with the top bits set and an index of 40000, above
    // the 32768 streams the limit test opens, and all ones; every call must refuse it.
    for (StreamHandle h : {s, StreamHandle(0), StreamHandle(1), StreamHandle(0xF0000000u | 40000u), StreamHandle(0xFFFFFFFFu)}) {
        EXPECT_EQ(ArcStreamClose(h), -1) << h;
        EXPECT_EQ(ArcStreamTell(h), -1) << h;
        EXPECT_EQ(ArcStreamSeek(h, 0, 0), -1) << h;
        EXPECT_EQ(ArcStreamRead(buffer, 1, 4, h), 0u) << h;
        EXPECT_EQ(ArcStreamEof(h), -1) << h;
        EXPECT_EQ(ArcStreamIdleCheck(h), -1) << h;
    }
}

TEST_F(ArcRouting, ElementReads)
{
    StreamHandle s = ArcStreamOpen(U16("./back/bg.jpg").c_str(), 0, 1, 0);   // 12 bytes
    char buffer[64] = {};
    ASSERT_EQ(ArcStreamSeek(s, 6, 0), 0);
    // Only 6 of the 12 bytes remain after the seek: all 6 are copied, but the count is whole
    // 4-byte elements, 6 / 4 = 1.
    EXPECT_EQ(ArcStreamRead(buffer, 4, 10, s), 1u);   // 6 bytes copied, one whole element
    EXPECT_STREQ(buffer, "rchive");
    EXPECT_EQ(ArcStreamTell(s), 12);
    EXPECT_EQ(ArcStreamRead(buffer, 0, 10, s), 0u);
    ArcStreamSeek(s, 0, 0);
    // SIZE_MAX / 2 times 3 overflows, so nothing is read and the position stays at 0.
    EXPECT_EQ(ArcStreamRead(buffer, SIZE_MAX / 2, 3, s), 0u);   // the byte count overflows
    EXPECT_EQ(ArcStreamTell(s), 0);
    EXPECT_EQ(ArcStreamSeek(s, -2, 2), 0);
    EXPECT_EQ(ArcStreamRead(buffer, 1, 8, s), 2u);
    // A read that comes up short does not set the end flag; only the following read that finds
    // nothing does.
    EXPECT_EQ(ArcStreamEof(s), 0);
    EXPECT_EQ(ArcStreamRead(buffer, 1, 8, s), 0u);
    EXPECT_EQ(ArcStreamEof(s), -1);
    ArcStreamClose(s);
}

TEST_F(ArcRouting, Extension)
{
    // Each folder gets archives with both the default extension and 63 'q's. 63 units are
    // accepted, while 64 units or an empty extension fall back to the default, and "zip" finds no
    // archive, so the plain file is read.
    std::u16string ext63(63, u'q');
    struct Case {
        std::u16string extension;
        const char* expected;
    } cases[] = {
        {ext63, "ext 63"}, {std::u16string(64, u'q'), "default ext"}, {u"", "default ext"}, {u"zip", "plain"},
    };
    int folder = 0;
    for (const Case& c : cases) {
        // A folder of its own for each case: the resolution cache remembers the last archive.
        std::string name = "e" + std::to_string(folder++);
        mkdir(name.c_str(), 0755);
        ASSERT_TRUE(WriteBytes(name + "/a.ogg", {'p', 'l', 'a', 'i', 'n'}));
        ASSERT_TRUE(WriteBytes(name + "." + DefaultExtension(), pack::Build({PackText("a.ogg", "default ext")}, PackOptions(6, false, "route"))));
        ASSERT_TRUE(WriteBytes(name + "." + std::string(63, 'q'),
                               pack::Build({PackText("a.ogg", "ext 63")}, PackOptions(6, false, "route"))));
        // The extension is process-wide, so it applies to the lookup made by the next read.
        ArcSetExtension(c.extension.c_str());
        EXPECT_EQ(ReadAll(("./" + name + "/a.ogg").c_str()), c.expected) << c.extension.size();
    }
}

TEST_F(ArcRouting, FindInArchivesAndPlainFolders)
{
    // Replaces the fixture's back.qdz7 before anything has opened it, so the search sees the three
    // new members.
    ASSERT_TRUE(WriteBytes("back.qdz7", pack::Build({PackText("a.png", "1"), PackText("b.png", "2"), PackText("c.jpg", "3")},
                                                    PackOptions(6, false, "route"))));
    auto names = [](const char* pattern) {
        std::vector<std::string> out;
        FileFindRecord r;
        FindHandle h = ArcStreamFindFirst(U16(pattern).c_str(), &r);
        // A search that finds nothing returns -1 and needs no close.
        if (h == -1) return out;
        do {
            char name[600];
            size_t n = 0;
            while (r.name[n]) n++;
            // Names are zero-terminated UTF-16, so the byte length passed to the conversion is the
            // unit count times 2.
            ConvertCodePageBuffer(CP_UTF16LE, r.name, n * 2, CP_UTF8, name, sizeof name);
            out.push_back(name);
        } while (ArcStreamFindNext(h, &r) == 0);
        EXPECT_EQ(ArcStreamFindClose(h), 0);
        return out;
    };
    EXPECT_EQ(names("./back/*.png"), (std::vector<std::string>{"a.png", "b.png"}));
    // Once an archive stands for a folder, the search lists only its members, so the plain bg.jpg
    // on disk does not appear.
    EXPECT_TRUE(names("./back/bg.*").empty());   // the archive answers: the plain bg.jpg is not listed
    std::vector<std::string> plain = names("./se/*.ogg");
    EXPECT_EQ(plain, (std::vector<std::string>{"a.ogg"}));
    // Searching must leave no reference on the cached archive once the search handle is closed.
    EXPECT_EQ(ArcCachedReferenceCount(0), 0);
}

} // namespace
