// The fixture of the tests of the fuzz targets that play the sample game: each test starts the
// target, as libFuzzer does, in a private copy of the archived sample game laid out as
// fuzz/run-fuzzers lays it out, and ends the game and removes the copy afterwards. Header only:
// the target's own source, included by the test, defines LLVMFuzzerInitialize.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_game.h"
#include "game/core/core.h"
#include "game/save/save.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_codepage.h"
#include "support/fuzz_outcome.h"
#include "support/sample_game.h"

// Lines as a script file holds them: code page 932, each ended by a line feed.
inline std::string FuzzScriptText(const std::vector<std::string>& utf8Lines)
{
    std::string text;
    for (const std::string& line : utf8Lines) {
        char sjis[4096];
        int n = ConvertStringCodePage(CP_UTF8, line.c_str(), CP_SJIS, sjis, sizeof sjis);
        text.append(sjis, n > 0 ? static_cast<size_t>(n) : 0);
        text += '\n';
    }
    return text;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

class FuzzGameTest : public ::testing::Test {
protected:
    std::string previous = std::filesystem::current_path().string();
    std::string folder;

    void SetUp() override
    {
        folder = EnterSampleGameCopy(SampleLayout::Archived);
        ASSERT_FALSE(folder.empty());
        // The closing movie's decoder is not started.
        std::filesystem::remove(folder + "/tester.mp4");
        setenv("MARNEVO_FUZZ_GAME", folder.c_str(), 1);
        LLVMFuzzerInitialize(nullptr, nullptr);
    }

    void TearDown() override
    {
        ResetGameState();
        EndLibrary();
        KitAutomationUninstall();
        unsetenv("MARNEVO_FUZZ_GAME");
        if (chdir(previous.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

// The findings that runs report, recorded in place of the abort as "what | line"; the game's line
// runner throws on every line of a command ("@@mescat" unless named), or only on those that the
// quick resume replays. Both are put back when the test ends, failed or not.
class RecordedFindings {
public:
    enum When { Always, WhileReplaying };

    explicit RecordedFindings(const char* command = "@@mescat", When when = Always)
    {
        List().clear();
        throwingCommand = command;
        throwsWhen = when;
        fuzz_game::reportFinding = [](const char* what, const char* line) {
            List().push_back(std::string(what) + " | " + (line ? line : "(none)"));
        };
        fuzz_game::gameLineRunner = [](const char* line, ScriptStore& store) {
            if (strncmp(line, throwingCommand, strlen(throwingCommand)) == 0 &&
                (throwsWhen == Always || replaying))
                throw std::runtime_error("the line threw");
            return ExecuteScriptLine(line, store);
        };
    }
    ~RecordedFindings()
    {
        fuzz_game::reportFinding = fuzz_game::AbortOnFinding;
        fuzz_game::gameLineRunner = ExecuteScriptLine;
    }
    static std::vector<std::string>& List()
    {
        static std::vector<std::string> list;
        return list;
    }

private:
    static inline const char* throwingCommand = "";
    static inline When throwsWhen = Always;
};

// Runs each input, then all of them again in the opposite order, so that each follows another
// input than before, and expects each to leave the same state, trace lines, draws and pixels
// both times. The outcomes of the first round.
template <class Run>
std::vector<FuzzOutcome> ExpectEachInputPlaysTheSameWhateverRanBefore(const std::vector<std::string>& inputs, Run run)
{
    std::vector<FuzzOutcome> first;
    for (const std::string& input : inputs) first.push_back(run(input));
    for (size_t k = inputs.size(); k-- > 0;) {
        SCOPED_TRACE("input " + std::to_string(k));
        FuzzOutcome again = run(inputs[k]);
        EXPECT_EQ(again.state, first[k].state);
        EXPECT_EQ(again.traces, first[k].traces);
        EXPECT_EQ(again.draws, first[k].draws);
        EXPECT_TRUE(again.pixels == first[k].pixels) << "the last frame's pixels differ";
    }
    return first;
}
