// One play-screen frame at 1920 x 1080 with the heads-up display fully open (panels, comm and
// zoom windows, alert) and the blue tint, next to the same frame with the stage alone; the
// ratio of the two is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "kit/kit.h"

namespace {

KitHandle MakeSolidImage(int width, int height, int r, int g, int b)
{
    KitHandle image = MakeDrawableGraph(width, height, 1);
    SetDrawTarget(image);
    SetBlendModeAndParam(0, 255);
    DrawRectangle(0, 0, width, height, MakeColorValue(r, g, b), 1);
    SetDrawTarget(kBackBuffer);
    return image;
}

// A background and three characters, shown and idle.
void ComposeStage()
{
    registeredImages[0] = RegisteredImage{1, MakeSolidImage(1920, 1080, 40, 60, 90), "bench-bg"};
    PlaceImageInSlot(1, 1, 0, 0, 0);
    for (int slot = 2; slot <= 4; slot++) {
        registeredImages[slot - 1] = RegisteredImage{slot, MakeSolidImage(600, 1000, 200, slot * 30, 80), "bench-chara"};
        PlaceImageInSlot(slot, slot, (slot - 2) * 600, 80, 0);
    }
    for (StageSlot& s : stageSlots) {
        s.alpha = 255;
        s.state = SlotState::Idle;
    }
}

// The display started up with every panel and window open, and the blue tint on.
void OpenHudAndTint()
{
    UsaHudState& h = usaHud;
    h.battleFrameImage = MakeSolidImage(1920, 1080, 0, 80, 120);
    h.messagePanelImage = MakeSolidImage(1920, 320, 10, 20, 30);
    h.armourBatteryImage = h.cartridgeBatteryImage = MakeSolidImage(330, 56, 0, 200, 0);
    h.standbyOnImage = MakeSolidImage(122, 28, 255, 0, 0);
    h.suppressionOffImage = h.highFrequencyOffImage = MakeSolidImage(122, 28, 60, 60, 60);
    h.ecmOnImage = MakeSolidImage(168, 157, 0, 0, 255);
    h.radarOnImage = MakeSolidImage(402, 282, 0, 255, 0);
    h.comFrameImage = MakeSolidImage(600, 314, 200, 200, 200);
    h.comImage = MakeSolidImage(338, 314, 250, 220, 200);
    h.zoomFrameImage = MakeSolidImage(600, 477, 200, 200, 200);
    h.zoomImage = MakeSolidImage(550, 477, 30, 30, 60);
    h.alertImage = MakeSolidImage(1920, 1080, 255, 0, 0);
    h.standbyShown = h.standbyOnImage;
    h.suppressionShown = h.suppressionOffImage;
    h.highFrequencyShown = h.highFrequencyOffImage;
    h.ecmShown = h.ecmOnImage;
    h.radarShown = h.radarOnImage;
    RestoreUsaHudLayout();
    h.comWindowOn = h.zoomWindowOn = h.alertOn = 1;
    h.comOpen = 169;
    h.zoomOpen = 275;
    usaHudOn = 1;
    viewpoint = 3;
    blueImage = MakeSolidImage(1920, 1080, 0, 0, 255);
    blueOn = 1;
}

void BM_StageAlone(benchmark::State& state)
{
    for (auto _ : state) {
        ClearDrawTarget();
        DrawStage();
        PresentScreen();
    }
}

void BM_StageWithHudAndBlueTint(benchmark::State& state)
{
    for (auto _ : state) {
        ClearDrawTarget();
        DrawStage();
        if (effectId != 0 || IsAnyFilterOn()) DrawScreenEffects();
        PresentScreen();
    }
}

BENCHMARK(BM_StageAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageWithHudAndBlueTint)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    windowWidth = 1920;
    windowHeight = 1080;
    xScale = 1.0;
    yScale = 1.0;
    SetLogFileEnabled(0);
    SetScreenMode(1920, 1080, 32, 60);
    ChangeWindowMode(1);
    if (StartLibrary() != 0) {
        std::fprintf(stderr, "the kit did not start\n");
        return 1;
    }
    ComposeStage();
    OpenHudAndTint();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double alone = reporter.times["BM_StageAlone"];
    double full = reporter.times["BM_StageWithHudAndBlueTint"];
    if (alone > 0 && full > 0) std::printf("stage with HUD and blue tint / stage alone: %.3f\n", full / alone);
    benchmark::Shutdown();
    EndLibrary();
    return 0;
}
