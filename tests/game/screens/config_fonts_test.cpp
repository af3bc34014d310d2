// The config screen's font list: 1, 3 and 40 installed fonts, a stored font that is missing,
// the slider clicked and dragged, a font picked and previewed, and the fonts on every way out.
#include "game/message/message.h"
#include "kit/kit_handles.h"
#include "config_fixture.h"

namespace {

std::vector<std::string> FontNames(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back((i < 10 ? "Font0" : "Font") + std::to_string(i));
    return names;
}

bool IsLiveFont(KitHandle font)
{
    KitHandleKind kind;
    return KitHandleKindOf(font, &kind) && kind == KitHandleKind::Font;
}

class ConfigFontsTest : public ConfigScreenTest {
protected:
    // Opens page 2 and the list; the pointer then rests off the list.
    static ConfigScript OpenList()
    {
        ConfigScript s;
        Rest(s);
        Click(s, 1082, 990);
        Click(s, 380, 843);
        s.push_back({700, 300});
        return s;
    }
    // The three names the open list shows in the last frame.
    std::vector<std::string> ShownRows() const
    {
        std::vector<std::string> texts = frames.back().Texts();
        // The sample text comes first (four strings), then the three rows.
        return texts.size() >= 7 ? std::vector<std::string>(texts.end() - 3, texts.end()) : texts;
    }
};

TEST_F(ConfigFontsTest, ListPagesAndStartPageForOneThreeAndFortyFonts)
{
    struct Case {
        const char* name;
        int count;
        const char* stored;
        int pages, knobHeight, startPage;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"one font", 1, "Font00", 1, 216, 1, {"Font00", "", ""}},
        {"three fonts", 3, "Font01", 1, 216, 1, {"Font00", "Font01", "Font02"}},
        {"forty, stored first", 40, "Font00", 38, 5, 38, {"Font00", "Font01", "Font02"}},
        {"forty, stored at 20", 40, "Font20", 38, 5, 18, {"Font20", "Font21", "Font22"}},
        // n - i - 2 = 2: the list starts on page 1, the last three names.
        {"forty, stored at 36", 40, "Font36", 38, 5, 1, {"Font37", "Font38", "Font39"}},
        // Not installed: the first names; the rows stay within the forty.
        {"forty, stored missing", 40, "Gone", 38, 5, 38, {"Font00", "Font01", "Font02"}},
        {"none installed", 0, "Font00", 1, 216, 1, {"", "", ""}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSettingsRow row;
        row.font = std::string("'") + c.stored + "'";
        StoreRow(row);
        fontListOpen = false;
        KitAutomationSetInstalledFontNames(FontNames(c.count));
        Run(OpenList());
        EXPECT_EQ(fontListPages, c.pages);
        EXPECT_EQ(scrollSlider.pageCount, c.pages);
        EXPECT_EQ(scrollSlider.knobHeight, c.knobHeight);
        EXPECT_EQ(scrollSlider.page, c.startPage);
        EXPECT_EQ(scrollSlider.knobY, 1023 - c.knobHeight * c.startPage);
        EXPECT_EQ(ShownRows(), c.rows);
    }
}

TEST_F(ConfigFontsTest, SliderClickedAndDraggedMovesTheList)
{
    Start();
    KitAutomationSetInstalledFontNames(FontNames(40));
    ConfigScript s = OpenList();
    // A click on the band of page 1 (the bottom): the last three names.
    s.push_back({611, 1020});
    s.push_back({611, 1020, MOUSE_LEFT});
    s.push_back({611, 1020});
    const size_t afterClick = s.size();
    // A drag from the bottom up to the band of page 30 (y 1023 - 150 .. 1023 - 145).
    s.push_back({611, 1020, MOUSE_LEFT});
    s.push_back({611, 950, MOUSE_LEFT});
    s.push_back({611, 876, MOUSE_LEFT});
    s.push_back({611, 876});
    Run(s);
    ASSERT_GT(frames.size(), afterClick);
    const std::vector<std::string> texts = frames[afterClick - 1].Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
              (std::vector<std::string>{"Font37", "Font38", "Font39"}));
    EXPECT_EQ(scrollSlider.page, 30);
    EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Font08", "Font09", "Font10"}));
    EXPECT_TRUE(fontListOpen);   // the slider's presses never reached the list
}

TEST_F(ConfigFontsTest, APressOnTheFieldsRightEndIsTheSlidersEvenWithTheListClosed)
{
    Start();
    KitAutomationSetInstalledFontNames(FontNames(40));
    fontListOpen = false;
    ConfigScript s;
    Rest(s);
    Click(s, 1082, 990);
    Click(s, 611, 845);   // x 575 to 647 of the field: the slider's track
    Rest(s);
    Run(s);
    EXPECT_FALSE(fontListOpen);
    EXPECT_EQ(scrollSlider.page, 36);   // the band under the pointer (y 843 to 848)
}

TEST_F(ConfigFontsTest, PickingAFontPreviewsItAndStoresItOnExit)
{
    Start();
    KitAutomationSetInstalledFontNames({"DejaVu Sans", "DejaVu Serif", "IPAGothic"});
    ConfigScript s = OpenList();
    Click(s, 300, 843 + 72);   // the second row
    Rest(s);
    Run(s);
    EXPECT_STREQ(fontName, "DejaVu Serif");
    EXPECT_FALSE(fontListOpen);
    // The closed field shows the picked name in the picked font.
    const KitDrawCall* name = nullptr;
    for (const KitDrawCall& d : frames.back().draws)
        if (d.text == "DejaVu Serif") name = &d;
    ASSERT_NE(name, nullptr);
    EXPECT_GT(name->handle, 0);

    // Once more, then out by the exit button: the row holds the name.
    s = OpenList();
    Click(s, 300, 843 + 72);
    Click(s, 960, 1060);
    Run(s);
    EXPECT_EQ(ReadParameterText("font"), "DejaVu Serif");
    EXPECT_EQ(ReadParameterText("right_flg"), "DejaVu Serif");
    EXPECT_STREQ(fontName, "DejaVu Serif");
}

TEST_F(ConfigFontsTest, ARowWithoutAFontDoesNothing)
{
    Start();
    KitAutomationSetInstalledFontNames({"DejaVu Sans"});
    ConfigScript s = OpenList();
    Click(s, 300, 843 + 144);   // the third row: no font there
    Rest(s);
    Run(s);
    EXPECT_STREQ(fontName, "IPAGothic");
    EXPECT_TRUE(fontListOpen);
}

TEST_F(ConfigFontsTest, AWideFontIsPreviewedSmallerAndEveryWayOutRestoresTheGameFonts)
{
    struct Case { const char* name; ConfigPoll leave; };
    const Case cases[] = {
        {"exit", {960, 1060, MOUSE_LEFT}},
        {"right click", {700, 300, MOUSE_RIGHT}},
        {"return to title", {1327, 990, MOUSE_LEFT}},
        {"game end", {1572, 990, MOUSE_LEFT}},
        {"escape", {700, 300, 0, false, true}},
        {"window closed", {700, 300}},   // last: the window stays closed
    };
    Start();
    KitAutomationSetInstalledFontNames({"DejaVu Sans", "IPAGothic"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRow(GameSettingsRow{});
        KitHandle previewText = -1, previewEdge = -1;
        bool previewLive = false;
        onFrame = [&](int) {
            if (previewText < 0 && fontName[0] == 'D') {
                previewText = textFont;
                previewEdge = edgeTextFont;
                previewLive = IsLiveFont(textFont);
            }
        };
        KitAutomationSetStringWidth(60);
        const int sized = TraceCount("test font width is 14");
        ConfigScript s = OpenList();
        Click(s, 300, 843);   // DejaVu Sans, 60 pixels wide: previewed at 840 / 60
        s.push_back(c.leave);
        Rest(s, 2);
        Run(s, std::string(c.name) == "window closed");
        onFrame = nullptr;
        KitAutomationSetStringWidth(-1);
        EXPECT_EQ(TraceCount("test font width is 14"), sized + 1);
        EXPECT_TRUE(previewLive);
        EXPECT_EQ(previewEdge, -1);   // released while previewing, and not left pointing at it
        // Out of the screen: the four game fonts are live, none of them the preview.
        for (KitHandle f : {textFont, edgeTextFont, rubyFont, rubyEdgeFont}) EXPECT_TRUE(IsLiveFont(f));
        EXPECT_NE(textFont, previewText);
        EXPECT_FALSE(IsLiveFont(previewText));
    }
}

}  // namespace
