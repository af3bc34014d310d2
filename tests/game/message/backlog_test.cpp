// The backlog store and its view: the pool of twenty, pages, the slider, the wheel and closing.
#include <cstring>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "support/script_fixture.h"

namespace {

// Builds three zero-filled line buffers, each copied with at most kMessageLineBytes - 1 bytes so a
// terminator always remains. The last line is the last non-empty one of c, then b, else the first.
// For example, Add("a1", "", "a3") passes length 2 and 3 lines, while Add("", "", "") passes
// length 0 and 1 line.
void Add(const std::string& a, const std::string& b = "", const std::string& c = "", const char* speaker = "mess")
{
    char lines[3][kMessageLineBytes] = {};
    strncpy(lines[0], a.c_str(), kMessageLineBytes - 1);
    strncpy(lines[1], b.c_str(), kMessageLineBytes - 1);
    strncpy(lines[2], c.c_str(), kMessageLineBytes - 1);
    int last = !c.empty() ? 2 : (!b.empty() ? 1 : 0);
    AddBacklogEntry(speaker, lines, static_cast<int>(strlen(lines[last])), last + 1);
}

int RecordsFromNewest()
{
    int n = 0;
    // The cap of 100 keeps a broken link cycle from hanging the test instead of failing it.
    for (BacklogRecord* r = backlogHead; r && n < 100; r = r->older) n++;
    return n;
}

TEST(BacklogStore, KeepsTheLastTwentyMessages)
{
    ClearBacklog(backlogHead);
    for (int i = 0; i < 20; i++) Add("m" + std::to_string(i));
    EXPECT_EQ(RecordsFromNewest(), 20);
    Add("m20");
    // The pool is used as a ring, so after twenty records the next write goes back to slot 0 and
    // drops the oldest message.
    EXPECT_EQ(backlogHead, &backlogPool[0]);   // the 21st reuses the record of the first
    EXPECT_STREQ(backlogHead->lines[0], "m20");
    EXPECT_EQ(RecordsFromNewest(), 20);
    // Nineteen more adds bring the total to 40, so the twenty kept are m20 to m39, with m20 the
    // oldest.
    for (int i = 21; i < 40; i++) Add("m" + std::to_string(i));
    EXPECT_EQ(RecordsFromNewest(), 20);
    BacklogRecord* oldest = backlogHead;
    while (oldest->older) oldest = oldest->older;
    EXPECT_STREQ(oldest->lines[0], "m20");

    int next = backlogNextIndex;
    // Clearing empties the records and unlinks the head but leaves the write index alone. That is
    // why the next add lands at next modulo the pool size, with no neighbours.
    ClearBacklog(backlogHead);
    EXPECT_EQ(backlogHead, nullptr);
    EXPECT_EQ(backlogNextIndex, next);
    for (const BacklogRecord& r : backlogPool) EXPECT_STREQ(r.lines[0], "");
    Add("fresh");
    EXPECT_EQ(backlogHead, &backlogPool[next % kBacklogRecords]);
    EXPECT_EQ(backlogHead->older, nullptr);
    EXPECT_EQ(backlogHead->newer, nullptr);
}

TEST(BacklogStore, PagesSkipBlankLinesAndRunOldestToNewest)
{
    ClearBacklog(backlogHead);
    Add("a1", "", "a3");
    Add("", "", "");
    // The blank middle line of the first message and the all-blank message add no rows.
    for (int i = 0; i < 12; i++) Add("L" + std::to_string(i));
    // 14 lines: a1, a3, L0 ... L11.
    EXPECT_EQ(ShowBacklogPage(0), 0);
    EXPECT_STREQ(backlogViewRows[0], "L0");
    EXPECT_STREQ(backlogViewRows[11], "L11");
    // An offset of 2 moves the twelve-row window two lines older, which reaches a1. The return is
    // 1 there, while offset 0 returns 0.
    EXPECT_EQ(ShowBacklogPage(2), 1);
    EXPECT_STREQ(backlogViewRows[0], "a1");
    EXPECT_STREQ(backlogViewRows[1], "a3");
    EXPECT_STREQ(backlogViewRows[11], "L9");
    ShowBacklogPage(40);   // past the oldest line: empty rows
    for (const auto& row : backlogViewRows) EXPECT_STREQ(row, "");
}

class BacklogViewTest : public PlayScreenTest {
protected:
    void SetUp() override
    {
        PlayScreenTest::SetUp();
        StartGame("1");
        // Fifteen backlog lines plus the script's "Last" message make 16 lines in the view.
        for (int i = 0; i < 15; i++) Add("L" + std::to_string(i), "", "", "Kai");
        LoadScript({"@@message,Last", "@@label a"});
    }

    static std::vector<std::string> Rows(const FrameRecord& f)
    {
        std::vector<std::string> rows;
        for (const KitDrawCall& call : f.draws)
            if (call.op == "DrawScaledStringWithFont" && call.x1 == 116 && call.y1 >= 110) rows.push_back(call.text);
        return rows;
    }
};

// Wheel notches by poll: positive away from the player.
InputScript Wheel(std::vector<std::pair<int, int>> turns, int buttonsFrom = -1, int buttons = 0, int x = 1000,
                  int y = 600)
{
    // Sets the wheel only on the listed polls, so each notch lasts exactly one poll. Buttons are
    // held from buttonsFrom on, and -1 keeps them up.
    return [=](int poll, KitInjectedInput& in) {
        in.mouseX = x;
        in.mouseY = y;
        in.wheel = 0;
        for (auto [p, n] : turns)
            if (p == poll) in.wheel = n;
        in.mouseButtons = (buttonsFrom >= 0 && poll >= buttonsFrom) ? buttons : 0;
    };
}

TEST_F(BacklogViewTest, WheelScrollsOneLinePerFrameAndClosesAtTheNewest)
{
    // The notch at poll 3 opens the view, the ones at polls 5 and 7 scroll older, and the three
    // negative ones scroll back to the newest line and then close.
    RunFrames(20, Wheel({{3, 1}, {5, 1}, {7, 3}, {9, -1}, {11, -1}, {13, -1}}));
    EXPECT_EQ(frames[3].scene, SCENE_BACKLOG);
    std::vector<std::string> rows = Rows(frames[3]);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0], "L4");
    EXPECT_EQ(rows[10], "L14");
    EXPECT_EQ(rows[11], "Last");
    // 16 lines: five pages, knob 180 high.
    EXPECT_EQ(scrollSlider.pageCount, 5);
    EXPECT_EQ(scrollSlider.knobHeight, 180);
    EXPECT_EQ(frames[3].sliderKnobY, 809);

    EXPECT_EQ(frames[5].backlogOffset, 1);
    ASSERT_FALSE(Rows(frames[5]).empty());
    EXPECT_EQ(Rows(frames[5])[0], "L3");
    EXPECT_EQ(frames[5].sliderPage, 2);
    // Each page moves the knob up by one knob height: 809 - 180 = 629.
    EXPECT_EQ(frames[5].sliderKnobY, 629);
    EXPECT_EQ(frames[7].backlogOffset, 2);   // three notches, one line
    EXPECT_EQ(frames[9].backlogOffset, 1);
    EXPECT_EQ(frames[11].backlogOffset, 0);
    // Reaching offset 0 keeps the view open for a frame; only the next notch toward the player, at
    // poll 13, closes it.
    EXPECT_EQ(frames[12].scene, SCENE_BACKLOG);
    EXPECT_EQ(frames[13].scene, SCENE_PLAY);
    EXPECT_TRUE(TraceContains("logModeを終わりにするね"));
    // The newest message comes back whole, with its speaker.
    EXPECT_STREQ(messageLines[0], "Last");
    EXPECT_EQ(typewriterChars, 4);
    EXPECT_STREQ(pendingSpeaker, "mess");
    EXPECT_EQ(clickWait, 1);
}

TEST_F(BacklogViewTest, WheelStopsAtTheOldestLine)
{
    std::vector<std::pair<int, int>> turns;
    for (int p = 3; p < 20; p++) turns.push_back({p, 1});
    RunFrames(20, Wheel(turns));
    // Seventeen notches still stop at offset 4, which puts L0 at the top.
    EXPECT_EQ(backlogOffset, 4);
    EXPECT_EQ(backlogAtOldest, 1);
    ASSERT_FALSE(Rows(frames.back()).empty());
    EXPECT_EQ(Rows(frames.back())[0], "L0");
}

TEST_F(BacklogViewTest, RightClickCloses)
{
    RunFrames(8, Wheel({{3, 1}}, 6, MOUSE_RIGHT));
    EXPECT_EQ(frames[5].scene, SCENE_BACKLOG);
    EXPECT_EQ(frames[6].scene, SCENE_PLAY);
    EXPECT_EQ(backlogViewOpen, 0);
}

// The backdrop, a full screen of pixels, is live only while the view is open.
TEST_F(BacklogViewTest, BackdropIsLiveOnlyWhileTheViewIsOpen)
{
    RunFrames(8, Wheel({{3, 1}}, 6, MOUSE_RIGHT));
    auto backdrop = [](const FrameRecord& f) {
        for (const KitDrawCall& d : f.draws)
            if (d.path == "./01/Log_Back.png") return d.handle;
        // -1 marks a frame that did not draw the backdrop.
        return KitHandle{-1};
    };
    EXPECT_EQ(backdrop(frames[2]), -1);
    const KitHandle shown = backdrop(frames[5]);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(backdrop(frames[6]), -1);
    EXPECT_NE(QueryGraphSize(shown, nullptr, nullptr), 0);   // released
}

TEST_F(BacklogViewTest, CloseButtonClosesOnAClick)
{
    // The close button spans design (1586, 539) to (1746, 591).
    RunFrames(8, Wheel({{3, 1}}, 6, MOUSE_LEFT, 1600, 560));
    EXPECT_EQ(frames[5].scene, SCENE_BACKLOG);
    EXPECT_EQ(frames[6].scene, SCENE_PLAY);
    EXPECT_EQ(closeButtonImage, -1);
}

TEST_F(BacklogViewTest, DraggingTheKnobPicksAPage)
{
    // Band 3 spans design y 449-629 on the track at x 1369-1407.
    RunFrames(8, Wheel({{3, 1}}, 5, MOUSE_LEFT, 1385, 500));
    EXPECT_EQ(scene, SCENE_BACKLOG);
    EXPECT_EQ(scrollSlider.page, 3);
    // Page 3 is two lines older than the newest (offset 2), and its knob sits at the top of the
    // band: 809 - 2 × 180 = 449.
    EXPECT_EQ(backlogOffset, 2);
    EXPECT_EQ(scrollSlider.knobY, 449);
    ASSERT_FALSE(Rows(frames.back()).empty());
    EXPECT_EQ(Rows(frames.back())[0], "L2");
}

TEST_F(BacklogViewTest, ClosingRestoresTheCentredMode)
{
    centredMode = 1;
    centredWhite = 1;
    RunFrames(2);
    // The centred flags set before opening are expected back after closing, even though they are
    // cleared while the view is open.
    OpenBacklogView(0);
    centredMode = 0;
    centredWhite = 0;
    CloseBacklogView();
    EXPECT_EQ(centredMode, 1);
    EXPECT_EQ(centredWhite, 1);
}

TEST_F(BacklogViewTest, FewLinesGiveOnePage)
{
    ClearBacklog(backlogHead);
    Add("only");
    OpenBacklogView(0);
    EXPECT_EQ(scrollSlider.pageCount, 1);
    // A single line fills one page, so the knob spans the whole 900-high track.
    EXPECT_EQ(scrollSlider.knobHeight, 900);
    EXPECT_STREQ(backlogViewRows[0], "only");
    CloseBacklogView();
    ClearBacklog(backlogHead);
    scene = SCENE_PLAY;
    // With an empty backlog, opening does not switch scenes and only writes a trace message.
    OpenBacklogView(1);
    EXPECT_EQ(scene, SCENE_PLAY);
    EXPECT_TRUE(TraceContains("logが空みたいだ"));
}

} // namespace
