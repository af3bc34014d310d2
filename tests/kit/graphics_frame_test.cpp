// The frame draw-skip: a present whose frame draws exactly what is on screen draws and shows
// nothing; any change, however small, is drawn; what tests, screenshots and the draw log see is
// the current frame either way.
#include "tests/kit/graphics_fixture.h"

#include <algorithm>
#include <functional>

#include "kit/kit_internal.h"
#include "support/image_fixture.h"
#include "support/window_pixels.h"

namespace {

// The state a test frame is drawn from; each case changes one thing in it.
struct Scene {
    KitHandle picture = -1;   // half-transparent PNG
    KitHandle canvas = -1;    // drawable image, drawn into between frames
    KitHandle font = kDefaultFont;
    int alpha = 200;
    int clipX2 = 60;
    int tintG = 255;
    const char* text = "AB";
    int x = 4;
};

class KitFrameSkipTest : public KitGraphicsTest {
protected:
    void SetUp() override
    {
        KitGraphicsTest::SetUp();
        ASSERT_TRUE(WritePngFile("picture.png", 16, 16, [](int x, int) { return x < 8 ? 0xFF0000FFu : 0x00FF0080u; }));
        scene_.picture = LoadImageToGraph("picture.png", 0);
        scene_.canvas = MakeDrawableGraph(8, 8, 1);
        ASSERT_GT(scene_.picture, 0);
        ASSERT_GT(scene_.canvas, 0);
    }

    // One frame as the game draws it: clear, images, shapes and text under a clip.
    void DrawFrame()
    {
        ClearDrawTarget();
        SetBlendModeAndParam(1, scene_.alpha);
        SetDrawTintRGB(255, scene_.tintG, 255);
        SetClipRectangle(0, 0, scene_.clipX2, kHeight);
        DrawGraphAt(scene_.x, 4, scene_.picture, 1);
        DrawGraphStretched(30, 4, 46, 20, scene_.canvas, 1);
        DrawRectangle(50, 30, 64, 40, MakeColorValue(0, 0, 255), 1);
        DrawStringDefaultFont(2, 24, scene_.text, MakeColorValue(255, 255, 255), MakeColorValue(0, 0, 0));
        SetClipRectangle(0, 0, kWidth, kHeight);
    }

    // Draws and presents one frame; returns how many frames were drawn and shown by it.
    std::pair<int, int> Frame()
    {
        const int drawn = KitAutomationDrawnFrames(), shown = KitAutomationShownFrames();
        DrawFrame();
        PresentScreen();
        return {KitAutomationDrawnFrames() - drawn, KitAutomationShownFrames() - shown};
    }

    Scene scene_;
};

}  // namespace

TEST_F(KitFrameSkipTest, AFrameThatChangesNothingIsNotDrawnAndAnyChangeIs)
{
    struct Case {
        const char* change;
        std::function<void(Scene&)> apply;
        bool redrawn;   // false: only shown again (the window changed, not the picture)
    } cases[] = {
        {"blend parameter by one", [](Scene& s) { s.alpha = 199; }, true},
        {"clip by one pixel", [](Scene& s) { s.clipX2 = 59; }, true},
        {"tint by one", [](Scene& s) { s.tintG = 254; }, true},
        {"one text character", [](Scene& s) { s.text = "AC"; }, true},
        {"a position by one pixel", [](Scene& s) { s.x = 5; }, true},
        {"one pixel of alpha in an image",
         [](Scene& s) {
             SetDrawTarget(s.canvas);
             SetBlendModeAndParam(0, 255);
             DrawRectangle(3, 3, 4, 4, MakeColorValue(0, 0, 0), 1);
             SetDrawTarget(kBackBuffer);
         },
         true},
        {"an image blurred", [](Scene& s) { ApplyImageFilterToGraph(s.picture, s.picture, 1, 4, 100); }, true},
        {"sampling mode", [](Scene&) { SetDrawSamplingMode(1); }, true},
        {"the window size",
         [](Scene&) {
             SDL_SetWindowSize(KitWindow(), 128, 96);
             ProcessWindowMessages();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Frame();
        // Unchanged frames: nothing cleared, drawn or shown.
        for (int i = 0; i < 3; i++) EXPECT_EQ(Frame(), std::make_pair(0, 0));
        c.apply(scene_);
        EXPECT_EQ(Frame(), std::make_pair(c.redrawn ? 1 : 0, 1));
        EXPECT_EQ(Frame(), std::make_pair(0, 0));
    }
}

// Blended, added or subtracted at strength 0, images, shapes and text change no pixel: a frame
// that adds only such draws to the one on screen is neither drawn nor shown again.
TEST_F(KitFrameSkipTest, DrawsAtStrengthZeroAreNotDrawn)
{
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        Frame();
        DrawFrame();
        SetBlendModeAndParam(mode, 0);
        DrawGraphStretched(0, 0, kWidth, kHeight, scene_.picture, 1);
        DrawRectangle(0, 0, kWidth, kHeight, MakeColorValue(255, 255, 255), 1);
        DrawStringDefaultFont(2, 2, "AB", MakeColorValue(255, 255, 255), MakeColorValue(0, 0, 0));
        const int drawn = KitAutomationDrawnFrames(), shown = KitAutomationShownFrames();
        PresentScreen();
        EXPECT_EQ(KitAutomationDrawnFrames(), drawn);
        EXPECT_EQ(KitAutomationShownFrames(), shown);
    }
}

TEST_F(KitFrameSkipTest, ASkippedFrameStillReadsBackSavesAndLogsTheCurrentPicture)
{
    Frame();
    const Rgba drawn = Pixel(2, 30);
    std::vector<size_t> logged;
    KitAutomationSetPresentHook([&](int) { logged.push_back(KitAutomationFrameDrawLog().size()); });
    EXPECT_EQ(Frame(), std::make_pair(0, 0));
    // The draw log still has the frame's calls; the back buffer still has its picture.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], 4u);
    EXPECT_EQ(Pixel(2, 30).r, drawn.r);
    EXPECT_RGB_NEAR(Pixel(6, 6), 200, 0, 0);   // red at alpha 200 over black
    ASSERT_EQ(SaveScreenAreaToPng(0, 0, 16, 16, "frame.png", -1), 0);
    KitHandle saved = LoadImageToGraph("frame.png", 0);
    ClearDrawTarget();
    SetBlendModeAndParam(0, 255);
    DrawGraphAt(0, 0, saved, 0);
    EXPECT_RGB_NEAR(Pixel(6, 6), 200, 0, 0);
}

TEST_F(KitFrameSkipTest, DrawsKeepTheirOrderAroundReleasesAndImageChanges)
{
    ClearDrawTarget();
    SetBlendModeAndParam(0, 255);
    // Drawn, then released before the present: still in the frame.
    KitHandle red = LoadImageToGraph("picture.png", 0);
    DrawGraphAt(0, 0, red, 0);
    ReleaseHandle(red);
    // Drawn, then painted over off screen: the frame shows it as it was when it was drawn.
    SetDrawTarget(scene_.canvas);
    DrawRectangle(0, 0, 8, 8, MakeColorValue(0, 255, 0), 1);
    SetDrawTarget(kBackBuffer);
    DrawGraphAt(20, 0, scene_.canvas, 0);
    SetDrawTarget(scene_.canvas);
    DrawRectangle(0, 0, 8, 8, MakeColorValue(0, 0, 255), 1);
    SetDrawTarget(kBackBuffer);
    DrawGraphAt(30, 0, scene_.canvas, 0);
    PresentScreen();
    EXPECT_RGB_NEAR(Pixel(2, 2), 255, 0, 0);
    EXPECT_RGB_NEAR(Pixel(22, 2), 0, 255, 0);
    EXPECT_RGB_NEAR(Pixel(32, 2), 0, 0, 255);
}

TEST_F(KitFrameSkipTest, AnImageBlurredInPlaceAfterItsDrawShowsAsDrawn)
{
    // Drawn into the frame being recorded, or into the frame on screen: either way the picture
    // keeps the image as it was (red at alpha 200 over black), not a blurred one nor none.
    for (bool presentedFirst : {false, true}) {
        SCOPED_TRACE(presentedFirst ? "frame on screen" : "frame being recorded");
        Frame();
        scene_.x++;   // the frame differs from the last one
        DrawFrame();
        if (presentedFirst) PresentScreen();
        ASSERT_EQ(ApplyImageFilterToGraph(scene_.picture, scene_.picture, 1, 4, 100), 0);
        if (!presentedFirst) PresentScreen();
        EXPECT_RGB_NEAR(Pixel(scene_.x + 2, 6), 200, 0, 0);
        EXPECT_RGB_NEAR(Pixel(scene_.x, 4), 200, 0, 0);
    }
}

TEST_F(KitFrameSkipTest, FramesThatDrawOnWhatWasThereAreAlwaysDrawn)
{
    // No clear and no opaque full-screen picture: each frame blends onto the last one.
    FillScreen(0, 0, 0);
    PresentScreen();
    SetBlendModeAndParam(1, 128);
    int previous = 0;
    for (int i = 0; i < 3; i++) {
        const int drawn = KitAutomationDrawnFrames();
        DrawRectangle(0, 0, 8, 8, MakeColorValue(255, 255, 255), 1);
        PresentScreen();
        EXPECT_EQ(KitAutomationDrawnFrames(), drawn + 1);
        EXPECT_GT(Pixel(2, 2).r, previous);
        previous = Pixel(2, 2).r;
    }
    // An opaque picture over the whole screen hides what was below: such frames are skipped.
    ASSERT_TRUE(WriteSolidPng("full.png", 4, 4, 10, 20, 30));
    KitHandle full = LoadImageToGraph("full.png", 0);
    SetBlendModeAndParam(1, 255);
    DrawGraphStretched(0, 0, kWidth, kHeight, full, 1);
    PresentScreen();
    const int drawn = KitAutomationDrawnFrames();
    DrawGraphStretched(0, 0, kWidth, kHeight, full, 1);
    PresentScreen();
    EXPECT_EQ(KitAutomationDrawnFrames(), drawn);
    EXPECT_RGB_NEAR(Pixel(2, 2), 10, 20, 30);
}

// A drawable canvas that the frame draws over the whole screen hides the frame below it once
// its every pixel is opaque: a change below it then redraws nothing. Until then, what shows
// through it is drawn again.
TEST_F(KitFrameSkipTest, ACanvasFilledOpaqueHidesTheFrameBelowIt)
{
    ASSERT_TRUE(WriteSolidPng("full.png", 4, 4, 10, 20, 30));
    const KitHandle full = LoadImageToGraph("full.png", 0);
    const KitHandle half = scene_.picture;   // half of it half transparent
    auto fillOpaque = [full] {
        SetBlendModeAndParam(1, 255);
        DrawGraphStretched(0, 0, kWidth, kHeight, full, 1);
    };
    const struct Case {
        const char* canvas;
        std::function<void()> draw;   // into the canvas
        bool opaque;
    } cases[] = {
        {"an opaque picture stretched over it", fillOpaque, true},
        {"an opaque picture copied over it unblended",
         [full] {
             SetBlendModeAndParam(0, 255);
             DrawGraphStretched(0, 0, kWidth, kHeight, full, 0);
         },
         true},
        {"opaque, then pictures blended, added and subtracted and a text over it",
         [&] {
             fillOpaque();
             SetBlendModeAndParam(1, 128);
             DrawGraphAt(4, 4, half, 1);
             SetBlendModeAndParam(2, 200);
             DrawGraphAt(20, 4, half, 1);
             SetBlendModeAndParam(3, 255);
             DrawRectangle(0, 0, 30, 30, MakeColorValue(40, 40, 40), 1);
             SetBlendModeAndParam(0, 255);
             DrawStringDefaultFont(2, 24, "AB", MakeColorValue(255, 255, 255), MakeColorValue(0, 0, 0));
         },
         true},
        {"an opaque picture over part of it",
         [full] {
             SetBlendModeAndParam(1, 255);
             DrawGraphStretched(0, 0, kWidth / 2, kHeight, full, 1);
         },
         false},
        {"an opaque picture through a clip",
         [full] {
             SetBlendModeAndParam(1, 255);
             SetClipRectangle(0, 0, kWidth, kHeight / 2);
             DrawGraphStretched(0, 0, kWidth, kHeight, full, 1);
             SetClipRectangle(0, 0, kWidth, kHeight);
         },
         false},
        {"an opaque picture at half strength",
         [full] {
             SetBlendModeAndParam(1, 128);
             DrawGraphStretched(0, 0, kWidth, kHeight, full, 1);
         },
         false},
        {"opaque, then cleared",
         [&] {
             fillOpaque();
             ClearDrawTarget();
         },
         false},
        {"opaque, then a half transparent picture copied over it with its alpha",
         [&] {
             fillOpaque();
             SetBlendModeAndParam(0, 255);
             DrawGraphStretched(0, 0, kWidth, kHeight, half, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canvas);
        const KitHandle canvas = MakeDrawableGraph(kWidth, kHeight, 1);
        ASSERT_GT(canvas, 0);
        ASSERT_EQ(SetDrawTarget(canvas), 0);
        c.draw();
        SetDrawTarget(kBackBuffer);
        SetClipRectangle(0, 0, kWidth, kHeight);
        // Two frames that differ only below the canvas.
        for (int below : {0, 255}) {
            ClearDrawTarget();
            SetBlendModeAndParam(0, 255);
            DrawRectangle(0, 0, kWidth, kHeight, MakeColorValue(0, 0, below), 1);
            SetBlendModeAndParam(1, 255);
            DrawGraphStretched(0, 0, kWidth, kHeight, canvas, 1);
            PresentScreen();
        }
        if (c.opaque) EXPECT_EQ(KitAutomationRedrawnPixels(), 0);
        else EXPECT_GT(KitAutomationRedrawnPixels(), 0);
        ReleaseHandle(canvas);
    }
    // Drawn over the whole screen, the opaque canvas is what shows.
    const KitHandle canvas = MakeDrawableGraph(kWidth, kHeight, 1);
    SetDrawTarget(canvas);
    fillOpaque();
    SetDrawTarget(kBackBuffer);
    ClearDrawTarget();
    DrawGraphStretched(0, 0, kWidth, kHeight, canvas, 1);
    PresentScreen();
    EXPECT_RGB_NEAR(Pixel(2, 2), 10, 20, 30);
    ReleaseHandle(canvas);
    ReleaseHandle(full);
}

namespace {

std::vector<uint8_t> BackBufferPixels()
{
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!KitAutomationReadBackBuffer(rgba, w, h)) rgba.clear();
    return rgba;
}

}  // namespace

TEST_F(KitFrameSkipTest, TheWindowAndTheBackBufferShowTheSameFrame)
{
    const struct Case {
        const char* frame;
        std::function<void(Scene&)> draw;
    } cases[] = {
        {"cleared and drawn", [](Scene&) {}},
        {"drawn onto the last frame",
         [](Scene& s) {
             SetBlendModeAndParam(1, 128);
             DrawGraphAt(40, 8, s.picture, 1);
         }},
        {"subtracted from the last frame",
         [](Scene&) {
             SetBlendModeAndParam(3, 255);
             DrawRectangle(0, 0, kWidth, kHeight, MakeColorValue(40, 40, 40), 1);
         }},
        {"an opaque picture over the whole screen",
         [](Scene& s) {
             SetBlendModeAndParam(0, 255);
             DrawGraphStretched(0, 0, kWidth, kHeight, s.picture, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        Frame();
        c.draw(scene_);
        PresentScreen();
        const std::vector<uint8_t> window = WindowPixels(kWidth, kHeight);
        EXPECT_LE(ColourDifference(window, BackBufferPixels()), 2);
        EXPECT_LE(ColourDifference(window, WindowPixels(kWidth, kHeight)), 0);   // reading drew nothing
    }
}

TEST_F(KitFrameSkipTest, TheBackBufferReadsTheShownFrameWhateverChangedSince)
{
    const struct Case {
        const char* change;
        std::function<void(Scene&)> apply;
    } cases[] = {
        {"nothing", [](Scene&) {}},
        {"an image on screen painted over off screen",
         [](Scene& s) {
             SetDrawTarget(s.canvas);
             SetBlendModeAndParam(0, 255);
             DrawRectangle(0, 0, 8, 8, MakeColorValue(0, 255, 0), 1);
             SetDrawTarget(kBackBuffer);
         }},
        {"an image on screen blurred", [](Scene& s) { ApplyImageFilterToGraph(s.picture, s.picture, 1, 4, 100); }},
        {"an image on screen released", [](Scene& s) { ReleaseHandle(s.picture); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // A fresh picture each time (the last case releases it).
        ReleaseHandle(scene_.picture);
        scene_.picture = LoadImageToGraph("picture.png", 0);
        ASSERT_GT(scene_.picture, 0);
        SetDrawTarget(scene_.canvas);
        SetBlendModeAndParam(0, 255);
        DrawRectangle(0, 0, 8, 8, MakeColorValue(255, 0, 255), 1);
        SetDrawTarget(kBackBuffer);
        Frame();
        const std::vector<uint8_t> shown = WindowPixels(kWidth, kHeight);
        c.apply(scene_);
        EXPECT_LE(ColourDifference(shown, BackBufferPixels()), 2);
        // A frame drawn onto it starts from that picture too.
        SetBlendModeAndParam(1, 255);
        DrawRectangle(60, 40, 64, 48, MakeColorValue(255, 255, 255), 1);
        PresentScreen();
        EXPECT_RGB_NEAR(Pixel(62, 44), 255, 255, 255);
        EXPECT_LE(ColourDifference(WindowPixels(kWidth, kHeight), BackBufferPixels()), 2);
    }
}

namespace {

// A play-screen-like frame on the fixture's small screen: a picture behind everything, then
// small draws of every kind, each of which a case changes.
struct Layers {
    int x = 4;
    const char* text = "AB";
    double pieEnd = 60;
    double angle = 0.3;
    int subtractX = 44;
    KitColor circle = 0x00FF00;
    bool extra = false;
    bool canvasPainted = false;   // a box painted into the stretched drawable image
    int wipeX2 = 40;              // right edge of the clip of a wipe over most of the screen
};

// back: a picture of the whole screen; wipe: an opaque one, drawn at half strength through the
// wipe's clip (it may be the back picture itself).
void DrawLayers(const Scene& s, KitHandle back, KitHandle wipe, const Layers& l)
{
    ClearDrawTarget();
    SetBlendModeAndParam(1, 255);
    SetDrawTintRGB(255, 255, 255);
    SetClipRectangle(0, 0, 64, 48);
    DrawGraphAt(0, 0, back, 1);
    DrawGraphAt(l.x, 2, s.picture, 1);
    if (l.extra) DrawRectangle(26, 2, 34, 8, MakeColorValue(255, 255, 0), 1);   // over part of the next
    DrawGraphStretched(30, 2, 43, 15, s.canvas, 1);
    DrawGraphAsPieGauge(52, 8, l.pieEnd, s.picture, 0);
    DrawGraphRotated(10, 38, 8, 8, 0.5, l.angle, s.picture, 1, 0, 0);
    DrawCircleShape(26, 38, 4, l.circle, 1, 1);
    SetBlendModeAndParam(3, 255);
    DrawRectangle(l.subtractX, 30, l.subtractX + 6, 36, MakeColorValue(90, 90, 90), 1);
    SetBlendModeAndParam(1, 255);
    SetClipRectangle(0, 0, 50, 48);
    // Small: a change of text is redrawn an em around the line, and the screen is tiny.
    DrawScaledStringWithFont(20, 24, 0.5, 0.5, l.text, MakeColorValue(255, 255, 255), kDefaultFont,
                             MakeColorValue(0, 0, 0), 0);
    SetBlendModeAndParam(1, 128);
    SetClipRectangle(0, 0, l.wipeX2, 48);
    DrawGraphAt(0, 0, wipe, 1);
    SetBlendModeAndParam(1, 255);
    SetClipRectangle(0, 0, 64, 48);
}

}  // namespace

TEST_F(KitFrameSkipTest, AFrameThatChangesALittleIsRedrawnThereAndShowsAWholeRedrawsPicture)
{
    const struct Case {
        const char* change;
        std::function<void(Layers&)> apply;
    } cases[] = {
        {"an image moved by a pixel", [](Layers& l) { l.x = 5; }},
        {"a text character", [](Layers& l) { l.text = "AC"; }},
        {"a pie gauge's end", [](Layers& l) { l.pieEnd = 75; }},
        {"a turned image's angle", [](Layers& l) { l.angle = 0.5; }},
        {"a circle's colour", [](Layers& l) { l.circle = 0x0000FF; }},
        {"a subtracted box moved", [](Layers& l) { l.subtractX = 40; }},
        {"a draw added between others", [](Layers& l) { l.extra = true; }},
        {"a stretched drawable image painted over", [](Layers& l) { l.canvasPainted = true; }},
        {"a wipe's clip widened by a strip", [](Layers& l) { l.wipeX2 = 44; }},
        {"two draws far apart",
         [](Layers& l) {
             l.x = 5;
             l.subtractX = 40;
         }},
    };
    // Red, its alpha growing downwards.
    ASSERT_TRUE(WritePngFile("back.png", kWidth, kHeight, [](int x, int y) {
        return 0xFF000000u | static_cast<uint32_t>(x * 4) << 8 | static_cast<uint32_t>(y * 5);
    }));
    const KitHandle back = LoadImageToGraph("back.png", 0);
    ASSERT_TRUE(WritePngFile("wipe.png", kWidth, kHeight, [](int x, int y) {
        return 0xFF0000FFu | static_cast<uint32_t>(x * 3) << 16 | static_cast<uint32_t>(y * 4) << 8;
    }));
    const KitHandle wipe = LoadImageToGraph("wipe.png", 0);
    // One texture drawn twice in a frame with other states, as a background under a cross-fade
    // of itself: the frame's last draw then uses the texture of its first.
    const struct Pictures {
        const char* frame;
        KitHandle back, wipe;
    } pictures[] = {
        {"a back and another picture for the wipe", back, wipe},
        {"one opaque picture drawn plainly and again as the wipe", wipe, wipe},
    };
    // The canvas is painted anew only when the frame wants the other content.
    bool painted = true;
    Pictures drawn = pictures[0];
    const auto show = [&](const Layers& l) {
        if (painted != l.canvasPainted) {
            SetDrawTarget(scene_.canvas);
            SetBlendModeAndParam(0, 255);
            DrawRectangle(0, 0, 8, 8, MakeColorValue(255, 0, 255), 1);
            if (l.canvasPainted) DrawRectangle(2, 2, 6, 6, MakeColorValue(0, 0, 255), 1);
            SetDrawTarget(kBackBuffer);
            painted = l.canvasPainted;
        }
        DrawLayers(scene_, drawn.back, drawn.wipe, l);
        PresentScreen();
    };
    const auto showWhole = [&](const Layers& l) {
        FillScreen(30, 60, 90);
        PresentScreen();
        show(l);
        EXPECT_EQ(KitAutomationRedrawnPixels(), kWidth * kHeight);
        return BackBufferPixels();
    };
    for (const Pictures& frame : pictures) {
        drawn = frame;
        SCOPED_TRACE(frame.frame);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.change);
            Layers before, after;
            c.apply(after);
            // Each frame drawn whole after an unrelated one is the picture to match.
            const std::vector<uint8_t> wholeAfter = showWhole(after);
            const std::vector<uint8_t> wholeBefore = showWhole(before);
            // Changed back and forth on screen: redrawn only around the change, the first time
            // after the back buffer caught up with a frame drawn straight into the window.
            for (const Layers* l : {&after, &before, &after}) {
                show(*l);
                EXPECT_LT(KitAutomationRedrawnPixels(), kWidth * kHeight / 2);
                const std::vector<uint8_t>& whole = l == &after ? wholeAfter : wholeBefore;
                EXPECT_EQ(ColourDifference(WindowPixels(kWidth, kHeight), whole), 0);
                EXPECT_EQ(ColourDifference(BackBufferPixels(), whole), 0);
            }
        }
    }
}

namespace {

void SendWindowEvent(SDL_WindowEventID event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = SDL_GetWindowID(KitWindow());
    SDL_PushEvent(&e);
    ProcessWindowMessages();
}

}  // namespace

// A window that cannot be seen draws and shows none of the frames it is given, whatever they
// change; seen again, the next frame is drawn whole and shows the latest picture, also when it
// draws exactly what the last unseen frame drew.
TEST_F(KitFrameSkipTest, AnUnseenWindowDrawsNothingAndIsDrawnWholeWhenSeenAgain)
{
    const struct Case {
        const char* how;
        SDL_WindowEventID away, back;
    } cases[] = {
        {"minimised and restored", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
        {"hidden and shown", SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        scene_.x = 4;
        Frame();
        SendWindowEvent(c.away);
        for (int x = 5; x < 12; x++) {
            scene_.x = x;
            EXPECT_EQ(Frame(), std::make_pair(0, 0));
        }
        // One unseen frame drawn onto the one before it.
        const int shown = KitAutomationShownFrames();
        SetBlendModeAndParam(0, 255);
        DrawRectangle(0, 40, 8, 48, MakeColorValue(0, 255, 0), 1);
        PresentScreen();
        EXPECT_EQ(KitAutomationShownFrames(), shown);
        SendWindowEvent(c.back);
        EXPECT_EQ(Frame(), std::make_pair(1, 1));
        EXPECT_EQ(KitAutomationRedrawnPixels(), int64_t{kWidth} * kHeight);
        // The picture at x 11: red from 11 to 18 (alpha 200 over black), and the green box of the
        // unseen frame is cleared.
        EXPECT_RGB_NEAR(Pixel(12, 6), 200, 0, 0);
        EXPECT_RGB_NEAR(Pixel(2, 44), 0, 0, 0);
        EXPECT_EQ(Frame(), std::make_pair(0, 0));
    }
}

namespace {

// A pulse over still layers, as the heads-up display's alert over the stage: an opaque picture,
// a picture and a drawable one blended over it and a box added, then the pulse over the whole
// screen at the frame's strength, and a box over it.
struct Pulse {
    KitHandle back = -1, canvas = -1;
    int lowerAlpha = 160;
};

// On the fixture's 64 x 48 screen.
void DrawPulse(const Scene& s, const Pulse& p, int strength)
{
    ClearDrawTarget();
    SetBlendModeAndParam(1, 255);
    SetClipRectangle(0, 0, 64, 48);
    DrawGraphStretched(0, 0, 64, 48, p.back, 1);
    SetBlendModeAndParam(1, p.lowerAlpha);
    DrawGraphStretched(0, 0, 64, 48, s.picture, 1);
    DrawGraphStretched(8, 8, 40, 40, p.canvas, 1);
    SetBlendModeAndParam(2, 200);
    DrawRectangle(0, 0, 32, 48, MakeColorValue(0, 40, 80), 1);
    SetBlendModeAndParam(1, strength);
    DrawGraphStretched(0, 0, 64, 48, s.picture, 1);
    SetBlendModeAndParam(1, 255);
    DrawRectangle(50, 30, 60, 40, MakeColorValue(255, 255, 255), 1);
}

}  // namespace

// Frames that change only a pulse over still layers draw those layers once into the back
// buffer and copy them after, from the third such frame on; every frame shows the picture it
// shows when all its layers are drawn, also when a layer below the pulse changes, an image of
// them is painted over or blurred, or the back buffer is read between frames.
TEST_F(KitFrameSkipTest, StillLayersBelowAPulseAreDrawnOnceAndCopiedAfter)
{
    ASSERT_TRUE(WritePngFile("back.png", kWidth, kHeight, [](int x, int y) {
        return 0x000000FFu | static_cast<uint32_t>(x * 4) << 24 | static_cast<uint32_t>(y * 5) << 16;
    }));
    const struct Event {
        int frame;   // before which it happens
        const char* what;
        std::function<void(Scene&, Pulse&)> apply;
    } events[] = {
        {6, "a layer below the pulse at another strength", [](Scene&, Pulse& p) { p.lowerAlpha = 150; }},
        {10, "the drawable image of a layer painted over",
         [](Scene&, Pulse& p) {
             SetDrawTarget(p.canvas);
             SetBlendModeAndParam(0, 255);
             DrawRectangle(2, 2, 6, 6, MakeColorValue(0, 0, 255), 1);
             SetDrawTarget(kBackBuffer);
         }},
        {14, "the back buffer read", [](Scene&, Pulse&) { BackBufferPixels(); }},
        {18, "an image of the layers blurred",
         [](Scene& s, Pulse&) { ApplyImageFilterToGraph(s.picture, s.picture, 1, 4, 100); }},
    };
    constexpr int kFrames = 22;
    const int64_t screen = int64_t{kWidth} * kHeight;
    FramesDrawnTwice frames(kWidth, kHeight, 3 * screen);
    frames.BothWays([&] {
        ReleaseHandle(scene_.picture);
        scene_.picture = LoadImageToGraph("picture.png", 0);
        Pulse pulse;
        pulse.back = LoadImageToGraph("back.png", 0);
        pulse.canvas = MakeDrawableGraph(8, 8, 1);
        SetDrawTarget(pulse.canvas);
        SetBlendModeAndParam(0, 255);
        DrawRectangle(0, 0, 8, 8, MakeColorValue(255, 0, 255), 1);
        SetDrawTarget(kBackBuffer);
        for (int frame = 0; frame < kFrames; frame++) {
            SCOPED_TRACE(frame);
            for (const Event& e : events)
                if (e.frame == frame) e.apply(scene_, pulse);
            DrawPulse(scene_, pulse, 40 + 8 * frame);
            PresentScreen();
            if (!frames.Presented(frame)) continue;
            // Once three frames in a row have drawn the same layers below the pulse, the frame
            // after costs the copy of them, the pulse and the box over it: also after a layer
            // changed (kept again from the third frame that draws it so), and after the back
            // buffer took the frame on screen for the read.
            const int cheap[] = {3, 4, 5, 9, 13, 15, 16, 17, 21};
            if (std::count(std::begin(cheap), std::end(cheap), frame)) {
                EXPECT_EQ(KitAutomationDrawnPixels(), 2 * screen + 100);
            }
        }
        ReleaseHandle(pulse.back);
        ReleaseHandle(pulse.canvas);
    });
}
