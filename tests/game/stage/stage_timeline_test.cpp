// Per-frame animation of the stage slots: fades, exit, move, quake, fall, blink, zoom, blur-in
// and the all-exit, observed frame by frame through the slots and the draw log.
#include "stage_fixture.h"

#include "game/save/save.h"

using StageTimelineTest = StageTest;

namespace {
// Returns the first draw of this handle in the frame, or null if the frame did not draw it.
const KitDrawCall* FindDraw(const std::vector<KitDrawCall>& draws, KitHandle handle)
{
    for (const KitDrawCall& call : draws)
        if (call.handle == handle) return &call;
    return nullptr;
}
}  // namespace

// Frames until a slot state becomes Idle (or the slot empties), counted from 1.
struct TimelineCase {
    const char* name;
    // The state set on the slot before the first frame.
    int32_t state;
    // The x given at placement; a Move starts from it.
    int x;
    // The alpha set before the first frame.
    int alpha;
    int expectFrames;     // the frame in which it ends
    // The slot's x once the animation ends.
    int expectX;
    // True when the case ends with the slot emptied (slot number 0) rather than back in Idle.
    bool emptied;
};

TEST_F(StageTimelineTest, CharacterAnimationsEndInTheirFrame)
{
    // FadeIn adds 10 per frame, so 25 frames reach 250 and frame 26 ends at 255. Exit also takes
    // 26 frames and leaves x at 0. A Move from 900 stops at 500 in frame 21 and a Move from 0
    // stops at 140 in frame 8. A Move from 300, already between those two, ends in its first
    // frame.
    const TimelineCase cases[] = {
        {"FadeIn", SlotState::FadeIn, 300, 0, 26, 300, false},
        {"FastFadeIn", SlotState::FastFadeIn, 300, 0, 5, 300, false},
        {"Exit", SlotState::Exit, 300, 255, 26, 0, true},
        {"Move from 900", SlotState::Move, 900, 255, 21, 500, false},
        {"Move from 0", SlotState::Move, 0, 255, 8, 140, false},
        {"Move inside band", SlotState::Move, 300, 255, 1, 300, false},
    };
    for (const TimelineCase& c : cases) {
        ShowCharacter(3, 3, c.x, 100);
        StageSlot& slot = stageSlots[2];
        KitHandle graphic = slot.graphic;
        slot.state = c.state;
        slot.alpha = c.alpha;
        int frame = 0;
        bool drawnWhileLeaving = false;
        // The 100-frame cap turns a stuck animation into a wrong count instead of a hang.
        while (frame < 100) {
            frame++;
            auto draws = Frame();
            // A slot that is leaving must not show up in any frame's draws.
            if (c.state == SlotState::Exit && FindDraw(draws, graphic)) drawnWhileLeaving = true;
            // The loop stops in the frame where the slot empties or turns Idle, so frame holds the
            // ending frame.
            if (slot.slotNumber == 0 || slot.state == SlotState::Idle) break;
        }
        EXPECT_EQ(frame, c.expectFrames) << c.name;
        EXPECT_EQ(slot.slotNumber == 0, c.emptied) << c.name;
        EXPECT_EQ(slot.x, c.expectX) << c.name;
        if (!c.emptied) {
            EXPECT_EQ(slot.alpha, 255) << c.name;
        }
        EXPECT_FALSE(drawnWhileLeaving) << c.name;
        // Both tables are cleared so the next case registers and places id 3 from scratch.
        ClearImageTable();
        ClearStageSlots();
    }
}

TEST_F(StageTimelineTest, FadeInRaisesOpacityAndBrightnessTogether)
{
    ShowCharacter(3, 3, 0, 0);
    stageSlots[2].alpha = 0;
    stageSlots[2].state = SlotState::FadeIn;
    // The first FadeIn frame raises alpha from 0 to 10. That value is used as the parameter of
    // blend mode 1 and also as the red and blue tint, so brightness rises with opacity.
    auto draws = Frame();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].blendMode, 1);
    EXPECT_EQ(draws[0].blendParam, 10);
    EXPECT_EQ(draws[0].tintR, 10);
    EXPECT_EQ(draws[0].tintB, 10);
}

TEST_F(StageTimelineTest, BacklogViewDrawsAtHalfBrightness)
{
    ShowCharacter(3, 3, 0, 0);
    stageSlots[2].alpha = 201;
    scene = SCENE_BACKLOG;
    auto draws = Frame();
    ASSERT_EQ(draws.size(), 1u);
    // In the backlog scene, opacity keeps alpha 201 while the tint is 100, which is 201 halved in
    // whole numbers.
    EXPECT_EQ(draws[0].blendParam, 201);
    EXPECT_EQ(draws[0].tintR, 100);
}

TEST_F(StageTimelineTest, BackgroundExitEmptiesInFirstFrame)
{
    ShowBackground();
    stageSlots[0].state = SlotState::Exit;
    // Slot 1 does not take the 26-frame exit a character takes. It empties within the first frame
    // and draws nothing.
    auto draws = Frame();
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(stageSlots[0].slotNumber, 0);
}

TEST_F(StageTimelineTest, QuakeSwingsPerFrameAtTwoScales)
{
    // With step 50 and 2 swings at full width, x goes out to +100, back through 0 to -100, and
    // back to 0 in 8 frames. At half width the sequence is 50, 0, -50, 0, 0 in 5 frames.
    struct Case { int width; std::vector<int> positions; } cases[] = {
        {1920, {50, 100, 50, 0, -50, -100, -50, 0}},
        {960, {50, 0, -50, 0, 0}},
    };
    for (const Case& c : cases) {
        // Width times 9 / 16 keeps the window at 16:9; 960 gives 540.
        UseWindowSize(c.width, c.width * 9 / 16);
        ShowBackground();
        quakeStep = 50;
        quakeSwings = 2;
        quakeCount = 0;
        sequenceWait = 1;
        stageSlots[0].state = SlotState::Quake;
        std::vector<int> seen;
        for (size_t i = 0; i < c.positions.size(); i++) {
            auto draws = Frame();
            seen.push_back(stageSlots[0].x);
            ASSERT_EQ(draws.size(), 1u);
            // Each quake frame draws the background at the slot's current x.
            EXPECT_EQ(draws[0].x1, stageSlots[0].x);
        }
        EXPECT_EQ(seen, c.positions) << c.width;
        // When the quake ends, the slot is Idle and both the swing counter and the hold are back
        // at 0.
        EXPECT_EQ(stageSlots[0].state, SlotState::Idle) << c.width;
        EXPECT_EQ(quakeCount, 0);
        EXPECT_EQ(sequenceWait, 0);
        ClearImageTable();
        ClearStageSlots();
    }
}

TEST_F(StageTimelineTest, FallHoldsUnregistersAndQuakesBackgroundThreeTimes)
{
    ShowBackground();
    ShowCharacter(4, 4, 300, 300);
    KitHandle graphic = stageSlots[3].graphic;
    stageSlots[3].state = SlotState::Fall;
    frameWaitMs = 30;   // 150 / 30 = 5 frames per window height
    int fallFrames = 0;
    // The cap of 50 frames stops a fall that never ends.
    while (stageSlots[3].state == SlotState::Fall && fallFrames < 50) {
        Frame();
        fallFrames++;
        // sequenceWait stays 1 in every fall frame.
        EXPECT_EQ(sequenceWait, 1) << fallFrames;
        if (fallFrames == 1) {
            EXPECT_EQ(stageSlots[3].y, 216);   // starts from the top
        }
    }
    // 1080 / 5 = 216 per frame; it ends once 216 n exceeds 200 + 1080.
    EXPECT_EQ(fallFrames, 6);
    // The end of a fall sets the character to Exit, unregisters id 4 and starts a 3-swing quake on
    // the background. It also resets fallFrameCount, and the per-frame fall distance is traced
    // only once.
    EXPECT_EQ(stageSlots[3].state, SlotState::Exit);
    EXPECT_EQ(registeredImages[3].id, 0);
    EXPECT_EQ(stageSlots[0].state, SlotState::Quake);
    EXPECT_EQ(quakeSwings, 3);
    EXPECT_EQ(fallFrameCount, 0);
    EXPECT_EQ(TraceCount("216.000000"), 1);
    int frames = 0;
    // The quake keeps the hold until it ends. The per-swing trace lines, either sign, appear three
    // times, and then the hold is released with the background back at x 0.
    while (stageSlots[0].state == SlotState::Quake && frames < 100) {
        Frame();
        frames++;
    }
    EXPECT_EQ(TraceCount("回目+だよ") + TraceCount("回目-だよ"), 3);
    EXPECT_EQ(sequenceWait, 0);
    EXPECT_EQ(stageSlots[0].x, 0);
    // 26 more frames finish the character's exit and release its graphic.
    Frames(26);
    EXPECT_EQ(stageSlots[3].slotNumber, 0);
    EXPECT_FALSE(IsLiveImage(graphic));
}

TEST_F(StageTimelineTest, FallWithoutBackgroundReleasesHoldItself)
{
    ShowCharacter(4, 4, 300, 300);
    stageSlots[3].state = SlotState::Fall;
    // With no background, no quake takes over the hold, so the fall clears sequenceWait itself.
    for (int i = 0; i < 20 && stageSlots[3].state == SlotState::Fall; i++) Frame();
    EXPECT_EQ(stageSlots[3].state, SlotState::Exit);
    EXPECT_EQ(sequenceWait, 0);
}

TEST_F(StageTimelineTest, FallWhileReplayingSetsNoHold)
{
    ShowCharacter(4, 4, 300, 300);
    // During a replay the fall sets no hold. replaying is reset afterwards because the fixture
    // does not reset it.
    replaying = 1;
    stageSlots[3].state = SlotState::Fall;
    Frame();
    EXPECT_EQ(sequenceWait, 0);
    replaying = 0;
}

TEST_F(StageTimelineTest, FallWithLongFrameWaitStillFalls)
{
    ShowCharacter(4, 4, 300, 300);
    frameWaitMs = 200;   // 150 / 200 is 0 in whole numbers
    stageSlots[3].state = SlotState::Fall;
    Frame();
    // With no whole frames per window height, the first frame already puts y at 1080, and the slot
    // turns to Exit within two more frames.
    EXPECT_EQ(stageSlots[3].y, 1080);
    Frames(2);
    EXPECT_EQ(stageSlots[3].state, SlotState::Exit);
}

TEST_F(StageTimelineTest, BlinkClipsCharactersAndReverses)
{
    ShowBackground();
    ShowCharacter(3, 3, 0, 0);
    KitHandle chara = stageSlots[2].graphic;
    blinkBand = 0;
    blinkCount = 1;
    blinkSpeed = 200;
    sequenceWait = 1;
    stageSlots[0].state = SlotState::Blink;
    // The band: 200, 400, 540 (reversal, one left), 340, 140, 0 (end).
    const int bands[] = {200, 400, 540, 340, 140};
    // In each frame the character is drawn clipped from band to 1080 minus band, and the hold
    // stays set.
    for (int band : bands) {
        auto draws = Frame();
        EXPECT_EQ(blinkBand, band);
        const KitDrawCall* call = FindDraw(draws, chara);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->clipY1, band) << band;
        EXPECT_EQ(call->clipY2, 1080 - band) << band;
        EXPECT_EQ(sequenceWait, 1);
    }
    EXPECT_EQ(blinkCount, 0);
    // In the last frame the band returns to 0, the slot turns Idle, the hold is released and the
    // character is drawn over the full height.
    auto draws = Frame();
    EXPECT_EQ(blinkBand, 0);
    EXPECT_EQ(stageSlots[0].state, SlotState::Idle);
    EXPECT_EQ(sequenceWait, 0);
    EXPECT_TRUE(Traced("瞬き終わり！"));
    const KitDrawCall* call = FindDraw(draws, chara);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->clipY1, 0);
    EXPECT_EQ(call->clipY2, 1080);
}

TEST_F(StageTimelineTest, BlinkWithTwoReversalsEndsClosed)
{
    ShowBackground();
    blinkBand = 0;
    blinkCount = 2;
    blinkSpeed = 300;
    stageSlots[0].state = SlotState::Blink;
    // With two reversals and speed 300, the blink ends with the band at 540, the eyes shut.
    for (int i = 0; i < 20 && stageSlots[0].state == SlotState::Blink; i++) Frame();
    EXPECT_EQ(blinkBand, 540);
    EXPECT_EQ(stageSlots[0].state, SlotState::Idle);
}

TEST_F(StageTimelineTest, ZoomDrawsBackgroundEnlarged)
{
    WriteSolidPng("./back/big.png", 1920, 1080, 9, 9, 9);
    // For a 1920 by 1080 image, factor 1 draws 5760 by 3240, three times the window, and factor 2
    // draws 3840 by 2160, twice the window. Both are centred on the window, and the slot stays in
    // Zoom.
    struct Case { int factor; int x1, y1, x2, y2; } cases[] = {
        {1, -1920, -1080, 3840, 2160},
        {2, -960, -540, 2880, 1620},
    };
    for (const Case& c : cases) {
        ShowBackground("./back/big.png");
        stageZoomFactor = c.factor;
        stageSlots[0].state = SlotState::Zoom;
        auto draws = Frame();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].x1, c.x1) << c.factor;
        EXPECT_EQ(draws[0].y1, c.y1) << c.factor;
        EXPECT_EQ(draws[0].x2, c.x2) << c.factor;
        EXPECT_EQ(draws[0].y2, c.y2) << c.factor;
        EXPECT_EQ(stageSlots[0].state, SlotState::Zoom);
    }
}

TEST_F(StageTimelineTest, BlurInBlursRegisteredImageOnceThenFadesIn)
{
    // Left half red, right half blue: the blur mixes the colours along the edge.
    WritePngFile("./back/edge.png", 256, 144, [](int x, int) { return x < 128 ? 0xFF0000FFu : 0x0000FFFFu; });
    ASSERT_EQ(RegisterImage(1, "./back/edge.png"), 0);
    // Mode 3 gives BlurIn. Its first frame blurs the image and switches to FadeIn with alpha 10,
    // and 25 more frames reach Idle.
    ASSERT_EQ(PlaceImageInSlot(1, 1, 0, 0, 3), 0);
    EXPECT_EQ(stageSlots[0].state, SlotState::BlurIn);
    Frame();
    EXPECT_EQ(stageSlots[0].state, SlotState::FadeIn);
    EXPECT_EQ(stageSlots[0].alpha, 10);
    Frames(25);
    EXPECT_EQ(stageSlots[0].state, SlotState::Idle);

    std::vector<uint8_t> first, later;
    int w = 0, h = 0;
    Frame();
    ASSERT_TRUE(KitAutomationReadBackBuffer(first, w, h));
    // Identical back buffers three frames apart show the blur is not applied again.
    Frames(3);
    ASSERT_TRUE(KitAutomationReadBackBuffer(later, w, h));
    EXPECT_EQ(first, later);   // blurred only once
    // At the edge (x 960 of 1920) red and blue are mixed; far from it they are pure.
    auto at = [&](int x, int y) { return &first[(static_cast<size_t>(y) * w + x) * 4]; };
    // The 256-pixel image is stretched to the window, so its edge at x 128 lands at the window's
    // middle. There red and blue both exceed 20, while near the left side the pixel is almost pure
    // red.
    const uint8_t* edge = at(w / 2, h / 2);
    EXPECT_GT(edge[0], 20);
    EXPECT_GT(edge[2], 20);
    EXPECT_GT(at(10, h / 2)[0], 200);
    EXPECT_LT(at(10, h / 2)[2], 30);
}

TEST_F(StageTimelineTest, AllExitEmptiesSlotsFromThreeOnly)
{
    ShowCharacter(2, 2, 0, 0, "./01/two.png");
    ShowCharacter(3, 3, 0, 0, "./01/three.png");
    ShowCharacter(9, 9, 0, 0, "./01/nine.png");
    KitHandle three = stageSlots[2].graphic;
    // One frame with the all-exit pending empties slots 3 and 9 and their registrations entirely.
    // Slot 2 and id 2 stay, the count and the flag go back to 0, and slot 3's graphic is released.
    characterCount = 3;
    allExitPending = 1;
    auto draws = Frame();
    EXPECT_EQ(draws.size(), 1u);   // slot 2 only
    EXPECT_EQ(stageSlots[1].slotNumber, 2);
    for (int s : {3, 9}) {
        const StageSlot& slot = stageSlots[s - 1];
        EXPECT_EQ(slot.slotNumber, 0);
        EXPECT_EQ(slot.imageId, 0);   // emptied whole
        EXPECT_EQ(slot.graphic, 0);
        EXPECT_EQ(registeredImages[s - 1].id, 0);
    }
    EXPECT_EQ(registeredImages[1].id, 2);
    EXPECT_EQ(characterCount, 0);
    EXPECT_EQ(allExitPending, 0);
    EXPECT_FALSE(IsLiveImage(three));
}

TEST_F(StageTimelineTest, AllExitWithOnlySlotTwoChangesNothing)
{
    ShowCharacter(2, 2, 0, 0);
    characterCount = 1;
    allExitPending = 1;
    // With only slot 2 shown, the frame just clears the flag, keeps the count at 1 and traces a
    // message.
    Frame();
    EXPECT_EQ(stageSlots[1].slotNumber, 2);
    EXPECT_EQ(characterCount, 1);
    EXPECT_EQ(allExitPending, 0);
    EXPECT_TRUE(Traced("全消し解除！"));
}

TEST_F(StageTimelineTest, FaceOutFadesWhileDrawnThenUnregisters)
{
    ShowCharacter(5, 5, 0, 0);
    KitHandle graphic = stageSlots[4].graphic;
    stageSlots[4].state = SlotState::FaceOut;
    // FaceOut lowers alpha by 10 per frame, from 255 to 245 in the first frame. After 26 frames in
    // all, the slot is emptied, id 5 is unregistered and the graphic is released.
    auto draws = Frame();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].blendParam, 245);
    Frames(25);
    EXPECT_EQ(stageSlots[4].slotNumber, 0);
    EXPECT_EQ(registeredImages[4].id, 0);
    EXPECT_FALSE(IsLiveImage(graphic));
}

TEST_F(StageTimelineTest, StageEndsWithPlainDrawingState)
{
    ShowCharacter(3, 3, 0, 0);
    stageSlots[2].alpha = 100;
    Frame();
    // DrawStage is called directly here instead of Frame, because Frame keeps only stretched image
    // draws. A rectangle drawn after a translucent slot must come out with tint 255 and blend mode
    // 0.
    ClearDrawTarget();
    KitAutomationClearDrawLog();
    DrawStage();
    DrawRectangle(0, 0, 10, 10, MakeColorValue(1, 2, 3), 1);
    const KitDrawCall& box = KitAutomationFrameDrawLog().back();
    EXPECT_EQ(box.tintR, 255);
    EXPECT_EQ(box.blendMode, 0);
}
