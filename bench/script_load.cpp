// Loading a full script (30,000 scrambled lines of 1,999 bytes) with LoadScenarioScript, next
// to reading the same file raw; the ratio of the two is printed at the end (aim: at most 2).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "game/script/script.h"

namespace {

// These match the m_pass row (3, 5) that MakeDatabases inserts, and WriteFullScript scrambles
// every line with them.
constexpr int kElem = 3;
constexpr int kKey = 5;
const char* const kScriptPath = "./script/bench.qdz7";

bool MakeDatabases()
{
    sqlite3* db = nullptr;
    // Both databases are made in the working folder: "vector" holds m_pass, and Description holds
    // an empty t_scenario table. Because of the && chaining, the second database is skipped once
    // the first fails.
    bool ok = sqlite3_open("vector", &db) == SQLITE_OK &&
              sqlite3_exec(db, "CREATE TABLE m_pass (elem INTEGER, key INTEGER); INSERT INTO m_pass VALUES (3, 5);",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    ok = ok && sqlite3_open("Description", &db) == SQLITE_OK &&
         sqlite3_exec(db, "CREATE TABLE t_scenario (scriptName TEXT, currentLine INTEGER);", nullptr, nullptr,
                      nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// 30,000 lines of 1,999 printable bytes, scrambled with the bench's elem and key.
bool WriteFullScript()
{
    std::filesystem::create_directories("./script");
    FILE* f = std::fopen(kScriptPath, "wb");
    if (!f) return false;
    // Each line is kScriptLineBytes bytes long, and its last byte is a newline.
    std::vector<char> line(kScriptLineBytes);
    for (int i = 0; i < kScriptMaxLines; i++) {
        for (int p = 0; p < kScriptLineBytes - 1; p++) {
            // c cycles through 90 values starting at '!'. Even positions add kKey and odd ones
            // subtract kElem, so for i = 0, p = 0, c is 33 and the byte written is 38.
            unsigned char c = static_cast<unsigned char>('!' + (i + p) % 90);
            line[p] = static_cast<char>(p % 2 == 0 ? c + kKey : c - kElem);
        }
        line[kScriptLineBytes - 1] = '\n';
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

void BM_LoadScenarioScript(benchmark::State& state)
{
    for (auto _ : state) {
        // The check runs on every iteration: a nonzero return or a line count other than
        // kScriptMaxLines marks the benchmark as errored.
        if (LoadScenarioScript(kScriptPath, scriptStore) != 0 || scriptStore.lineCount != kScriptMaxLines)
            state.SkipWithError("the script did not load whole");
        // Reading a byte of the last line keeps the load from being optimized away.
        benchmark::DoNotOptimize(scriptStore.lines[kScriptMaxLines - 1][0]);
    }
}

void BM_ReadFileRaw(benchmark::State& state)
{
    // The buffer is sized for the whole file and allocated once, so only the open, one fread and
    // the close are timed.
    std::vector<char> buffer(static_cast<size_t>(kScriptMaxLines) * kScriptLineBytes);
    for (auto _ : state) {
        FILE* f = std::fopen(kScriptPath, "rb");
        size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// MinTime(2.0) makes each benchmark run for at least two seconds. The option also shows up in the
// reported name, which RatioReporter cuts off.
BENCHMARK(BM_LoadScenarioScript)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFileRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Only per-iteration runs are kept, and aggregate rows are skipped. If a name repeats, its
        // last run wins.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                std::string name = run.benchmark_name();
                // The name is cut at the first '/', so "BM_ReadFileRaw/min_time:2.000" is stored
                // as "BM_ReadFileRaw", with its adjusted real time per iteration in the
                // benchmark's unit, here milliseconds.
                times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
            }
        // The runs are still passed on, so the usual console table is printed as well.
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/script-load-bench-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Both databases and the script are written into the temporary folder before stdout is
    // redirected.
    if (!MakeDatabases() || !WriteFullScript()) {
        std::fprintf(stderr, "the bench files could not be written\n");
        return 1;
    }
    // The loader's traces would drown the report.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that did not run reads as 0, and the guard then skips the ratio. For example, 40
    // ms over 20 ms prints 2.000.
    double load = reporter.times["BM_LoadScenarioScript"];
    double raw = reporter.times["BM_ReadFileRaw"];
    if (load > 0 && raw > 0) std::fprintf(stderr, "LoadScenarioScript / raw read: %.3f\n", load / raw);
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload keeps a folder that cannot be removed from throwing.
    std::filesystem::remove_all(folder, ec);
    return 0;
}
