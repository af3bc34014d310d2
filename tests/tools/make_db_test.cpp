// make-db: the databases it builds hold every table, column and row that the game's
// statements read or update.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/settings/db.h"
#include "support/game_fixture.h"
#include "support/sample_game.h"
#include "support/temp_folders.h"

namespace {

int MakeDb(const std::string& args)
{
    return RunCommand(std::string(MARNEVO_TOOLS_DIR) + "/make-db " + args + " > /dev/null 2>&1");
}

bool Exists(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0;
}

// A bound value: "i:<int>" or "t:<UTF-8 text>".
struct SqlCheck {
    const char* database;
    const char* sql;
    // One entry per parameter of the statement, in order; a count that differs from the
    // statement's own fails the check before anything runs. An entry starting with 'i' binds
    // std::stoi of the text after its two-character prefix; any other entry binds that text.
    std::vector<std::string> binds;
    int rows;      // rows a SELECT gives; -1 for an UPDATE
    // Read only when rows is negative, after the UPDATE has stepped to its end.
    int changes;   // rows an UPDATE changes
};

// Runs one statement; empty on success, else what went wrong.
std::string RunStatement(const SqlCheck& s)
{
    // Opened without SQLITE_OPEN_CREATE, so a database file that make-db did not write fails here
    // instead of being made empty. RelativeDatabaseVfs lets the short names "Description" and
    // "vector" resolve against the working folder.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(s.database, &db, SQLITE_OPEN_READWRITE, RelativeDatabaseVfs()) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here; closing
        // a null handle does nothing.
        sqlite3_close(db);
        return "cannot open";
    }
    sqlite3_stmt* st = nullptr;
    std::string error;
    if (sqlite3_prepare_v2(db, s.sql, -1, &st, nullptr) != SQLITE_OK) {
        error = std::string("prepare: ") + sqlite3_errmsg(db);
    } else if (sqlite3_bind_parameter_count(st) != static_cast<int>(s.binds.size())) {
        error = "parameter count " + std::to_string(sqlite3_bind_parameter_count(st));
    } else {
        // SQLite numbers parameters from 1, hence i + 1.
        for (size_t i = 0; i < s.binds.size(); ++i) {
            const std::string& b = s.binds[i];
            if (b[0] == 'i')
                sqlite3_bind_int(st, static_cast<int>(i + 1), std::stoi(b.substr(2)));
            else
                sqlite3_bind_text(st, static_cast<int>(i + 1), b.c_str() + 2, -1, SQLITE_TRANSIENT);
        }
        // Each SQLITE_ROW counts one row. An UPDATE returns SQLITE_DONE on its first step, so it
        // counts zero rows.
        int rows = 0, rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            ++rows;
        // A step error is reported first. Then a SELECT (rows >= 0) is judged by its row count,
        // and an UPDATE by sqlite3_changes, which reports the last statement run on this
        // connection.
        if (rc != SQLITE_DONE)
            error = std::string("step: ") + sqlite3_errmsg(db);
        else if (s.rows >= 0 && rows != s.rows)
            error = "rows " + std::to_string(rows);
        else if (s.rows < 0 && sqlite3_changes(db) != s.changes)
            error = "changes " + std::to_string(sqlite3_changes(db));
    }
    // Reached on every path after a successful open; finalizing a null statement does nothing. The
    // statement is finalized before its connection is closed.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return error;
}

class MakeDbTest : public ::testing::Test {
protected:
    // Each test starts in a fresh temporary game folder, which make-db is told to fill as "."; the
    // assertion stops the test when the folder cannot be made.
    void SetUp() override { ASSERT_FALSE(EnterTempGameFolder().empty()); }
};

}  // namespace

TEST_F(MakeDbTest, EveryStatementOfTheGameRunsOnAFreshDatabase)
{
    // The script option gives the t_scenario row that the read-line statements find. The two cg
    // options give T_CG rows 1 and 2, so the gallery SELECT for ids 1 to 12 returns 2 rows.
    ASSERT_EQ(MakeDb("--elem 3 --key 4 --archive-key k --script ./script/kvo.qdz7 --cg A --cg B ."), 0);
    // The twelve settings columns of the UPDATE below, in column order; the text entries go to
    // font.
    const std::vector<std::string> twelve = {"i:5", "i:5", "i:10", "i:1", "i:5", "i:1", "i:0", "i:3", "t:IPAGothic", "i:0", "i:0", "t:IPAGothic"};
    // 23 column values for the t_usa update: index 16 is com_char and index 17 is zoomTag, both
    // text. The pushed 37 binds sv_id in the WHERE, for 24 binds in all.
    std::vector<std::string> usa(23, "i:1");
    usa[16] = "t:./07/a.png";
    usa[17] = "t:./back/b.jpg";
    usa.push_back("i:37");
    // Each UPDATE must change exactly one row. t_gnode ids 721 and 740 both fall in slot 37, since
    // (721 + 19) / 20 = 37 and (740 + 19) / 20 = 37. The last SELECT covers slots 91 to 100, so it
    // returns 10 rows.
    const std::vector<SqlCheck> statements = {
        // Settings (start-up, title, config screen)
        {"Description", "SELECT  dgm_vol, se_vol, main_vol, window_size, window_pct, mouse_design, mouse_auto, speed, font, skip, check_flg, right_flg  FROM t_parameter ", {}, 1, 0},
        {"Description", "UPDATE t_parameter SET window_size = 2 ;", {}, -1, 1},
        {"Description", "UPDATE  t_parameter SET window_size = 1 ;", {}, -1, 1},
        {"Description", "UPDATE t_parameter SET window_size = 3 ;", {}, -1, 1},
        {"Description", "UPDATE t_parameter SET  dgm_vol = ?, se_vol = ?, main_vol = ?, window_size = ?, window_pct = ?, mouse_design = ?, mouse_auto = ?, speed = ?, font = ?, skip = ?, check_flg = ?, right_flg = ?  ", twelve, -1, 1},
        // Archive key, script shifts, read line
        {"Description", "SELECT arcive FROM m_pass", {}, 1, 0},
        {"vector", "SELECT elem, key FROM m_pass", {}, 1, 0},
        {"Description", "SELECT currentLine FROM t_scenario WHERE scriptName =  ?", {"t:./script/kvo.qdz7"}, 1, 0},
        {"Description", "UPDATE t_scenario SET currentLine = ? where scriptName = ?;", {"i:12", "t:./script/kvo.qdz7"}, -1, 1},
        // CG unlock and gallery
        {"Description", "UPDATE T_CG SET flg3 = 1 WHERE name = ?", {"t:B"}, -1, 1},
        {"Description", "UPDATE T_CG SET flg10 = 1 WHERE name = ?", {"t:A"}, -1, 1},
        {"Description", "SELECT cg_id, flg1, flg2, flg3, flg4, flg5, flg6, flg7, flg8, flg9, flg10, name FROM T_CG WHERE cg_id BETWEEN ? AND ? ORDER BY cg_id", {"i:1", "i:12"}, 2, 0},
        // Save writer, slot 37
        {"Description", "UPDATE t_save SET name = ?, message = ?, month = ?, day = ?, line = ?, scriptName = ?, Screen = ?, savedYmd = ? WHERE id = ?",
         {"t:mess", "t:m", "i:0", "i:0", "i:5", "t:./script/kvo.qdz7", "t:./save/save37.png", "t:2024/3/7  (THU)", "i:37"}, -1, 1},
        {"Description", "update t_save_detail set message = ?, message2 = ?, message3 = ?, ruby = ?, ruby2 = ?, ruby3 = ?, rubyFlg = ?,  EffectImage = ?, Effect = ?, BGM = ?, attack = ?, zoom = ?,  centerFlg = ?, centerWhiteFlg = ?,cvd = ?, cg = ? where id = ?",
         {"t:a", "t:b", "t:c", "t:null", "t:null", "t:null", "i:0", "t:black", "i:0", "t:NULL", "i:1", "i:1", "i:0", "i:0", "i:0", "t:null", "i:37"}, -1, 1},
        {"Description", "update t_usa set  sp_flg = ?, sb_flg = ?, hf_flg = ?, ecm_flg = ?, arm_flg = ?, zw_flg = ?, cw_flg = ?, rad_flg = ?,eum_flg = ?,alartFlg = ?, enm_rot = ?, tag1 = ?, tag2 = ?,tag3 = ?, tag4 = ?, tag5 = ?,com_char = ?, zoomTag = ?, enmNum = ?, zx = ?, zy = ?, zw = ?, zh = ? where sv_id = ?;", usa, -1, 1},
        {"Description", "update t_gnode set  graphName = ?, nodeId = ? where id = ? and saveNo = ?", {"t:./back/a.jpg", "i:1", "i:721", "i:37"}, -1, 1},
        {"Description", "update t_gnode set  graphName = ?, nodeId = ? where id = ? and saveNo = ?", {"t:", "i:0", "i:740", "i:37"}, -1, 1},
        {"Description", "update t_gvnode set graphId = ?, nodeId = ?, bright = ?, x = ?, y = ?,orgx = ?, orgy = ?, mode = ? where id = ? and saveNo = ?",
         {"i:1", "i:1", "i:255", "i:0", "i:0", "i:0", "i:0", "i:0", "i:721", "i:37"}, -1, 1},
        {"Description", "UPDATE t_effect SET (dash, past, blue) =  ( ?, ?, ?) WHERE svId = ? ;", {"i:1", "i:0", "i:1", "i:37"}, -1, 1},
        // Restore and the save and load screens
        {"Description", "select sv.name, sv.line, sv.scriptName, sd.message, sd.message2, sd.message3, sd.rubyFlg, sd.ruby, sd.ruby2, sd.ruby3, sv.month, sv.day, sd.BGM, sd.Effect, sd.EffectImage, sd.attack, sd.zoom, sd.centerFlg, sv.id,  sp_flg, sb_flg, hf_flg, ecm_flg, arm_flg, zw_flg, cw_flg, rad_flg, eum_flg, enm_rot, tag1, tag2,tag3, tag4, tag5, com_char, zoomTag ,enmNum, zx, zy, zw, zh, centerWhiteFlg, cvd, alartFlg, cg from t_save as sv inner join t_save_detail as sd on sv.id = sd.id INNER JOIN t_usa as usa ON usa.sv_id = sv.id where sv.id = ?", {"i:37"}, 1, 0},
        {"Description", "select nodeId, graphName, id from t_gnode  where id = ? ", {"i:740"}, 1, 0},
        {"Description", "select nodeId,  graphId, bright, x,  y,orgx, orgy,  mode, id from t_gvnode where id = ?", {"i:721"}, 1, 0},
        {"Description", "SELECT dash, past, blue FROM t_effect WHERE svId = ? ;", {"i:37"}, 1, 0},
        {"Description", "SELECT  id, name, message, month, day, line, scriptName, Screen, savedYmd FROM t_save where id between 91 and 100 ORDER BY id ASC", {}, 10, 0},
    };
    // EXPECT rather than ASSERT, so every failing statement is reported, each with its SQL text.
    for (const SqlCheck& s : statements)
        EXPECT_EQ(RunStatement(s), "") << s.sql;
}

TEST_F(MakeDbTest, HoldsEverySaveSlotRow)
{
    // No options, so every count below comes from make-db's defaults.
    ASSERT_EQ(MakeDb("."), 0);
    // Worked example for the saveNo rule: id 20 gives 39 / 20 = 1 and id 21 gives 40 / 20 = 2, so
    // each slot owns exactly twenty consecutive ids.
    const std::vector<SqlCheck> checks = {
        // One row per slot 1-100, every slot empty (line 0).
        {"Description", "SELECT id FROM t_save WHERE id BETWEEN 1 AND 100 AND line = 0", {}, 100, 0},
        {"Description", "SELECT id FROM t_save", {}, 100, 0},
        {"Description", "SELECT id FROM t_save_detail WHERE id BETWEEN 1 AND 100", {}, 100, 0},
        {"Description", "SELECT sv_id FROM t_usa WHERE sv_id BETWEEN 1 AND 100", {}, 100, 0},
        {"Description", "SELECT svId FROM t_effect WHERE svId BETWEEN 1 AND 100", {}, 100, 0},
        // Twenty rows per slot with saveNo = (id + 19) / 20: ids 1-20 are slot 1, 1981-2000 slot 100.
        {"Description", "SELECT id FROM t_gnode WHERE id BETWEEN 1 AND 2000 AND saveNo = (id + 19) / 20", {}, 2000, 0},
        {"Description", "SELECT id FROM t_gvnode WHERE id BETWEEN 1 AND 2000 AND saveNo = (id + 19) / 20", {}, 2000, 0},
        {"Description", "SELECT id FROM t_gnode WHERE saveNo = 1 AND id BETWEEN 1 AND 20", {}, 20, 0},
        {"Description", "SELECT id FROM t_gvnode WHERE saveNo = 100 AND id BETWEEN 1981 AND 2000", {}, 20, 0},
        // Every slot joins across the three tables of the restore.
        {"Description", "SELECT sv.id FROM t_save AS sv INNER JOIN t_save_detail AS sd ON sv.id = sd.id INNER JOIN t_usa AS usa ON usa.sv_id = sv.id", {}, 100, 0},
        // Exactly one settings row and one key row.
        {"Description", "SELECT * FROM t_parameter", {}, 1, 0},
        {"Description", "SELECT * FROM m_pass", {}, 1, 0},
        {"vector", "SELECT * FROM m_pass", {}, 1, 0},
    };
    for (const SqlCheck& s : checks)
        EXPECT_EQ(RunStatement(s), "") << s.sql;
}

TEST_F(MakeDbTest, OptionsReachTheRows)
{
    ASSERT_EQ(MakeDb("--elem 261 --key -3 --archive-key 'キー key' --script './script/a b.qdz7=12' --script ./script/c.qdz7 "
                     "--cg first --cg second --set speed=4 --set font=IPAPGothic --set window_size=2 ."),
              0);
    // dgm_vol = 5 shows that settings not named by --set keep their default. The flag sum of 0
    // shows that new CG rows start with every flag cleared.
    const std::vector<SqlCheck> checks = {
        {"vector", "SELECT * FROM m_pass WHERE elem = 261 AND key = -3", {}, 1, 0},
        {"Description", "SELECT * FROM m_pass WHERE arcive = 'キー key'", {}, 1, 0},
        {"Description", "SELECT * FROM t_scenario WHERE scriptName = './script/a b.qdz7' AND currentLine = 12", {}, 1, 0},
        {"Description", "SELECT * FROM t_scenario WHERE scriptName = './script/c.qdz7' AND currentLine = 0", {}, 1, 0},
        {"Description", "SELECT * FROM T_CG WHERE (cg_id, name) IN (VALUES (1, 'first'), (2, 'second')) AND flg1 + flg2 + flg3 + flg4 + flg5 + flg6 + flg7 + flg8 + flg9 + flg10 = 0", {}, 2, 0},
        {"Description", "SELECT * FROM t_parameter WHERE speed = 4 AND font = 'IPAPGothic' AND window_size = 2 AND dgm_vol = 5", {}, 1, 0},
    };
    for (const SqlCheck& s : checks)
        EXPECT_EQ(RunStatement(s), "") << s.sql;
}

TEST_F(MakeDbTest, ReplacesEarlierFilesAndCanLeaveTheVectorRowOut)
{
    ASSERT_EQ(MakeDb("--elem 1 --key 2 --cg A ."), 0);
    // The second run must replace the first run's files rather than add to them.
    ASSERT_EQ(MakeDb("--no-vector-row --cg A ."), 0);
    // --no-vector-row leaves m_pass in vector empty.
    EXPECT_EQ(RunStatement({"vector", "SELECT * FROM m_pass", {}, 0, 0}), "");
    // One T_CG row, not two, shows that the earlier Description was not appended to.
    EXPECT_EQ(RunStatement({"Description", "SELECT * FROM T_CG", {}, 1, 0}), "");
    EXPECT_EQ(RunStatement({"Description", "SELECT * FROM t_save", {}, 100, 0}), "");
}

TEST_F(MakeDbTest, WritesIntoAFolderOfAnyDepth)
{
    // Deeper than the 512 bytes SQLite allows a database's whole name: the folder named by its
    // whole path from above, or as "." from inside.
    char* top = getcwd(nullptr, 0);
    ASSERT_NE(top, nullptr);
    const std::string above = top;
    free(top);
    // The path is 600 bytes long, past SQLite's 512-byte limit on a database's whole name.
    const std::string deep = EnterDeepFolder(600);
    ASSERT_EQ(deep.size(), 600u);
    // The first pass (elem 7) runs from above and names the deep folder by its whole path; the
    // second (elem 8) runs inside it as ".". Each pass is checked by the elem it wrote, since the
    // second run replaces the first run's files.
    for (const std::string elem : {"7", "8"}) {
        SCOPED_TRACE(elem);
        const bool fromAbove = elem == "7";
        ASSERT_EQ(chdir(fromAbove ? above.c_str() : deep.c_str()), 0);
        EXPECT_EQ(MakeDb("--elem " + elem + " " + (fromAbove ? ShellQuote(deep) : ".")), 0);
        // Inside the deep folder, RunStatement opens the databases by their short relative names,
        // which stay under the limit.
        ASSERT_EQ(chdir(deep.c_str()), 0);
        // The temporary string behind c_str() lives until the end of this full expression, so it
        // outlasts the RunStatement call.
        EXPECT_EQ(RunStatement({"vector", ("SELECT * FROM m_pass WHERE elem = " + elem).c_str(), {}, 1, 0}), "");
        EXPECT_EQ(RunStatement({"Description", "SELECT * FROM t_save", {}, 100, 0}), "");
    }
}

TEST_F(MakeDbTest, RefusesBadCommandLines)
{
    // Cases in order: a non-integer, a missing value, an unknown setting, a setting without "=",
    // an unknown option, an empty script name, an empty CG name, an extra operand, and a folder
    // that does not exist.
    const char* cases[] = {
        "--elem x .", "--key", "--set nope=1 .", "--set speed .", "--bogus .", "--script '' .",
        "--cg '' .", ". other", "/nonexistent/folder",
    };
    for (const char* args : cases) {
        EXPECT_NE(MakeDb(args), 0) << args;
        // Once one case writes Description, that case and every later one fail here, since the
        // folder is never emptied between cases.
        EXPECT_FALSE(Exists("Description")) << args;
    }
}
