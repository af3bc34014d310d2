/*
 * Builds and reads a SQLite file named Description in the working directory, holding a T_CG table
 * of named rows with ten integer flag columns. MakeCgDatabase must run first in a folder, and
 * ReadCgFlag then opens the same file read-only for each lookup.
 */
#include "support/cg_database.h"

#include <sqlite3.h>

// Names {"a","b"} give rows a with cg_id 1 and b with cg_id 2, all flags 0. A second call in the
// same folder returns false because the table already exists.
bool MakeCgDatabase(const std::vector<std::string>& names)
{
    sqlite3* db = nullptr;
    if (sqlite3_open("Description", &db) != SQLITE_OK) {
        // SQLite can hand back a handle even when the open fails, so it is closed here as well.
        sqlite3_close(db);
        return false;
    }
    std::string sql = "CREATE TABLE T_CG (name TEXT";
    for (int n = 1; n <= 10; n++) sql += ", flg" + std::to_string(n) + " INTEGER DEFAULT 0";
    sql += ", cg_id INTEGER);";
    bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    // Each step runs only while ok holds, so the first failure skips the rest; finalize still runs
    // on the statement, which may be null.
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO T_CG (name, cg_id) VALUES (?, ?)", -1, &insert,
                                  nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < names.size(); i++) {
        sqlite3_bind_text(insert, 1, names[i].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, static_cast<int>(i) + 1);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        // Reset lets the same prepared insert be stepped again with the next name's bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

int ReadCgFlag(const std::string& name, int n)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("Description", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    // n is pasted into the column name, so a column outside flg1 to flg10 fails at prepare and the
    // function returns -1.
    std::string sql = "SELECT flg" + std::to_string(n) + " FROM T_CG WHERE name = ?";
    sqlite3_stmt* query = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(query, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        // When no row has that name, value keeps its initial -1.
        if (sqlite3_step(query) == SQLITE_ROW) value = sqlite3_column_int(query, 0);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return value;
}
