// The timed effects frame by frame: the attack cut-in's cover, the shooting flashes and pauses,
// the blood pulse, the time-passed wipe and the run lines.
#include <cmath>

#include "effects_fixture.h"
#include "support/game_fixture.h"

using EffectsTimelineTest = EffectsTest;

TEST_F(EffectsTimelineTest, CutInCoverSlidesOffAndStops)
{
    WriteSolidPng("./back/black.jpg", 8, 8, 0, 0, 0);
    WriteSolidPng("./06/cut.png", 8, 8, 255, 0, 0);
    struct Case {
        int width, height, state, speed, frameWait;
        std::vector<int> offsets;   // the cover's x (states 2, 3) or y (4, 5) in frames 1, 2, ...
    };
    const Case cases[] = {
        // speed 3 at 30 ms: 10 frames to cross, 192 pixels a frame.
        {1920, 1080, 3, 3, 30, {0, 192, 384, 576, 768, 960, 1152, 1344, 1536, 1728, 1920, 1920}},
        {1920, 1080, 2, 3, 30, {0, -192, -384, -576, -768, -960, -1152, -1344, -1536, -1728, -1920, -1920}},
        // speed 6: 20 frames.
        {1920, 1080, 3, 6, 30, {0, 96, 192, 288}},
        // Half scale: the same frames, half the pixels.
        {960, 540, 3, 3, 30, {0, 96, 192, 288, 384, 480, 576, 672, 768, 864, 960, 960}},
        {960, 540, 5, 6, 30, {0, 27, 54, 81}},
        {960, 540, 4, 3, 30, {0, -54, -108}},
        // Speed 0 (or trunc to 0 frames) crosses in one frame instead of dividing by zero;
        // a huge speed still moves at least a pixel a frame.
        {1920, 1080, 3, 0, 30, {0, 1920, 1920}},
        {1920, 1080, 3, 2000000000, 5, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " state " << c.state << " speed " << c.speed);
        UseWindowSize(c.width, c.height);
        frameWaitMs = c.frameWait;
        StartAttackCutIn("./06/cut.png", c.state, c.speed);
        KitHandle cover = blackBackImage;
        ASSERT_GT(cover, 0);
        for (size_t f = 0; f < c.offsets.size(); f++) {
            auto draws = EffectFrame();
            const KitDrawCall* call = FindDraw(draws, cover);
            ASSERT_NE(call, nullptr);
            bool horizontal = c.state == 2 || c.state == 3;
            EXPECT_EQ(horizontal ? call->x1 : call->y1, c.offsets[f]) << "frame " << f + 1;
            EXPECT_EQ(horizontal ? call->x2 - call->x1 : call->y2 - call->y1,
                      horizontal ? c.width : c.height);
        }
    }
    // Only the rightward cover times its end.
    EXPECT_TRUE(Traced("wait time: 30 finish time:"));
}

TEST_F(EffectsTimelineTest, CutInRestartsReleasesAndEnds)
{
    WriteSolidPng("./back/black.jpg", 8, 8, 0, 0, 0);
    WriteSolidPng("./06/cut.png", 8, 8, 255, 0, 0);
    StartAttackCutIn("./06/cut.png", 3, 3);
    for (int i = 0; i < 20; i++) EffectFrame();
    int live = KitHandleLiveCount();
    // A second cut-in slides from 0 again and replaces the image and cover it had.
    for (int i = 0; i < 100; i++) StartAttackCutIn("./06/cut.png", 3, 3);
    EXPECT_EQ(KitHandleLiveCount(), live);
    EffectFrame();
    EXPECT_EQ(attackOffsetX, 0.0);
    EXPECT_STREQ(effectImageName, "./06/cut.png");
    // A state outside 1-5 keeps the cover over the whole screen.
    StartAttackCutIn("./06/cut.png", 7, 3);
    for (int i = 0; i < 5; i++) EffectFrame();
    auto draws = EffectFrame();
    const KitDrawCall* cover = FindDraw(draws, blackBackImage);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->x1, 0);
    EXPECT_EQ(cover->x2, 1920);
    // State 1 ends it: nothing of it is drawn or kept.
    StartAttackCutIn("", 1, 0);
    EXPECT_EQ(attackState, 1);
    EXPECT_EQ(attackImage, -1);
    EXPECT_EQ(blackBackImage, -1);
    EXPECT_EQ(KitHandleLiveCount(), live - 2);
}

TEST_F(EffectsTimelineTest, ShootingFlashesPausesAndSounds)
{
    ASSERT_TRUE(MakeTestSound("./se/shot.ogg", "ogg", "5"));
    frameWaitMs = 30;
    ASSERT_EQ(Line("@@shoot,3,500$800,./se/shot.ogg"), 1);
    ASSERT_GT(shotSound, 0);
    EXPECT_EQ(IsSoundPlaying(shotSound), 1);   // the first shot's sound at the start
    EXPECT_TRUE(Traced("StopTemer 0 = 500"));
    EXPECT_TRUE(Traced("StopTemer 1 = 800"));
    EXPECT_EQ(shotPauseTimes[2], 500);
    EXPECT_EQ(shotPauseTimes[1], 800);
    StopSoundHandle(shotSound);

    // Flash 1: 25 frames up to 250, 255 in the 26th, down to 5 in the 51st, the pause in the 52nd.
    const struct { int frame, alpha; } flash[] = {{1, 10}, {25, 250}, {26, 255}, {27, 245}, {51, 5}, {52, 0}};
    int frame = 0;
    for (const auto& row : flash) {
        std::vector<KitDrawCall> draws;
        while (frame < row.frame) {
            draws = EffectFrame();
            frame++;
        }
        ASSERT_EQ(CountOp(draws, "DrawRectangle"), 1) << row.frame;
        EXPECT_EQ(draws.back().blendParam, row.alpha) << row.frame;
    }
    EXPECT_EQ(shotPaused, 1);
    int pauseStart = shotPauseStart;
    // The first pause is 500 ms: nothing drawn, no sound until it has passed.
    for (;;) {
        int now = KitAutomationClock();
        auto draws = EffectFrame();
        if (!shotPaused) {
            EXPECT_GE(now - pauseStart, 500);
            EXPECT_LT(now - pauseStart, 500 + frameWaitMs);
            break;
        }
        EXPECT_EQ(CountOp(draws, "DrawRectangle"), 0);
        EXPECT_NE(IsSoundPlaying(shotSound), 1);
    }
    EXPECT_EQ(IsSoundPlaying(shotSound), 1);
    StopSoundHandle(shotSound);
    for (int i = 0; i < 52; i++) EffectFrame();
    ASSERT_EQ(shotPaused, 1);
    pauseStart = shotPauseStart;
    while (shotPaused) EffectFrame();
    EXPECT_GE(KitAutomationClock() - frameWaitMs - pauseStart, 800);
    EXPECT_EQ(IsSoundPlaying(shotSound), 1);
    // The last flash ends the sequence and releases the hold in its 52nd frame.
    for (int i = 0; i < 51; i++) EffectFrame();
    EXPECT_EQ(effectId, 7);
    EXPECT_EQ(sequenceWait, 1);
    EffectFrame();
    EXPECT_EQ(effectId, 0);
    EXPECT_EQ(sequenceWait, 0);
    EXPECT_TRUE(Traced("射撃訓練終了"));
}

TEST_F(EffectsTimelineTest, OneShotIsOneFlashWithoutPause)
{
    ASSERT_EQ(Line("@@shoot,1"), 1);
    EXPECT_EQ(shotSound, -1);
    for (int i = 0; i < 51; i++) EffectFrame();
    EXPECT_EQ(sequenceWait, 1);
    EffectFrame();
    EXPECT_EQ(shotPaused, 0);
    EXPECT_EQ(effectId, 0);
    EXPECT_EQ(sequenceWait, 0);
}

TEST_F(EffectsTimelineTest, BloodPulsesAndEndsInFrame110)
{
    WriteSolidPng("./back/blood.png", 8, 8, 200, 0, 0);
    bloodImage = LoadImageToGraph("./back/blood.png", 0);
    const KitHandle bloodHandle = bloodImage;
    ASSERT_EQ(Line("@@blood"), 1);
    EXPECT_EQ(sequenceWait, 1);
    // frame: red box alpha, blood image alpha (-1: not drawn)
    const struct { int frame, box, blood; } rows[] = {
        {1, 10, -1}, {25, 250, -1}, {26, 255, 252}, {27, 245, 249}, {109, 0, 3}, {110, 0, 0},
    };
    int frame = 0;
    for (const auto& row : rows) {
        std::vector<KitDrawCall> draws;
        while (frame < row.frame) {
            draws = EffectFrame();
            frame++;
            if (frame < 110) {
                EXPECT_EQ(effectId, 5) << frame;
            }
        }
        ASSERT_GE(draws.size(), 1u);
        const KitDrawCall* box = nullptr;
        for (const KitDrawCall& call : draws)
            if (call.op == "DrawRectangle") box = &call;
        ASSERT_NE(box, nullptr) << row.frame;
        EXPECT_EQ(box->blendParam, row.box) << row.frame;
        const KitDrawCall* blood = FindDraw(draws, bloodHandle);
        if (row.blood < 0) {
            EXPECT_EQ(blood, nullptr) << row.frame;
        } else {
            ASSERT_NE(blood, nullptr) << row.frame;
            EXPECT_EQ(blood->blendParam, row.blood) << row.frame;
        }
    }
    EXPECT_EQ(effectId, 0);
    EXPECT_EQ(sequenceWait, 0);
    // Its full screen of pixels is given back once the pulse is over.
    EXPECT_NE(QueryGraphSize(bloodHandle, nullptr, nullptr), 0);
    EXPECT_EQ(bloodImage, 0);
}

TEST_F(EffectsTimelineTest, TimePassedCoversPlacesAndUncovers)
{
    ShowBackground();
    WriteSolidPng("./back/next.png", 192, 108, 0, 255, 0);
    int live = KitHandleLiveCount();
    const char* const nextBackgrounds[2] = {"./back/next.png", "./back/bg.png"};
    for (const char* next : nextBackgrounds) {
        SCOPED_TRACE(next);
        std::string line = std::string("@@timePassed,") + next;
        ASSERT_EQ(Line(line.c_str()), 1);
        EXPECT_EQ(effectId, 4);
        EXPECT_EQ(sequenceWait, 1);
        // The disc's work image is no larger than the window.
        int w = 0, h = 0;
        ASSERT_EQ(QueryGraphSize(timeCircleImage, &w, &h), 0);
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1080);
        for (int frame = 1; frame <= 200; frame++) {
            auto draws = EffectFrame();
            if (frame == 100) {
                // Wholly covered, to the window's corners, in the disc's colour.
                std::vector<uint8_t> rgba;
                int bw = 0, bh = 0;
                ASSERT_TRUE(KitAutomationReadBackBuffer(rgba, bw, bh));
                ASSERT_EQ(bw, 1920);
                for (int y : {0, 539, 1079})
                    for (int x : {0, 959, 1919}) {
                        const uint8_t* p = &rgba[(static_cast<size_t>(y) * bw + x) * 4];
                        EXPECT_EQ(p[0] + 256 * p[1] + 65536 * p[2], 10 + 256 * 10 + 65536 * 10) << x << "," << y;
                    }
            }
            if (frame == 99) {
                EXPECT_STRNE(registeredImages[0].path, next);
            }
            if (frame == 100) {
                EXPECT_STREQ(registeredImages[0].path, next);
                EXPECT_EQ(stageSlots[0].state, SlotState::FadeIn);
                EXPECT_EQ(timeCoverEnd, 100.0);
            }
            if (frame == 199) {
                EXPECT_EQ(sequenceWait, 1);
            }
            const KitDrawCall* pie = nullptr;
            for (const KitDrawCall& call : draws)
                if (call.op == "DrawGraphAsPieGauge") pie = &call;
            ASSERT_NE(pie, nullptr) << frame;
            EXPECT_EQ((pie->x1 + pie->x2) / 2, 960);
            EXPECT_EQ((pie->y1 + pie->y2) / 2, 540);
        }
        EXPECT_EQ(sequenceWait, 0);
        EXPECT_EQ(timePassedOn, 0);
        // The last frame drew the 99-100 % sector; from the next frame on nothing of the wipe.
        EXPECT_EQ(timeCoverStart, 99.0);
        EXPECT_EQ(CountOp(EffectFrame(), "DrawGraphAsPieGauge"), 0);
        EXPECT_EQ(effectId, 0);
    }
    // The new background replaced the old one; the disc is gone.
    EXPECT_EQ(KitHandleLiveCount(), live);
}

TEST_F(EffectsTimelineTest, RunLinesSwitchAfter200Ms)
{
    WriteSolidPng("./back/lines_center.png", 8, 8, 255, 255, 255);
    WriteSolidPng("./back/lines_center2.png", 8, 8, 200, 200, 200);
    runFrameImages[0] = LoadImageToGraph("./back/lines_center.png", 0);
    runFrameImages[1] = LoadImageToGraph("./back/lines_center2.png", 0);
    ASSERT_EQ(Line("@@run"), 1);
    // At 30 ms a frame: frames 1-7 show frame 0 (210 ms is more than 200), then frame 1.
    frameWaitMs = 30;
    const int expected[] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0};
    for (int f = 0; f < 15; f++) {
        auto draws = EffectFrame();
        EXPECT_NE(FindDraw(draws, runFrameImages[expected[f]]), nullptr) << "frame " << f + 1;
        EXPECT_EQ(FindDraw(draws, runFrameImages[1 - expected[f]]), nullptr) << "frame " << f + 1;
    }
    const int live = KitHandleLiveCount();
    ASSERT_EQ(Line("@@run,stop"), 1);
    EXPECT_EQ(runOn, 0);
    EXPECT_EQ(effectId, 0);
    // Both frames are given back, and load again when the lines run again.
    EXPECT_EQ(KitHandleLiveCount(), live - 2);
    ASSERT_EQ(Line("@@run"), 1);
    const auto draws = EffectFrame();
    EXPECT_GT(runFrameImages[0], 0);
    EXPECT_NE(FindDraw(draws, runFrameImages[0]), nullptr);
}

TEST_F(EffectsTimelineTest, TintsDrawPastFirstAndPutTheDrawingStateBack)
{
    WriteSolidPng("./back/past.jpg", 8, 8, 120, 100, 60);
    WriteSolidPng("./back/blue.png", 8, 8, 0, 0, 255);
    pastImage = LoadImageToGraph("./back/past.jpg", 0);
    blueImage = LoadImageToGraph("./back/blue.png", 0);
    std::snprintf(effectImageName, sizeof effectImageName, "./06/cut.png");
    ASSERT_EQ(Line("@@filter,blue"), 1);
    ASSERT_EQ(Line("@@filter,past"), 1);
    SetBlendModeAndParam(2, 77);
    SetClipRectangle(10, 20, 300, 400);
    KitAutomationClearDrawLog();
    DrawScreenEffects();
    const auto& draws = KitAutomationFrameDrawLog();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].handle, pastImage);
    EXPECT_EQ(draws[0].blendParam, 85);
    EXPECT_EQ(draws[1].handle, blueImage);
    EXPECT_EQ(draws[1].blendParam, 180);
    // Only the cut-in writes its image name, so a save under a tint keeps it.
    EXPECT_STREQ(effectImageName, "./06/cut.png");
    int mode = 0, param = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GetDrawBlendMode(&mode, &param);
    GetClipRectangle(&x1, &y1, &x2, &y2);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(param, 77);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(y2, 400);
    EXPECT_EQ(GetDrawTarget(), kBackBuffer);
    // "normal" ends the past tint but not the blue one; "UnBlue" ends that.
    // Each ended tint gives its image back.
    ASSERT_EQ(Line("@@filter,normal"), 1);
    EXPECT_EQ(pastOn, 0);
    EXPECT_EQ(pastImage, 0);
    EXPECT_EQ(blueOn, 1);
    EXPECT_GT(blueImage, 0);
    EXPECT_TRUE(IsAnyFilterOn());
    ASSERT_EQ(Line("@@filter,UnBlue"), 1);
    EXPECT_EQ(blueOn, 0);
    EXPECT_EQ(blueImage, 0);
    EXPECT_FALSE(IsAnyFilterOn());
}
