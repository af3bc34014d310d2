// The armour heads-up display: the start-up to bootDone, the panels in order, the comm and
// zoom windows, the alert, "@@armerOff", and a composed frame read back at 1280 x 720.
#include "game/effects/effects_fixture.h"
#include "game/settings/settings.h"
#include "support/window_pixels.h"

class HudTest : public EffectsTest {
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        // Half size keeps the software renderer quick; the timings hold at every size.
        UseWindowSize(960, 540);
        WriteHudImages();
    }

    // Frames until the display's start-up is confirmed (at most limit); the frame count.
    int RunUntilStandby(int limit = 400)
    {
        int frame = 0;
        while (!usaHud.standbyFlag && frame < limit) {
            EffectFrame();
            frame++;
        }
        return frame;
    }
};

TEST_F(HudTest, StartUpReachesBootDoneInFrame203AtEverySize)
{
    const struct { int width, height; } sizes[] = {{1920, 1080}, {1280, 720}, {960, 540}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        ResetUsaHud();
        UseWindowSize(size.width, size.height);
        ASSERT_EQ(Line("@@armerOn"), 1);
        EXPECT_EQ(viewpoint, 3);
        EXPECT_EQ(effectId, 2);
        EXPECT_EQ(sequenceWait, 1);
        EXPECT_STREQ(speakerName, "mess");
        int turnsDone = 0, wipeDone = 0, holeDone = 0, fade95 = 0, bootDone = 0;
        for (int frame = 1; frame <= 203; frame++) {
            EffectFrame();
            if (!turnsDone && usaHud.bootTurns == 3) turnsDone = frame;
            if (!wipeDone && usaHud.bootWipeX == 1920) wipeDone = frame;
            if (!holeDone && usaHud.bootZoomWidth >= 10 * size.width) holeDone = frame;
            if (!fade95 && usaHud.bootFade == 95) fade95 = frame;
            if (!bootDone && usaHud.bootDone) bootDone = frame;
        }
        EXPECT_EQ(turnsDone, 57);
        EXPECT_EQ(wipeDone, 72);
        EXPECT_EQ(holeDone, 171);
        EXPECT_EQ(fade95, 187);
        EXPECT_EQ(bootDone, 203);
        EXPECT_EQ(sequenceWait, 1);
    }
}

// A start-up picture is live only from the phase that first draws it to the end of the start-up.
TEST_F(HudTest, StartUpImagesAreLiveOnlyFromTheirPhaseToTheEndOfTheStartUp)
{
    ASSERT_EQ(Line("@@armerOn"), 1);
    EXPECT_GT(blackFilterImage, 0);
    EXPECT_GT(usaHud.battleFrameImage, 0);
    const struct {
        KitHandle UsaHudState::*image;
        int firstFrame;   // the first frame whose phase draws it
    } phases[] = {
        {&UsaHudState::centreMessageImage, 57}, {&UsaHudState::cutInBootImage, 72},
        {&UsaHudState::whiteCircleImage, 72},   {&UsaHudState::compositionImage, 72},
    };
    const int live = KitHandleLiveCount();
    int frame = 0;
    while (!usaHud.bootDone) {
        EffectFrame();
        frame++;
        int loaded = 0;
        for (const auto& p : phases) {
            const bool due = frame >= p.firstFrame;
            if (!usaHud.bootDone) {
                EXPECT_EQ(usaHud.*p.image > 0, due) << frame;
            }
            loaded += due;
        }
        if (!usaHud.bootDone) {
            EXPECT_EQ(KitHandleLiveCount(), live + loaded) << frame;
        }
    }
    // Released in the frame that ends the start-up, even if the view then leaves the display.
    EXPECT_EQ(frame, 203);
    EXPECT_EQ(KitHandleLiveCount(), live - 1);   // the phases' four and the black filter
    for (const auto& p : phases) EXPECT_EQ(usaHud.*p.image, -1);
    EXPECT_EQ(blackFilterImage, -1);
    // The panels go on without them.
    RunUntilStandby();
    EXPECT_TRUE(usaHud.standbyFlag);
}

// The display's pictures are not kept while it is off, nor the alert's while it does not
// pulse; the start-up, repeated, leaves the handle count where it was.
TEST_F(HudTest, HundredStartUpsKeepTheHandleCountFlat)
{
    UseWindowSize(192, 108);
    ShowBackground();
    int before = -1;   // after the first run: switching on loads the message window's pictures once
    for (int run = 0; run < 100; run++) {
        SCOPED_TRACE(run);
        ResetUsaHud();
        ASSERT_EQ(Line("@@armerOn"), 1);
        RunUntilStandby();
        ASSERT_EQ(usaHud.standbyFlag, 1);
        ASSERT_EQ(Line("@@usaAlart,on"), 1);
        EffectFrame();
        EXPECT_GT(usaHud.alertImage, 0);
        ASSERT_EQ(Line("@@usaAlart,off"), 1);
        EXPECT_EQ(usaHud.alertImage, 0);   // loaded again when next drawn
        ASSERT_EQ(Line("@@armerOff"), 1);
        EXPECT_EQ(usaHud.battleFrameImage, -1);
        if (run == 0) before = KitHandleLiveCount();
        ASSERT_EQ(KitHandleLiveCount(), before);
        // On again: the panels at once, with neither the start-up's pictures nor the filter.
        ASSERT_EQ(Line("@@armerOn"), 1);
        EffectFrame();
        EXPECT_EQ(blackFilterImage, -1);
        EXPECT_EQ(usaHud.cutInBootImage, 0);
        ASSERT_EQ(Line("@@armerOff"), 1);
    }
}

TEST_F(HudTest, PanelsOpenInOrderAndTheHoldEndsWithStandby)
{
    ASSERT_EQ(Line("@@armerOn"), 1);
    int frame = 0;
    while (!usaHud.bootDone) {
        EffectFrame();
        frame++;
    }
    // The frame in which each step of the chain first shows.
    uint8_t UsaHudState::* const chain[] = {
        &UsaHudState::messagePanelReady, &UsaHudState::radarPanelOn, &UsaHudState::radarUp,
        &UsaHudState::cartridgePanelOn,  &UsaHudState::weaponPowerOn, &UsaHudState::standbyFlag,
    };
    int seen[6] = {};
    while (!usaHud.standbyFlag && frame < 600) {
        EXPECT_EQ(sequenceWait, 1) << frame;
        EffectFrame();
        frame++;
        for (int i = 0; i < 6; i++)
            if (!seen[i] && usaHud.*chain[i]) seen[i] = frame;
    }
    for (int i = 1; i < 5; i++) EXPECT_GT(seen[i], seen[i - 1]) << i;
    EXPECT_EQ(seen[5], seen[4]);   // the completion runs in the frame the cartridge fills
    EXPECT_EQ(sequenceWait, 0);
    EXPECT_EQ(effectId, 0);
    EXPECT_EQ(usaHud.standbyShown, usaHud.standbyOnImage);
    EXPECT_TRUE(Traced("スタンバイモード起動確認"));
}

// In a window so small that the panels' scaled steps truncate to nothing (the script fuzzer's
// 96 x 54), the panels still open and the start-up still releases the script.
TEST_F(HudTest, StartUpEndsInATinyWindow)
{
    const struct { int width, height; } sizes[] = {{96, 54}, {64, 36}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        ResetUsaHud();
        UseWindowSize(size.width, size.height);
        ASSERT_EQ(Line("@@armerOn"), 1);
        RunUntilStandby(600);
        EXPECT_EQ(usaHud.standbyFlag, 1);
        EXPECT_EQ(usaHud.messagePanelReady, 1);
        EXPECT_EQ(sequenceWait, 0);
        EXPECT_EQ(effectId, 0);
    }
}

TEST_F(HudTest, ArmerOffKeepsTheLayoutAndASecondArmerOnDoesNotHold)
{
    ASSERT_EQ(Line("@@armerOn"), 1);
    RunUntilStandby();
    ASSERT_EQ(usaHud.standbyFlag, 1);
    // A second "@@armerOn" while the display is up must not hold the script for ever.
    ASSERT_EQ(Line("@@armerOn"), 1);
    EXPECT_EQ(sequenceWait, 0);
    for (int i = 0; i < 3; i++) EffectFrame();
    EXPECT_EQ(sequenceWait, 0);

    ASSERT_EQ(Line("@@armerOff"), 1);
    EXPECT_EQ(usaHudOn, 0);
    EXPECT_EQ(viewpoint, 0);
    EXPECT_EQ(usaHud.standbyFlag, 0);
    EXPECT_EQ(usaHud.bootDone, 1);
    EXPECT_TRUE(EffectFrame().empty());   // nothing of the display is drawn
    // On again: the panels show at once and the completion releases the hold in the first frame.
    ASSERT_EQ(Line("@@armerOn"), 1);
    EXPECT_EQ(sequenceWait, 1);
    auto draws = EffectFrame();
    EXPECT_EQ(sequenceWait, 0);
    EXPECT_EQ(effectId, 0);
    EXPECT_NE(FindDraw(draws, usaHud.standbyOffImage), nullptr);   // shown off until confirmed
    EXPECT_EQ(usaHud.standbyShown, usaHud.standbyOnImage);
    EXPECT_EQ(FindDraw(draws, usaHud.circleImage), nullptr);
    // Outside viewpoint 3 nothing of it is drawn.
    SetViewpoint(0);
    EXPECT_TRUE(EffectFrame().empty());
}

TEST_F(HudTest, CommWindowAlertAndZoomWindow)
{
    WriteSolidPng("./back/NoData.jpg", 8, 8, 90, 90, 90);
    ShowBackground();
    ASSERT_EQ(Line("@@armerOn"), 1);
    RunUntilStandby();

    // A caller whose picture is missing is shown with the placeholder; no hold.
    ASSERT_EQ(Line("@@comWindow,./06/nobody.png"), 1);
    EXPECT_TRUE(Traced("知らない人からの通信だね"));
    EXPECT_EQ(usaHud.comWindowOn, 1);
    EXPECT_EQ(sequenceWait, 0);
    std::vector<KitDrawCall> draws;
    for (int i = 0; i < 11; i++) draws = EffectFrame();
    EXPECT_EQ(usaHud.comOpen, 169);
    const KitDrawCall* com = FindDraw(draws, usaHud.comImage);
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(com->path, "./back/NoData.jpg");
    EXPECT_EQ(com->x1, ScaleX(1693 - 169));
    EXPECT_EQ(com->x2, ScaleX(1693 + 169));
    // A new image while open replaces it without the opening trace.
    int opened = TraceCount("通信が入ったね");
    ASSERT_EQ(Line("@@comWindow,./back/NoData.jpg"), 1);
    EXPECT_EQ(TraceCount("通信が入ったね"), opened);
    ASSERT_EQ(Line("@@comWindow,off"), 1);

    // The alert rises by 5 a frame to 255 in 51 frames, then falls.
    ASSERT_EQ(Line("@@usaAlart,on"), 1);
    for (int i = 0; i < 51; i++) EffectFrame();
    EXPECT_EQ(usaHud.alertAlpha, 255);
    EffectFrame();
    EXPECT_EQ(usaHud.alertAlpha, 250);
    ASSERT_EQ(Line("@@usaAlart,off"), 1);

    // A view of the stage: the window opens in 11 frames to 275 and releases the hold after.
    ASSERT_EQ(Line("@@zoomWin,100,200,400,300"), 1);
    EXPECT_STREQ(usaHud.zoomName, "pointed,100,200,400,300");
    EXPECT_EQ(sequenceWait, 1);
    int w = 0, h = 0;
    ASSERT_EQ(QueryGraphSize(usaHud.zoomImage, &w, &h), 0);
    EXPECT_EQ(w, ScaleX(400));
    EXPECT_EQ(h, ScaleY(300));
    const int opening[] = {25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275, 275};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(sequenceWait, 1) << i;
        EffectFrame();
        EXPECT_EQ(usaHud.zoomOpen, opening[i]) << i;
    }
    EXPECT_EQ(sequenceWait, 0);
    // A second view while open shows at full width and is released in the next frame.
    ASSERT_EQ(Line("@@zoomWin,1800,1000,500,500"), 1);   // clamped to the screen
    EXPECT_EQ(usaHud.zw, 120);
    EXPECT_EQ(usaHud.zh, 80);
    EffectFrame();
    EXPECT_EQ(sequenceWait, 0);
    ASSERT_EQ(Line("@@zoomWin,off"), 1);
    EXPECT_EQ(IsZoomWindowOn(), 0);
}

TEST_F(HudTest, ZoomViewHoldsOnlyWhileTheDisplayWillDrawIt)
{
    ShowBackground();
    // Display off: the view is taken, but nothing would release a hold.
    ASSERT_EQ(Line("@@zoomWin,0,0,2147483647,2147483647"), 1);
    EXPECT_EQ(sequenceWait, 0);
    EXPECT_EQ(usaHud.zw, 1920);
    EXPECT_EQ(usaHud.zh, 1080);
    // Display on but still starting up: no hold either.
    ASSERT_EQ(Line("@@armerOn"), 1);
    EffectFrame();
    sequenceWait = 0;
    ASSERT_EQ(Line("@@zoomWin,10,10,100,100"), 1);
    EXPECT_EQ(sequenceWait, 0);
}

// The start-up's picture where its cut-in canvas is drawn: while the hole grows at full
// strength the canvas is all that shows (the centre message below it is hidden); as the
// start-up fades, what lies below shows through it again.
TEST_F(HudTest, StartUpCutInHidesTheLayersBelowOnlyAtFullStrength)
{
    WriteSolidPng("./06/cutIn_boot.png", 8, 8, 200, 100, 50);
    WriteSolidPng("./06/centerMess.png", 8, 8, 0, 0, 255);
    // A white square in the middle of black: the hole it subtracts grows from the centre.
    WritePngFile("./back/whiteCircle2.png", 8, 8,
                 [](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 6 ? 0xFFFFFFFFu : 0x000000FFu; });
    ASSERT_EQ(Line("@@armerOn"), 1);
    const int w = windowWidth, h = windowHeight;
    const struct Probe {
        int frame, x, y;
        int r, g, b;
    } probes[] = {
        {73, 2, 2, 200, 100, 50},        // the first hole: the cut-in at the corner
        {73, w / 2, h / 2, 0, 0, 0},     // and the hole at the centre
        {100, 2, 2, 0, 0, 0},            // the hole covers the screen
        {100, w / 2, h / 2, 0, 0, 0},
        // bootFade 165: the black canvas over the centre message, both at 165 over black
        // (two blends, each rounded its own way by the renderer).
        {180, 2, 2, 0, 0, 58},
        {180, w / 2, h / 2, 0, 0, 58},
    };
    int frame = 0;
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.frame);
        while (frame < p.frame) {
            EffectFrame();
            PresentScreen();
            frame++;
        }
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        ASSERT_TRUE(KitAutomationReadBackBuffer(rgba, width, height));
        const uint8_t* pixel = &rgba[(static_cast<size_t>(p.y) * width + p.x) * 4];
        EXPECT_NEAR(pixel[0], p.r, 6) << p.x << ", " << p.y;
        EXPECT_NEAR(pixel[1], p.g, 6) << p.x << ", " << p.y;
        EXPECT_NEAR(pixel[2], p.b, 6) << p.x << ", " << p.y;
    }
}

TEST_F(HudTest, ComposedFrameWithBlueTintAndPanelsAt1280)
{
    UseWindowSize(1280, 720);
    WriteSolidPng("./back/blue.png", 8, 8, 0, 0, 255);
    blueImage = LoadImageToGraph("./back/blue.png", 0);
    ASSERT_EQ(Line("@@armerOn"), 1);
    RunUntilStandby();
    ASSERT_EQ(Line("@@filter,blue"), 1);
    auto draws = EffectFrame();
    // The standby indicator at its design place (757, 59) - (879, 87), scaled by 2/3.
    const KitDrawCall* standby = FindDraw(draws, usaHud.standbyOnImage);
    ASSERT_NE(standby, nullptr);
    EXPECT_EQ(standby->x1, 504);
    EXPECT_EQ(standby->y1, 39);
    EXPECT_EQ(standby->x2, 586);
    EXPECT_EQ(standby->y2, 58);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(KitAutomationReadBackBuffer(rgba, width, height));
    ASSERT_EQ(width, 1280);
    auto pixel = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; };
    // The blue tint at alpha 180 over the black stage.
    const uint8_t* tint = pixel(640, 300);
    EXPECT_LE(tint[0], 2);
    EXPECT_LE(tint[1], 2);
    EXPECT_NEAR(tint[2], 180, 3);
    // The standby indicator, opaque red, over the tint.
    const uint8_t* lamp = pixel(545, 48);
    EXPECT_GE(lamp[0], 250);
    EXPECT_LE(lamp[2], 5);
}

// The red alert pulsing over the display at rest and the stage, as the sample story shows it,
// with a comm window opening below it for a while and the ECM indicator turning off: every
// frame shows the picture it shows when all its layers are drawn. Once the layers below the
// alert stay the same for three frames, a frame costs the copy of them and the alert, where
// drawing them all costs more than three screens.
TEST_F(HudTest, AlertFramesShowTheSamePictureWithTheLayersBelowItKept)
{
    UseWindowSize(480, 270);
    const int w = 48, h = 27;
    auto centreDistance = [&](int x, int y) { return std::hypot(x - w / 2.0, y - h / 2.0) / std::hypot(w / 2.0, h / 2.0); };
    WritePngFile("./back/town.png", w, h, [](int x, int y) { return 0x000000FFu | (x * 5u) << 24 | (y * 9u) << 16 | 0x6000u; });
    WritePngFile("./07/usa.png", 12, 20, [](int x, int) { return x > 2 && x < 9 ? 0x90C060FFu : 0u; });
    // A frame along the edges, clear inside; the alert red, clear in the middle and ever
    // stronger towards the corners.
    WritePngFile("./06/battleUI_normalMode.png", w, h, [&](int x, int y) {
        return x < 2 || y < 2 || x >= w - 2 || y >= h - 2 ? 0x40E0FFFFu : 0u;
    });
    WritePngFile("./06/alert_danger.png", w, h, [&](int x, int y) {
        const double d = centreDistance(x, y);
        return 0xA0000000u | static_cast<uint32_t>(std::clamp((d - 0.45) * 2.2, 0.0, 0.95) * 255);
    });
    WriteSolidPng("06/messageWindow3.png", 64, 16, 20, 90, 70);
    WriteSolidPng("./06/ECM_on.png", 8, 8, 200, 200, 0);
    WriteSolidPng("./06/raderEon.png", 8, 8, 0, 160, 90);
    WriteSolidPng("./06/comWin.png", 8, 8, 90, 90, 200);
    WriteSolidPng("./07/mina.png", 8, 8, 250, 170, 170);
    ShowBackground("./back/town.png");
    ASSERT_EQ(RegisterImage(3, "./07/usa.png"), 0);
    ASSERT_EQ(PlaceImageInSlot(3, 3, 660, 80, 1), 0);
    stageSlots[2].alpha = 255;
    stageSlots[2].state = SlotState::Idle;
    const struct Event {
        int frame;   // before which the line runs
        const char* line;
    } events[] = {{0, "@@usaAlart,on"}, {20, "@@comWindow,./07/mina.png"}, {40, "@@comWindow,off"}, {50, "@@ecm,off"}};
    constexpr int kFrames = 60;
    const int64_t screen = int64_t{windowWidth} * windowHeight;
    FramesDrawnTwice frames(windowWidth, windowHeight, 3 * screen);
    frames.BothWays([&] {
        ResetUsaHud();
        ASSERT_EQ(Line("@@armerOn"), 1);
        RunUntilStandby();
        ASSERT_EQ(Line("@@ecm,on"), 1);
        for (int frame = 0; frame < kFrames; frame++) {
            SCOPED_TRACE(frame);
            for (const Event& e : events) {
                if (e.frame == frame) {
                    ASSERT_EQ(Line(e.line), 1);
                }
            }
            EffectFrame();
            PresentScreen();
            if (!frames.Presented(frame)) continue;
            // Kept from the third frame of the pulse on, then again two frames after the comm
            // window has opened (in 11 frames), from the frame after the one it has gone in, and
            // from the third frame after the ECM indicator amid the layers has turned off.
            const bool still = (frame >= 3 && frame < 20) || (frame >= 33 && frame < 40) || (frame >= 41 && frame < 50) ||
                               frame >= 53;
            if (still) {
                EXPECT_EQ(KitAutomationDrawnPixels(), 2 * screen);
            }
        }
    });
}
