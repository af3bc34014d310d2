// The archive tool from the command line, as the set-up scripts use it.
#include "tests/archive/arc_fixture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>

#include "support/temp_folders.h"

namespace {

std::string Tool()
{
    return std::string(MARNEVO_TOOLS_DIR) + "/archive";
}

std::string RunTool(const std::string& args)
{
    std::string command = Tool() + " " + args + " > out.txt 2>&1";
    int rc = system(command.c_str());
    std::ifstream in("out.txt");
    std::stringstream text;
    text << in.rdbuf();
    return std::to_string(WEXITSTATUS(rc)) + ":" + text.str();
}

TEST(ArchiveTool, PackListCatAndKey)
{
    ArcTempDir dir;
    mkdir("src", 0755);
    mkdir("src/sub", 0755);
    std::vector<uint8_t> big = TextBytes(20000, 3);
    ASSERT_TRUE(WriteBytes("src/a.txt", {'h', 'i'}));
    ASSERT_TRUE(WriteBytes("src/sub/big.txt", big));
    // Versions and modes are covered in-process; here the command line itself.
    ASSERT_EQ(RunTool("pack --version 4 --key \"secret\" --compress src out.qdz7"), "0:");
    EXPECT_EQ(RunTool("list --key secret out.qdz7"), "0:a.txt\t2\nsub/\nsub/big.txt\t20000\n");
    ASSERT_EQ(RunTool("cat --key secret out.qdz7 SUB/BIG.TXT").substr(0, 2), "0:");
    std::ifstream in("out.txt", std::ios::binary);
    std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, big);
    EXPECT_EQ(RunTool("cat --key wrong out.qdz7 a.txt").substr(0, 2), "1:");
    ASSERT_EQ(RunTool("pack --fallback-key src fb.qdz7"), "0:");
    EXPECT_EQ(RunTool("cat --key anything fb.qdz7 a.txt"), "0:hi");
    EXPECT_EQ(RunTool("key --key abc"), "0:af 61 01 ce b7 d3 f0 79 de e5 df ee\n");
    EXPECT_EQ(RunTool("pack --version 7 src x.qdz7").substr(0, 2), "2:");
}

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the tool with its outputs apart; a run that hangs is ended after a minute (status 124).
ToolRun RunSplit(const std::string& args)
{
    int rc = system(("timeout 60 " + Tool() + " " + args + " > out.txt 2> err.txt").c_str());
    auto read = [](const char* path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read("out.txt"), read("err.txt")};
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ArchiveTool, DeepTreesAreListedOrRefusedNeverLoopedOver)
{
    ArcTempDir dir;
    std::string eightLong, deep800;
    for (int i = 0; i < 8; i++) eightLong += std::string(200, 'b') + "/";
    for (int i = 0; i < 800; i++) deep800 += "a/";
    std::vector<uint8_t> payload{'x'};
    uint64_t dataStart;
    struct Case {
        const char* file;
        std::vector<uint8_t> image;
        std::string folder;       // the name of every nested folder
        size_t listedFolders;     // those whose path and "/*" fit the reader's search pattern
    } cases[] = {
        {"800.qdz7", pack::Build({PackText(deep800 + "f.txt", "x")}, PackOptions(6, false)), "a", 767},
        {"long-names.qdz7", pack::Build({PackText(eightLong + "f.txt", "x")}, PackOptions(5, true)),
         std::string(200, 'b'), 7},
        {"2000.qdz7", DeepTreeImage(2000, payload, &dataStart), "A", 767},
        {"300000.qdz7", DeepTreeImage(300000, payload, &dataStart), "A", 767},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteBytes(c.file, c.image));
        c.image = {};
        ToolRun run = RunSplit(std::string("list ") + c.file);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("archive: cannot list the folder " + c.folder + "/"), std::string::npos) << run.err;
        // Each line one level deeper than the one before, every one a folder that exists.
        std::vector<std::string> lines = Lines(run.out);
        EXPECT_EQ(lines.size(), c.listedFolders);
        std::string path;
        for (size_t i = 0; i < lines.size() && i < c.listedFolders; i++) {
            path += c.folder + "/";
            if (lines[i] != path) {
                ADD_FAILURE() << "line " << i << " is " << lines[i].substr(0, 80);
                break;
            }
        }
        unlink(c.file);
    }
}

TEST(ArchiveTool, TheListingGoesOnPastAFolderTheReaderCannotReach)
{
    // 800 nested one-letter folders, a file at the bottom, beside b/one.txt and z.txt: packed
    // whole from the folder tree; the listing names the folder it cannot reach and lists every
    // entry after it.
    ArcTempDir dir;
    ASSERT_EQ(mkdir("src", 0755), 0);
    ASSERT_EQ(mkdir("src/b", 0755), 0);
    ASSERT_TRUE(WriteBytes("src/b/one.txt", {'o', 'n', 'e'}));
    ASSERT_TRUE(WriteBytes("src/z.txt", {'z', 'e', 'd'}));
    std::string deep = "src";
    for (int i = 0; i < 800; i++) {
        deep += "/a";
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_TRUE(WriteBytes(deep + "/f.txt", {'f'}));
    ASSERT_EQ(RunSplit("pack src tree.qdz7").status, 0);
    // Nothing was left out: the deepest file is there, read by its path.
    ToolRun cat = RunSplit("cat tree.qdz7 " + deep.substr(4) + "/f.txt");
    EXPECT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, "f");

    ToolRun run = RunSplit("list tree.qdz7");
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 767u + 3u);
    EXPECT_EQ(lines[766], deep.substr(4, 767 * 2));   // the deepest folder it reaches
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"b/", "b/one.txt\t3", "z.txt\t3"}));
    std::vector<std::string> errors = Lines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_EQ(errors[0].rfind("archive: cannot list the folder " + deep.substr(4, 768 * 2) + ": ", 0), 0u) << errors[0];
}

TEST(ArchiveTool, AFolderTheReaderCannotReachByItsPathIsRefused)
{
    ArcTempDir dir;
    // "A" and "a" have the same search name: a look-up of a/x.txt finds the folder A first.
    ASSERT_TRUE(WriteBytes("case.qdz7", pack::Build({PackText("a/x.txt", "lower"), PackText("A/y.txt", "upper")},
                                                    PackOptions(6, false))));
    ToolRun run = RunSplit("list case.qdz7");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "A/\nA/y.txt\t5\n");
    EXPECT_NE(run.err.find("cannot list the folder a/"), std::string::npos) << run.err;
}

// An archive at an absolute path of any length, written there by pack and read by list and
// cat: just under and at the 1024 units an archive's path is held in, near PATH_MAX and past it.
TEST(ArchiveTool, PacksListsAndReadsAnArchiveAtAnyPath)
{
    for (size_t bytes : {size_t{1023}, size_t{1024}, size_t{4000}, size_t{5000}}) {
        SCOPED_TRACE(bytes);
        const std::string temp = MakeTestTempFolder("arc-tool-path");
        ASSERT_FALSE(temp.empty());
        ASSERT_EQ(chdir(temp.c_str()), 0);
        ASSERT_EQ(mkdir("src", 0755), 0);
        ASSERT_EQ(mkdir("src/sub", 0755), 0);
        ASSERT_TRUE(WriteBytes("src/sub/m.txt", {'m', 'e', 'm', 'b', 'e', 'r'}));
        const std::string name = "/x.qdz7";
        const std::string archive = EnterDeepFolder(bytes - name.size()) + name;
        ASSERT_EQ(archive.size(), bytes);
        ASSERT_EQ(chdir(temp.c_str()), 0);
        ToolRun pack = RunSplit("pack --key k --compress src " + archive);
        ASSERT_EQ(pack.status, 0) << pack.err;
        ToolRun list = RunSplit("list --key k " + archive);
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.out, "sub/\nsub/m.txt\t6\n");
        ToolRun cat = RunSplit("cat --key k " + archive + " sub/m.txt");
        EXPECT_EQ(cat.status, 0) << cat.err;
        EXPECT_EQ(cat.out, "member");
    }
}

// Every folder of a tree both deep and wide is packed: each of 100 nested folders "a" also
// holds a folder "b" with a file, walked after "a", so that the folders above stay open on the
// way down as far as the walk holds them, and are found again by their paths below that.
TEST(ArchiveTool, PacksEveryFolderOfADeepAndWideTree)
{
    const std::string temp = MakeTestTempFolder("arc-tool-wide");
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(chdir(temp.c_str()), 0);
    ASSERT_EQ(mkdir("src", 0755), 0);
    std::set<std::string> expected;
    std::string prefix;   // "a/" once for each level
    for (int level = 0; level <= 100; level++, prefix += "a/") {
        const std::string text = std::to_string(level);
        ASSERT_EQ(mkdir(("src/" + prefix + "b").c_str(), 0755), 0);
        ASSERT_TRUE(WriteBytes("src/" + prefix + "b/f.txt", std::vector<uint8_t>(text.begin(), text.end())));
        expected.insert({prefix + "b/", prefix + "b/f.txt\t" + std::to_string(text.size())});
        if (level == 100) break;
        ASSERT_EQ(mkdir(("src/" + prefix + "a").c_str(), 0755), 0);
        expected.insert(prefix + "a/");
    }
    ToolRun pack = RunSplit("pack src wide.qdz7");
    ASSERT_EQ(pack.status, 0) << pack.err;
    ToolRun list = RunSplit("list wide.qdz7");
    EXPECT_EQ(list.status, 0) << list.err;
    std::vector<std::string> lines = Lines(list.out);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
    EXPECT_EQ(lines.size(), expected.size());
}

// The tree below src nests 5,000 bytes deep, past PATH_MAX; the walk returns to its top.
class DeepSourceTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        temp = MakeTestTempFolder("arc-tool-deep");
        ASSERT_FALSE(temp.empty());
        ASSERT_EQ(chdir(temp.c_str()), 0);
        ASSERT_EQ(mkdir("src", 0755), 0);
        ASSERT_TRUE(WriteBytes("src/top.txt", {'t', 'o', 'p'}));
        ASSERT_EQ(chdir("src"), 0);
        const std::string bottom = EnterDeepFolder(temp.size() + 4 + 5000);
        ASSERT_FALSE(bottom.empty());
        deep = bottom.substr(temp.size() + 1);
        ASSERT_TRUE(WriteBytes("bottom.txt", {'b', 'o', 't', 't', 'o', 'm'}));
        bottomFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(bottomFolder, 0);
        ASSERT_EQ(chdir(temp.c_str()), 0);
    }
    void TearDown() override
    {
        if (bottomFolder >= 0) close(bottomFolder);
    }

    std::string temp;
    std::string deep;        // "src/..." down to the bottom folder
    int bottomFolder = -1;   // its path is too long to be named whole
};

TEST_F(DeepSourceTree, PacksWholeAndItsBottomFileIsReadBack)
{
    ToolRun pack = RunSplit("pack --compress src deep.qdz7");
    ASSERT_EQ(pack.status, 0) << pack.err;
    ToolRun bottom = RunSplit("cat deep.qdz7 " + deep.substr(4) + "/bottom.txt");
    EXPECT_EQ(bottom.status, 0) << bottom.err;
    EXPECT_EQ(bottom.out, "bottom");
    EXPECT_EQ(RunSplit("cat deep.qdz7 top.txt").out, "top");
}

TEST_F(DeepSourceTree, PackNamesWhatItCannotReadDeepDownAndWhy)
{
    // A link to nothing, and a link back up, which would nest without end.
    struct Case {
        const char* link;
        const char* target;
        std::string error;
    } cases[] = {
        {"gone", "nowhere", "archive: cannot read " + deep + "/gone: " + strerror(ENOENT) + "\n"},
        {"loop", "..", "archive: cannot read the folder " + deep + "/loop: a link leads back to the folder " +
                           deep.substr(0, deep.rfind('/')) + " above it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(symlinkat(c.target, bottomFolder, c.link), 0);
        ToolRun pack = RunSplit("pack src out.qdz7");
        EXPECT_EQ(pack.status, 1);
        EXPECT_EQ(pack.err, c.error);
        struct stat st;
        EXPECT_NE(stat("out.qdz7", &st), 0);
        ASSERT_EQ(unlinkat(bottomFolder, c.link, 0), 0);
    }
}

TEST(ArchiveTool, PackRefusesANameItsCodePageCannotWrite)
{
    ArcTempDir dir;
    mkdir("src", 0755);
    ASSERT_TRUE(WriteBytes("src/日本.txt", {'j'}));
    ToolRun run = RunSplit("pack --version 6 --codepage 1252 src out.qdz7");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("日本.txt cannot be written in code page 1252"), std::string::npos) << run.err;
    struct stat st;
    EXPECT_NE(stat("out.qdz7", &st), 0);
    // The same name in code page 932 (the default) packs.
    EXPECT_EQ(RunSplit("pack src out.qdz7").status, 0);
    EXPECT_EQ(RunSplit("list out.qdz7").out, "日本.txt\t1\n");
}

TEST(ArchiveAccessors, ImageAndMemberLocation)
{
    ArcTempDir dir;
    std::vector<uint8_t> image = pack::Build({PackText("dir/m.bin", "member bytes")}, PackOptions(5, false, "acc"));
    ASSERT_TRUE(WriteBytes("acc.qdz7", image));
    ArchiveState a{};
    ASSERT_EQ(ArcOpenArchiveToMemory(&a, U16("acc.qdz7").c_str(), "acc", 1), 0);
    uint8_t* held = ArcGetImage(&a);
    ASSERT_NE(held, nullptr);
    uint64_t offset = 0, size = 0;
    EXPECT_EQ(ArcGetMemberLocation(&a, CP_UTF8, "DIR/M.BIN", &offset, &size), 0);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(held) + offset, 12), "member bytes");
    EXPECT_EQ(ArcGetMemberLocation(&a, 932, "dir/none", &offset, &size), -1);
    ArcCloseArchive(&a);

    ASSERT_EQ(ArcOpenArchiveFile(&a, U16("acc.qdz7").c_str(), "acc"), 0);
    EXPECT_EQ(ArcGetImage(&a), nullptr);
    ArcCloseAndClear(&a);
}

} // namespace
