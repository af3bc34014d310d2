// The one database helper: open an existing database (never create it), prepare, bind, step,
// read columns, close. Every database use of the game goes through it.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// Database names as the game uses them.
inline constexpr const char* kDescriptionDb = "Description";
inline constexpr const char* kVectorDb = "vector";

// An open database; closes itself. A database that does not exist is not created: ok() is
// false and a trace names it.
class Database {
public:
    explicit Database(const char* name, bool readOnly = false);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool ok() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }
    // Runs SQL without reading rows; false (with a trace) on error.
    bool exec(const char* sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    // The result code of the last call on this database.
    int errorCode() const;

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement on an open database; finalizes itself.
class Statement {
public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Binds are 1-based like SQLite's. Text is UTF-8.
    Statement& bind(int index, int64_t value);
    Statement& bindText(int index, const char* utf8);
    // Binds code page 932 text converted to UTF-8.
    Statement& bindSjis(int index, const char* sjis);
    // SQLITE_ROW -> true; SQLITE_DONE or an error -> false (an error is traced, see failed()).
    bool step();
    bool failed() const { return failed_; }
    void reset();

    // Columns, valid only after step() returned true. A NULL column reads as 0 / nullptr.
    bool isNull(int column) const;
    int64_t columnInt(int column) const;
    const char* columnText(int column) const;   // UTF-8 or nullptr
    // The column converted to code page 932 into dst (bounded, cut at a character boundary);
    // returns false (dst untouched) when the column is NULL.
    bool columnSjis(int column, char* dst, size_t dstSize) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool hasRow_ = false;
    bool failed_ = false;
};

// Open, execute, close: for the single UPDATE statements of the game.
bool ExecOnDatabase(const char* name, const char* sql);

// The name of SQLite's file layer that keeps a relative database name as it is (SQLite's own
// makes every name absolute and refuses one longer than 512 bytes), for databases named in a
// folder of any depth that stays the working folder while they are open; null when it could
// not be registered (SQLite's own layer is then used).
const char* RelativeDatabaseVfs();
