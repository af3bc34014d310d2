// The save and load screens driven by the mouse and keys from the play screen, at 1280 x 720
// and 1920 x 1080.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/save/save.h"
#include "game/screens/menu.h"
#include "game/screens/screens.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "kit/kit_handles.h"
#include "support/image_fixture.h"
#include "support/save_fixture.h"

namespace {

// One step of the input: at the poll, the pointer goes to a design point and presses a button
// (0 none) or a key.
struct Step {
    int poll;
    int designX, designY;
    int buttons;
    int key = 0;
};

// Design points of the screens.
constexpr int kSaveButton[2] = {1553, 864};
constexpr int kLoadButton[2] = {1553, 920};
int SlotPoint(int entry, int axis)   // the middle of entry 0-9's bar
{
    return axis == 0 ? (entry < 5 ? 504 : 1416) : 130 + 162 * (entry % 5) + 67;
}
int TabPoint(int tab, int axis)
{
    static const int left[10] = {103, 285, 467, 649, 831, 1013, 1195, 1377, 1559, 1741};
    static const int top[10] = {987, 970, 959, 952, 946, 946, 952, 959, 970, 987};
    return axis == 0 ? left[tab - 1] + 37 : top[tab - 1] + 37;
}

class SaveLoadScreenTest : public SaveTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        PlayScreenTest::SetUp();
        SetUpGame(GetParam());
        WriteScreenImages();
    }

    static void WriteScreenImages()
    {
        std::vector<std::string> paths = {"./04/bg.jpg", "./03/bg.jpg", "./back/NoData.jpg"};
        for (const char* state : {"off", "on", "over"}) {
            paths.push_back(std::string("./04/bar_") + state + ".png");
            paths.push_back(std::string("./02/exit_") + state + ".png");
            for (int n = 1; n <= 10; n++) {
                paths.push_back("./04/p" + std::to_string(n) + "_" + state + ".png");
                paths.push_back("./03/p" + std::to_string(n) + "_" + state + ".png");
            }
        }
        for (const std::string& path : paths) ASSERT_TRUE(WriteSolidPng(path, 8, 8, 90, 90, 90));
    }

    // Runs the frame loop over the steps (each press held for one poll) until the last poll.
    void Drive(const std::vector<Step>& steps, int lastPoll)
    {
        RunFrames(lastPoll, [steps](int poll, KitInjectedInput& in) {
            in.mouseButtons = 0;
            for (int k = 0; k < 256; k++) in.keys[k] = 0;
            for (const Step& s : steps) {
                if (poll < s.poll) break;
                in.mouseX = ScaleX(s.designX);
                in.mouseY = ScaleY(s.designY);
                if (poll == s.poll) {
                    in.mouseButtons = s.buttons;
                    if (s.key) in.keys[s.key] = 1;
                }
            }
        });
    }

    bool AnyFrame(int inScene, const std::function<bool(const FrameRecord&)>& test) const
    {
        for (const FrameRecord& f : frames)
            if (f.scene == inScene && test(f)) return true;
        return false;
    }
};

TEST_P(SaveLoadScreenTest, SavesOnTwoPagesAndLoadsBack)
{
    StartStory();
    PlayTo(kLineCharacter, 1);
    GameSnapshot saved = CaptureGame();
    // Save button; hover and click slot 3 (entry 2); tab 2; click slot 16 (entry 5); right click.
    Drive({{2, kSaveButton[0], kSaveButton[1], MOUSE_LEFT},
           {10, SlotPoint(2, 0), SlotPoint(2, 1), 0},
           {14, SlotPoint(2, 0), SlotPoint(2, 1), MOUSE_LEFT},
           {20, TabPoint(2, 0), TabPoint(2, 1), MOUSE_LEFT},
           {26, SlotPoint(5, 0), SlotPoint(5, 1), MOUSE_LEFT},
           {32, 960, 700, MOUSE_RIGHT},
           {40, 960, 700, 0}},
          45);
    EXPECT_EQ(scene, SCENE_PLAY);
    EXPECT_TRUE(AnyFrame(SCENE_SAVE, [](const FrameRecord& f) { return f.ImageDraws("./04/bar_over.png") == 1; }))
        << "the hovered slot bar shows its over image";
    EXPECT_TRUE(AnyFrame(SCENE_SAVE, [](const FrameRecord& f) { return f.Drew("011") && f.Drew("020"); }))
        << "page 2 numbers its slots 011 to 020";
    EXPECT_TRUE(AnyFrame(SCENE_SAVE, [](const FrameRecord& f) { return f.Drew("ミナ") && f.Drew("002"); }))
        << "slot 3 shows its speaker at once";
    for (int slot : {3, 16}) {
        LoadSaveSlotPage((slot - 1) / 10);
        EXPECT_EQ(saveSlots[SlotEntry(slot)].line, kLineCharacter) << "slot " << slot;
    }
    UnloadSaveLoadScreenImages();

    PlayTo(kLineCg, 1, 2);
    // Load button; an empty slot does nothing; tab 2; slot 16.
    Drive({{2, kLoadButton[0], kLoadButton[1], MOUSE_LEFT},
           {10, SlotPoint(9, 0), SlotPoint(9, 1), MOUSE_LEFT},
           {16, TabPoint(2, 0), TabPoint(2, 1), MOUSE_LEFT},
           {22, SlotPoint(5, 0), SlotPoint(5, 1), MOUSE_LEFT},
           {24, 200, 600, 0}},
          100);
    EXPECT_EQ(scene, SCENE_PLAY);
    ExpectSameGame(saved, CaptureGame(), "slot 16 loaded");
}

TEST_P(SaveLoadScreenTest, EscapeAndTheExitButtonLeaveWithoutSaving)
{
    StartStory();
    PlayTo(kLineFirstMessage, 1, 2);
    int handles = KitHandleLiveCount();
    for (int visit = 0; visit < 100; visit++) {
        bool escape = visit % 2 == 0;
        // The play screen takes the Save click once its input lock of the visit before is gone.
        KitAutomationAdvanceClock(250);
        Drive({{2, kSaveButton[0], kSaveButton[1], MOUSE_LEFT},
               {8, 960, 1060, escape ? 0 : MOUSE_LEFT, escape ? KEY_ESCAPE : 0},
               {10, 200, 600, 0}},
              14);
        ASSERT_TRUE(AnyFrame(SCENE_SAVE, [](const FrameRecord&) { return true; })) << "visit " << visit;
        // Escape ends the game; the next visit starts the loop again from the play screen.
        ASSERT_EQ(scene, escape ? SCENE_QUIT : SCENE_PLAY) << "visit " << visit;
        scene = SCENE_PLAY;
    }
    EXPECT_EQ(KitHandleLiveCount(), handles) << "a hundred visits leave no image behind";
    LoadSaveSlotPage(0);
    for (int e = 0; e < 10; e++) EXPECT_EQ(slotHasData[e], 0);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, SaveLoadScreenTest, ::testing::Values("1", "3"));

// A damaged t_save shows without a crash and loads nothing.
TEST_F(SaveTest, DamagedSaveRowsShowAndLoadNothing)
{
    StartStory();
    PlayTo(kLineFirstMessage, 1);
    ASSERT_TRUE(ExecSqlForTest(
        "update t_save set name = NULL, message = NULL, line = 5, scriptName = NULL, Screen = NULL, "
        "savedYmd = NULL where id = 1;"
        "update t_save set name = 'とても長い話し手の名前です', message = 'abc', line = 'many', month = 'x' "
        "where id = 2;"
        "update t_save set line = 999999, scriptName = './script/test.qdz7', Screen = './save/none.png' "
        "where id = 3;"
        "update t_save set line = -7, scriptName = './script/test.qdz7' where id = 4;"
        "update t_save set id = 250 where id = 5;"));
    returnScene = SCENE_PLAY;
    scene = SCENE_LOAD;
    GameSnapshot before = CaptureGame();
    std::vector<Step> steps;
    int poll = 4;
    for (int e = 0; e < 5; e++) {
        steps.push_back({poll, SlotPoint(e, 0), SlotPoint(e, 1), MOUSE_LEFT});
        steps.push_back({poll + 2, 200, 1070, 0});
        steps.push_back({poll + 6, SlotPoint(e, 0), SlotPoint(e, 1), 0});
        poll += 8;
    }
    RunFrames(poll, [steps](int p, KitInjectedInput& in) {
        in.mouseButtons = 0;
        for (const Step& s : steps) {
            if (p < s.poll) break;
            in.mouseX = ScaleX(s.designX);
            in.mouseY = ScaleY(s.designY);
            if (p == s.poll) in.mouseButtons = s.buttons;
        }
        // After each load attempt the load screen is opened again.
        if (scene == SCENE_PLAY) {
            returnScene = SCENE_PLAY;
            scene = SCENE_LOAD;
        }
    });
    ExpectSameGame(before, CaptureGame(), "after clicking every damaged slot");
    LoadSaveSlotPage(0);
    EXPECT_EQ(slotHasData[0], 1);
    EXPECT_EQ(slotThumbnails[0], -1) << "a filled slot without a picture shows none";
    EXPECT_EQ(slotHasData[4], 0) << "a row whose id left the page is not shown";
    UnloadSaveLoadScreenImages();
}

// The speaker shown is cut to 20 bytes of its stored (UTF-8) text, at a character boundary;
// what a page read finds left of thumbnails beside the one a slot's row names is removed.
TEST_F(SaveTest, APageReadCutsTheSpeakerAndRemovesLeftoverThumbnails)
{
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"とても長い話し手の名前です", "とても長い話"},   // 18 bytes: a seventh character passes 20
        {"abとても長い話し手", "abとても長い話"},         // 20 bytes exactly
        {"aとても長い話し手", "aとても長い話"},           // 19 bytes: the next character does not fit
        {"ミナ", "ミナ"},
        {"Twenty-one characters", "Twenty-one character"},
    };
    for (int i = 0; i < 5; i++) {
        std::string sql = "update t_save set line = 5, scriptName = './script/test.qdz7', Screen = './save/save" +
                          std::to_string(i + 1) + ".png', name = '" + cases[i].stored + "' where id = " +
                          std::to_string(i + 1);
        ASSERT_TRUE(ExecSqlForTest(sql.c_str()));
    }
    const char* const leftovers[] = {"./save/save1_b.png", "./save/save1.png.part", "./save/save2_b.png.part"};
    for (const char* path : leftovers) ASSERT_TRUE(WriteSolidPng(path, 4, 4, 1, 2, 3));
    ASSERT_TRUE(WriteSolidPng("./save/save1.png", 4, 4, 1, 2, 3));
    LoadSaveSlotPage(0);
    for (int i = 0; i < 5; i++) EXPECT_EQ(std::string(saveSlots[i].speaker), ToSjis(cases[i].shown)) << cases[i].stored;
    for (const char* path : leftovers) EXPECT_NE(access(path, F_OK), 0) << path << " is left";
    EXPECT_EQ(access("./save/save1.png", F_OK), 0) << "the named thumbnail stays";
    EXPECT_GT(slotThumbnails[0], 0);
    UnloadSaveLoadScreenImages();
}

// A slot just saved shows its speaker as a later page read shows it: cut to 20 bytes of the
// stored UTF-8 name, at a character boundary, not the whole code page 932 name.
TEST_F(SaveTest, ASlotJustSavedShowsTheSpeakerCutAsAPageReadShowsIt)
{
    struct Case {
        const char* name;    // the speaker when saving (code page 932: at most 20 bytes)
        const char* shown;
    } cases[] = {
        {"とても長い話し手の名", "とても長い話"},   // 20 bytes here, 30 in UTF-8
        {"abとても長い話し手", "abとても長い話"},   // 26 bytes in UTF-8: cut at 20 exactly
        {"ｱｲｳｴｵｶｷｸ", "ｱｲｳｴｵｶ"},                     // one byte each here, three in UTF-8
        {"ミナ", "ミナ"},
        {"mess", "mess"},
    };
    StartStory();
    PlayTo(kLineCharacter, 1, 2);
    ASSERT_TRUE(WriteSolidPng("./save/kari.png", 16, 9, 1, 2, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = ToSjis(c.name);
        ASSERT_LT(name.size(), sizeof speakerName);
        strcpy(speakerName, name.c_str());
        ASSERT_TRUE(WriteSaveSlot(37));
        EXPECT_EQ(std::string(saveSlots[6].speaker), ToSjis(c.shown)) << "right after the save";
        LoadSaveSlotPage(3);
        EXPECT_EQ(std::string(saveSlots[6].speaker), ToSjis(c.shown)) << "after the page is read again";
    }
    UnloadSaveLoadScreenImages();
}

}  // namespace
