// Escape on the config, save and load screens ends the game, however briefly it is pressed,
// and writes nothing: neither the settings changed on the visit nor a save.
#include <gtest/gtest.h>

#include <string>

#include "game/core/core.h"
#include "game/screens/screens.h"
#include "game/settings/settings.h"
#include "support/save_fixture.h"

namespace {

enum class Press { Tap, Short, Long };

struct EscapeCase {
    const char* name;
    int screen;
    int from;       // the scene the screen is entered from: the play screen's button, or the title
    Press press;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

// The play screen's message window buttons, in design units.
constexpr int kConfigButton[2] = {1784, 920};
constexpr int kSaveButton[2] = {1553, 864};
constexpr int kLoadButton[2] = {1553, 920};
constexpr int kShortPressMs = 120;
constexpr int kLastPoll = 400;   // the window is closed here when nothing else ended the loop

// Every column of the settings row and of the save slots, as text.
std::string StoredSettings()
{
    return QueryDescription("SELECT quote(dgm_vol) || quote(se_vol) || quote(main_vol) || quote(window_size) || "
                            "quote(window_pct) || quote(mouse_design) || quote(mouse_auto) || quote(speed) || "
                            "quote(font) || quote(skip) || quote(check_flg) || quote(right_flg) FROM t_parameter");
}

std::string StoredSaves()
{
    return QueryDescription("SELECT group_concat(quote(id) || quote(name) || quote(message) || quote(month) || "
                            "quote(day) || quote(line) || quote(scriptName) || quote(Screen) || quote(savedYmd), "
                            "';') FROM t_save");
}

class MenuEscapeTest : public SaveTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(MenuEscapeTest, EscapeEndsTheGameAndWritesNothing)
{
    const EscapeCase& c = GetParam();
    StartStory();
    PlayTo(kLineFirstMessage, 1, 2);
    const std::string settings = StoredSettings(), saves = StoredSaves();
    ASSERT_NE(settings, "(no row)");
    ASSERT_EQ(ReadParameterInt("window_size"), 1);
    // The play screen lets its input lock go 100 ms after the last click.
    KitAutomationAdvanceClock(250);

    const int* button = c.screen == SCENE_CONFIG ? kConfigButton : c.screen == SCENE_SAVE ? kSaveButton : kLoadButton;
    bool entered = false;
    int local = 0, escapePoll = -1, escapeClock = 0, lastPoll = 0, sizeAtEscape = 0;
    RunFrames(kLastPoll, [&](int poll, KitInjectedInput& in) {
        lastPoll = poll;
        in.mouseButtons = 0;
        in.keys[KEY_ESCAPE] = 0;
        if (!entered) {
            if (scene != c.screen) {
                if (c.from == SCENE_TITLE) {
                    returnScene = SCENE_TITLE;
                    scene = c.screen;
                } else {
                    in.mouseX = ScaleX(button[0]);
                    in.mouseY = ScaleY(button[1]);
                    in.mouseButtons = poll % 2 ? MOUSE_LEFT : 0;
                }
                return;
            }
            entered = true;
        }
        ++local;
        // On the config screen 960 x 540 is picked first; elsewhere the pointer rests on a slot.
        in.mouseX = ScaleX(c.screen == SCENE_CONFIG ? 500 : 504);
        in.mouseY = ScaleY(c.screen == SCENE_CONFIG ? 218 : 197);
        if (c.screen == SCENE_CONFIG && local == 4) in.mouseButtons = MOUSE_LEFT;
        if (local < 8) return;
        if (escapePoll < 0) {
            escapePoll = poll;
            escapeClock = KitAutomationClock();
            sizeAtEscape = windowWidth;
        }
        switch (c.press) {
        case Press::Tap: in.keys[KEY_ESCAPE] = poll == escapePoll; break;   // seen by one frame only
        case Press::Short: in.keys[KEY_ESCAPE] = KitAutomationClock() < escapeClock + kShortPressMs; break;
        case Press::Long: in.keys[KEY_ESCAPE] = 1; break;
        }
    });
    ASSERT_TRUE(entered) << "the screen was not reached";
    ASSERT_GE(escapePoll, 0);
    if (c.screen == SCENE_CONFIG) {
        EXPECT_EQ(sizeAtEscape, 960) << "960 x 540 was picked before Escape";
    }
    EXPECT_LT(lastPoll, kLastPoll) << "the game went on after Escape";
    EXPECT_LE(lastPoll - escapePoll, 3) << "the game ended late";
    EXPECT_EQ(StoredSettings(), settings);
    EXPECT_EQ(ReadParameterInt("window_size"), 1);
    EXPECT_EQ(StoredSaves(), saves);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MenuEscapeTest,
    ::testing::Values(EscapeCase{"ConfigTap", SCENE_CONFIG, SCENE_PLAY, Press::Tap},
                      EscapeCase{"ConfigShortPress", SCENE_CONFIG, SCENE_PLAY, Press::Short},
                      EscapeCase{"ConfigLongPress", SCENE_CONFIG, SCENE_PLAY, Press::Long},
                      EscapeCase{"ConfigFromTheTitleTap", SCENE_CONFIG, SCENE_TITLE, Press::Tap},
                      EscapeCase{"SaveTap", SCENE_SAVE, SCENE_PLAY, Press::Tap},
                      EscapeCase{"SaveShortPress", SCENE_SAVE, SCENE_PLAY, Press::Short},
                      EscapeCase{"SaveLongPress", SCENE_SAVE, SCENE_PLAY, Press::Long},
                      EscapeCase{"LoadTap", SCENE_LOAD, SCENE_PLAY, Press::Tap},
                      EscapeCase{"LoadShortPress", SCENE_LOAD, SCENE_PLAY, Press::Short},
                      EscapeCase{"LoadLongPress", SCENE_LOAD, SCENE_PLAY, Press::Long},
                      EscapeCase{"LoadFromTheTitleTap", SCENE_LOAD, SCENE_TITLE, Press::Tap}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

}  // namespace
