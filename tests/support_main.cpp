// Shared main of every test program: tests run headless, and what a test made in /tmp goes
// when it ends.
#include <gtest/gtest.h>
#include <cstdlib>

#include "support/temp_folders.h"

namespace {

class TempFolderCleaner : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { RemoveTestTempFolders(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { RemoveTestTempFolders(); }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempFolderCleaner);
    return RUN_ALL_TESTS();
}
