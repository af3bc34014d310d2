// Shared by the frame benchmarks: the kit started headless at 1920 x 1080, solid test images,
// and a run that prints the ratio of two benchmarks' times.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/bench_kit.h"
#include "game/settings/settings.h"
#include "kit/kit.h"

// The kit headless at 1920 x 1080 with the game's scale at 1. False when it does not start.
inline bool StartFrameBenchKit()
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
    if (StartLibrary() == 0) return true;
    std::fprintf(stderr, "the kit did not start\n");
    return false;
}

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

// Runs the registered benchmarks, prints "label: measured / baseline" and ends the kit.
inline int RunFrameBenchRatio(int argc, char** argv, const char* measured, const char* baseline, const char* label)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double a = reporter.times[measured];
    double b = reporter.times[baseline];
    if (a > 0 && b > 0) std::printf("%s: %.3f\n", label, a / b);
    benchmark::Shutdown();
    EndLibrary();
    return 0;
}
