// Shared set-up of the screen-effect and heads-up display tests: the stage fixture plus the
// frame loop's drawing steps for the play screen's effects, with the clock advancing by the
// frame wait each frame.
#pragma once

#include <cstring>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/stage/stage_fixture.h"
#include "kit/kit_handles.h"

inline const char* const kHudFiles[] = {
    "./back/whiteCircle2.png", "./06/cutIn_boot.png", "./06/battleUI_normalMode.png",
    "06/messageWindow3.png", "./06/armorBattery_100per.png", "./06/CartridgeBattery_100per.png",
    "./06/comWin.png", "./06/zoomWindow.png", "./06/alert_danger.png", "./06/circleGraph.png",
    "./06/centerMess.png", "./06/stndbyMode_off.png", "./06/suppressionMode_off.png",
    "./06/suppressionMode_on.png", "./06/highFmode_off.png", "./06/highFmode_on.png",
    "./06/raderEoff.png", "./06/raderEon.png", "./06/ECM_off.png", "./06/ECM_on.png",
    "./back/blasckFilter.png",
};

// Every display image as a small transparent picture, and the standby "on" image solid red.
inline void WriteHudImages()
{
    for (const char* file : kHudFiles) WritePngFile(file, 8, 8, [](int, int) { return 0u; });
    WriteSolidPng("./06/stndbyMode_on.png", 8, 8, 255, 0, 0);
}

class EffectsTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        ResetScreenEffects();
        ResetUsaHud();
        viewpoint = 0;
    }

    void TearDown() override
    {
        ResetScreenEffects();
        ResetUsaHud();
        StageTest::TearDown();
    }

    // One play-screen frame of the stage, the cut-in and the effects; returns its draw log.
    std::vector<KitDrawCall> EffectFrame()
    {
        ClearDrawTarget();
        KitAutomationClearDrawLog();
        DrawStage();
        if (attackState != 1) UpdateAttackCutIn();
        if (effectId != 0 || IsAnyFilterOn()) DrawScreenEffects();
        std::vector<KitDrawCall> draws = KitAutomationFrameDrawLog();
        KitAutomationAdvanceClock(frameWaitMs);
        return draws;
    }

    // Runs a script line through the interpreter: 1 when it ran, 0 when it traced an error.
    static int Line(const char* line)
    {
        int errors = TraceCount("スクリプトエラー");
        ExecuteScriptLine(line, scriptStore);
        return TraceCount("スクリプトエラー") == errors ? 1 : 0;
    }

    static const KitDrawCall* FindDraw(const std::vector<KitDrawCall>& draws, KitHandle handle)
    {
        for (const KitDrawCall& call : draws)
            if (call.handle == handle) return &call;
        return nullptr;
    }

    static int CountOp(const std::vector<KitDrawCall>& draws, const char* op)
    {
        int n = 0;
        for (const KitDrawCall& call : draws) n += call.op == op;
        return n;
    }
};
