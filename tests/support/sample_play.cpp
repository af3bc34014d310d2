#include "support/sample_play.h"

#include <cstdint>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/core/startup.h"
#include "game/message/message.h"
#include "game/settings/db.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "platform/platform.h"
#include "support/click_press.h"

namespace {

// Design units to the pixels of the 960 x 540 window.
int Px(int design)
{
    return design / 2;
}

bool FrameShowsText(const char* text)
{
    for (const KitDrawCall& d : KitAutomationFrameDrawLog())
        if (d.text.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace

// Slot states that still move the picture: fading in, leaving, moving, blurring in, a face
// fading out; and CG layers in a cross-fade.
bool StageSettled()
{
    for (const StageSlot& s : stageSlots)
        if (s.slotNumber != 0 && (s.state == 1 || s.state == 2 || s.state == 4 || s.state == 6 || s.state == 7 ||
                                  s.state == 9))
            return false;
    // A CG fading in or out moves the picture too, up to the frame after the last one faded.
    for (const CgLayer& l : cgLayers)
        if ((l.state == 1 && l.alpha < 255) || l.state == 2)
            return false;
    return !(cgShown && cgLayers[0].state == 0 && cgLayers[1].state == 0);
}

RooftopPlay PlaySampleToTheRooftop(bool save)
{
    RooftopPlay record;
    {
        // A 960 x 540 window and messages shown whole.
        Database db(kDescriptionDb);
        if (!db.exec("UPDATE t_parameter SET window_size = 2, speed = 1, mouse_auto = 0"))
            return record;
    }
    KitAutomationInstall();
    KitAutomationSetQuestionAnswer(ANSWER_NO);   // a window of the stored size
    KitAutomationSetVirtualScreenSize(1920, 1080);
    enum class Step { Title, Story, Saving, Done } step = Step::Title;
    int polls = 0;   // in the current step
    ClickPress clicks;
    bool looked = false;
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& in) {
        clicks.Begin(in);
        auto click = [&](int x, int y) { clicks.Click(in, Px(x), Px(y)); };
        auto next = [&](Step s) {
            step = s;
            polls = 0;
        };
        ++polls;
        in.close = poll > 1000 || step == Step::Done;
        switch (step) {
        case Step::Title:
            if (scene == SCENE_PLAY)
                next(Step::Story);
            else if (polls > 5)
                click(1498, 527);   // Start
            break;
        case Step::Story:
            if (!looked) {
                if (polls % 40 == 0 && clickWait)
                    click(300, 900);   // on, on the message window away from its buttons
            } else if (!save) {
                next(Step::Done);
            } else {
                click(1553, 864);   // the window's Save button
                if (clicks.Pressed())
                    next(Step::Saving);
            }
            break;
        case Step::Saving:
            if (scene == SCENE_SAVE && !record.saved && polls > 4) {
                click(504, 197);   // slot 1
                record.saved = clicks.Pressed();
            } else if (record.saved && polls > 20) {
                next(Step::Done);
            }
            break;
        case Step::Done:
            break;
        }
    });
    KitAutomationSetPresentHook([&](int) {
        if (looked || scene != SCENE_PLAY || !FrameShowsText("夏の終わりが") || !StageSettled())
            return;
        looked = true;
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        if (!KitAutomationReadBackBuffer(rgba, w, h) || w < 20 || h < 20)
            return;
        const uint8_t* p = &rgba[(static_cast<size_t>(20) * w + 20) * 4];
        record.backgroundShown = p[0] > p[2] + 30;
        record.backgroundPixel = std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]);
    });
    WinMain();
    KitAutomationUninstall();
    return record;
}
