// The archive tool from the command line, as the set-up scripts use it.
#include "tests/archive/arc_fixture.h"

#include <fstream>
#include <sstream>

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
