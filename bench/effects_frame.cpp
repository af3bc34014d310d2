// One play-screen frame at 1920 x 1080 with the heads-up display fully open (panels, comm and
// zoom windows, alert) and the blue tint, next to the same frame with the stage alone; the
// ratio of the two is printed at the end.
#include "frame_bench.h"

#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "kit/kit_process.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    KitRestartWithHugePages(argv);   // as the game starts
    if (!StartFrameBenchKit()) return 1;
    ComposeStage();
    OpenHudAndTint();
    return RunFrameBenchRatio(argc, argv, "BM_StageWithHudAndBlueTint", "BM_StageAlone",
                              "stage with HUD and blue tint / stage alone");
}
