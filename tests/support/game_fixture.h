// A game folder in miniature for tests of start-up, settings, input and the title: a fresh
// temporary working folder with the "Description" and "vector" databases.
#pragma once

#include <string>
#include <vector>

// The values of the single t_parameter row (as SQL literals, so "NULL" gives a NULL column).
struct GameSettingsRow {
    std::string dgmVol = "5", seVol = "5", mainVol = "10", windowSize = "1", windowPct = "5";
    std::string mouseDesign = "0", mouseAuto = "0", speed = "3", font = "'IPAGothic'", skip = "0";
};

// Makes a temporary folder (mkdtemp under /tmp), enters it and returns its path. It is removed
// when the test ends, also when LeaveTempGameFolder is not reached.
std::string EnterTempGameFolder();
// Leaves the folder that EnterTempGameFolder made and removes it with its contents.
void LeaveTempGameFolder();
// Writes "Description" (t_parameter with the given rows, m_pass with arcive, t_scenario,
// T_CG) and "vector" (m_pass with elem and key 0, so scripts are stored as they read) in the
// working folder. An empty rows list leaves t_parameter empty. False on any SQLite error.
bool MakeGameDatabases(const std::vector<GameSettingsRow>& rows = {GameSettingsRow{}},
                       const char* archiveKeySql = "'testkey'");
// Writes "Description" and "vector" with the tools' make-db (every table and row a shipped game
// has, the save slots among them) in the working folder; options are make-db's, shell-quoted.
bool MakeShippedDatabases(const std::string& makeDbOptions = "");
// Runs SQL on a database of the working folder (made for the test). False on an error.
bool ExecSqlForTest(const char* sql, const char* database = "Description");
// Column of the first t_parameter row as an int; -1 when it cannot be read.
int ReadParameterInt(const char* column);
// Column of the first t_parameter row as UTF-8 text; "<none>" when it cannot be read.
std::string ReadParameterText(const char* column);
// Writes a script file whose lines are stored as they are (the "vector" shifts are 0); the
// lines are UTF-8 and converted to code page 932. Missing folders are created.
bool WritePlainScript(const std::string& path, const std::vector<std::string>& utf8Lines);
// Builds a sound or movie with the tools' make-media ("ogg", "mp3" or "mp4") of the given seconds.
bool MakeTestSound(const std::string& path, const char* kind = "ogg", const char* seconds = "0.5");
// Ready for WinMain under the test automation: databases with the row, the answer No to the
// window question on a 1920 x 1080 desktop, and the title's sounds. False on a failure.
bool PrepareGameStart(const GameSettingsRow& row = GameSettingsRow{});
// Whether any trace line recorded by the test automation contains the UTF-8 text.
bool TraceContains(const std::string& utf8);
// How many recorded trace lines contain the UTF-8 text.
int TraceCount(const std::string& utf8);
