// Shared set-up of the kit media tests (sound, text, movie): a temporary working folder, the
// automation with its virtual clock, a small started kit, and fixtures made by make-media.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit_fixture.h"

class KitMediaTest : public KitStartedTest<320, 120> {
protected:
    // Runs make-media with the arguments after the output file name.
    static bool MakeMedia(const char* kind, const std::string& out, const std::string& args)
    {
        std::string command = std::string(MARNEVO_TOOLS_DIR) + "/make-media " + kind + " '" + out + "' " + args +
                              " > /dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    static std::vector<unsigned char> ReadBytes(const std::string& path)
    {
        std::vector<unsigned char> bytes;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return bytes;
        unsigned char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        return bytes;
    }

    static void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

};
