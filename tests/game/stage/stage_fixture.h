// Shared set-up of the stage tests: a temporary working folder, the kit started headless with
// the automation on, and helpers to run stage frames and stage commands.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "support/image_fixture.h"

// One script line split into fields as the interpreter splits it.
struct StageLine {
    char buffer[kScriptLineBytes] = {};
    ScriptFields fields;
    explicit StageLine(const char* text)
    {
        std::strncpy(buffer, text, sizeof buffer - 1);
        fields.count = SplitInPlace(buffer, ',', fields.field, kMaxScriptFields);
    }
};

class StageTest : public ::testing::Test {
protected:
    std::string folder;
    std::string previousFolder;

    void SetUp() override
    {
        char pattern[] = "/tmp/stage-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        previousFolder = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(folder.c_str()), 0);
        KitAutomationInstall();
        frameWaitMs = 30;
        scene = SCENE_PLAY;
        StartKit(1920, 1080);
    }

    void TearDown() override
    {
        EndLibrary();
        KitAutomationUninstall();
        if (chdir(previousFolder.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void StartKit(int width, int height)
    {
        UseWindowSize(width, height);
        ChangeWindowMode(1);
        ASSERT_EQ(StartLibrary(), 0);
    }

    // The drawing size and the scale factors that follow from it; a running kit resizes in
    // place.
    static void UseWindowSize(int width, int height)
    {
        windowWidth = width;
        windowHeight = height;
        xScale = width / 1920.0;
        yScale = height / 1080.0;
        SetScreenMode(width, height, 32, 60);
    }

    // One stage frame; returns the image draws it made.
    std::vector<KitDrawCall> Frame()
    {
        ClearDrawTarget();
        KitAutomationClearDrawLog();
        DrawStage();
        std::vector<KitDrawCall> draws;
        for (const KitDrawCall& call : KitAutomationFrameDrawLog())
            if (call.op == "DrawGraphStretched") draws.push_back(call);
        return draws;
    }

    void Frames(int n)
    {
        for (int i = 0; i < n; i++) Frame();
    }

    static int Run(int (*command)(const ScriptFields&), const char* line)
    {
        StageLine split(line);
        return command(split.fields);
    }

    static bool Traced(const std::string& utf8)
    {
        for (const std::string& line : KitAutomationTraceLines())
            if (line.find(utf8) != std::string::npos) return true;
        return false;
    }

    static int TraceCount(const std::string& utf8)
    {
        int count = 0;
        for (const std::string& line : KitAutomationTraceLines())
            if (line.find(utf8) != std::string::npos) count++;
        return count;
    }

    // A character image registered under id and placed in slot at (x, y), fully shown.
    static void ShowCharacter(int id, int slot, int x, int y, const char* file = "./01/chara.png")
    {
        if (!std::filesystem::exists(file)) WriteSolidPng(file, 100, 200, 0, 255, 0);
        ASSERT_EQ(RegisterImage(id, file), 0);
        ASSERT_EQ(PlaceImageInSlot(id, slot, x, y, 1), 0);
        stageSlots[slot - 1].alpha = 255;
        stageSlots[slot - 1].state = SlotState::Idle;
    }

    static void ShowBackground(const char* file = "./back/bg.png")
    {
        if (!std::filesystem::exists(file)) WriteSolidPng(file, 192, 108, 0, 0, 255);
        ASSERT_EQ(RegisterImage(1, file), 0);
        ASSERT_EQ(PlaceImageInSlot(1, 1, 0, 0, 1), 0);
        stageSlots[0].alpha = 255;
        stageSlots[0].state = SlotState::Idle;
    }

    static bool IsLiveImage(KitHandle handle)
    {
        int w = 0, h = 0;
        return QueryGraphSize(handle, &w, &h) == 0;
    }
};
