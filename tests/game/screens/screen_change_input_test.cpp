// Input given to one screen stays there: a wheel turn and a quick at-sign tap on a screen that
// does not read them (the config, save and load screens, the music room, the CG gallery) do
// nothing on the screen that follows (the play screen or the title).
#include <string>

#include "game/screens/screens.h"
#include "tests/game/screens/room_fixture.h"

namespace {

enum class Leave { RightClick, Escape };

struct ScreenCase {
    const char* name;
    int screen;       // the scene of the screen the wheel turns on
    int enterX = 0, enterY = 0;   // the message window button that opens it (0: set the scene)
    Leave leave;
    int next;         // the scene that follows it
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ScreenChangeInputTest : public ExtraRoomTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenChangeInputTest, TheNextScreenDoesNotTakeTheWheelOrTheTapOfTheScreenBefore)
{
    const ScreenCase c = GetParam();
    StartPlayScreen();
    ASSERT_TRUE(WriteFileBytes("./bgm/BgmList_1.txt", "Menu\n"));
    enum class Phase { Play, Screen, Next } phase = Phase::Play;
    int local = 0, nextFrames = 0;
    RunFrames(600, [&](int poll, KitInjectedInput& in) {
        in.mouseButtons = 0;
        in.keys[KEY_ESCAPE] = 0;
        in.keys[KEY_AT] = 0;
        if (phase == Phase::Play && scene == c.screen) {
            phase = Phase::Screen;
            local = 0;
        } else if (phase == Phase::Screen && scene == c.next) {
            phase = Phase::Next;
            local = 0;
        }
        ++local;
        switch (phase) {
        case Phase::Play:
            if (poll < 5) break;
            if (c.enterX == 0) {
                returnScene = c.next;
                scene = c.screen;
            } else {
                in.mouseX = Px(c.enterX);
                in.mouseY = Px(c.enterY);
                in.mouseButtons = poll % 2 ? MOUSE_LEFT : 0;
            }
            break;
        case Phase::Screen:
            in.mouseX = Px(960);
            in.mouseY = Px(540);
            if (local == 3) in.wheel = 2;          // away from the player: the log, the title's Up
            if (local == 4) in.keys[KEY_AT] = 1;   // one frame only
            if (local == 8) {
                if (c.leave == Leave::RightClick) in.mouseButtons = MOUSE_RIGHT;
                else in.keys[KEY_ESCAPE] = 1;
            }
            break;
        case Phase::Next:
            // Long enough for the next screen to let its input lock go and read the wheel.
            if (++nextFrames > 30) in.close = true;
            break;
        }
    });
    ASSERT_EQ(phase, Phase::Next) << "the screen was not reached and left";
    EXPECT_GT(nextFrames, 30);
    EXPECT_EQ(TraceCount("ログテストとして文字色を変えたよ"), 0) << "the play screen opened the log";
    EXPECT_EQ(TraceCount("上のキーが押されたね"), 0) << "the title moved its selection";
    EXPECT_EQ(TraceCount("savingnow"), 0) << "the play screen suspended the game";
    for (const FrameRecord& f : frames) EXPECT_NE(f.scene, SCENE_BACKLOG) << "frame " << f.frame;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenChangeInputTest,
    ::testing::Values(ScreenCase{"config", SCENE_CONFIG, 1784, 920, Leave::RightClick, SCENE_PLAY},
                      ScreenCase{"save", SCENE_SAVE, 1553, 864, Leave::RightClick, SCENE_PLAY},
                      ScreenCase{"load", SCENE_LOAD, 1553, 920, Leave::RightClick, SCENE_PLAY},
                      ScreenCase{"music_room", SCENE_MUSIC_ROOM, 0, 0, Leave::Escape, SCENE_PLAY},
                      ScreenCase{"music_room_to_title", SCENE_MUSIC_ROOM, 0, 0, Leave::Escape, SCENE_TITLE},
                      ScreenCase{"gallery", SCENE_CG_GALLERY, 0, 0, Leave::Escape, SCENE_PLAY},
                      ScreenCase{"gallery_to_title", SCENE_CG_GALLERY, 0, 0, Leave::Escape, SCENE_TITLE}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
