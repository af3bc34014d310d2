// Shared main of every test program: tests run headless, each as a fresh program, and what a
// test made in /tmp goes when it ends. The sanitizer build's settings are in
// app/sanitizer_options.cpp, shared with the game.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "kit/kit_automation.h"
#include "support/temp_folders.h"


namespace {

class TempFolderCleaner : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { RemoveTestTempFolders(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { RemoveTestTempFolders(); }
};

// Every test stands for a fresh program, whether it runs in a process of its own (ctest) or
// after others in one (the test program run whole, in any order): the game's state starts
// from its values at program start; SDL, which a run leaves started, is shut as at exit; and
// the working folder and the environment are given back as the program found them.
class FreshProgram : public ::testing::EmptyTestEventListener {
public:
    FreshProgram()
    {
        char* folder = getcwd(nullptr, 0);
        if (folder) startFolder_ = folder;
        free(folder);
        for (char** entry = environ; *entry; ++entry) startEnvironment_.emplace_back(*entry);
    }

private:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        KitAutomationFreshProgram();
        ResetProgramState();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        SDL_Quit();
        if (!startFolder_.empty() && chdir(startFolder_.c_str()) != 0) perror(startFolder_.c_str());
        clearenv();
        for (const std::string& entry : startEnvironment_) {
            size_t eq = entry.find('=');
            if (eq != std::string::npos) setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
        }
    }

    std::string startFolder_;
    std::vector<std::string> startEnvironment_;
};

} // namespace


int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempFolderCleaner);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgram);   // after the drivers are set
    return RUN_ALL_TESTS();
}
