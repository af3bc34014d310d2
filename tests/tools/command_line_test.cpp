// Every tool refuses a command line it does not understand: its usage on standard error,
// nothing on standard output, exit status 2, and nothing made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/game_fixture.h"
#include "support/sample_game.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs a shell command in the current folder and collects both outputs.
Outcome RunShell(const std::string& command)
{
    Outcome o;
    std::string full = "(" + command + ") 2> err.txt > out.txt; echo $?";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return o;
    std::array<char, 64> status{};
    if (fgets(status.data(), static_cast<int>(status.size()), pipe)) o.status = std::stoi(status.data());
    pclose(pipe);
    for (auto [path, text] : {std::pair{"out.txt", &o.out}, std::pair{"err.txt", &o.err}}) {
        if (FILE* f = fopen(path, "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
            fclose(f);
        }
        remove(path);
    }
    return o;
}

class ToolCommandLines : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(EnterTempGameFolder().empty()); }
    void TearDown() override { LeaveTempGameFolder(); }
};

TEST_F(ToolCommandLines, UnknownArgumentsGiveTheUsageAndExitTwo)
{
    const std::string tools = MARNEVO_TOOLS_DIR;
    const std::string sample = ShellQuote(SourceRoot() + "/tools/make-sample-game");
    const std::string cases[] = {
        tools + "/archive key k",                       // printed the default key
        tools + "/archive key --key a --fallback-key",
        tools + "/archive key --compress",
        tools + "/archive list --version 3 a.qdz7",
        tools + "/archive cat --fallback-key a.qdz7 m",
        tools + "/archive pack --bogus src out",
        tools + "/archive pack --version x src out",     // was read as version 0
        tools + "/archive pack --version 4k src out",
        tools + "/archive pack --version 7 src out",
        tools + "/archive pack --codepage abc src out",  // was read as code page 0
        tools + "/archive pack --codepage 437 src out",
        tools + "/archive pack --version 3 --codepage 65001 src out",   // versions 0-3 hold 932 names
        tools + "/archive pack --version 1 --compress src out",         // versions 0-1 store members
        tools + "/archive pack --key 😀 src out",         // no key string of code page 932
        tools + "/archive unpack a",
        tools + "/make-db --bogus .",
        tools + "/scramble-script --bogus in out",
        tools + "/make-images --bogus list out",
        tools + "/make-images --font",
        tools + "/make-media ogg out.ogg 1 440 9",
        tools + "/make-media wav out.wav 1 440",
        sample + " --bogus made",
        sample + " made " + ShellQuote(tools) + " extra",
    };
    for (const std::string& command : cases) {
        Outcome o = RunShell(command);
        EXPECT_EQ(o.status, 2) << command;
        EXPECT_NE(o.err.find("usage"), std::string::npos) << command << "\n" << o.err;
        EXPECT_EQ(o.out, "") << command;
    }
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(".", ec));
}

TEST_F(ToolCommandLines, NumbersWithJunkOrOutOfRangeAreRefused)
{
    // Each tool keeps its own message and exit status; nothing is made. A number too large for
    // an int was wrapped into one (4294967297 read as 1), blanks and a plus sign were passed over.
    const std::string tools = MARNEVO_TOOLS_DIR;
    struct Case {
        std::string command;
        const char* message;
    } cases[] = {
        {tools + "/make-db --elem 4294967297 .", "make-db: --elem takes an integer, not \"4294967297\""},
        {tools + "/make-db --key ' 7' .", "make-db: --key takes an integer, not \" 7\""},
        {tools + "/make-db --key +7 .", "make-db: --key takes an integer, not \"+7\""},
        {tools + "/scramble-script --elem 4294967297 in.txt out", "scramble-script: --elem takes an integer"},
        {tools + "/scramble-script --key -4294967299 in.txt out", "scramble-script: --key takes an integer"},
        {tools + "/archive pack --codepage 4294968228 src out", "usage"},   // 2^32 + 932
        {tools + "/archive pack --version +6 src out", "usage"},
        {tools + "/make-media ogg out.ogg 1 440 99999999999999999999 10", "usage"},
        {tools + "/make-media ogg out.ogg 1 440 ' 10' 10", "usage"},
    };
    for (const Case& c : cases) {
        Outcome o = RunShell(c.command);
        EXPECT_EQ(o.status, 2) << c.command << "\n" << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.command << "\n" << o.err;
        EXPECT_EQ(o.out, "") << c.command;
    }
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(".", ec));
}

TEST_F(ToolCommandLines, SampleGameScriptRunsFromAnyFolder)
{
    // From another folder, without a tool folder argument: the tools are found from the
    // script's own place (or it says which folder is missing), never "unbound variable".
    const std::string sample = ShellQuote(SourceRoot() + "/tools/make-sample-game");
    Outcome o = RunShell("cd / && " + sample + " /proc/made 2>&1");
    EXPECT_EQ(o.out.find("unbound variable"), std::string::npos) << o.out;
    Outcome missing = RunShell("cd / && " + sample + " made relative/tools");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no tool folder relative/tools"), std::string::npos) << missing.err;
}

TEST_F(ToolCommandLines, SampleGameScriptRunThroughALinkFindsItsOwnFolder)
{
    // A link elsewhere to the script: the tools and the sample sources are looked for beside
    // the script's real file, not beside the link.
    const std::string here = std::filesystem::current_path().string();
    const std::string script = SourceRoot() + "/tools/make-sample-game";
    ASSERT_EQ(access(script.c_str(), X_OK), 0) << script;
    ASSERT_EQ(symlink(script.c_str(), "make-game"), 0);
    Outcome o = RunShell("./make-game /proc/made");
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(o.err.find("no tool folder " + here), std::string::npos) << o.err;
    unlink("make-game");
}

}  // namespace
