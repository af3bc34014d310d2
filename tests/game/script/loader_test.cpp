// The script loader: scrambled bytes to lines, text mode, limits, and the read line.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/script/script.h"
#include "support/script_fixture.h"

namespace {

constexpr int kElem = 3;
constexpr int kKey = 5;

std::string Scrambled(const std::string& sjis)
{
    return ScrambleScriptBytes(sjis, kElem, kKey);
}

std::vector<std::string> StoredLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < scriptStore.lineCount; i++) lines.emplace_back(scriptStore.lines[i]);
    return lines;
}

class LoaderTest : public PlayScreenTest {
protected:
    void SetUp() override
    {
        PlayScreenTest::SetUp();
        ASSERT_TRUE(MakeGameDatabases());
        ASSERT_TRUE(MakeVectorDatabase(kElem, kKey));
    }

    std::vector<std::string> Load(const std::string& bytes)
    {
        EXPECT_TRUE(WriteFileBytes("./script/case.qdz7", bytes));
        EXPECT_EQ(LoadScenarioScript("./script/case.qdz7", scriptStore), 0);
        return StoredLines();
    }
};

struct LoaderCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    const char* trace;   // a trace the load must write, or nullptr
};

TEST_F(LoaderTest, FileBytesToLines)
{
    std::string longLine(2100, 'x');
    // 1998 single bytes, then a two-byte character across the 1999-byte limit.
    std::string straddling = std::string(1998, 'y') + ToSjis("あ") + "zz";
    const LoaderCase cases[] = {
        {"blank lines skipped", Scrambled("A\n\nB\n"), {"A", "B"}, nullptr},
        {"line feeds only", "\n\n\n", {}, nullptr},
        {"parity restarts on each line", Scrambled("abcd\nefgh\n"), {"abcd", "efgh"}, nullptr},
        {"last line without line feed dropped", Scrambled("A\nBC"), {"A"}, "改行で終わっていない"},
        // Position 2 restores with key: 10 + key restores to a line feed and splits the line.
        {"scrambled line feed splits", Scrambled("ab") + char(10 + kKey) + Scrambled("cd\n"), {"ab", "cd"}, nullptr},
        {"carriage return before line feed", Scrambled("ab") + "\r\n" + Scrambled("cd") + "\r\n", {"ab", "cd"}, nullptr},
        {"0x1A ends the file", Scrambled("ab\n") + char(0x1A) + Scrambled("cd\n"), {"ab"}, nullptr},
        {"overlong line cut", Scrambled(longLine + "\nB\n"), {std::string(1999, 'x'), "B"}, "長すぎる"},
        {"cut at a character boundary", Scrambled(straddling + "\nB\n"), {std::string(1998, 'y'), "B"}, "1998バイト"},
        {"Japanese text", Scrambled(ToSjis("@@message,こんにちは") + "\n"), {ToSjis("@@message,こんにちは")}, nullptr},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        KitAutomationUninstall();
        KitAutomationInstall();
        EXPECT_EQ(Load(c.bytes), c.lines);
        EXPECT_EQ(scriptStore.currentLine, 0);
        if (c.trace) {
            EXPECT_TRUE(TraceContains(c.trace));
        }
    }
}

TEST_F(LoaderTest, LinesPast30000AreDropped)
{
    std::string text;
    for (int i = 0; i < 30001; i++) text += "L" + std::to_string(i) + "\n";
    std::vector<std::string> lines = Load(Scrambled(text));
    ASSERT_EQ(lines.size(), 30000u);
    EXPECT_EQ(lines.back(), "L29999");
    EXPECT_TRUE(TraceContains("残りの1行は読まなかった"));
}

TEST_F(LoaderTest, LinesAcrossTheOneMebibyteReadChunk)
{
    // The file is read in chunks of 2^20 bytes: a line that crosses the boundary must keep its
    // byte parity, and a carriage return as the chunk's last byte still pairs with the line
    // feed that starts the next chunk.
    constexpr size_t kChunk = 1u << 20;
    auto text = [](size_t n, int seed) {
        std::string t;
        for (size_t i = 0; i < n; i++) t += static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed)) % 26);
        return t;
    };
    struct Case {
        const char* name;
        size_t lastByteBefore;   // where the line before the boundary line ends (its line feed)
        const char* ending;      // of the boundary line
        size_t boundaryLine;     // its length
    } cases[] = {
        {"a line crossing at an odd offset", kChunk - 502, "\n", 1000},
        {"a CR at 2^20 - 1, its LF at 2^20", kChunk - 1002, "\r\n", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected;
        std::string file;
        while (file.size() + 1000 <= c.lastByteBefore - 1000) {
            expected.push_back(text(999, static_cast<int>(expected.size())));
            file += Scrambled(expected.back()) + "\n";
        }
        expected.push_back(text(c.lastByteBefore - file.size(), 1));
        file += Scrambled(expected.back()) + "\n";
        ASSERT_EQ(file.size(), c.lastByteBefore + 1);
        expected.push_back(text(c.boundaryLine, 2));
        file += Scrambled(expected.back()) + c.ending;
        expected.push_back("END");
        file += Scrambled("END") + "\n";
        if (std::string(c.ending) == "\r\n") {
            ASSERT_EQ(file[kChunk - 1], '\r');
            ASSERT_EQ(file[kChunk], '\n');
        } else {
            ASSERT_EQ((kChunk - (c.lastByteBefore + 1)) % 2, 1u);
        }
        EXPECT_EQ(Load(file), expected);
    }
}

TEST_F(LoaderTest, NamesAndAShorterReloadLeaveNothingBehind)
{
    Load(Scrambled("one\ntwo\nthree\n"));
    EXPECT_STREQ(scriptStore.name, "./script/case.qdz7");
    EXPECT_EQ(scriptStore.baseName, "case.qdz7");
    std::vector<std::string> lines = Load(Scrambled("x\n"));
    EXPECT_EQ(lines, std::vector<std::string>{"x"});
    EXPECT_STREQ(scriptStore.lines[1], "");
}

TEST_F(LoaderTest, MissingFileGoesToTitleWithEmptyStore)
{
    Load(Scrambled("A\n"));
    scene = SCENE_PLAY;
    EXPECT_EQ(LoadScenarioScript("./script/none.qdz7", scriptStore), -1);
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_EQ(scriptStore.lineCount, 0);
    EXPECT_STREQ(scriptStore.lines[0], "");
    EXPECT_STREQ(scriptStore.name, "");
    EXPECT_TRUE(TraceContains("あれ？スクリプト./script/none.qdz7を読み込めなかったよ"));
}

TEST_F(LoaderTest, NameThatDoesNotConvertWholeIsRefused)
{
    // Sixteen folders of 80 half-width katakana (240 bytes each in UTF-8), then a file whose
    // full name in UTF-8 is 4000 bytes; its first 3999 bytes name another file, which must
    // not be opened in its place.
    std::string sjisName = "./script/", utf8Name = "./script/";
    for (int i = 0; i < 16; i++) {
        sjisName += std::string(80, '\xB1') + "/";
        for (int k = 0; k < 80; k++) utf8Name += "ｱ";
        utf8Name += "/";
    }
    std::string fileSjis = std::string(44, '\xB1') + "ab", fileUtf8;
    for (int k = 0; k < 44; k++) fileUtf8 += "ｱ";
    fileUtf8 += "ab";
    ASSERT_EQ(utf8Name.size() + fileUtf8.size(), 3999u);
    ASSERT_TRUE(WriteFileBytes(utf8Name + fileUtf8, Scrambled("wrong file\n")));
    ASSERT_TRUE(WriteFileBytes("./script/lead.qdz7", Scrambled("wrong file\n")));

    const std::string refused[] = {
        sjisName + fileSjis + "c",              // longer than the cut buffer of old
        "./script/lead.qdz7\x82",               // a lead byte without its trail byte
        "./script/" + std::string(1991, 'x'),   // longer than the store's 1999 bytes
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(name.size());
        scene = SCENE_PLAY;
        EXPECT_EQ(LoadScenarioScript(name.c_str(), scriptStore), -1);
        EXPECT_EQ(scriptStore.lineCount, 0);
        EXPECT_EQ(scene, SCENE_TITLE);
    }
    // The same folders with a name that converts whole load.
    EXPECT_EQ(LoadScenarioScript((sjisName + fileSjis).c_str(), scriptStore), 0);
    EXPECT_EQ(StoredLines(), std::vector<std::string>{"wrong file"});
}

TEST_F(LoaderTest, MissingVectorStoresBytesAsTheyAre)
{
    for (bool withRow : {false, true}) {
        SCOPED_TRACE(withRow ? "table without row" : "no database");
        if (withRow) {
            ASSERT_TRUE(MakeVectorDatabase(0, 0, false));
        } else {
            remove("vector");
        }
        EXPECT_EQ(Load("plain\n"), std::vector<std::string>{"plain"});
        EXPECT_TRUE(TraceContains("vectorから鍵が読めなかった"));
    }
}

TEST_F(LoaderTest, ReadLineFromScenarioTable)
{
    // The t_scenario row is keyed by the name as given (UTF-8 in the database).
    std::string name = "./script/第二章.qdz7";
    ASSERT_TRUE(AddScenarioRow(name, 42));
    ASSERT_TRUE(AddScenarioRow("./script/case.qdz7", 7));
    ASSERT_TRUE(WriteFileBytes(name, Scrambled("A\n")));
    std::string sjisName = ToSjis(name);
    ASSERT_EQ(LoadScenarioScript(sjisName.c_str(), scriptStore), 0);
    EXPECT_EQ(readLine, 42);
    EXPECT_TRUE(TraceContains("第二章.qdz7の既読行数は42だね"));

    Load(Scrambled("A\n"));
    EXPECT_EQ(readLine, 7);

    ASSERT_TRUE(WriteFileBytes("./script/new.qdz7", Scrambled("A\n")));
    ASSERT_EQ(LoadScenarioScript("./script/new.qdz7", scriptStore), 0);
    EXPECT_EQ(readLine, 0);
    EXPECT_TRUE(TraceContains("読み込んだ既読行数は0、"));
}

// The lines the frame loop reaches raise the read line at once and its row every few lines,
// never downward; leaving the script for another stores what is left.
TEST_F(LoaderTest, ReadProgressIsKeptAsThePlayerGoesOn)
{
    const std::string name = "./script/case.qdz7";
    ASSERT_TRUE(AddScenarioRow(name, 3));
    ASSERT_TRUE(AddScenarioRow("./script/other.qdz7", 0));
    ASSERT_TRUE(WriteFileBytes("./script/other.qdz7", Scrambled("A\n")));
    Load(Scrambled(std::string(40, 'x') + "\n"));
    ASSERT_EQ(readLine, 3);
    int writes = 0;
    int stored = ReadScenarioLine(name);
    for (int line = 0; line <= 30; ++line) {
        KitAutomationAdvanceClock(300);   // a line a click
        NoteLineReached(line);
        EXPECT_EQ(readLine, std::max(3, line));
        const int now = ReadScenarioLine(name);
        writes += now != stored;
        stored = now;
        // A game killed here loses only the last few lines.
        EXPECT_LE(stored, readLine);
        EXPECT_LT(readLine - stored, 8) << "line " << line;
    }
    EXPECT_LE(writes, 4) << "the row is not written line by line";
    // Skipping reaches a line every 5 ms: the row follows at most every 250 ms, so 100 lines
    // (500 ms) take two writes and leave the row no more than 250 ms of lines behind.
    int skipWrites = 0;
    for (int line = 31; line <= 130; ++line) {
        KitAutomationAdvanceClock(5);
        NoteLineReached(line);
        const int now = ReadScenarioLine(name);
        skipWrites += now != stored;
        stored = now;
        EXPECT_LE(readLine - stored, 250 / 5 + 8) << "line " << line;
    }
    EXPECT_EQ(skipWrites, 2);
    NoteLineReached(5);   // a jump back to an earlier label
    EXPECT_EQ(readLine, 130);

    ASSERT_EQ(LoadScenarioScript("./script/other.qdz7", scriptStore), 0);
    EXPECT_EQ(ReadScenarioLine(name), 130);
    EXPECT_EQ(readLine, 0);

    // Another run has raised the row meanwhile: this one does not lower it.
    ASSERT_TRUE(ExecSqlForTest("UPDATE t_scenario SET currentLine = 50 WHERE scriptName = './script/other.qdz7'"));
    NoteLineReached(20);
    StoreReadProgress();
    EXPECT_EQ(ReadScenarioLine("./script/other.qdz7"), 50);
    // And back to the first script: its progress is there to be read.
    Load(Scrambled("A\n"));
    EXPECT_EQ(readLine, 130);
}

TEST_F(LoaderTest, MissingDescriptionGivesReadLineZero)
{
    Load(Scrambled("A\n"));
    remove("Description");
    Load(Scrambled("A\n"));
    EXPECT_EQ(readLine, 0);
    EXPECT_TRUE(TraceContains("error"));
    EXPECT_TRUE(TraceContains("の既読行数が取得できないね"));
}

TEST_F(LoaderTest, ScrambledFixtureRoundTrips)
{
    std::vector<std::string> utf8 = {"@@name,セリカ", "@@message,今日は$いい天気$emp", "@@label 分岐"};
    ASSERT_TRUE(WriteScrambledScript("./script/kvo.qdz7", utf8, kElem, kKey));
    ASSERT_EQ(LoadScenarioScript("./script/kvo.qdz7", scriptStore), 0);
    ASSERT_EQ(scriptStore.lineCount, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(std::string(scriptStore.lines[i]), ToSjis(utf8[i]));
}

} // namespace
