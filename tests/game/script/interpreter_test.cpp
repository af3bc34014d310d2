// The interpreter: line syntax, dispatch, labels and the flow commands.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "support/image_fixture.h"
#include "support/script_fixture.h"

namespace {

// SplitInPlace works on a writable copy that ends in a zero byte, and the parts it returns point
// into that copy. They are turned into strings before the buffer goes away, and only the first n
// of the maxParts slots are used.
std::vector<std::string> Split(const std::string& text, char separator, int maxParts)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    std::vector<const char*> parts(static_cast<size_t>(maxParts));
    int n = SplitInPlace(buffer.data(), separator, parts.data(), maxParts);
    return std::vector<std::string>(parts.begin(), parts.begin() + n);
}

// A run of separators counts as one, so empty fields never appear and leading or trailing
// separators add nothing. Blanks stay inside their field.
TEST(ScriptSyntax, FieldsSplitAtRunsOfSeparators)
{
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"@@message,text,,center", {"@@message", "text", "center"}},
        {",,@@name,,a,", {"@@name", "a"}},
        {",,,", {}},
        {"", {}},
        {" @@name , a ", {" @@name ", " a "}},   // blanks belong to the field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Split(c.text, ',', kMaxScriptFields), c.fields);
    }
    // 120 fields go in but the split stops at kMaxScriptFields parts: 100 come out, the last being
    // "f99".
    std::string many;
    for (int i = 0; i < 120; i++) many += "f" + std::to_string(i) + ",";
    std::vector<std::string> fields = Split(many, ',', kMaxScriptFields);
    ASSERT_EQ(fields.size(), 100u);
    EXPECT_EQ(fields.back(), "f99");

    // "$$" counts as one separator, so part[1] is "b". Twelve parts go in and the list keeps ten,
    // ending at "j".
    ScriptList list;
    SplitDollarList("a$$b$c$d$e$f$g$h$i$j$k$l", list);
    ASSERT_EQ(list.count, 10);
    EXPECT_STREQ(list.part[1], "b");
    EXPECT_STREQ(list.part[9], "j");
}

// ParseScriptInt takes an optional sign and the leading digits after leading blanks. It saturates
// at INT_MAX or INT_MIN rather than wrapping, and returns 0 for no digits or null.
TEST(ScriptSyntax, NumbersAreBoundedAndGarbageIsZero)
{
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"12", 12},          {"-3", -3},          {"+4", 4},         {"12abc", 12},       {"abc", 0},
        {"", 0},             {" 7", 7},           {"-", 0},          {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseScriptInt(c.text), c.value) << c.text;
    EXPECT_EQ(ParseScriptInt(nullptr), 0);
}

// ReadScriptNumber reports a number only when digits follow the optional sign directly. "- 5" and
// " " fail, and "2x" or "3$4" succeed on their leading digits. For every case it agrees with
// ParseScriptInt.
TEST(ScriptSyntax, ANumberIsItsLeadingDigitsAndTheRestDoesNotCount)
{
    struct Case {
        const char* text;
        bool number;
        int value;
    };
    const Case cases[] = {
        {"500", true, 500},   {"500 ", true, 500}, {"2x", true, 2},       {" 7", true, 7},
        {"-3 ms", true, -3},  {"+4,", true, 4},    {"3$4", true, 3},      {"99999999999999999999 ", true, INT_MAX},
        {"abc", false, 0},    {"", false, 0},      {"-", false, 0},       {" ", false, 0},
        {"x5", false, 0},     {"- 5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // -99 is a sentinel: it must survive a call that finds no number.
        int value = -99;
        EXPECT_EQ(ReadScriptNumber(c.text, &value), c.number);
        EXPECT_EQ(value, c.number ? c.value : -99) << "a field without a number leaves the value alone";
        EXPECT_EQ(ParseScriptInt(c.text), c.value);
    }
    int value = -99;
    EXPECT_FALSE(ReadScriptNumber(nullptr, &value));
    EXPECT_EQ(value, -99);
}

// Play-screen fixture with a started game. Run converts each UTF-8 line to Shift JIS because the
// interpreter reads Shift JIS bytes. It returns ExecuteScriptLine's result: 1 when a command was
// handled, 0 otherwise.
class InterpreterTest : public PlayScreenTest {
protected:
    void SetUp() override
    {
        PlayScreenTest::SetUp();
        StartGame("3");
    }

    int Run(const std::string& utf8Line)
    {
        std::string sjis = ToSjis(utf8Line);
        return ExecuteScriptLine(sjis.c_str(), scriptStore);
    }
};

TEST_F(InterpreterTest, DispatchAndUnknownCommands)
{
    LoadScript({"@@label a"});
    // With the current line at 0, error traces carry "(0行目)", which the cases below look for.
    scriptStore.currentLine = 0;
    EXPECT_EQ(Run("@@name,セリカ"), 1);
    EXPECT_EQ(std::string(pendingSpeaker), ToSjis("セリカ"));

    struct Case {
        const char* line;
        int result;
        bool traced;
    };
    const Case cases[] = {
        {"@@Message,hello", 0, true},     // case-sensitive
        {"@@message ,hello", 0, true},    // a trailing blank makes no command name
        {",,,", 0, false},                // no field at all
        {"   ", 0, true},                 // a field without a command name
        {"@@label a", 0, true},           // a label line is no bare command
        {"@@label,a", 1, false},          // "@@label" as a command does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Reinstalling automation per case lets each trace check speak for this line alone.
        KitAutomationUninstall();
        KitAutomationInstall();
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(TraceContains("スクリプトエラー(0行目)"), c.traced);
        // None of these lines may write a message.
        EXPECT_STREQ(messageLines[0], "");
    }
}

// "text,,center" has three fields, not four, so "center" reaches the centring option and sets
// centredMode to 1.
TEST_F(InterpreterTest, TwoCommasSeparateOneField)
{
    LoadScript({"@@label a"});
    EXPECT_EQ(Run("@@message,text,,center"), 1);
    EXPECT_EQ(centredMode, 1);
    EXPECT_STREQ(messageLines[0], "text");
}

// A label line is "@@label" followed by a blank; the name is trimmed of blanks around it. Lookup
// is case-sensitive, an empty name finds nothing, and of duplicates the earlier line wins.
TEST_F(InterpreterTest, LabelLookup)
{
    LoadScript({
        "@@label,comma",          // 0: not a label line for the lookup
        "   ",                    // 1: blanks only, passed over
        "@@label  spaced  ",      // 2
        "@@label first",          // 3
        "@@label first",          // 4: a duplicate; the first wins
        "@@labelx other",         // 5
        "@@label 分岐",           // 6
    });
    EXPECT_EQ(FindLabelLine("comma", scriptStore), -1);
    EXPECT_EQ(FindLabelLine("spaced", scriptStore), 2);
    EXPECT_EQ(FindLabelLine("first", scriptStore), 3);
    EXPECT_EQ(FindLabelLine("other", scriptStore), -1);
    EXPECT_EQ(FindLabelLine(ToSjis("分岐").c_str(), scriptStore), 6);
    EXPECT_EQ(FindLabelLine("First", scriptStore), -1);
    EXPECT_EQ(FindLabelLine("", scriptStore), -1);
    // Loading a missing file empties the store, so a name found before is gone.
    ScriptStore* empty = &scriptStore;
    LoadScenarioScript("./script/missing.qdz7", *empty);
    EXPECT_EQ(FindLabelLine("first", scriptStore), -1);
}

TEST_F(InterpreterTest, GotoRunsTheLineAfterTheLabel)
{
    LoadScript({
        "@@goto,target",   // 0
        "@@name,wrong",    // 1
        "@@label target",  // 2
        "@@name,right",    // 3
        "@@goto,nowhere",  // 4
        "@@name,after",    // 5
        "@@message,end",   // 6
    });
    RunFrames(12);
    EXPECT_STREQ(pendingSpeaker, "after");
    // The frames ran 0, 3, 4, 5, 6: the jump skips the label line itself.
    ASSERT_GE(frames.size(), 6u);
    EXPECT_EQ(frames[0].currentLine, 3);
    EXPECT_FALSE(TraceContains("スクリプトエラー(2行目)"));
    EXPECT_TRUE(TraceContains("スクリプトエラー：指定したラベルが見つからなかったよ(4 行目)"));
    EXPECT_STREQ(messageLines[0], "end");
}

TEST_F(InterpreterTest, SelectFillsRecordsAndShowsThem)
{
    LoadScript({"@@label a"});
    // A stale record is planted to show that @@select empties the records it does not fill.
    strcpy(choiceRecords[2].text, "stale");
    EXPECT_EQ(Run("@@select,A@@a,B@@b"), 1);
    EXPECT_STREQ(choiceRecords[0].text, "A");
    EXPECT_STREQ(choiceRecords[0].label, "a");
    EXPECT_STREQ(choiceRecords[1].text, "B");
    EXPECT_STREQ(choiceRecords[1].label, "b");
    EXPECT_STREQ(choiceRecords[2].text, "");   // unfilled records are emptied
    EXPECT_EQ(choicePending, 1);
    EXPECT_EQ(choiceUiActive, 1);
    // choiceTexts counts from 1 while choiceRecords counts from 0.
    EXPECT_STREQ(choiceTexts[1], "A");
    EXPECT_STREQ(choiceTexts[2], "B");
    EXPECT_TRUE(TraceContains("条件 2: Bをセットするね"));

    // Only four records exist: the fifth option is dropped without a trace.
    EXPECT_EQ(Run("@@select,1@@a,2@@b,3@@c,4@@d,5@@e"), 1);
    EXPECT_STREQ(choiceRecords[3].label, "d");
    EXPECT_FALSE(TraceContains("条件 5"));

    // "ァ" is 0x83 0x40: its trail byte is no separator.
    EXPECT_EQ(Run("@@select,ァイ@@ラベル"), 1);
    // Since 0x40 is '@', the split must walk whole two-byte characters or it would cut inside "ァ".
    EXPECT_EQ(std::string(choiceRecords[0].text), ToSjis("ァイ"));
    EXPECT_EQ(std::string(choiceRecords[0].label), ToSjis("ラベル"));
}

// An option-less @@select is still handled (result 1) but traces an error and leaves no choice
// pending.
TEST_F(InterpreterTest, SelectWithoutOptionsSetsNothingPending)
{
    LoadScript({"@@label a"});
    EXPECT_EQ(Run("@@select"), 1);
    EXPECT_EQ(choicePending, 0);
    EXPECT_EQ(choiceUiActive, 0);
    EXPECT_TRUE(TraceContains("スクリプトエラー(0行目)"));
}

TEST_F(InterpreterTest, EndWithoutFieldResetsToTitle)
{
    LoadScript({"@@label a", "@@end"});
    ASSERT_TRUE(WriteSolidPng("./back/a.png", 4, 4, 1, 2, 3));
    Run("@@back,./back/a.png");
    Run("@@name,Kai");
    Run("@@message,Hello");
    ASSERT_NE(backlogHead, nullptr);
    scriptStore.currentLine = 1;
    Run("@@end");
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_EQ(suspendedGame, 0);
    EXPECT_EQ(scriptStore.currentLine, -1);
    EXPECT_EQ(backlogHead, nullptr);
    EXPECT_STREQ(messageLines[0], "");
    EXPECT_STREQ(speakerName, "mess");
    EXPECT_STREQ(bgmName, "NULL");
    for (const StageSlot& slot : stageSlots) EXPECT_EQ(slot.slotNumber, 0);
    EXPECT_TRUE(TraceContains("このルートはここで終わりだよ"));
}

// When the field names a movie that cannot be read, @@end falls back to the title and traces why.
TEST_F(InterpreterTest, EndWithFieldAndNoMovieGoesToTitle)
{
    LoadScript({"@@end,movie"});
    Run("@@end,movie");
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_TRUE(TraceContains("動画ファイルが読み込めない"));
}

TEST_F(InterpreterTest, EndWithFieldPlaysTheClosingMovie)
{
    // The external tool must exit 0 before the test goes on. After the @@end the scene is the
    // movie scene with a movie handle in play.
    std::string command = std::string(MARNEVO_TOOLS_DIR) + "/make-media mp4 tester.mp4 1 > /dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0);
    LoadScript({"@@end,movie"});
    Run("@@end,movie");
    EXPECT_EQ(scene, SCENE_MOVIE);
    EXPECT_GT(endingMovie, 0);
    EXPECT_EQ(QueryGraphMovieState(endingMovie), 1);
    EXPECT_EQ(scriptStore.currentLine, -1);
}

// The old script's third line never runs: @@nescript replaces the store and play resumes at the
// new script's first line. The viewpoint and centredMode are reset to 0.
TEST_F(InterpreterTest, NescriptLoadsTheNextScriptFromItsFirstLine)
{
    ASSERT_TRUE(WritePlainScript("./script/next.qdz7", {"@@name,next", "@@message,hold"}));
    LoadScript({"@@chView,2", "@@nescript,./script/next.qdz7", "@@name,old"});
    centredMode = 1;
    RunFrames(6);
    EXPECT_EQ(scene, SCENE_PLAY);
    EXPECT_STREQ(messageLines[0], "hold");
    EXPECT_STREQ(scriptStore.name, "./script/next.qdz7");
    EXPECT_STREQ(pendingSpeaker, "next");
    EXPECT_EQ(viewpoint, 0);
    EXPECT_EQ(centredMode, 0);
    EXPECT_TRUE(TraceContains("シナリオファイル./script/next.qdz7 に移動するよ"));
}

// A missing next script empties the store and returns to the title.
TEST_F(InterpreterTest, NescriptToAMissingFileGoesToTitle)
{
    LoadScript({"@@label a"});
    Run("@@nescript,./script/none.qdz7");
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_EQ(scriptStore.currentLine, -1);
    EXPECT_EQ(scriptStore.lineCount, 0);
}

TEST_F(InterpreterTest, ChaimHoldsAndWaitsForAClick)
{
    LoadScript({"@@label a"});
    KitAutomationAdvanceClock(10000);
    // The quick resume's replay: no hold, but the click wait the chime left the player in.
    replaying = 1;
    Run("@@chaim,wait");
    EXPECT_EQ(chimeHold, 0);
    EXPECT_EQ(clickWait, 1);
    replaying = 0;
    clickWait = 0;
    Run("@@chaim,wait");
    EXPECT_EQ(chimeHold, 1);
    EXPECT_EQ(clickWait, 1);
    EXPECT_EQ(inputLock, 1);
    EXPECT_EQ(lastInputTime, GetMilliseconds() - 6000);
    chimeHold = 0;
    Run("@@chaim");
    EXPECT_EQ(chimeHold, 0);
    // All three runs trace, including the one without a field.
    EXPECT_EQ(TraceCount("変わったチャイムっぽい！"), 3);
}

// Everything the script commands may touch, compared as bytes.
struct ScriptState {
    char messageLines[3][kMessageLineBytes];
    char rubyLines[3][kRubyLineBytes];
    char speakerName[kSpeakerBytes];
    char pendingSpeaker[kSpeakerBytes];
    ChoiceRecord choiceRecords[4];
    StageSlot stageSlots[kStageSlotCount];
    RegisteredImage registeredImages[kRegisteredImageCount];
    int values[16];

    static ScriptState Take()
    {
        ScriptState s;
        // Zeroing the whole struct first fixes padding bytes, which memcmp would otherwise compare
        // as noise.
        memset(&s, 0, sizeof s);
        memcpy(s.messageLines, ::messageLines, sizeof s.messageLines);
        memcpy(s.rubyLines, ::rubyLines, sizeof s.rubyLines);
        memcpy(s.speakerName, ::speakerName, sizeof s.speakerName);
        memcpy(s.pendingSpeaker, ::pendingSpeaker, sizeof s.pendingSpeaker);
        memcpy(s.choiceRecords, ::choiceRecords, sizeof s.choiceRecords);
        memcpy(s.stageSlots, ::stageSlots, sizeof s.stageSlots);
        memcpy(s.registeredImages, ::registeredImages, sizeof s.registeredImages);
        // Sixteen values fill values[16] exactly, so adding one here means growing the array, or
        // memcpy overruns it.
        int v[] = {clickWait,          choicePending,   scriptStore.currentLine, viewpoint, centredMode,
                   centredWhite,       rubyPending,     typewriterLine,          typewriterChars,
                   messageLastLine,    messageLastLineLength, scene, characterCount, sequenceWait,
                   static_cast<int>(backlogNextIndex), effectId};
        memcpy(s.values, v, sizeof v);
        return s;
    }
};

TEST_F(InterpreterTest, BadInputChangesNothing)
{
    // The state is filled first (background, speaker, two-line message, a choice) so that a bad
    // line has something to damage. Every line must then leave the snapshot unchanged.
    LoadScript({"@@label a", "@@label b"});
    ASSERT_TRUE(WriteSolidPng("./back/a.png", 4, 4, 1, 2, 3));
    Run("@@back,./back/a.png");
    Run("@@name,Kai");
    Run("@@message,Hello$World");
    Run("@@select,A@@a");
    choicePending = 0;
    const char* lines[] = {
        "@@message", "@@name", "@@ruby", "@@mescat", "@@mescat,x,null,SE", "@@mescat,x,null,BGM",
        "@@chView,0", "@@chView,5", "@@chView,abc", "@@chView,-2147483648", "@@nescript", "@@goto",
        "@@goto,nowhere", "@@select", "@@chara", "@@chara,1,2,3,4", "@@charaload", "@@charaload,1",
        "@@changeface", "@@changeface,1,2", "@@delchara", "@@hide", "@@move", "@@blink", "@@blink,3",
        "@@blink,3,0", "@@cg", "@@cg,A", "@@chara,0,0,99,99,./back/a.png", "@@charaload,0,0,0,0",
        "@@fall,abc", "@@fall,21", "@@zoom,11", "@@zoom,11,0",
        "@@attack", "@@bgm", "@@seload", "@@usaMode,standBy", "@@zoomWin,1", "@@unknown,1,2",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ScriptState before = ScriptState::Take();
        Run(line);
        ScriptState after = ScriptState::Take();
        EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    }
}

TEST_F(InterpreterTest, NumericFieldsReadTheirLeadingDigitsInEveryCommand)
{
    LoadScript({"@@label a"});
    // After four loads, slot 3 of the ring holds a sound for the @@seplay case. Stopping them all
    // makes that probe see only its own play.
    ASSERT_TRUE(MakeTestSound("./se/a.ogg", "ogg", "3"));
    for (int i = 0; i < 4; i++) Run("@@seload,./se/a.ogg");
    Run("@@sestop");
    struct Case {
        const char* line;   // each number followed by a blank or other text
        std::function<int()> probe;
        int value;
    };
    // Every number is followed by a blank or other text and must still be read by its leading
    // digits with no error trace. For example, "4x,7" gives attackState 4 and turns 7 into
    // attackSpeed 700 / frameWaitMs. The zoomWin probes pack two fields into one int: 10 and 20
    // give 10 * 1000 + 20 = 10020.
    const Case cases[] = {
        {"@@shoot,2,500 ", [] { return shotPauseTimes[1]; }, 500},
        {"@@shoot,3 ,40x$50 ", [] { return shotsLeft; }, 2},
        {"@@shoot,3 ,40x$50 ", [] { return shotPauseTimes[2]; }, 40},
        {"@@shoot,3 ,40x$50 ", [] { return shotPauseTimes[1]; }, 50},
        {"@@attack,./07/usa_cutin.png,3,2 ", [] { return attackState; }, 3},
        {"@@attack,./07/usa_cutin.png,4x,7 ", [] { return attackState; }, 4},
        {"@@attack,./07/usa_cutin.png,4x,7 ", [] { return static_cast<int>(attackSpeed); }, 700 / frameWaitMs},
        {"@@zoomWin,10 ,20x,30 ,40 ", [] { return usaHud.zx * 1000 + usaHud.zy; }, 10020},
        {"@@zoomWin,10 ,20x,30 ,40 ", [] { return usaHud.zw * 1000 + usaHud.zh; }, 30040},
        {"@@seplay,3 ", [] { return IsSoundPlaying(seRing.slots[3]); }, 1},
        {"@@chView,3x", [] { return viewpoint; }, 2},
        {"@@blink,4 ,2 ", [] { return blinkCount; }, 4},
        {"@@zoom,11 ,6x", [] { return stageZoomFactor; }, 6},
        {"@@fall,2 ", [] { return static_cast<int>(stageSlots[1].state); }, static_cast<int>(SlotState::Fall)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int errors = TraceCount("スクリプトエラー");
        EXPECT_EQ(Run(c.line), 1);
        EXPECT_EQ(TraceCount("スクリプトエラー"), errors);
        EXPECT_EQ(c.probe(), c.value);
        // Cleared after each case so no case starts with a wait left by the one before.
        sequenceWait = 0;
    }
}

TEST_F(InterpreterTest, OverlongTextIsCutAtCharacterBoundaries)
{
    LoadScript({"@@label a"});
    std::string a60;
    // Each "あ" is two Shift JIS bytes, so cuts fall on even byte counts.
    for (int i = 0; i < 60; i++) a60 += "あ";
    Run("@@name," + a60);
    // The 120-byte name keeps 20 bytes, that is 10 characters.
    EXPECT_EQ(strlen(pendingSpeaker), 20u);
    Run("@@message,x" + a60 + "$" + a60);
    // The first line keeps 'x' plus 25 characters (51 bytes) rather than splitting the 26th. The
    // second keeps 26 characters (52 bytes), and messageLastLineLength follows the last line.
    EXPECT_EQ(strlen(messageLines[0]), 51u);   // 'x' and 25 characters
    EXPECT_EQ(strlen(messageLines[1]), 52u);
    EXPECT_EQ(messageLastLineLength, 52);
    std::string long300(300, 'r');
    Run("@@ruby," + long300 + "$emp$b");
    EXPECT_EQ(strlen(rubyLines[0]), 208u);
    EXPECT_STREQ(rubyLines[1], "");
    EXPECT_STREQ(rubyLines[2], "b");
    Run("@@select," + a60 + "@@" + a60);
    EXPECT_EQ(strlen(choiceRecords[0].text), 52u);
    EXPECT_EQ(strlen(choiceRecords[0].label), 52u);
    std::string many(1500, ',');
    // The 1500 commas are one separator run, so "a" is still the message field.
    Run("@@message" + many + "a");
    EXPECT_STREQ(messageLines[0], "a");
}

} // namespace
