// One frame of a full stage (background and 19 characters) at 1920 x 1080 through DrawStage,
// next to the same draws made directly on the kit; the ratio of the two is printed at the end.
#include "frame_bench.h"

#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "kit/kit_process.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    KitRestartWithHugePages(argv);   // as the game starts
    if (!StartFrameBenchKit()) return 1;
    ComposeFullStage();
    return RunFrameBenchRatio(argc, argv, "BM_DrawStage", "BM_DirectKitDraws", "DrawStage / direct kit draws");
}
