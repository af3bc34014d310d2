// Shared set-up of the kit tests: a temporary working folder, the automation with its
// virtual clock, and a small started kit of the given drawing size.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "kit/kit.h"
#include "kit/kit_automation.h"

template <int Width, int Height>
class KitStartedTest : public ::testing::Test {
protected:
    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;

    void SetUp() override
    {
        char folder[] = "/tmp/kit-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        ASSERT_EQ(chdir(folder), 0);
        KitAutomationInstall();
        SetScreenMode(kWidth, kHeight, 32, 60);
        ChangeWindowMode(1);
        ASSERT_EQ(StartLibrary(), 0);
    }

    void TearDown() override
    {
        EndLibrary();
        KitAutomationUninstall();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
};
