// The image table and the stage slots: registering, placing, unregistering, clearing, and the
// release of graphics nothing uses any more.
#include "kit/kit_handles.h"
#include "stage_fixture.h"

using StageTableTest = StageTest;

TEST_F(StageTableTest, MissingImageLeavesEntryEmptyWithPathAndPlacementFails)
{
    // Ids and slots are counted from 1, so id 3 lives in entry 2 and slot 5 in entry 4. A file
    // that fails to load still leaves its path in the entry, but id and graphic stay 0, so a later
    // placement of that id is refused and the slot stays empty.
    EXPECT_EQ(RegisterImage(3, "./01/missing.png"), -1);
    EXPECT_EQ(registeredImages[2].id, 0);
    EXPECT_EQ(registeredImages[2].graphic, 0);
    EXPECT_STREQ(registeredImages[2].path, "./01/missing.png");
    EXPECT_EQ(PlaceImageInSlot(3, 5, 10, 20, 1), -1);
    EXPECT_EQ(stageSlots[4].slotNumber, 0);
    EXPECT_TRUE(Traced("ID: 3 の画像は登録されていないみたいだ"));
}

TEST_F(StageTableTest, PlacementFillsSlotAndBase)
{
    WriteSolidPng("./01/a.png", 30, 40, 255, 0, 0);
    ASSERT_EQ(RegisterImage(4, "./01/a.png"), 0);
    EXPECT_EQ(registeredImages[3].id, 4);
    // The arguments are image id, slot, x, y and entry mode; mode 2 gives FastFadeIn from alpha 0.
    // The slot takes its width and height from the image (30 by 40), and the base position is kept
    // apart in slotBaseX and slotBaseY at the same index.
    ASSERT_EQ(PlaceImageInSlot(4, 6, 300, 200, 2), 0);
    const StageSlot& slot = stageSlots[5];
    EXPECT_EQ(slot.slotNumber, 6);
    EXPECT_EQ(slot.imageId, 4);
    EXPECT_EQ(slot.graphic, registeredImages[3].graphic);
    EXPECT_EQ(slot.width, 30);
    EXPECT_EQ(slot.height, 40);
    EXPECT_EQ(slot.alpha, 0);
    EXPECT_EQ(slot.state, SlotState::FastFadeIn);
    EXPECT_EQ(slotBaseX[5], 300);
    EXPECT_EQ(slotBaseY[5], 200);
}

TEST_F(StageTableTest, EntryModesSetStateOrKeepIt)
{
    WriteSolidPng("./01/a.png", 8, 8, 255, 0, 0);
    ASSERT_EQ(RegisterImage(3, "./01/a.png"), 0);
    // Modes 1 to 3 choose FadeIn, FastFadeIn and BlurIn. Mode 0 leaves an Idle slot Idle, and mode
    // 4 leaves a running Move alone. Every mode still resets alpha to 0.
    struct Case { int mode; int32_t before; int32_t after; } cases[] = {
        {1, SlotState::Idle, SlotState::FadeIn},
        {2, SlotState::Idle, SlotState::FastFadeIn},
        {3, SlotState::Idle, SlotState::BlurIn},
        {0, SlotState::Idle, SlotState::Idle},
        {4, SlotState::Move, SlotState::Move},
    };
    for (const Case& c : cases) {
        // The same slot is placed again in each case, so state and alpha are set first to give
        // every case the same start.
        stageSlots[2].state = c.before;
        stageSlots[2].alpha = 200;
        ASSERT_EQ(PlaceImageInSlot(3, 3, 0, 0, c.mode), 0);
        EXPECT_EQ(stageSlots[2].state, c.after) << "mode " << c.mode;
        EXPECT_EQ(stageSlots[2].alpha, 0) << "mode " << c.mode;
    }
}

TEST_F(StageTableTest, OutOfRangeIdsAndSlotsAreRefused)
{
    WriteSolidPng("./01/a.png", 8, 8, 255, 0, 0);
    // Valid ids run from 1 to 20; 0, -1 and 21 are refused both for registering and for placing.
    // UnregisterImage has no result, so the loop only needs it to return.
    for (int bad : {0, -1, 21}) {
        EXPECT_EQ(RegisterImage(bad, "./01/a.png"), -1) << bad;
        EXPECT_EQ(PlaceImageInSlot(bad, 3, 0, 0, 1), -1) << bad;
        UnregisterImage(bad);
    }
    ASSERT_EQ(RegisterImage(3, "./01/a.png"), 0);
    // Slot numbers 0 and 21 are refused even for a registered id. Afterwards no slot is filled and
    // the registration of id 3 is kept.
    EXPECT_EQ(PlaceImageInSlot(3, 0, 0, 0, 1), -1);
    EXPECT_EQ(PlaceImageInSlot(3, 21, 0, 0, 1), -1);
    for (const StageSlot& slot : stageSlots) EXPECT_EQ(slot.slotNumber, 0);
    EXPECT_EQ(registeredImages[2].id, 3);
}

TEST_F(StageTableTest, LongPathIsCutToFit)
{
    // The path is 5 + 250 + 4 = 259 characters and is stored cut to 199. The file does not exist,
    // so the result of RegisterImage is not checked.
    std::string path = "./01/" + std::string(250, 'a') + ".png";
    RegisterImage(2, path.c_str());
    EXPECT_EQ(std::strlen(registeredImages[1].path), 199u);
}

TEST_F(StageTableTest, SameImageInTwoSlotsIsReleasedOnce)
{
    // Slots 3 and 4 both show the single graphic of id 3.
    ShowCharacter(3, 3, 0, 0);
    ASSERT_EQ(PlaceImageInSlot(3, 4, 50, 0, 1), 0);
    KitHandle graphic = registeredImages[2].graphic;
    EXPECT_EQ(stageSlots[3].graphic, graphic);
    // Clearing the table unregisters id 3, so the next placement fails. The graphic is not
    // released while slots still show it; clearing the slots is what frees it.
    ClearImageTable();
    EXPECT_EQ(PlaceImageInSlot(3, 5, 0, 0, 1), -1);
    EXPECT_TRUE(IsLiveImage(graphic));   // still on stage
    ClearStageSlots();
    EXPECT_FALSE(IsLiveImage(graphic));
    for (const StageSlot& slot : stageSlots) EXPECT_EQ(slot.slotNumber, 0);
}

TEST_F(StageTableTest, ClearingReleasesImagesOffStage)
{
    WriteSolidPng("./01/a.png", 8, 8, 255, 0, 0);
    ASSERT_EQ(RegisterImage(7, "./01/a.png"), 0);
    KitHandle graphic = registeredImages[6].graphic;
    // This graphic was registered but never placed. Once both tables are cleared, it no longer
    // answers a size query.
    ClearImageTable();
    ClearStageSlots();
    EXPECT_FALSE(IsLiveImage(graphic));
}

TEST_F(StageTableTest, ReplacedImageIsReleasedOnlyWhenNoSlotShowsIt)
{
    WriteSolidPng("./01/a.png", 8, 8, 255, 0, 0);
    WriteSolidPng("./01/b.png", 8, 8, 0, 255, 0);
    ASSERT_EQ(RegisterImage(3, "./01/a.png"), 0);
    KitHandle offStage = registeredImages[2].graphic;
    // Registering id 3 again with another file releases the old graphic at once, because no slot
    // shows it.
    ASSERT_EQ(RegisterImage(3, "./01/b.png"), 0);
    EXPECT_FALSE(IsLiveImage(offStage));

    ShowCharacter(4, 4, 0, 0, "./01/a.png");
    KitHandle onStage = registeredImages[3].graphic;
    // Here the old graphic of id 4 is still in slot 4, so registering again keeps it alive until
    // the slot gets the new image.
    ASSERT_EQ(RegisterImage(4, "./01/b.png"), 0);
    EXPECT_TRUE(IsLiveImage(onStage));
    // Placing the new image into that slot leaves the old one unused.
    ASSERT_EQ(PlaceImageInSlot(4, 4, 0, 0, 1), 0);
    EXPECT_FALSE(IsLiveImage(onStage));
}

TEST_F(StageTableTest, UnregisterEmptiesEntryAndKeepsGraphicWhileSlotShowsIt)
{
    ShowCharacter(5, 5, 0, 0);
    KitHandle graphic = registeredImages[4].graphic;
    // Unregistering empties the entry's id, graphic and path, but slot 5 still holds the graphic,
    // so it stays live.
    UnregisterImage(5);
    EXPECT_EQ(registeredImages[4].id, 0);
    EXPECT_EQ(registeredImages[4].graphic, 0);
    EXPECT_EQ(registeredImages[4].path[0], '\0');
    EXPECT_TRUE(Traced("は控え室からも退場したよ"));
    EXPECT_TRUE(IsLiveImage(graphic));
    // An exit takes 26 frames; once the slot empties, nothing holds the graphic and it is
    // released.
    stageSlots[4].state = SlotState::Exit;
    Frames(26);
    EXPECT_EQ(stageSlots[4].slotNumber, 0);
    EXPECT_FALSE(IsLiveImage(graphic));

    // Id 5 is no longer registered, so the second call traces a different message.
    UnregisterImage(5);
    EXPECT_TRUE(Traced("もしかすると控室からの完全退場に失敗したかもしれない"));
}

TEST_F(StageTableTest, EffectImagesLoadOnFirstUseOnceAndAreReleasedAtTheTitle)
{
    WriteSolidPng("./back/past.jpg", 4, 4, 1, 1, 1);
    WriteSolidPng("./back/blood.png", 4, 4, 1, 1, 1);
    WriteSolidPng("./01/a.png", 4, 4, 1, 1, 1);
    ASSERT_EQ(RegisterImage(2, "./01/a.png"), 0);
    const size_t loadsBefore = KitAutomationImageLoads().size();
    // LoadEffectImages decodes nothing, yet after it the earlier registration of id 2 is gone.
    LoadEffectImages();
    EXPECT_EQ(registeredImages[1].id, 0);
    EXPECT_EQ(KitAutomationImageLoads().size(), loadsBefore);   // nothing is decoded at start
    // The first round loads on demand and the second round reuses it. Only past and blood exist,
    // so blue and the two run frames give -1 both times. The load log grows by 5 in all, so
    // missing files are not tried again.
    for (int round = 0; round < 2; round++) {
        EXPECT_GT(EffectImage(pastImage), 0);
        EXPECT_GT(EffectImage(bloodImage), 0);
        EXPECT_EQ(EffectImage(blueImage), -1);
        EXPECT_EQ(EffectImage(runFrameImages[0]), -1);
        EXPECT_EQ(EffectImage(runFrameImages[1]), -1);
    }
    // Each file was tried once, the missing ones included.
    EXPECT_EQ(KitAutomationImageLoads().size() - loadsBefore, 5u);
    // Released when a play ends at the title, and loaded again by the next draw.
    const int live = KitHandleLiveCount();
    ReleaseEffectImages();
    // Only the two loaded handles are freed. Every effect variable is set back to 0, the missing
    // ones included, and the next EffectImage call loads again.
    EXPECT_EQ(KitHandleLiveCount(), live - 2);
    EXPECT_EQ(pastImage, 0);
    EXPECT_EQ(blueImage, 0);
    EXPECT_GT(EffectImage(pastImage), 0);
}
