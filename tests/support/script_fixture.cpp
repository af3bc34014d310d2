/*
 * Writes the files the game loads: code page 932 scripts, scrambled or plain, the "vector"
 * database and t_scenario rows in "Description". It also provides PlayScreenTest, which gives each
 * test its own temporary game folder, starts the kit under automation and runs the frame loop with
 * injected input. RunFrames installs an input script that closes the window after a set number of
 * polls, and a present hook that stores each presented frame's game state and draw log in frames.
 * FrameRecord's methods then search those draws. SetUp comes first, then StartGame, before
 * LoadScript and RunFrames; TearDown ends the kit, goes back to the earlier folder and deletes the
 * temporary one.
 */
#include "support/script_fixture.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "game/core/core.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "support/image_fixture.h"

namespace {

void MakeParentFolders(const std::string& path)
{
    // The search starts at index 1, so an absolute path's leading "/" never asks for an empty
    // folder name. Each prefix up to a slash is made in turn, and mkdir errors such as "exists"
    // are ignored. For "./07/c1.png" it makes "." and then "./07", never the file's own name.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        mkdir(path.substr(0, pos).c_str(), 0755);
}

bool Exec(const char* database, const std::string& sql)
{
    // sqlite3_open creates the file when it is missing. sqlite3_exec runs every statement in sql,
    // and close runs even when open failed.
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(database, &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

std::string Quote(const std::string& text)
{
    // Each single quote is doubled inside the enclosing quotes: it's becomes 'it''s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

} // namespace

std::string ToSjis(const std::string& utf8)
{
    // Twice the UTF-8 size plus 4 bytes of room. A negative count from the conversion leaves an
    // empty string.
    std::string sjis(utf8.size() * 2 + 4, '\0');
    int n = ConvertStringCodePage(CP_UTF8, utf8.c_str(), CP_SJIS, sjis.data(), sjis.size());
    sjis.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return sjis;
}

std::string ScrambleScriptBytes(const std::string& sjis, int elem, int key)
{
    std::string out;
    out.reserve(sjis.size());
    // p is the byte's position within its own line; it restarts at 0 after each line feed, which
    // itself passes through unchanged.
    int p = 0;
    for (char ch : sjis) {
        if (ch == '\n') {
            out += '\n';
            p = 0;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(ch);
        // The result wraps modulo 256 through the char cast. With key 3 and elem 2, the bytes 0x41
        // 0x42 become 0x44 0x40.
        out += static_cast<char>((p % 2 == 0) ? c + key : c - elem);
        p++;
    }
    return out;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // Success is judged only by fopen and fclose.
    MakeParentFolders(path);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(bytes.data(), 1, bytes.size(), f);
    return fclose(f) == 0;
}

bool WriteScrambledScript(const std::string& path, const std::vector<std::string>& utf8Lines, int elem, int key)
{
    std::string text;
    for (const std::string& line : utf8Lines) {
        // Each line is converted and scrambled on its own, so positions restart per line, and its
        // line feed is added after scrambling.
        std::string sjis = ToSjis(line);
        std::string scrambled = ScrambleScriptBytes(sjis, elem, key);
        for (char c : scrambled)
            if (c == '\n' || c == '\r' || c == 0x1A) return false;
        text += scrambled + "\n";
    }
    return WriteFileBytes(path, text);
}

bool MakeVectorDatabase(int elem, int key, bool withRow)
{
    // The old file is removed first so the CREATE TABLE cannot meet an existing table; a missing
    // file makes remove fail harmlessly.
    remove("vector");
    std::string sql = "CREATE TABLE m_pass (elem INTEGER, key INTEGER);";
    if (withRow) sql += "INSERT INTO m_pass VALUES (" + std::to_string(elem) + ", " + std::to_string(key) + ");";
    return Exec("vector", sql);
}

bool AddScenarioRow(const std::string& utf8Name, int line)
{
    // The name goes in through Quote. The line number is written as a number, and the table's
    // column order is assumed to be name, then line.
    return Exec("Description",
                "INSERT INTO t_scenario VALUES (" + Quote(utf8Name) + ", " + std::to_string(line) + ");");
}

int ReadScenarioLine(const std::string& utf8Name)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    int line = -1;
    if (sqlite3_open_v2("Description", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT currentLine FROM t_scenario WHERE scriptName = ?", -1, &query, nullptr) ==
            SQLITE_OK) {
        // The name is bound as a parameter and copied by SQLite, so quotes in it need no escaping.
        // line stays -1 on any failure or when there is no row.
        sqlite3_bind_text(query, 1, utf8Name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(query) == SQLITE_ROW) line = sqlite3_column_int(query, 0);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return line;
}

std::vector<std::string> FrameRecord::Texts() const
{
    std::vector<std::string> texts;
    for (const KitDrawCall& call : draws)
        if (call.op == "DrawScaledStringWithFont" || call.op == "DrawStringDefaultFont") texts.push_back(call.text);
    return texts;
}

bool FrameRecord::Drew(const std::string& utf8) const
{
    // An exact, whole-string match against any drawn text.
    for (const std::string& text : Texts())
        if (text == utf8) return true;
    return false;
}

int FrameRecord::ImageDraws(const std::string& path) const
{
    int n = 0;
    for (const KitDrawCall& call : draws)
        if ((call.op == "DrawGraphStretched" || call.op == "DrawGraphAt") && call.path == path) n++;
    return n;
}

void PlayScreenTest::SetUp()
{
    // The current folder is saved before entering the temporary one, so TearDown can go back to
    // it.
    previousFolder = std::filesystem::current_path().string();
    folder = EnterTempGameFolder();
    // When no folder could be made, the ASSERT returns before the automation is installed.
    ASSERT_FALSE(folder.empty());
    KitAutomationInstall();
}

void PlayScreenTest::TearDown()
{
    // The kit is ended while the automation is still installed, and only then removed.
    EndLibrary();
    KitAutomationUninstall();
    // Leaving the temporary folder comes before deleting it. The error_code form of remove_all
    // reports failure without throwing.
    if (chdir(previousFolder.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

void PlayScreenTest::StartGame(const char* speed, const char* windowSize, const char* skip)
{
    GameSettingsRow row;
    row.speed = speed;
    row.windowSize = windowSize;
    row.skip = skip;
    // One settings row with the given speed, window size and skip.
    ASSERT_TRUE(MakeGameDatabases({row}));
    WriteWindowImages();
    LoadSettings();
    // fullScreen comes from the first LoadSettings; the window mode has to be set before
    // StartLibrary creates the window.
    ChangeWindowMode(fullScreen ? 0 : 1);
    ASSERT_EQ(StartLibrary(), 0);
    LoadSettings();   // the fonts need the started kit
    LoadChoiceImages();
    LoadMessageWindowImages();
    scene = SCENE_PLAY;
    inputLock = 0;   // as the title leaves it once the click that started the game is let go
    // The game's time stamps were taken on the clock of an earlier test's kit; this kit's
    // clock starts again from 0.
    lastInputTime = lastMouseMoveTime = 0;
    volumeKeyTime = scriptNameTraceTime = screenshotKeyTime = 0;
}

void PlayScreenTest::LoadScript(const std::vector<std::string>& utf8Lines)
{
    ASSERT_TRUE(WritePlainScript("./script/test.qdz7", utf8Lines));
    ASSERT_EQ(LoadScenarioScript("./script/test.qdz7", scriptStore), 0);
    scene = SCENE_PLAY;
}

void PlayScreenTest::RunFrames(int count, const InputScript& input)
{
    // Records from an earlier run are dropped, so frames holds only this run.
    frames.clear();
    KitAutomationSetInputScript([count, input](int poll, KitInjectedInput& in) {
        // Only poll 0 parks the pointer at (200, 600); later polls start from the previous poll's
        // input, and the caller's script may change it.
        if (poll == 0) {
            in.mouseX = 200;
            in.mouseY = 600;
        }
        if (input) input(poll, in);
        // Closing is requested on poll count, so polls 0 to count - 1 run normally. With count 10,
        // poll 10 closes.
        if (poll >= count) in.close = true;
    });
    // The hook captures this and appends one record per present. It is removed after the loop, so
    // later presents add nothing.
    KitAutomationSetPresentHook([this](int frame) {
        FrameRecord r;
        r.frame = frame;
        r.scene = scene;
        r.currentLine = scriptStore.currentLine;
        r.clickWait = clickWait;
        r.choicePending = choicePending;
        r.choiceUiActive = choiceUiActive;
        r.typewriterLine = typewriterLine;
        r.typewriterChars = typewriterChars;
        r.messageComplete = messageComplete;
        r.backlogOffset = backlogOffset;
        r.sliderPage = scrollSlider.page;
        r.sliderKnobY = scrollSlider.knobY;
        r.draws = KitAutomationFrameDrawLog();
        frames.push_back(std::move(r));
    });
    RunFrameLoop();
    KitAutomationSetPresentHook(nullptr);
}

void PlayScreenTest::WriteWindowImages()
{
    const char* paths[] = {
        "./01/Window_Message.png", "./01/Window_Message2.png", "./01/Click_Wait.png", "./01/Choice_Off.png",
        "./01/Log_Back.png",       "./01/Slider_Off.png",      "./01/Close_Off.png", "./01/Close_On.png",
        "./01/Bottom_Off.png",     "./01/Skip_Off.png",        "./01/Skip_Off2.png", "./01/Log_Off.png",
        "./back/white.jpg",        "./back/a.png",             "./back/b.png",        "06/messageWindow3.png",
    };
    // Each image is an 8 x 8 picture of a single colour; the first failed write stops the rest.
    for (const char* path : paths) ASSERT_TRUE(WriteSolidPng(path, 8, 8, 200, 100, 50));
}

InputScript PeriodicClicks(int first, int period, int x, int y)
{
    return [first, period, x, y](int poll, KitInjectedInput& in) {
        in.mouseX = x;
        in.mouseY = y;
        // The button is down for just one poll at a time. With first 5 and period 10, the clicks
        // come on polls 5, 15, 25 and so on.
        in.mouseButtons = (poll >= first && (poll - first) % period == 0) ? MOUSE_LEFT : 0;
    };
}
