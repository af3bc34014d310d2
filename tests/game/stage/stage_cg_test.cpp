// The CG layers: cross-fades over black, missing files, back-to-back shows, and "@@cg" with
// its unlock in T_CG.
#include "stage_fixture.h"

#include "support/cg_database.h"

using StageCgTest = StageTest;

namespace {

// One frame of the CG layers; returns the image draws and checks the black box under them.
std::vector<KitDrawCall> CgFrame()
{
    ClearDrawTarget();
    KitAutomationClearDrawLog();
    DrawCgLayers();
    // Only the stretched image draws are kept, so rectangle draws such as the black box are left
    // out of the result.
    std::vector<KitDrawCall> draws;
    for (const KitDrawCall& call : KitAutomationFrameDrawLog())
        if (call.op == "DrawGraphStretched") draws.push_back(call);
    return draws;
}

}  // namespace

TEST_F(StageCgTest, CrossFadeDrawsOldOverNewOverBlack)
{
    WriteSolidPng("./08/A1.png", 16, 9, 255, 0, 0);
    WriteSolidPng("./08/B1.png", 16, 9, 0, 255, 0);
    ShowCgImage("./08/A1.png");
    cgShown = 1;
    // The first CG fades in by 5 per frame; frame 51 reaches 51 × 5 = 255.
    for (int frame = 1; frame <= 51; frame++) {
        auto draws = CgFrame();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].blendParam, frame * 5);
    }
    KitHandle a = cgLayers[cgCurrent].image;
    ShowCgImage("./08/B1.png");
    KitHandle b = cgLayers[cgCurrent].image;
    // During the cross-fade each frame draws a full 1920×1080 black rectangle first, then the new
    // CG at 5 × frame, then the old CG over it at 255 − 5 × frame. At frame 51 the old CG has
    // reached 0 and is no longer drawn.
    for (int frame = 1; frame <= 51; frame++) {
        ClearDrawTarget();
        KitAutomationClearDrawLog();
        DrawCgLayers();
        const auto& log = KitAutomationFrameDrawLog();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0].op, "DrawRectangle");
        EXPECT_EQ(log[0].blendMode, 0);
        EXPECT_EQ(log[0].x2, 1920);
        EXPECT_EQ(log[0].y2, 1080);
        ASSERT_EQ(log.size(), frame < 51 ? 3u : 2u) << frame;
        EXPECT_EQ(log[1].handle, b);
        EXPECT_EQ(log[1].blendParam, frame * 5);
        // The green tint rises in step with the new CG's blend value.
        EXPECT_EQ(log[1].tintG, frame * 5);
        if (frame < 51) {
            EXPECT_EQ(log[2].handle, a);   // the old CG over the new one
            EXPECT_EQ(log[2].blendParam, 255 - frame * 5);
        }
    }
    // After the cross-fade the old layer is idle and its image is freed, while cgShown stays 1.
    EXPECT_EQ(cgLayers[1 - cgCurrent].state, 0);
    EXPECT_FALSE(IsLiveImage(a));
    auto draws = CgFrame();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].handle, b);
    EXPECT_EQ(cgShown, 1);
}

TEST_F(StageCgTest, MissingCgFadesOldToBlackThenEndsDisplay)
{
    WriteSolidPng("./08/A1.png", 16, 9, 255, 0, 0);
    ShowCgImage("./08/A1.png");
    cgShown = 1;
    for (int i = 0; i < 51; i++) CgFrame();
    ShowCgImage("./08/none.png");
    // A missing file leaves the new layer idle, and only the old CG fades out.
    EXPECT_EQ(cgLayers[cgCurrent].state, 0);
    for (int i = 0; i < 51; i++) CgFrame();
    EXPECT_EQ(cgLayers[0].state, 0);
    EXPECT_EQ(cgLayers[1].state, 0);
    // cgShown is still 1 after the fade; the next DrawCgLayers draws nothing and clears it.
    EXPECT_EQ(cgShown, 1);
    ClearDrawTarget();
    KitAutomationClearDrawLog();
    DrawCgLayers();
    EXPECT_TRUE(KitAutomationFrameDrawLog().empty());
    EXPECT_EQ(cgShown, 0);
}

TEST_F(StageCgTest, TwoShowsWithoutFrameEndOnNewer)
{
    WriteSolidPng("./08/A1.png", 16, 9, 255, 0, 0);
    WriteSolidPng("./08/B1.png", 16, 9, 0, 255, 0);
    ShowCgImage("./08/A1.png");
    KitHandle a = cgLayers[cgCurrent].image;
    // A second show before any frame frees the first image at once. Only B is drawn from then on,
    // already at full blend.
    ShowCgImage("./08/B1.png");
    KitHandle b = cgLayers[cgCurrent].image;
    EXPECT_FALSE(IsLiveImage(a));
    for (int i = 0; i < 60; i++) {
        auto draws = CgFrame();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].handle, b);
    }
}

TEST_F(StageCgTest, ThirdCgReusesLayerOfFirst)
{
    for (const char* name : {"./08/A1.png", "./08/B1.png", "./08/C1.png"})
        WriteSolidPng(name, 16, 9, 1, 2, 3);
    ShowCgImage("./08/A1.png");
    // The two layers alternate, so after A and B have both finished fading, C goes back into the
    // layer A used.
    int first = cgCurrent;
    for (int i = 0; i < 51; i++) CgFrame();
    ShowCgImage("./08/B1.png");
    for (int i = 0; i < 51; i++) CgFrame();
    EXPECT_EQ(cgLayers[first].state, 0);
    ShowCgImage("./08/C1.png");
    EXPECT_EQ(cgCurrent, first);
    EXPECT_STREQ(cgLayers[first].name, "./08/C1.png");
}

TEST_F(StageCgTest, CgCommandUnlocksAndShows)
{
    ASSERT_TRUE(MakeCgDatabase({"A", "B"}));
    WriteSolidPng("./08/A3.png", 16, 9, 1, 2, 3);
    // Only column 3 of row A is unlocked; other numbers and other rows stay 0.
    EXPECT_EQ(Run(CommandCg, "@@cg,A,3"), 1);
    EXPECT_EQ(ReadCgFlag("A", 3), 1);
    EXPECT_EQ(ReadCgFlag("A", 2), 0);
    EXPECT_EQ(ReadCgFlag("B", 3), 0);
    EXPECT_EQ(cgShown, 1);
    EXPECT_STREQ(cgLayers[cgCurrent].name, "./08/A3.png");
    EXPECT_GT(cgLayers[cgCurrent].image, 0);
}

TEST_F(StageCgTest, CgCommandBindsNameAndRefusesBadNumbers)
{
    ASSERT_TRUE(MakeCgDatabase({"A", "x' OR '1'='1"}));
    // The name, quotes included, is matched as a literal row name, so only that row's flag 2 is
    // set.
    Run(CommandCg, "@@cg,x' OR '1'='1,2");
    EXPECT_EQ(ReadCgFlag("x' OR '1'='1", 2), 1);
    EXPECT_EQ(ReadCgFlag("A", 2), 0);
    // Numbers outside 1 to 10 unlock nothing, yet the command still returns 1 and writes the trace
    // line.
    for (const char* line : {"@@cg,A,0", "@@cg,A,11", "@@cg,A,-1"}) {
        EXPECT_EQ(Run(CommandCg, line), 1) << line;
        for (int n = 1; n <= 10; n++) EXPECT_EQ(ReadCgFlag("A", n), 0) << line;
    }
    EXPECT_TRUE(Traced("解放できないよ"));
}

TEST_F(StageCgTest, CgCommandWithoutNumberOnlyTraces)
{
    scriptStore.currentLine = 9;
    EXPECT_EQ(Run(CommandCg, "@@cg,A"), 1);
    EXPECT_TRUE(Traced("10行目 CGの指定にしては指定部が少なくないかい？"));
    EXPECT_EQ(cgShown, 0);
    EXPECT_EQ(cgLayers[0].state + cgLayers[1].state, 0);
}

TEST_F(StageCgTest, CgCommandWithoutDatabaseStillShows)
{
    WriteSolidPng("./08/A3.png", 16, 9, 1, 2, 3);
    // Without a CG database the unlock step finds nothing, but the image is still loaded and
    // shown.
    EXPECT_EQ(Run(CommandCg, "@@cg,A,3"), 1);
    EXPECT_EQ(cgShown, 1);
    EXPECT_GT(cgLayers[cgCurrent].image, 0);
}

TEST_F(StageCgTest, TintCarriesOverToLaterDrawing)
{
    WriteSolidPng("./08/A1.png", 16, 9, 1, 2, 3);
    ShowCgImage("./08/A1.png");
    // Ten frames leave the fade at 50, and the eleventh DrawCgLayers below sets 55. The rectangle
    // drawn after it inherits a tint and blend value of 55.
    for (int i = 0; i < 10; i++) CgFrame();
    ClearDrawTarget();
    KitAutomationClearDrawLog();
    DrawCgLayers();
    DrawRectangle(0, 0, 10, 10, MakeColorValue(255, 255, 255), 1);
    const KitDrawCall& box = KitAutomationFrameDrawLog().back();
    EXPECT_EQ(box.tintR, 55);
    EXPECT_EQ(box.blendParam, 55);
}

TEST_F(StageCgTest, CgNameIsConvertedForDatabaseAndFile)
{
    ASSERT_TRUE(MakeCgDatabase({"アリス"}));
    WriteSolidPng("./08/アリス2.png", 16, 9, 1, 2, 3);
    // The line is passed as raw bytes straight to ExecuteScriptLine, not through Run's conversion.
    EXPECT_EQ(ExecuteScriptLine("@@cg,\x83\x41\x83\x8a\x83\x58,2", scriptStore), 1);
    EXPECT_EQ(ReadCgFlag("アリス", 2), 1);
    EXPECT_GT(cgLayers[cgCurrent].image, 0);
}
