/*
 * Builds and tears down a miniature game folder: it enters a temporary folder, writes the SQLite
 * databases under the names the game opens, reads settings back, and writes scripts and sounds
 * through the build's tool programs. tempGameFolder records the entered folder so that
 * LeaveTempGameFolder can delete it. Every other function works relative to the current working
 * directory, so EnterTempGameFolder must run first. Trace helpers count matching lines of the
 * automation trace.
 */
#include "support/game_fixture.h"

#include <sqlite3.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "kit/kit_automation.h"
#include "kit/kit_codepage.h"
#include "support/temp_folders.h"

namespace {

// Runs one or more semicolon-separated statements; any error gives false, and the error message is
// discarded.
bool Exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void MakeParentFolders(const std::string& path)
{
    // Calls mkdir on each prefix that ends before a '/'. The search starts at index 1, so a
    // leading '/' gives no empty prefix. For "./bgm/Menu.mp3" this tries "." and then "./bgm".
    // Failures are ignored, so folders that already exist are fine.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        mkdir(path.substr(0, pos).c_str(), 0755);
    }
}

std::string tempGameFolder;

// The nftw callback. A nonzero return from remove stops the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

}  // namespace

std::string EnterTempGameFolder()
{
    std::string folder = MakeTestTempFolder("marnevo-game");
    // On failure tempGameFolder is left unchanged and the empty string is returned.
    if (folder.empty() || chdir(folder.c_str()) != 0) return "";
    tempGameFolder = folder;
    return folder;
}

void LeaveTempGameFolder()
{
    if (tempGameFolder.empty()) return;
    // Leaves the folder before deleting it. FTW_DEPTH visits contents before their folder, so each
    // folder is empty by the time remove reaches it. FTW_PHYS removes symbolic links themselves
    // rather than their targets. If chdir fails, nothing is removed, but the record is still
    // cleared.
    if (chdir("/") == 0) nftw(tempGameFolder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    tempGameFolder.clear();
}

bool MakeGameDatabases(const std::vector<GameSettingsRow>& rows, const char* archiveKeySql)
{
    sqlite3* db = nullptr;
    // sqlite3_open creates the file when it is absent. A failed open may still allocate a handle,
    // hence the close.
    if (sqlite3_open("Description", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // CREATE TABLE without IF NOT EXISTS fails on a folder that already has these tables, so this
    // needs a fresh working folder.
    bool ok = Exec(db,
                   "CREATE TABLE t_parameter (dgm_vol INTEGER, se_vol INTEGER, main_vol INTEGER, "
                   "window_size INTEGER, window_pct INTEGER, mouse_design INTEGER, mouse_auto INTEGER, "
                   "speed INTEGER, font TEXT, skip INTEGER, check_flg INTEGER, right_flg TEXT);"
                   "CREATE TABLE m_pass (arcive TEXT);"
                   "CREATE TABLE t_scenario (scriptName TEXT, currentLine INTEGER);"
                   "CREATE TABLE T_CG (name TEXT, flg1 INTEGER, flg2 INTEGER, flg3 INTEGER, flg4 INTEGER, "
                   "flg5 INTEGER, flg6 INTEGER, flg7 INTEGER, flg8 INTEGER, flg9 INTEGER, flg10 INTEGER, "
                   "cg_id INTEGER);");
    for (const GameSettingsRow& r : rows) {
        // Fields are pasted in as raw SQL literals. font fills both font and right_flg, and
        // check_flg is always 0. Once ok is false, no further insert runs.
        ok = ok && Exec(db, "INSERT INTO t_parameter VALUES (" + r.dgmVol + ", " + r.seVol + ", " +
                                r.mainVol + ", " + r.windowSize + ", " + r.windowPct + ", " +
                                r.mouseDesign + ", " + r.mouseAuto + ", " + r.speed + ", " + r.font +
                                ", " + r.skip + ", 0, " + r.font + ");");
    }
    // archiveKeySql is pasted verbatim, so it must be a complete SQL expression, such as a quoted
    // string.
    ok = ok && Exec(db, std::string("INSERT INTO m_pass VALUES (") + archiveKeySql + ");");
    sqlite3_close(db);
    if (!ok) return false;

    // The second database gets a single m_pass row with elem and key both 0.
    if (sqlite3_open("vector", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    ok = Exec(db, "CREATE TABLE m_pass (elem INTEGER, key INTEGER); INSERT INTO m_pass VALUES (0, 0);");
    sqlite3_close(db);
    return ok;
}

bool MakeShippedDatabases(const std::string& makeDbOptions)
{
    // make-db writes into the working folder ("."), with all output discarded. The options are not
    // quoted here.
    std::string command = std::string(MARNEVO_TOOLS_DIR) + "/make-db " + makeDbOptions + " . > /dev/null 2>&1";
    return system(command.c_str()) == 0;
}

bool ExecSqlForTest(const char* sql, const char* database)
{
    sqlite3* db = nullptr;
    // Opening without SQLITE_OPEN_CREATE means a missing database fails rather than being created
    // empty.
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = Exec(db, sql);
    sqlite3_close(db);
    return ok;
}

namespace {

// Reads column of the first t_parameter row with read; false when there is none.
bool ReadParameter(const char* column, const std::function<void(sqlite3_stmt*)>& read)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("Description", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    std::string sql = std::string("SELECT ") + column + " FROM t_parameter";
    sqlite3_stmt* query = nullptr;
    // found is false when the prepare fails (for example, an unknown column) or the table has no
    // rows. Rows after the first are ignored.
    bool found = sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK &&
                 sqlite3_step(query) == SQLITE_ROW;
    if (found) read(query);
    sqlite3_finalize(query);
    sqlite3_close(db);
    return found;
}

}  // namespace

int ReadParameterInt(const char* column)
{
    int value = -1;
    // A NULL column reads as 0 through sqlite3_column_int, not -1; -1 means only that no row could
    // be read.
    ReadParameter(column, [&](sqlite3_stmt* q) { value = sqlite3_column_int(q, 0); });
    return value;
}

std::string ReadParameterText(const char* column)
{
    std::string value = "<none>";
    ReadParameter(column, [&](sqlite3_stmt* q) {
        const unsigned char* text = sqlite3_column_text(q, 0);
        // A NULL column gives a null pointer here, so it reads the same as an unreadable one.
        value = text ? reinterpret_cast<const char*>(text) : "<none>";
    });
    return value;
}

bool WritePlainScript(const std::string& path, const std::vector<std::string>& utf8Lines)
{
    MakeParentFolders(path);
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    for (const std::string& line : utf8Lines) {
        // Code page 932 takes at most two bytes per character, and each UTF-8 character takes at
        // least one, so twice the size plus slack fits. A failed conversion writes an empty line
        // rather than stopping.
        std::string sjis(line.size() * 2 + 4, '\0');
        int n = ConvertStringCodePage(CP_UTF8, line.c_str(), CP_SJIS, sjis.data(), sjis.size());
        if (n < 0) n = 0;
        fwrite(sjis.data(), 1, static_cast<size_t>(n), out);
        fputc('\n', out);
    }
    return fclose(out) == 0;
}

bool MakeTestSound(const std::string& path, const char* kind, const char* seconds)
{
    MakeParentFolders(path);
    // mp4 gets no trailing number; the other kinds get 440 after the seconds.
    std::string command = std::string(MARNEVO_TOOLS_DIR) + "/make-media " + kind + " '" + path + "' " +
                          seconds + (std::string(kind) == "mp4" ? "" : " 440") + " > /dev/null 2>&1";
    return system(command.c_str()) == 0;
}

bool PrepareGameStart(const GameSettingsRow& row)
{
    if (!MakeGameDatabases({row})) return false;
    KitAutomationSetQuestionAnswer(7);   // No
    KitAutomationSetVirtualScreenSize(1920, 1080);
    // && stops at the first sound that fails to build, so the second is then not made.
    return MakeTestSound("./bgm/Menu.mp3", "mp3", "0.5") && MakeTestSound("./se/decided01.ogg", "ogg", "0.3");
}

bool TraceContains(const std::string& utf8)
{
    return TraceCount(utf8) > 0;
}

int TraceCount(const std::string& utf8)
{
    int count = 0;
    for (const std::string& line : KitAutomationTraceLines()) {
        // Counts matching lines, not occurrences: a line holding the text twice counts once.
        if (line.find(utf8) != std::string::npos) ++count;
    }
    return count;
}
