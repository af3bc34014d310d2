// Saving into a slot and loading it back: the game state and the composed frame match what
// was saved, and the story goes on from the right line.
#include <gtest/gtest.h>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/sound/sound.h"
#include "kit/kit_handles.h"
#include "support/save_fixture.h"

namespace {

TEST_F(SaveTest, RoundTripsAtPointsOfBothBranches)
{
    struct Case {
        const char* what;
        int line;
        int branch;
    } cases[] = {
        {"first message over a background", kLineFirstMessage, 1},
        {"a character on stage", kLineCharacter, 1},
        {"a CG shown", kLineCg, 1},
        {"a centred message", kLineCentred, 1},
        {"a pending choice", kLineChoice, 1},
        {"after the first option", kLineWentOn, 1},
        {"after the second option", kLineStayed, 2},
    };
    int slot = 1;
    for (const Case& c : cases) {
        StartStory();
        PlayTo(c.line, c.branch);
        GameSnapshot saved = CaptureGame();
        std::vector<uint8_t> savedFrame = BackBuffer();
        ASSERT_TRUE(WriteSaveSlot(slot)) << c.what;
        ClickOnce(c.branch);
        GameSnapshot next = CaptureGame();

        PlayTo(static_cast<int>(kSaveStory.size()) - 2, c.branch, 2);   // play on
        ASSERT_TRUE(RestoreSaveSlot(scriptStore, slot)) << c.what;
        RunFrames(70);
        ExpectSameGame(saved, CaptureGame(), c.what);
        EXPECT_TRUE(BackBuffer() == savedFrame) << c.what << ": the restored frame differs";

        // The next click goes on as it did before the save (the choice is answered alike).
        ClickOnce(c.branch);
        ExpectSameGame(next, CaptureGame(), std::string(c.what) + ", one click on");
        slot += 7;
    }
}

// A slot saved while its character moves, fades or leaves comes back in a settled state: a
// quake back at its base, a move where it ends, the rest where they stood.
TEST_F(SaveTest, StageSlotStatesComeBackSettled)
{
    StartStory();
    PlayTo(kLineCharacter, 1);
    StageSlot& chara = stageSlots[2];
    ASSERT_EQ(chara.slotNumber, 3);
    struct Case {
        int32_t state;
        bool present;
        int32_t restoredState;
    } cases[] = {
        {SlotState::Idle, true, SlotState::Idle},       {SlotState::Zoom, true, SlotState::Zoom},
        {SlotState::FadeIn, true, SlotState::Idle},     {SlotState::FastFadeIn, true, SlotState::Idle},
        {SlotState::BlurIn, true, SlotState::Idle},     {SlotState::Exit, false, 0},
        {SlotState::FaceOut, false, 0},                 {SlotState::Fall, false, 0},
        {SlotState::Quake, true, SlotState::Idle},      {SlotState::Move, true, SlotState::Idle},
        {SlotState::Blink, true, SlotState::Idle},
    };
    for (const Case& c : cases) {
        StartStory();
        PlayTo(kLineCharacter, 1, 2);
        stageSlots[2].state = c.state;
        stageSlots[2].alpha = 100;
        stageSlots[2].x = 777;   // mid-way
        ASSERT_TRUE(WriteSaveSlot(5));
        ASSERT_TRUE(RestoreSaveSlot(scriptStore, 5));
        const StageSlot& s = stageSlots[2];
        EXPECT_EQ(s.slotNumber != 0, c.present) << "state " << c.state;
        if (!c.present) continue;
        EXPECT_EQ(s.state, c.restoredState) << "state " << c.state;
        EXPECT_EQ(s.alpha, 255) << "state " << c.state;
        const int x = c.state == SlotState::Quake ? slotBaseX[2] : c.state == SlotState::Move ? 497 : 777;
        EXPECT_EQ(s.x, x) << "state " << c.state;
    }
}

// A save taken during the time-passed wipe comes back with the background that the wipe was
// bringing in (the old one when that picture does not load), and the story goes on from there
// as it did.
TEST_F(SaveTest, ASaveDuringTheTimePassedWipeKeepsItsBackground)
{
    struct Case {
        const char* what;
        const char* next;
        int framesIn;   // frames of the wipe before the save; it covers in 100, uncovers in 100
        const char* background;
    } cases[] = {
        {"while the disc covers the old background", "./back/b.png", 30, "./back/b.png"},
        {"in the frame before it is covered", "./back/b.png", 99, "./back/b.png"},
        {"while the disc uncovers the new one", "./back/b.png", 150, "./back/b.png"},
        {"with a picture that does not load", "./back/none.png", 30, "./back/a.png"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WritePlainScript("./script/wipe.qdz7", {
            "@@bgm,./bgm/theme.ogg",
            "@@back,./back/a.png",
            "@@message,昼$emp$emp",
            std::string("@@timePassed,") + c.next,
            "@@message,夜$emp$emp",
            "@@message,朝$emp$emp",
        }));
        StartStory();
        ASSERT_EQ(LoadScenarioScript("./script/wipe.qdz7", scriptStore), 0);
        PlayTo(2, 1);
        ClickOnce(1);   // the wipe starts
        ASSERT_EQ(timePassedOn, 1) << c.what;
        RunFrames(c.framesIn - 9);
        ASSERT_EQ(timePassedOn, 1) << c.what;
        ASSERT_TRUE(WriteSaveSlot(12)) << c.what;
        PlayTo(4, 1);
        GameSnapshot night = CaptureGame();
        PlayTo(5, 1);

        ASSERT_TRUE(RestoreSaveSlot(scriptStore, 12)) << c.what;
        RunFrames(30);
        EXPECT_EQ(timePassedOn, 0) << c.what;
        EXPECT_EQ(sequenceWait, 0) << c.what;
        EXPECT_STREQ(registeredImages[0].path, c.background) << c.what;
        EXPECT_EQ(stageSlots[0].imageId, 1) << c.what;
        EXPECT_EQ(stageSlots[0].alpha, 255) << c.what;
        ClickOnce(1);   // the night's message over the night's background
        ExpectSameGame(night, CaptureGame(), c.what);
    }
}

TEST_F(SaveTest, HundredSavesAndLoadsKeepTheHandleCountFlat)
{
    StartStory();
    PlayTo(kLineCg, 1);
    ASSERT_TRUE(WriteSaveSlot(3));
    ASSERT_TRUE(RestoreSaveSlot(scriptStore, 3));
    int before = KitHandleLiveCount();
    for (int i = 0; i < 100; i++) {
        ASSERT_TRUE(WriteSaveSlot(3));
        ASSERT_TRUE(RestoreSaveSlot(scriptStore, 3));
    }
    EXPECT_EQ(KitHandleLiveCount(), before);
}

}  // namespace
