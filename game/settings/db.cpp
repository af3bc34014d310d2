#include "game/settings/db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "kit/kit_codepage.h"
#include "platform/platform.h"

Database::Database(const char* name, bool readOnly)
{
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) {
        TRACE("データベース %s が見つからないよ\n", name);
        return;
    }
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(name, &db_, flags, nullptr) != SQLITE_OK) {
        TRACE("データベース %s を開けなかったよ\n", name);
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

Database::~Database()
{
    if (db_) sqlite3_close(db_);
}

bool Database::exec(const char* sql)
{
    if (!db_) return false;
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        TRACE("SQLエラー: %s\n", err ? err : "");
        sqlite3_free(err);
        return false;
    }
    return true;
}

int Database::changes() const
{
    return db_ ? sqlite3_changes(db_) : 0;
}

int Database::errorCode() const
{
    return db_ ? sqlite3_errcode(db_) : SQLITE_CANTOPEN;
}

Statement::Statement(Database& db, const char* sql)
{
    if (!db.ok()) return;
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        TRACE("SQLの準備に失敗したよ: %s\n", sqlite3_errmsg(db.handle()));
        stmt_ = nullptr;
        failed_ = true;
    }
}

Statement::~Statement()
{
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, int64_t value)
{
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bindText(int index, const char* utf8)
{
    if (stmt_) sqlite3_bind_text(stmt_, index, utf8 ? utf8 : "", -1, SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindSjis(int index, const char* sjis)
{
    char utf8[4096];
    ConvertStringCodePage(CP_SJIS, sjis ? sjis : "", CP_UTF8, utf8, sizeof utf8);
    return bindText(index, utf8);
}

bool Statement::step()
{
    hasRow_ = false;
    if (!stmt_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        hasRow_ = true;
        return true;
    }
    if (rc != SQLITE_DONE) {
        failed_ = true;
        TRACE("SQLの実行に失敗したよ: %s\n", sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    }
    return false;
}

void Statement::reset()
{
    hasRow_ = false;
    if (stmt_) sqlite3_reset(stmt_);
}

bool Statement::isNull(int column) const
{
    return !hasRow_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t Statement::columnInt(int column) const
{
    return hasRow_ ? sqlite3_column_int64(stmt_, column) : 0;
}

const char* Statement::columnText(int column) const
{
    return hasRow_ ? reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)) : nullptr;
}

bool Statement::columnSjis(int column, char* dst, size_t dstSize) const
{
    const char* text = columnText(column);
    if (!text) return false;
    ConvertStringCodePage(CP_UTF8, text, CP_SJIS, dst, dstSize);
    return true;
}

bool ExecOnDatabase(const char* name, const char* sql)
{
    Database db(name);
    return db.exec(sql);
}
