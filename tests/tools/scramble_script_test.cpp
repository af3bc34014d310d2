// scramble-script: what it writes is what the game's loader reads back, byte for byte, and it
// refuses text that the loader would read differently.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/script/script.h"
#include "support/game_fixture.h"
#include "support/sample_game.h"
#include "support/script_fixture.h"

namespace {

// Runs the scramble-script tool with args appended to the shell command unquoted, and discards its
// output; the tests compare the result with 0 to tell success from refusal.
int Scramble(const std::string& args)
{
    return RunCommand(std::string(MARNEVO_TOOLS_DIR) + "/scramble-script " + args + " > /dev/null 2>&1");
}

// Runs the make-db tool the same way as Scramble.
int MakeDb(const std::string& args)
{
    return RunCommand(std::string(MARNEVO_TOOLS_DIR) + "/make-db " + args + " > /dev/null 2>&1");
}

std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, because both iterators are at end at
    // once.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class ScrambleScriptTest : public ::testing::Test {
protected:
    // Each test starts in a fresh temporary game folder, so the relative names below land there.
    void SetUp() override { ASSERT_FALSE(EnterTempGameFolder().empty()); }
};

}  // namespace

TEST_F(ScrambleScriptTest, StoresEvenBytesPlusKeyAndOddBytesMinusElem)
{
    ASSERT_TRUE(WriteFileBytes("in.txt", "ABC\nxy\n"));
    // Key 250 on 'A' (65) gives 315, stored modulo 256 as 59; 'B' at odd position 1 gives 66 - 3 =
    // 63; line feeds pass unchanged.
    ASSERT_EQ(Scramble("--elem 3 --key 250 in.txt out.qdz7"), 0);
    // The position restarts with every line: 'x' is restored with key like 'A'.
    const std::string expected = {char('A' + 250 - 256), char('B' - 3), char('C' + 250 - 256), '\n',
                                  char('x' + 250 - 256), char('y' - 3), '\n'};
    EXPECT_EQ(ReadBytes("out.qdz7"), expected);
}

TEST_F(ScrambleScriptTest, TheGameLoaderReadsBackEveryLine)
{
    // Blank lines and carriage returns of the source are dropped; Japanese text becomes code
    // page 932, half-width katakana included.
    const std::string source =
        "@@name,ミナ\r\n\n@@message,「流星群だよ！」$emp$ｶﾀｶﾅ,center\n   \n@@select,丘へ@@hill,家へ@@home\n@@label hill\n";
    const std::vector<std::string> lines = {"@@name,ミナ", "@@message,「流星群だよ！」$emp$ｶﾀｶﾅ,center",
                                            "   ", "@@select,丘へ@@hill,家へ@@home", "@@label hill"};
    ASSERT_TRUE(WriteFileBytes("story.txt", source));
    struct Shift {
        int elem, key;
    };
    // Each pair covers a different case: no shift, positive values, a negative elem, and an elem
    // above 255 with a negative key.
    for (Shift s : {Shift{0, 0}, Shift{5, 9}, Shift{-7, 3}, Shift{261, -3}}) {
        SCOPED_TRACE(std::to_string(s.elem) + " " + std::to_string(s.key));
        const std::string shifts = "--elem " + std::to_string(s.elem) + " --key " + std::to_string(s.key);
        // make-db gets the same shifts, so the loader unscrambles with the values scramble-script
        // used; the 3 given here is what readLine must hold after loading.
        ASSERT_EQ(MakeDb(shifts + " --script ./script/kvo.qdz7=3 ."), 0);
        // The result is ignored, since from the second pass on the folder already exists.
        mkdir("script", 0755);
        ASSERT_EQ(Scramble(shifts + " story.txt script/kvo.qdz7"), 0);
        ASSERT_EQ(LoadScenarioScript("./script/kvo.qdz7", scriptStore), 0);
        // Five lines remain: the empty line is dropped, but the line of three spaces is kept.
        ASSERT_EQ(scriptStore.lineCount, static_cast<int>(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(std::string(scriptStore.lines[i]), ToSjis(lines[i])) << i;
        EXPECT_EQ(readLine, 3);
    }
}

TEST_F(ScrambleScriptTest, DecodeGivesBackTheText)
{
    const std::string text = "@@message,夜空に、大輪の花が咲いた。$emp$emp\n@@bgm,./bgm/Hoshizora.mp3\n";
    ASSERT_TRUE(WriteFileBytes("in.txt", text));
    ASSERT_EQ(Scramble("--elem 5 --key 9 in.txt out.qdz7"), 0);
    // Decoding needs the same elem and key that encoding used.
    ASSERT_EQ(Scramble("--decode --elem 5 --key 9 out.qdz7 back.txt"), 0);
    EXPECT_EQ(ReadBytes("back.txt"), text);
}

TEST_F(ScrambleScriptTest, RefusesTextTheGameWouldReadDifferently)
{
    struct Case {
        const char* what;
        std::string text;
        const char* shifts;
    };
    const std::vector<Case> cases = {
        {"a byte stored as a line feed", "A\n", "--key -55"},                // 'A' + key = 10
        {"a byte stored as the end-of-file mark", "xA\n", "--elem 39"},      // 'A' - elem = 0x1A
        {"a carriage return ending a line", "A\n", "--key -52"},             // 'A' + key = 13, last byte
        {"a line longer than 1999 bytes", std::string(2000, 'a') + "\n", ""},
        {"text code page 932 cannot hold", "@@message,😀\n", ""},
    };
    // Every case must fail, and no partial output file may be left behind.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileBytes("in.txt", c.text));
        EXPECT_NE(Scramble(std::string(c.shifts) + " in.txt out.qdz7"), 0) << c.what;
        EXPECT_FALSE(Exists("out.qdz7")) << c.what;
    }
    // A carriage return inside a line is harmless: only one right before the line feed is dropped.
    ASSERT_TRUE(WriteFileBytes("in.txt", "AB\n"));
    // Here 'A' becomes 13 at position 0, but 'B' follows it, so the carriage return is not at the
    // end of the line.
    EXPECT_EQ(Scramble("--key -52 in.txt out.qdz7"), 0);
}

TEST_F(ScrambleScriptTest, RefusesBadCommandLines)
{
    ASSERT_TRUE(WriteFileBytes("in.txt", "A\n"));
    // In order: no output name, a non-numeric elem, --key with no value, an unknown option, and an
    // input file that does not exist.
    for (const char* args : {"in.txt", "--elem x in.txt out", "--key", "--bogus in.txt out", "missing.txt out"})
        EXPECT_NE(Scramble(args), 0) << args;
}
