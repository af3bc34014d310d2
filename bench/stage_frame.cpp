// One frame of a full stage (background and 19 characters) at 1920 x 1080 through DrawStage,
// next to the same draws made directly on the kit; the ratio of the two is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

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

// Background in slot 1 and a character in each of slots 2-20, all shown and idle.
void ComposeFullStage()
{
    registeredImages[0] = RegisteredImage{1, MakeSolidImage(1920, 1080, 40, 60, 90), "bench-bg"};
    PlaceImageInSlot(1, 1, 0, 0, 0);
    for (int slot = 2; slot <= kStageSlotCount; slot++) {
        registeredImages[slot - 1] = RegisteredImage{slot, MakeSolidImage(400, 800, 200, slot * 10, 80), "bench-chara"};
        PlaceImageInSlot(slot, slot, (slot - 2) * 80, 200, 0);
    }
    for (StageSlot& s : stageSlots) {
        s.alpha = 255;
        s.state = SlotState::Idle;
    }
}

void BM_DrawStage(benchmark::State& state)
{
    for (auto _ : state) {
        ClearDrawTarget();
        DrawStage();
        PresentScreen();
    }
}

// The draws DrawStage makes for a shown stage, issued on the kit directly.
void BM_DirectKitDraws(benchmark::State& state)
{
    for (auto _ : state) {
        ClearDrawTarget();
        for (const StageSlot& s : stageSlots) {
            SetDrawTintRGB(s.alpha, s.alpha, s.alpha);
            SetBlendModeAndParam(1, s.alpha);
            if (s.slotNumber == 1)
                DrawGraphStretched(s.x, s.y, s.x + 1920, s.y + 1080, s.graphic, 1);
            else
                DrawGraphStretched(s.x, s.y, s.x + s.width, s.y + s.height, s.graphic, 1);
        }
        SetDrawTintRGB(255, 255, 255);
        SetBlendModeAndParam(0, 255);
        PresentScreen();
    }
}

BENCHMARK(BM_DrawStage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectKitDraws)->Unit(benchmark::kMicrosecond);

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
    ComposeFullStage();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double stage = reporter.times["BM_DrawStage"];
    double direct = reporter.times["BM_DirectKitDraws"];
    if (stage > 0 && direct > 0) std::printf("DrawStage / direct kit draws: %.3f\n", stage / direct);
    benchmark::Shutdown();
    EndLibrary();
    return 0;
}
