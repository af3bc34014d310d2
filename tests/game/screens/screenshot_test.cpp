// Screenshots: the numbering over what the folder holds, a full folder, a folder that cannot be
// written, and the saved picture against the frame on screen.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/core/startup.h"
#include "game/screens/screens.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "platform/platform.h"
#include "support/game_fixture.h"
#include "support/image_fixture.h"
#include "support/script_fixture.h"

namespace {

// lstat looks at the entry itself, not what it points to, so a dangling link counts as present.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The number is appended after a fixed "0", so Shot(3) is "./saved_screen/SS_03.png" and Shot(10)
// is "./saved_screen/SS_010.png".
std::string Shot(int n)
{
    return "./saved_screen/SS_0" + std::to_string(n) + ".png";
}

// The test runs as root, which writes into read-only folders; for its lifetime the thread
// drops that override (root's other rights stay).
class WithoutWriteOverride {
public:
    // Reads the calling thread's capability sets (pid 0), then writes them back with
    // CAP_DAC_OVERRIDE cleared from the effective set of the first 32-bit word, where that bit
    // lives; if capget fails nothing is changed and dropped_ stays false.
    WithoutWriteOverride()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, saved_, sizeof reduced);
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    // Restores the saved sets only when the drop took effect, so a failed capset never writes
    // anything.
    ~WithoutWriteOverride()
    {
        if (dropped_) syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{};
    // Version 3 splits each 64-bit set across two 32-bit data words, hence two entries.
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// A started kit showing a 1280 x 720 window in a temporary folder; TakeScreenshot is called
// directly.
class ScreenshotTest : public ::testing::Test {
protected:
    // Automation is installed before the library starts; the frame is filled with one known colour
    // so each saved picture has real contents.
    void SetUp() override
    {
        KitAutomationInstall();
        ASSERT_FALSE(EnterTempGameFolder().empty());
        fullScreen = 0;
        windowWidth = 1280;
        windowHeight = 720;
        SetScreenMode(1280, 720, 32, 60);
        ChangeWindowMode(1);
        ASSERT_EQ(StartLibrary(), 0);
        DrawRectangle(0, 0, 1280, 720, MakeColorValue(30, 60, 90), 1);
    }
    void TearDown() override
    {
        // The read-only test leaves the folder at 0555 if it fails early; giving write access back
        // lets the temporary folder be removed.
        chmod("./saved_screen", 0755);
        EndLibrary();
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }
};

// What the folder holds before the requests: plain files, folders and links.
struct Entry {
    enum Kind { File, Folder, DanglingLink } kind;
    const char* name;
};

struct NumberingCase {
    const char* what;
    std::vector<Entry> before;
    std::vector<int> written;   // the numbers the successive requests write
};

}  // namespace

TEST_F(ScreenshotTest, TakesTheLowestFreeNumberAndLeavesOtherNamesAlone)
{
    // Each case lists the numbers its successive requests must produce; entries that only look
    // like SS_nn.png, or that are not plain files, must not block or take a number.
    const NumberingCase cases[] = {
        {"no folder", {}, {1, 2}},
        {"a gap", {{Entry::File, "SS_01.png"}, {Entry::File, "SS_03.png"}}, {2, 4}},
        {"names that look alike",
         {{Entry::File, "SS_1.png"}, {Entry::File, "SS_001.png"}, {Entry::File, "shot.png"},
          {Entry::File, "SS_01.PNG"}, {Entry::File, "SS_02.png.bak"}},
         {1, 2}},
        {"a folder and a dangling link", {{Entry::Folder, "SS_01.png"}, {Entry::DanglingLink, "SS_02.png"}}, {3}},
        {"numbers past ten", {{Entry::File, "SS_01.png"}, {Entry::File, "SS_02.png"}, {Entry::File, "SS_03.png"},
                              {Entry::File, "SS_04.png"}, {Entry::File, "SS_05.png"}, {Entry::File, "SS_06.png"},
                              {Entry::File, "SS_07.png"}, {Entry::File, "SS_08.png"}, {Entry::File, "SS_09.png"}},
         {10, 11}},
    };
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty state; the folder is made only when the case has entries,
        // so "no folder" checks that a request creates it.
        std::filesystem::remove_all("./saved_screen");
        if (!c.before.empty()) {
            ASSERT_TRUE(CreateDirectoryPlain("./saved_screen"));
        }
        for (const Entry& e : c.before) {
            std::string path = std::string("./saved_screen/") + e.name;
            bool made = e.kind == Entry::File     ? WriteFileBytes(path, "not a picture")
                        : e.kind == Entry::Folder ? CreateDirectoryPlain(path.c_str())
                                                  : symlink("./nowhere/SS.png", path.c_str()) == 0;
            ASSERT_TRUE(made) << path;
        }
        for (int n : c.written) {
            // The number must be free beforehand, so a passing read proves this request wrote the
            // file.
            ASSERT_FALSE(Exists(Shot(n))) << n;
            TakeScreenshot();
            int w = 0, h = 0;
            EXPECT_FALSE(ReadPngFile(Shot(n), w, h).empty()) << n;
            EXPECT_EQ(w, 1280);
            EXPECT_EQ(h, 720);
            EXPECT_TRUE(TraceContains(std::to_string(n) + " にスクリーンショット " + Shot(n) + "を保存したよ"));
        }
        // What was there keeps its contents: taken names and look-alikes are never written.
        for (const Entry& e : c.before) {
            if (e.kind != Entry::File) continue;
            std::string path = std::string("./saved_screen/") + e.name;
            FILE* f = fopen(path.c_str(), "rb");
            ASSERT_NE(f, nullptr) << path;
            char text[32] = {};
            // "not a picture" is 13 bytes, so any overwrite by a PNG would change the count read
            // back.
            EXPECT_EQ(fread(text, 1, sizeof text - 1, f), 13u) << path;
            fclose(f);
        }
        EXPECT_FALSE(Exists("./nowhere"));
    }
    // The cases make 2 + 2 + 2 + 1 + 2 = 9 requests, each expected to trace its preparation.
    EXPECT_GE(TraceCount("SSを撮る準備するよ"), 9);
}

TEST_F(ScreenshotTest, AHundredTakenWritesNothing)
{
    ASSERT_TRUE(CreateDirectoryPlain("./saved_screen"));
    // Fills every name from SS_01.png through SS_0100.png, leaving no free number.
    for (int n = 1; n <= 100; ++n) ASSERT_TRUE(WriteFileBytes(Shot(n), "x"));
    TakeScreenshot();
    EXPECT_EQ(TraceCount("少しスクショを整理する必要があるのかもしれない"), 1);
    EXPECT_FALSE(TraceContains("を保存したよ"));
    // Still exactly the 100 prepared files: the full folder gets no new entry of any name.
    EXPECT_EQ(ListDirectory("./saved_screen", "*").size(), 100u);
    EXPECT_FALSE(Exists(Shot(101)));
}

TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenIsTracedAsAFailureAndTriedAgain)
{
    ASSERT_TRUE(CreateDirectoryPlain("./saved_screen"));
    ASSERT_EQ(chmod("./saved_screen", 0555), 0);
    {
        // Without this, root would write into the 0555 folder; if a probe file can still be made,
        // the check cannot hold here and the test is skipped.
        WithoutWriteOverride readOnly;
        FILE* probe = fopen("./saved_screen/probe", "w");
        if (probe) {
            fclose(probe);
            GTEST_SKIP() << "the folder stays writable here";
        }
        // Called inside the scope so the override is dropped for the whole request.
        TakeScreenshot();
    }
    EXPECT_TRUE(TraceContains("スクリーンショット ./saved_screen/SS_01.pngを保存できなかったよ"));
    EXPECT_FALSE(TraceContains("を保存したよ"));
    EXPECT_FALSE(Exists(Shot(1)));
    // Once the folder can be written, the next request takes the same number.
    ASSERT_EQ(chmod("./saved_screen", 0755), 0);
    // No number is consumed by the failure: SS_01 is written on the retry.
    TakeScreenshot();
    EXPECT_TRUE(Exists(Shot(1)));
    EXPECT_TRUE(TraceContains("1 にスクリーンショット ./saved_screen/SS_01.pngを保存したよ"));
}

namespace {

// The title asked for a screenshot by Shift+S, through the whole program.
class ScreenshotFrameTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        KitAutomationInstall();
        ASSERT_FALSE(EnterTempGameFolder().empty());
        ASSERT_TRUE(PrepareGameStart());
        // A title background with detail in every pixel row and column.
        ASSERT_TRUE(WritePngFile("./01/01_bg.jpg", 96, 54, [](int x, int y) {
            return (uint32_t(x * 2 + 40) << 24) | (uint32_t(y * 4 + 20) << 16) | (uint32_t((x * y) & 0xFF) << 8) | 0xFF;
        }));
    }
    void TearDown() override
    {
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }
};

}  // namespace

TEST_P(ScreenshotFrameTest, SavesTheFrameOnScreen)
{
    const bool full = GetParam();
    // The yes answer is what makes the true case run at the 1920 x 1080 size checked below.
    if (full) KitAutomationSetQuestionAnswer(ANSWER_YES);
    std::vector<uint8_t> shown;
    int shownW = 0, shownH = 0;
    // The back buffer is read on the frame presented while a screenshot is pending, so shown is
    // the frame the saved picture must match.
    KitAutomationSetPresentHook([&](int) {
        if (screenshotPending) {
            ASSERT_TRUE(KitAutomationReadBackBuffer(shown, shownW, shownH));
        }
    });
    KitAutomationSetInputScript([](int poll, KitInjectedInput& input) {
        // Both keys are held on poll 15 only, making a single request; closing from poll 20 gives
        // it frames to finish.
        input.keys[KEY_LSHIFT] = input.keys[KEY_S] = poll == 15;
        input.close = poll >= 20;
    });
    EXPECT_EQ(WinMain(), 0);
    ASSERT_EQ(shownW, full ? 1920 : 1280);
    ASSERT_EQ(shownH, full ? 1080 : 720);
    int w = 0, h = 0;
    std::vector<unsigned char> saved = ReadPngFile(Shot(1), w, h);
    ASSERT_EQ(w, shownW);
    ASSERT_EQ(h, shownH);
    ASSERT_EQ(saved.size(), shown.size());
    size_t differing = 0;
    // Compares the three colour bytes of each 4-byte pixel and ignores alpha.
    for (size_t i = 0; i < saved.size(); i += 4)
        if (std::memcmp(&saved[i], &shown[i], 3) != 0) ++differing;
    EXPECT_EQ(differing, 0u);
    // One Shift+S press writes one file only.
    EXPECT_FALSE(Exists(Shot(2)));
    // Full screen saves without a trace; a window tells where.
    EXPECT_EQ(TraceContains("1 にスクリーンショット ./saved_screen/SS_01.pngを保存したよ"), !full);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenshotFrameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "FullScreen" : "Window1280x720"; });
