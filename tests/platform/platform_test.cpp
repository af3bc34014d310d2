/*
 * Checks the platform layer inside a fresh temporary working folder with the kit automation
 * installed. It covers named locks, directory creation and listing, file copying, trace output and
 * automation-backed queries. SetUp changes into the folder before any test runs, so every relative
 * path in these tests resolves there. TearDown removes the automation again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kit/kit_automation.h"
#include "platform/platform.h"
#include "support/temp_folders.h"

namespace {

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = MakeTestTempFolder("marnevo-platform");
        ASSERT_FALSE(folder_.empty());
        // Every later relative path (./saved_screen, kari.png, save1.png) depends on this chdir,
        // so a failure stops the test before any file is written.
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        KitAutomationInstall();
    }
    void TearDown() override { KitAutomationUninstall(); }
    std::string folder_;
};

} // namespace

TEST_F(PlatformTest, SecondLockOfTheSameNameReportsAlreadyExists)
{
    bool exists = true;
    // exists is preset to true so that a first creation that leaves it unchanged would be caught.
    int first = CreateNamedLock("VALT", &exists);
    ASSERT_GT(first, 0);
    EXPECT_FALSE(exists);
    // While the first lock is held, the same name is refused with -1 and exists is set to true.
    EXPECT_EQ(CreateNamedLock("VALT", &exists), -1);
    EXPECT_TRUE(exists);
    ReleaseNamedLock(first);
    ReleaseNamedLock(first);   // a second release does nothing
    // Once released, the name is free again, so a new lock gets a positive handle.
    int again = CreateNamedLock("VALT", &exists);
    EXPECT_GT(again, 0);
    ReleaseNamedLock(again);
}

TEST_F(PlatformTest, ListsMatchingRegularFilesSorted)
{
    ASSERT_TRUE(CreateDirectoryPlain("./saved_screen"));
    EXPECT_TRUE(CreateDirectoryPlain("./saved_screen"));   // already there is fine
    // note.txt is written beside the two pictures so that the pattern filter has something to
    // drop.
    for (const char* name : {"SS_02.png", "SS_01.png", "note.txt"}) std::ofstream("saved_screen/" + std::string(name)) << "x";
    // A directory whose name matches *.png, so the listing must also drop entries that are not
    // regular files.
    ASSERT_TRUE(CreateDirectoryPlain("./saved_screen/dir.png"));
    auto names = ListDirectory("./saved_screen", "*.png");
    ASSERT_EQ(names.size(), 2u);
    // SS_01 was written after SS_02, so this order shows the result is sorted by name rather than
    // by creation order.
    EXPECT_EQ(names[0], "SS_01.png");
    EXPECT_EQ(names[1], "SS_02.png");
}

TEST_F(PlatformTest, CopiesFilesAndFailsCleanly)
{
    std::ofstream("kari.png") << "picture";
    EXPECT_TRUE(CopyFilePlain("./kari.png", "./save1.png"));
    std::ifstream in("save1.png");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "picture");
    EXPECT_FALSE(CopyFilePlain("./missing.png", "./save2.png"));
    // A failed copy must not leave an empty or partial destination file behind.
    EXPECT_FALSE(std::ifstream("save2.png").good());
}

TEST_F(PlatformTest, TraceConvertsToUtf8AndIsRecorded)
{
    TRACE("ロックを解除したよ %s\n", "\x82\xa0");   // the argument is code page 932 "あ"
    ASSERT_FALSE(KitAutomationTraceLines().empty());
    EXPECT_EQ(KitAutomationTraceLines().back(), "ロックを解除したよ あ\n");
}

TEST_F(PlatformTest, QuestionAndScreenSizeComeFromTheAutomation)
{
    KitAutomationSetQuestionAnswer(ANSWER_NO);
    EXPECT_EQ(AskYesNoCancel("\x82\xa0", "\x82\xa0"), ANSWER_NO);
    KitAutomationSetVirtualScreenSize(1024, 600);
    EXPECT_EQ(GetVirtualScreenWidth(), 1024);
    EXPECT_EQ(GetVirtualScreenHeight(), 600);
    // With two held polls, IsEnterHeld reports true on the first two calls and false from the
    // third on.
    KitAutomationSetEnterHeldPolls(2);
    EXPECT_TRUE(IsEnterHeld());
    EXPECT_TRUE(IsEnterHeld());
    EXPECT_FALSE(IsEnterHeld());
}
