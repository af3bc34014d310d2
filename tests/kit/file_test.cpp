// The file layer's route: the kit's loaders open through it, and the layer's start and end run
// it and keep and restore the current directory through it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/kit_file.h"
#include "support/temp_folders.h"

namespace {

// The route's lambdas capture nothing, so each one records its name in this file-scope list, and
// the first test checks the order.
std::vector<std::string> calls;

// Resolves links with realpath so the folder can be compared as text with another resolved path;
// gives an empty string if either call fails.
std::string CurrentFolder()
{
    char cwd[PATH_MAX];
    char real[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || !realpath(cwd, real)) return "";
    return real;
}

TEST(FileRoute, TheKitOpensStartsAndEndsThroughTheRegisteredRoute)
{
    std::string folder = MakeTestTempFolder("kit-route");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::ofstream("a.bin") << "plain";

    // Until a route is registered the kit reads plain files.
    FileRoute route = CurrentFileRoute();
    EXPECT_EQ(route.open, PlainFileOpen);
    EXPECT_EQ(route.start, nullptr);
    // Each hook records its call, then hands on to the plain function, so the file still reads as
    // it would without the route.
    route.open = [](const char16_t* path, int readCache, int ignored, int async) {
        calls.push_back("open");
        return PlainFileOpen(path, readCache, ignored, async);
    };
    route.changeDirectory = [](const char16_t* path) {
        calls.push_back("chdir");
        return PlainChangeDirectory(path);
    };
    route.start = [] { calls.push_back("start"); };
    route.end = [] { calls.push_back("end"); };
    RegisterFileRoute(&route);

    KitFileLayerStart();
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(KitReadWholeFile("./a.bin", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "plain");
    const std::string started = CurrentFolder();
    // Leaving the start directory shows that the end changes back through the route, which is the
    // "chdir" entry.
    ASSERT_EQ(chdir("/"), 0);
    KitFileLayerEnd();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "open", "chdir", "end"}));
    EXPECT_EQ(CurrentFolder(), started) << "the end went back to the directory of the start";

    // With no route registered the plain route returns, so the next read adds nothing to the four
    // recorded calls.
    RegisterFileRoute(nullptr);
    EXPECT_EQ(CurrentFileRoute().open, PlainFileOpen);
    ASSERT_TRUE(KitReadWholeFile("./a.bin", bytes));
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_FALSE(KitReadWholeFile("./missing.bin", bytes));
}

TEST(FileRoute, TheEndGoesBackToAStartDirectoryOfAnyDepth)
{
    std::string folder = MakeTestTempFolder("kit-route");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(chdir(folder.c_str()), 0);
    // The end must return to this 4000-character path, which is checked against the resolved
    // current folder.
    const std::string deep = EnterDeepFolder(4000);
    ASSERT_EQ(deep.size(), 4000u);
    KitFileLayerStart();
    ASSERT_EQ(chdir("/"), 0);
    KitFileLayerEnd();
    EXPECT_EQ(CurrentFolder(), deep);
}

} // namespace
