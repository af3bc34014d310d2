// One save into a full slot (twenty registered images and twenty stage slots) with
// WriteSaveSlot and one RestoreSaveSlot of it, next to one SQLite transaction of the same
// statements written straight against the API; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "frame_bench.h"

#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/stage/stage.h"
#include "kit/kit_codepage.h"

namespace {

// Slot 37 matches the id, saveNo and svId literals of the SQLite statements below, so both sides
// work on the same rows.
constexpr int kSlot = 37;

bool MakeGameFolder()
{
    // make-db runs in the current folder, with output discarded, and is given the script path. The
    // script file itself is written only afterwards, below.
    std::string command = std::string(MARNEVO_TOOLS_DIR) + "/make-db --script ./script/bench.qdz7 . > /dev/null";
    if (std::system(command.c_str()) != 0) return false;
    std::filesystem::create_directories("./script");
    std::filesystem::create_directories("./save");
    FILE* f = std::fopen("./script/bench.qdz7", "wb");
    if (!f) return false;
    // This writes 100 one-message lines. The result of fclose is returned, so a failed final flush
    // also counts as failure.
    for (int i = 0; i < 100; i++) std::fprintf(f, "@@message,line %d$emp$emp\n", i);
    return std::fclose(f) == 0;
}

// A running game with every image entry and stage slot in use.
void FillGame()
{
    LoadScenarioScript("./script/bench.qdz7", scriptStore);
    scriptStore.currentLine = 50;
    CopyTextBounded(speakerName, sizeof speakerName, "mess");
    for (int i = 0; i < 3; i++) std::snprintf(messageLines[i], kMessageLineBytes, "message line %d", i);
    // Every entry from 0 to kStageSlotCount - 1 is filled, with ids, slot numbers and image ids
    // counting from 1 and x stepping by 100 (k = 19 gives x 1900). These are the same values the
    // SQLite save binds.
    for (int k = 0; k < kStageSlotCount; k++) {
        registeredImages[k].id = k + 1;
        std::snprintf(registeredImages[k].path, kImagePathBytes, "./07/chara%d.png", k + 1);
        StageSlot& s = stageSlots[k];
        s.slotNumber = k + 1;
        s.imageId = k + 1;
        s.x = 100 * k;
        s.y = 80;
        s.alpha = 255;
    }
}

void BM_WriteSaveSlot(benchmark::State& state)
{
    FillGame();
    // Every iteration overwrites the same slot, and a failed save marks the benchmark as errored.
    for (auto _ : state)
        if (!WriteSaveSlot(kSlot)) state.SkipWithError("the save failed");
}

void BM_RestoreSaveSlot(benchmark::State& state)
{
    FillGame();
    // The slot is written once before timing, so that there is a save to restore.
    WriteSaveSlot(kSlot);
    for (auto _ : state)
        if (!RestoreSaveSlot(scriptStore, kSlot)) state.SkipWithError("the restore failed");
}

void Run(sqlite3_stmt* st)
{
    // The statement is stepped once and then reset, so it can run again with new bindings. For a
    // select, only the first result row is fetched.
    sqlite3_step(st);
    sqlite3_reset(st);
}

// The save's statements in one transaction: t_save, t_save_detail, t_usa, forty node rows,
// t_effect.
void BM_SqliteSaveTransaction(benchmark::State& state)
{
    sqlite3* db = nullptr;
    // This opens the Description database in the working folder, which main has made the bench
    // folder.
    sqlite3_open("Description", &db);
    const char* sql[] = {
        "update t_save set name = 'mess', message = 'm', line = 49, scriptName = 's', Screen = 'p', savedYmd = 'd' "
        "where id = 37",
        "update t_save_detail set message = 'a', message2 = 'b', message3 = 'c', ruby = 'null', BGM = 'NULL', "
        "zoom = 1 where id = 37",
        "update t_usa set arm_flg = 0, tag1 = 0, com_char = '', zoomTag = '' where sv_id = 37",
        "update t_gnode set graphName = ?, nodeId = ? where id = ? and saveNo = 37",
        "update t_gvnode set graphId = ?, nodeId = ?, bright = 255, x = ?, y = 80, mode = 0 where id = ? and saveNo = 37",
        "UPDATE t_effect SET (dash, past, blue) = (0, 0, 0) WHERE svId = 37",
    };
    sqlite3_stmt* st[6];
    // The statements are prepared once, outside the loop, so the timing covers only binding,
    // stepping and the transaction. That is 3 + 20 × 2 + 1 = 44 statements between BEGIN and
    // COMMIT.
    for (int i = 0; i < 6; i++) sqlite3_prepare_v2(db, sql[i], -1, &st[i], nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        Run(st[0]);
        Run(st[1]);
        Run(st[2]);
        for (int k = 0; k < 20; k++) {
            sqlite3_bind_text(st[3], 1, "./07/chara.png", -1, SQLITE_STATIC);
            sqlite3_bind_int(st[3], 2, k + 1);
            // Node row ids run from 721 to 740 (720 + k + 1), so k = 0 binds 721. x is bound as
            // 100 * k, the same as in FillGame.
            sqlite3_bind_int(st[3], 3, 720 + k + 1);
            Run(st[3]);
            sqlite3_bind_int(st[4], 1, k + 1);
            sqlite3_bind_int(st[4], 2, k + 1);
            sqlite3_bind_int(st[4], 3, 100 * k);
            sqlite3_bind_int(st[4], 4, 720 + k + 1);
            Run(st[4]);
        }
        Run(st[5]);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    for (sqlite3_stmt* s : st) sqlite3_finalize(s);
    sqlite3_close(db);
}

// The restore's reads in one transaction: the join row, forty node rows, t_effect.
void BM_SqliteLoadTransaction(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open("Description", &db);
    const char* sql[] = {
        "select * from t_save as sv inner join t_save_detail as sd on sv.id = sd.id inner join t_usa as usa "
        "on usa.sv_id = sv.id where sv.id = 37",
        "select nodeId, graphName, id from t_gnode where id = ?",
        "select nodeId, graphId, bright, x, y, orgx, orgy, mode, id from t_gvnode where id = ?",
        "SELECT dash, past, blue FROM t_effect WHERE svId = 37",
    };
    sqlite3_stmt* st[4];
    // One transaction makes 1 + 20 × 2 + 1 = 42 reads, on the same node ids 721 to 740 that the
    // save side updates.
    for (int i = 0; i < 4; i++) sqlite3_prepare_v2(db, sql[i], -1, &st[i], nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        Run(st[0]);
        for (int k = 0; k < 20; k++) {
            sqlite3_bind_int(st[1], 1, 720 + k + 1);
            Run(st[1]);
            sqlite3_bind_int(st[2], 1, 720 + k + 1);
            Run(st[2]);
        }
        Run(st[3]);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    for (sqlite3_stmt* s : st) sqlite3_finalize(s);
    sqlite3_close(db);
}

// The benchmarks are registered in pairs, each game path just ahead of its SQLite counterpart.
BENCHMARK(BM_WriteSaveSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSaveTransaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreSaveSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLoadTransaction)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp replaces the X's in place, so folder then names the directory it made. After chdir,
    // the relative paths ./script, ./save and Description all resolve inside it.
    char folder[] = "/tmp/save-slot-bench-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0 || !MakeGameFolder()) {
        std::fprintf(stderr, "the bench folder could not be made\n");
        return 1;
    }
    // The game's traces would drown the report.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The report goes to stderr, because stdout is sent to /dev/null above.
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        // operator[] yields 0 for a benchmark that did not run, for example one filtered out, and
        // the guard then prints nothing. For example, 3.0 ms over 1.5 ms prints 2.00.
        double x = reporter.times[a], y = reporter.times[b];
        if (x > 0 && y > 0) std::fprintf(stderr, "%s / %s: %.2f\n", a, b, x / y);
    };
    ratio("BM_WriteSaveSlot", "BM_SqliteSaveTransaction");
    ratio("BM_RestoreSaveSlot", "BM_SqliteLoadTransaction");
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload is used, so a folder that cannot be removed does not throw at exit.
    std::filesystem::remove_all(folder, ec);
    return 0;
}
