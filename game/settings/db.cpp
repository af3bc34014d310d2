/*
 * Opens existing SQLite databases and runs SQL on them. RelativeDatabaseVfs registers, once per
 * process, a copy of the default file layer that differs only in how it resolves names. Database
 * opens through that copy after stat shows a regular file. A Statement prepares, binds, steps and
 * reads columns on a Database, and each method checks its handle first, so a failed open or
 * prepare turns later calls into no-ops that return false, 0 or null.
 */
#include "game/settings/db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "kit/kit_codepage.h"
#include "platform/platform.h"

namespace {

// The program runs in the game folder and names its databases relative to it. SQLite's own
// file layer makes every name absolute and refuses one longer than 512 bytes, so a game folder
// deep enough could not be played; this one keeps a relative name as it is (the folder never
// changes during the run) and is otherwise the system's own.
sqlite3_vfs* systemVfs = nullptr;

// Set as the copy's xFullPathname: an absolute name goes to the system layer, and a relative one
// is copied with its terminator. For example, "vector" needs 7 bytes, so with outBytes 6 it fails
// with SQLITE_CANTOPEN instead of being cut.
int KeepRelativeName(sqlite3_vfs* vfs, const char* name, int outBytes, char* out)
{
    if (name[0] == '/') return systemVfs->xFullPathname(vfs, name, outBytes, out);
    const size_t length = strlen(name);
    if (length + 1 > static_cast<size_t>(outBytes)) return SQLITE_CANTOPEN;
    memcpy(out, name, length + 1);
    return SQLITE_OK;
}

}  // namespace

const char* RelativeDatabaseVfs()
{
    static std::once_flag once;
    static sqlite3_vfs relative;
    static const char* name = nullptr;
    // Concurrent first callers wait for the one registration. If no default layer exists or
    // registering fails, name stays null for the rest of the run and opens use the default layer.
    std::call_once(once, [] {
        systemVfs = sqlite3_vfs_find(nullptr);
        if (!systemVfs) return;
        relative = *systemVfs;   // the same methods and the same app data, which they rely on
        // pNext is SQLite's own registry link and must not be inherited; registering with 0 leaves
        // the default layer as the default.
        relative.pNext = nullptr;
        relative.zName = "marnevo-relative";
        relative.xFullPathname = KeepRelativeName;
        if (sqlite3_vfs_register(&relative, 0) == SQLITE_OK) name = relative.zName;
    });
    return name;
}

namespace {

// A database that is there but cannot be used is said once a run on standard error, with
// the system's reason.
void ReportUnusable(const char* name, const std::string& why)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    // The set keeps every reported name for the whole process, so a name is reported at most once
    // however often it is opened.
    if (!reported.insert(name).second) return;
    char utf8[512];
    ConvertStringCodePage(CP_SJIS, name, CP_UTF8, utf8, sizeof utf8);
    ReportProblem("the database \"%s\" cannot be opened: %s", utf8, why.c_str());
}

}  // namespace

Database::Database(const char* name, bool readOnly)
{
    struct stat st;
    // A missing file is only traced; any other stat failure, a folder or a special file is
    // reported with its reason. In every case db_ stays null.
    if (stat(name, &st) != 0) {
        if (errno == ENOENT) TRACE("データベース %s が見つからないよ\n", name);
        else ReportUnusable(name, strerror(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        ReportUnusable(name, S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a regular file");
        return;
    }
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(name, &db_, flags, RelativeDatabaseVfs()) != SQLITE_OK) {
        TRACE("データベース %s を開けなかったよ\n", name);
        // SQLite leaves db_ null only when it could not allocate the connection; otherwise the
        // handle carries the message and still has to be closed, and nulling it makes ok() false.
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        const int systemError = db_ ? sqlite3_system_errno(db_) : 0;
        if (systemError != 0) why += std::string(" (") + strerror(systemError) + ")";
        ReportUnusable(name, why);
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
    // Only the first statement of sql is compiled. A prepare error sets failed_, while a database
    // that never opened leaves failed_ false and only ok() false.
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
    // SQLITE_TRANSIENT makes SQLite copy the text now, which bindSjis needs because its buffer
    // ends on return; null binds an empty string, not SQL NULL.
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
    // hasRow_ is cleared first so that columns read after DONE or an error give 0 or null. failed_
    // stays set once any step fails, and reset() does not clear it.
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
