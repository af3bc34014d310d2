// A process that saves in a loop, killed at random moments: every slot holds its old or its
// new save, never a mix, and its thumbnail belongs to it.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/stage/stage.h"
#include "kit/kit_codepage.h"
#include "support/game_fixture.h"

namespace {

constexpr int kSlots = 3;

// Generation g of the game goes into slot g % 3 + 1; every row it writes carries g, and so
// does its thumbnail.
void SaveGeneration(int g)
{
    int slot = g % kSlots + 1;
    std::string mark = "slot " + std::to_string(slot) + " gen " + std::to_string(g);
    FILE* kari = fopen("./save/kari.png", "wb");
    if (kari) {
        fputs(mark.c_str(), kari);
        fclose(kari);
    }
    CopyTextBounded(scriptStore.name, sizeof scriptStore.name, "./script/kvo.qdz7");
    snprintf(messageLines[0], kMessageLineBytes, "gen %d", g);
    scriptStore.currentLine = g + 1;
    for (int k = 0; k < kStageSlotCount; k++) {
        registeredImages[k].id = k + 1;
        snprintf(registeredImages[k].path, kImagePathBytes, "gen %d", g);
        stageSlots[k].slotNumber = k + 1;
        stageSlots[k].imageId = k + 1;
        stageSlots[k].x = g;
    }
    WriteSaveSlot(slot);
}

[[noreturn]] void SaveForever(int firstGeneration)
{
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    for (int g = firstGeneration;; g++) SaveGeneration(g);
}

std::string Text(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    sqlite3_finalize(st);
    return out;
}

class KillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(EnterTempGameFolder().empty());
        ASSERT_TRUE(MakeShippedDatabases());
        mkdir("./save", 0755);
    }
    void TearDown() override { LeaveTempGameFolder(); }
};

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Every slot holds one whole save: its rows of one generation, and the picture its row names
// of that same generation. Returns the newest generation saved.
int ExpectWholeSlots(sqlite3* db, int kill)
{
    int newest = 0;
    for (int slot = 1; slot <= kSlots; slot++) {
        std::string s = std::to_string(slot);
        std::string where = "slot " + s + " after kill " + std::to_string(kill);
        std::string line = Text(db, "select line from t_save where id = " + s);
        EXPECT_NE(line, "0") << where << ": the parent saved every slot";
        if (line == "0" || line.empty()) continue;
        int g = std::stoi(line);
        newest = std::max(newest, g);
        std::string gen = "gen " + std::to_string(g);
        std::string nodes = " between 20 * " + s + " - 19 and 20 * " + s;
        EXPECT_EQ(Text(db, "select message from t_save where id = " + s), gen) << where;
        EXPECT_EQ(Text(db, "select message from t_save_detail where id = " + s), gen) << where;
        EXPECT_EQ(Text(db, "select count(*) from t_gnode where graphName = '" + gen + "' and id" + nodes), "20") << where;
        EXPECT_EQ(Text(db, "select count(*) from t_gvnode where x = " + std::to_string(g) + " and id" + nodes), "20")
            << where;
        std::string screen = Text(db, "select Screen from t_save where id = " + s);
        EXPECT_EQ(FileText(screen), "slot " + s + " " + gen) << where << ": the picture of " << screen;
    }
    return newest;
}

TEST_F(KillTest, EverySlotHoldsAWholeSaveAfterKillsAtRandomMoments)
{
    std::mt19937 random(12345);
    // A save takes a few milliseconds to some tens (two file syncs), more in a sanitizer build:
    // the delays are scaled to the saves timed here, so the kills fall before, inside and
    // between the transactions of the saving process, and between a commit and the file work
    // around it.
    auto start = std::chrono::steady_clock::now();
    for (int g = 1; g <= kSlots; g++) SaveGeneration(g);
    auto perSaveUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / kSlots;
    std::uniform_int_distribution<int> delayUs(0, static_cast<int>(std::max<long long>(40000, 4 * perSaveUs)));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("Description", &db), SQLITE_OK);
    int newest = 0;
    for (int kill = 0; kill < 500 && !HasFailure(); kill++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveForever(kill * 100000 + 1);
        usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself";
        newest = std::max(newest, ExpectWholeSlots(db, kill));
    }
    EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok");
    EXPECT_GT(newest, 100000) << "no killed process completed a save";

    // What the kills left beside the named pictures goes when the slots are next read.
    std::set<std::string> named = {"kari.png"};
    for (int slot = 1; slot <= kSlots; slot++) {
        std::string screen = Text(db, "select Screen from t_save where id = " + std::to_string(slot));
        RemoveStaleThumbnails(slot, screen.c_str());
        named.insert(screen.substr(screen.rfind('/') + 1));
    }
    std::set<std::string> left;
    if (DIR* dir = opendir("./save")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') left.insert(e->d_name);
        }
        closedir(dir);
    }
    EXPECT_EQ(left, named);
    sqlite3_close(db);
}

}  // namespace
