// make-db: builds the two databases a game folder ships, "Description" and "vector", with
// every table and row the game reads or updates. The game never creates a table or inserts
// a row, so everything it touches must already be here.
//
//   make-db [options] [DIR]           (DIR defaults to the current directory)
//     --elem N              vector.m_pass.elem (shift of the odd script bytes), default 0
//     --key N               vector.m_pass.key (shift of the even script bytes), default 0
//     --archive-key TEXT    Description.m_pass.arcive, default "" (no archive key)
//     --script NAME[=LINE]  a t_scenario row (repeatable); LINE is the read line, default 0
//     --cg NAME             a T_CG row (repeatable); cg_id counts from 1 in the given order
//     --set COLUMN=VALUE    a t_parameter column (repeatable): dgm_vol, se_vol, main_vol,
//                           window_size, window_pct, mouse_design, mouse_auto, speed, font,
//                           skip, check_flg, right_flg
//     --no-vector-row       leave vector.m_pass empty (a missing row reads as shifts 0)
// Existing files of the same names are replaced.
#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "game/settings/db.h"
#include "tools/tool_number.h"

namespace {

constexpr int kSaveSlots = 100;
constexpr int kNodesPerSlot = 20;

struct Parameter {
    const char* column;
    std::string value;
    bool isText;
};

struct Options {
    std::string dir = ".";
    int elem = 0;
    int key = 0;
    bool vectorRow = true;
    std::string archiveKey;
    std::vector<std::pair<std::string, int>> scripts;
    std::vector<std::string> cgNames;
    // The settings row: BGM and SE at half, master full, a 1280 x 720 window, opacity 8,
    // the own cursor, text speed 3, the Japanese gothic font, skip of unread text off.
    std::vector<Parameter> parameters = {
        {"dgm_vol", "5", false},     {"se_vol", "5", false},     {"main_vol", "10", false},
        {"window_size", "1", false}, {"window_pct", "8", false}, {"mouse_design", "1", false},
        {"mouse_auto", "0", false},  {"speed", "3", false},      {"font", "IPAGothic", true},
        {"skip", "0", false},        {"check_flg", "0", false},  {"right_flg", "IPAGothic", true},
    };
};

const char* const kDescriptionSchema = R"SQL(
CREATE TABLE t_parameter (
  dgm_vol INTEGER, se_vol INTEGER, main_vol INTEGER, window_size INTEGER, window_pct INTEGER,
  mouse_design INTEGER, mouse_auto INTEGER, speed INTEGER, font TEXT, skip INTEGER,
  check_flg INTEGER, right_flg TEXT);
CREATE TABLE m_pass (arcive TEXT);
CREATE TABLE t_scenario (scriptName TEXT PRIMARY KEY, currentLine INTEGER NOT NULL DEFAULT 0);
CREATE TABLE T_CG (
  cg_id INTEGER PRIMARY KEY, name TEXT NOT NULL,
  flg1 INTEGER DEFAULT 0, flg2 INTEGER DEFAULT 0, flg3 INTEGER DEFAULT 0, flg4 INTEGER DEFAULT 0,
  flg5 INTEGER DEFAULT 0, flg6 INTEGER DEFAULT 0, flg7 INTEGER DEFAULT 0, flg8 INTEGER DEFAULT 0,
  flg9 INTEGER DEFAULT 0, flg10 INTEGER DEFAULT 0);
CREATE TABLE t_save (
  id INTEGER PRIMARY KEY, name TEXT DEFAULT 'mess', message TEXT DEFAULT '',
  month INTEGER DEFAULT 0, day INTEGER DEFAULT 0, line INTEGER DEFAULT 0,
  scriptName TEXT DEFAULT '', Screen TEXT DEFAULT '', savedYmd TEXT DEFAULT '');
CREATE TABLE t_save_detail (
  id INTEGER PRIMARY KEY,
  message TEXT DEFAULT '', message2 TEXT DEFAULT '', message3 TEXT DEFAULT '',
  ruby TEXT DEFAULT 'null', ruby2 TEXT DEFAULT 'null', ruby3 TEXT DEFAULT 'null',
  rubyFlg INTEGER DEFAULT 0, EffectImage TEXT DEFAULT '', Effect INTEGER DEFAULT 0,
  BGM TEXT DEFAULT 'NULL', attack INTEGER DEFAULT 1, zoom INTEGER DEFAULT 1,
  centerFlg INTEGER DEFAULT 0, centerWhiteFlg INTEGER, cvd INTEGER DEFAULT 0,
  cg TEXT DEFAULT 'null');
CREATE TABLE t_usa (
  sv_id INTEGER PRIMARY KEY,
  sp_flg INTEGER DEFAULT 0, sb_flg INTEGER DEFAULT 0, hf_flg INTEGER DEFAULT 0,
  ecm_flg INTEGER DEFAULT 0, arm_flg INTEGER DEFAULT 0, zw_flg INTEGER DEFAULT 0,
  cw_flg INTEGER DEFAULT 0, rad_flg INTEGER DEFAULT 0, eum_flg INTEGER DEFAULT 0,
  alartFlg INTEGER DEFAULT 0, enm_rot INTEGER DEFAULT 0,
  tag1 INTEGER DEFAULT 0, tag2 INTEGER DEFAULT 0, tag3 INTEGER DEFAULT 0,
  tag4 INTEGER DEFAULT 0, tag5 INTEGER DEFAULT 0,
  com_char TEXT DEFAULT '', zoomTag TEXT DEFAULT '', enmNum INTEGER DEFAULT 0,
  zx INTEGER DEFAULT 0, zy INTEGER DEFAULT 0, zw INTEGER DEFAULT 0, zh INTEGER DEFAULT 0);
CREATE TABLE t_gnode (
  id INTEGER PRIMARY KEY, saveNo INTEGER NOT NULL,
  nodeId INTEGER DEFAULT 0, graphName TEXT DEFAULT '');
CREATE TABLE t_gvnode (
  id INTEGER PRIMARY KEY, saveNo INTEGER NOT NULL,
  graphId INTEGER DEFAULT 0, nodeId INTEGER DEFAULT 0, bright INTEGER DEFAULT 0,
  x INTEGER DEFAULT 0, y INTEGER DEFAULT 0, orgx INTEGER DEFAULT 0, orgy INTEGER DEFAULT 0,
  mode INTEGER DEFAULT 0);
CREATE TABLE t_effect (
  svId INTEGER PRIMARY KEY, dash INTEGER DEFAULT 0, past INTEGER DEFAULT 0,
  blue INTEGER DEFAULT 0);
)SQL";

void usage()
{
    std::fprintf(stderr,
                 "usage: make-db [--elem N] [--key N] [--archive-key TEXT] [--script NAME[=LINE]]...\n"
                 "               [--cg NAME]... [--set COLUMN=VALUE]... [--no-vector-row] [DIR]\n");
}

bool parseArgs(int argc, char** argv, Options& o)
{
    bool haveDir = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "make-db: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (a == "--elem" || a == "--key") {
            if (!value(v))
                return false;
            if (!ParseWholeNumber(v, INT_MIN, INT_MAX, a == "--elem" ? o.elem : o.key)) {
                std::fprintf(stderr, "make-db: %s takes an integer, not \"%s\"\n", a.c_str(), v);
                return false;
            }
        } else if (a == "--archive-key") {
            if (!value(v))
                return false;
            o.archiveKey = v;
        } else if (a == "--script") {
            if (!value(v))
                return false;
            std::string s = v;
            int line = 0;
            size_t eq = s.rfind('=');
            if (eq != std::string::npos && ParseWholeNumber(s.substr(eq + 1), INT_MIN, INT_MAX, line))
                s.resize(eq);
            else
                line = 0;
            if (s.empty()) {
                std::fprintf(stderr, "make-db: --script needs a script file name\n");
                return false;
            }
            o.scripts.emplace_back(s, line);
        } else if (a == "--cg") {
            if (!value(v))
                return false;
            if (!*v) {
                std::fprintf(stderr, "make-db: --cg needs a name\n");
                return false;
            }
            o.cgNames.emplace_back(v);
        } else if (a == "--set") {
            if (!value(v))
                return false;
            const char* eq = std::strchr(v, '=');
            bool found = false;
            if (eq) {
                std::string column(v, eq);
                for (Parameter& p : o.parameters) {
                    if (column == p.column) {
                        p.value = eq + 1;
                        found = true;
                    }
                }
            }
            if (!found) {
                std::fprintf(stderr, "make-db: --set takes COLUMN=VALUE with a t_parameter column, not \"%s\"\n", v);
                return false;
            }
        } else if (a == "--no-vector-row") {
            o.vectorRow = false;
        } else if (a == "-h" || a == "--help") {
            usage();
            std::exit(0);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "make-db: unknown option %s\n", a.c_str());
            return false;
        } else if (!haveDir) {
            o.dir = a;
            haveDir = true;
        } else {
            std::fprintf(stderr, "make-db: more than one folder given\n");
            return false;
        }
    }
    return true;
}

// A database under construction, named in the working folder (the game folder) as the game
// names it, so that the game folder may lie at any depth; `path` names it in messages. Every
// failure is reported with the statement that failed.
class Builder {
public:
    Builder(const char* name, const std::string& path) : path_(path)
    {
        std::remove(name);
        if (sqlite3_open_v2(name, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, RelativeDatabaseVfs()) !=
            SQLITE_OK) {
            std::fprintf(stderr, "make-db: cannot create %s: %s\n", path.c_str(), sqlite3_errmsg(db_));
            ok_ = false;
        }
    }
    ~Builder() { sqlite3_close(db_); }

    bool ok() const { return ok_; }

    void exec(const char* sql)
    {
        if (!ok_)
            return;
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "make-db: %s: %s\n", path_.c_str(), err ? err : "error");
            ok_ = false;
        }
        sqlite3_free(err);
    }

    // Runs one statement with the given text and integer values bound in order.
    struct Value {
        bool isText;
        std::string text;
        long long number;
    };
    void run(const char* sql, const std::vector<Value>& values)
    {
        if (!ok_)
            return;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "make-db: %s: %s in \"%s\"\n", path_.c_str(), sqlite3_errmsg(db_), sql);
            ok_ = false;
            return;
        }
        for (size_t i = 0; i < values.size(); ++i) {
            const Value& v = values[i];
            if (v.isText)
                sqlite3_bind_text(st, static_cast<int>(i + 1), v.text.c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(st, static_cast<int>(i + 1), v.number);
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "make-db: %s: %s in \"%s\"\n", path_.c_str(), sqlite3_errmsg(db_), sql);
            ok_ = false;
        }
        sqlite3_finalize(st);
    }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
    bool ok_ = true;
};

Builder::Value text(const std::string& s) { return {true, s, 0}; }
Builder::Value number(long long n) { return {false, {}, n}; }

bool buildDescription(const Options& o)
{
    Builder b(kDescriptionDb, o.dir + "/Description");
    b.exec(kDescriptionSchema);
    b.exec("BEGIN");

    std::string columns, marks;
    std::vector<Builder::Value> values;
    for (const Parameter& p : o.parameters) {
        columns += std::string(columns.empty() ? "" : ", ") + p.column;
        marks += marks.empty() ? "?" : ", ?";
        if (p.isText)
            values.push_back(text(p.value));
        else
            values.push_back(number(std::atoll(p.value.c_str())));
    }
    b.run(("INSERT INTO t_parameter (" + columns + ") VALUES (" + marks + ")").c_str(), values);
    b.run("INSERT INTO m_pass (arcive) VALUES (?)", {text(o.archiveKey)});
    for (const auto& [name, line] : o.scripts)
        b.run("INSERT OR REPLACE INTO t_scenario (scriptName, currentLine) VALUES (?, ?)",
              {text(name), number(line)});
    for (size_t i = 0; i < o.cgNames.size(); ++i)
        b.run("INSERT INTO T_CG (cg_id, name) VALUES (?, ?)", {number(static_cast<long long>(i + 1)), text(o.cgNames[i])});

    // Rows the game only ever updates: one per save slot in four tables, twenty per slot (the
    // registered images and the stage slots) in two, with saveNo = (id + 19) / 20.
    const std::string slots = "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(kSaveSlots) + ") SELECT i FROM n)";
    const std::string nodes = "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(kSaveSlots * kNodesPerSlot) + ") SELECT i FROM n)";
    b.exec(("INSERT INTO t_save (id) SELECT i FROM " + slots).c_str());
    b.exec(("INSERT INTO t_save_detail (id) SELECT i FROM " + slots).c_str());
    b.exec(("INSERT INTO t_usa (sv_id) SELECT i FROM " + slots).c_str());
    b.exec(("INSERT INTO t_effect (svId) SELECT i FROM " + slots).c_str());
    b.exec(("INSERT INTO t_gnode (id, saveNo) SELECT i, (i + 19) / 20 FROM " + nodes).c_str());
    b.exec(("INSERT INTO t_gvnode (id, saveNo) SELECT i, (i + 19) / 20 FROM " + nodes).c_str());
    b.exec("COMMIT");
    return b.ok();
}

bool buildVector(const Options& o)
{
    Builder b(kVectorDb, o.dir + "/vector");
    b.exec("CREATE TABLE m_pass (elem INTEGER, key INTEGER)");
    if (o.vectorRow)
        b.run("INSERT INTO m_pass (elem, key) VALUES (?, ?)", {number(o.elem), number(o.key)});
    return b.ok();
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parseArgs(argc, argv, o)) {
        usage();
        return 2;
    }
    if (access(o.dir.c_str(), W_OK) != 0 || chdir(o.dir.c_str()) != 0) {
        std::fprintf(stderr, "make-db: cannot write into %s\n", o.dir.c_str());
        return 1;
    }
    if (!buildDescription(o) || !buildVector(o))
        return 1;
    return 0;
}
