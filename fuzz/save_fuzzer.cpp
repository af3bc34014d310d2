// Fuzzes the save data's two ways back into a game. The first byte of an input picks one:
//
// - A save slot: the input's edits change the rows of one slot in the six save tables of
//   "Description" (values of any kind: out-of-range numbers, long or invalid texts, NULL, reals,
//   blobs, missing rows, extra rows), as a damaged or crafted file can hold them; then the slot is
//   restored and the play screen runs frames with the input's clicks and keys.
// - The quick suspend and resume: the rest of the input after a short head is a script, which
//   plays as the frame loop plays it, a player clicking on once the screen stands still, up to a
//   line the head names and on until all it started is at rest; the at-sign key suspends it to
//   the title, and the resume replays it; then the play screen runs frames as above. The game
//   after the resume must be the one suspended (fuzz/resume_state.h): a difference is a
//   finding, named by the field that differs.
//
// Both run in the fuzz game folder (MARNEVO_FUZZ_GAME, a copy of the sample game made by
// fuzz/run-fuzzers), one game for the whole process, as fuzz/script_fuzzer.cpp runs it. At
// start the game plays the sample story and saves it into the first slots at points where the
// stage, the display, the effects and the CG have much to keep, so that the edits change real
// saves. Every input starts from the database as it was then, and from the state of a fresh
// start-up.
//
// Input layout (every byte that is missing reads as 0):
//   save slot:  [mode even] [slot] [steps] [frame step x steps] [edit]...
//   resume:     [mode odd] [last line] [steps] [frame step x steps] [script text]
// A frame step is three bytes (see FrameStep).
// An edit is [op] [row] [column] [value kind] [value bytes...] (see ApplyEdit).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_game.h"
#include "fuzz/resume_state.h"
#include "game/save/save.h"
#include "game/save/save_local.h"

namespace {

constexpr const char* kResumeScriptPath = "./script/fuzz.qdz7";
// The frame input steps of an input, and the frames that the play screen runs after the restore
// or the resume, at most: enough for the display to start up and a few messages to pass.
constexpr int kMaxSteps = 64;
constexpr int kMaxFrames = 240;
// Virtual milliseconds per frame: a click's input lock is let go after a few frames.
constexpr int kMillisecondsPerFrame = 30;
// A long text of a value: up to this many bytes.
constexpr size_t kLongTextBytes = 4096;
// The resume mode: the frames and lines played before the suspend, at most (the time-passed
// wipe takes 200 frames, the display's start-up some 230); the frames in which the state
// compared must stand still before the game counts as at rest; and the frames after the resume
// in which nothing may move again.
constexpr int kMaxFramesToSuspend = 3000;
constexpr int kMaxLinesToSuspend = 64;
constexpr int kStillFrames = 3;
constexpr int kFramesAfterResume = 3;

// The sample story's saves made at start: the script, the last line run before the save (the
// line of a choice, the display, the zoom window, the comm window, the run lines, the cut-in, a
// CG, the zoom and the blue tint), into slots 1, 2, ...
struct StorySave {
    const char* script;
    int lastLine;
};
constexpr StorySave kStorySaves[] = {
    {"./script/kvo.qdz7", 3},   {"./script/kvo.qdz7", 9},   {"./script/kvo.qdz7", 15},
    {"./script/kvo.qdz7", 18},  {"./script/kvo.qdz7", 33},  {"./script/kvo2.qdz7", 16},
    {"./script/kvo2.qdz7", 20}, {"./script/kvo2.qdz7", 25}, {"./script/kvo2.qdz7", 37},
    {"./script/kvo2.qdz7", 40}, {"./script/kvo2.qdz7", 48}, {"./script/kvo2.qdz7", 63},
    {"./script/kvo2.qdz7", 67},
};
constexpr int kStorySaveCount = static_cast<int>(std::size(kStorySaves));

// A save table: its name, the column of its key and the columns an edit may change. The node
// tables' saveNo is among them: a row may name another slot.
struct SaveTable {
    const char* name;
    const char* key;
    std::vector<const char*> columns;
    bool nodes;   // twenty rows per slot, keyed by NodeRowId
};
const SaveTable kTables[] = {
    {"t_save", "id", {"name", "message", "month", "day", "line", "scriptName", "Screen", "savedYmd"}, false},
    {"t_save_detail",
     "id",
     {"message", "message2", "message3", "ruby", "ruby2", "ruby3", "rubyFlg", "EffectImage", "Effect", "BGM", "attack",
      "zoom", "centerFlg", "centerWhiteFlg", "cvd", "cg"},
     false},
    {"t_usa",
     "sv_id",
     {"sp_flg", "sb_flg", "hf_flg", "ecm_flg", "arm_flg", "zw_flg", "cw_flg", "rad_flg", "eum_flg", "alartFlg", "enm_rot",
      "tag1", "tag2", "tag3", "tag4", "tag5", "com_char", "zoomTag", "enmNum", "zx", "zy", "zw", "zh"},
     false},
    {"t_gnode", "id", {"nodeId", "graphName", "saveNo"}, true},
    {"t_gvnode", "id", {"graphId", "nodeId", "bright", "x", "y", "orgx", "orgy", "mode", "saveNo"}, true},
    {"t_effect", "svId", {"dash", "past", "blue"}, false},
};
constexpr int kTableCount = static_cast<int>(std::size(kTables));

// Texts that mean something to the restore: scripts, pictures, sounds (and music marked to play
// once), CGs, the words the save tables use, and names of files that are no picture or sound at
// all. UTF-8, as the database holds texts.
const char* const kTexts[] = {
    "./script/kvo.qdz7", "./script/kvo2.qdz7", "./script/none.qdz7", "null", "NULL", "mess", "", "ミナ",
    "./07/mina_normal.png", "./07/mina_smile.png", "./07/usa_normal.png", "./07/usa_cutin.png",
    "./back/rooftop.jpg", "./back/hill_night.jpg", "./back/zoom_moon.jpg", "./back/NoData.jpg",
    "./06/rader1enemy.png", "./08/hoshi1.png", "./08/hanabi1.png", "./bgm/Hoshizora.mp3", "./bgm/Yoake.ogg",
    "./se/kira.ogg", "./missing.png", "Description", "./bgm/BgmList_1.txt", "./save", ".", "0", "1", "-1",
    "2147483648", "1e999", "あ$い$う", "@@message,a$b$c", "「やった！　日が暮れたら丘の上でね！」",
    "./bgm/Yoake.ogg,noLoop",
};
constexpr int kTextCount = static_cast<int>(std::size(kTexts));

// The fuzz bytes, read front to back; past the end every byte reads as 0.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int64_t bytes(int n)
    {
        uint64_t v = 0;
        for (int i = 0; i < n; i++) v |= static_cast<uint64_t>(byte()) << (8 * i);
        // Sign-extended from n bytes.
        int shift = 64 - 8 * n;
        return shift > 0 ? static_cast<int64_t>(v << shift) >> shift : static_cast<int64_t>(v);
    }
    std::string text(size_t n)
    {
        n = std::min(n, size_ - std::min(at_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }
    std::string rest() { return text(size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// One step of the frame inputs: an action byte and the pointer's place (x, y). Action 0 lets
// eight frames pass with no button or key down (the display's start-up, a wipe or a click's
// input lock take that long); any other action is one frame with, by its bits: 0-1 a left
// click, Enter or a wheel notch (bit 2 its direction), 3 the right button, 4 Ctrl, 5 the A key,
// 6 the E key, 7 the at-sign key. x and y are window pixels, y from 216 up below the window:
// clicks in the band at the top (in a window this small, the whole of it) do nothing.
struct FrameStep {
    uint8_t action;
    uint8_t x, y;
};
constexpr int kIdleFrames = 8;

KitInjectedInput frameInput;

void SetFrameInput(FrameStep step)
{
    const uint8_t b = step.action;
    frameInput = KitInjectedInput();
    frameInput.mouseX = step.x % (fuzz_game::kWindowWidth + 1);
    frameInput.mouseY = step.y < 216 ? step.y % (fuzz_game::kWindowHeight + 1) : 100;
    switch (b & 3) {
    case 1: frameInput.mouseButtons |= MOUSE_LEFT; break;
    case 2: frameInput.keys[KEY_RETURN] = 1; break;
    case 3: frameInput.wheel = (b & 4) ? 1 : -1; break;
    default: break;
    }
    if (b & 8) frameInput.mouseButtons |= MOUSE_RIGHT;
    if (b & 16) frameInput.keys[KEY_LCONTROL] = 1;
    if (b & 32) frameInput.keys[KEY_A] = 1;
    if (b & 64) frameInput.keys[KEY_E] = 1;
    if (b & 128) frameInput.keys[KEY_AT] = 1;
}

// The title leaves for the play screen with the suspended game, as its at-sign key does, after
// what its entry does to the game: a pending choice dropped, the stage and the message emptied.
void ResumeFromTitle()
{
    LoadChoiceImages();
    ClearImageTable();
    ClearStageSlots();
    LoadMessageWindowImages();
    ResumeSuspendedGame();
    suspendedGame = 0;
    scene = SCENE_PLAY;
    lastInputTime = GetMilliseconds();
    inputLock = 1;
}

// The play screen's frames with the frame inputs, as the frame loop runs them (without its
// pause and present), at most kMaxFrames. The at-sign key suspends to the title, where the game
// is resumed at once; any other way off the play screen and its backlog view ends the play.
void PlayFrames(const std::vector<FrameStep>& steps)
{
    int framesLeft = kMaxFrames;
    for (FrameStep step : steps) {
        SetFrameInput(step);
        for (int f = step.action == 0 ? kIdleFrames : 1; f > 0 && framesLeft > 0; f--, framesLeft--) {
            if (scene == SCENE_TITLE && suspendedGame) ResumeFromTitle();
            if (scene != SCENE_PLAY && scene != SCENE_BACKLOG) return;
            ProcessWindowMessages();
            KitAutomationClearDrawLog();
            fuzz_game::ComposeFrameOrReport();
            KitAutomationAdvanceClock(kMillisecondsPerFrame);
        }
    }
}

std::vector<FrameStep> ReadFrameSteps(ByteReader& in)
{
    int count = in.byte() % (kMaxSteps + 1);
    std::vector<FrameStep> steps;
    for (int i = 0; i < count; i++) {
        FrameStep step;
        step.action = in.byte();
        step.x = in.byte();
        step.y = in.byte();
        steps.push_back(step);
    }
    return steps;
}

// The row an edit names: the slot's own (for a node table its row k), or now and then the row
// of another slot or an id that no slot owns.
int64_t EditRowId(const SaveTable& table, int slotId, uint8_t b)
{
    if (b < 240) return table.nodes ? NodeRowId(slotId, b % 20) : slotId;
    static const int64_t kOtherIds[16] = {0, -1, 101, 2001, INT32_MAX, INT32_MIN, 1, 100, 20, 21, 1980, 1981,
                                          2000, static_cast<int64_t>(INT32_MAX) + 1, INT64_MIN, INT64_MAX};
    return kOtherIds[b - 240];
}

// A text value: one of kTexts, raw bytes (maybe no valid UTF-8) or a long repetition.
std::string EditText(ByteReader& in, uint8_t kind)
{
    switch (kind) {
    case 0: return kTexts[in.byte() % kTextCount];
    case 1: return in.text(in.byte());
    default: {
        std::string unit = (in.byte() & 1) ? in.text(1 + in.byte() % 8) : kTexts[in.byte() % kTextCount];
        if (unit.empty()) unit = "x";
        size_t length = std::min(kLongTextBytes, static_cast<size_t>(64) * (1 + in.byte() % 64));
        std::string s;
        while (s.size() < length) s += unit;
        return s;
    }
    }
}

// One edit of the save tables. op: the table (op % 6) and the action ((op / 6) % 6: 0-3 set a
// column, 4 delete the row, 5 put a row of the table's defaults in its place); then the row,
// and for a set the column and the value: kind % 9 gives a small, a 32-bit or a 64-bit
// integer, a text of kTexts, raw bytes, NULL, a real, a blob or a long text.
void ApplyEdit(Database& db, ByteReader& in, int slotId)
{
    uint8_t op = in.byte();
    const SaveTable& table = kTables[op % kTableCount];
    int action = (op / kTableCount) % 6;
    int64_t row = EditRowId(table, slotId, in.byte());
    std::string where = std::string(" WHERE ") + table.key + " = ?";
    if (action == 4) {
        Statement st(db, (std::string("DELETE FROM ") + table.name + where).c_str());
        st.bind(1, row).step();
        return;
    }
    if (action == 5) {
        std::string sql = std::string("INSERT OR REPLACE INTO ") + table.name + " (" + table.key +
                          (table.nodes ? ", saveNo) VALUES (?, ?)" : ") VALUES (?)");
        Statement st(db, sql.c_str());
        st.bind(1, row);
        if (table.nodes) st.bind(2, slotId);
        st.step();
        return;
    }
    const char* column = table.columns[in.byte() % table.columns.size()];
    std::string set = std::string("UPDATE ") + table.name + " SET " + column + " = ";
    uint8_t kind = in.byte() % 9;
    int64_t number = 0;
    std::string text;
    switch (kind) {
    case 0: number = static_cast<int8_t>(in.byte()); break;
    case 1: number = in.bytes(4); break;
    case 2: number = in.bytes(8); break;
    case 3: text = EditText(in, 0); break;
    case 4: text = EditText(in, 1); break;
    case 5: break;
    case 6: number = static_cast<int16_t>(in.bytes(2)); break;
    case 7: text = EditText(in, 1); break;
    default: text = EditText(in, 2); break;
    }
    const char* value = kind == 5 ? "NULL" : kind == 6 ? "CAST(? AS REAL) / 8" : kind == 7 ? "CAST(? AS BLOB)" : "?";
    Statement st(db, (set + value + where).c_str());
    int parameter = 1;
    if (kind == 3 || kind == 4 || kind == 7 || kind == 8) st.bindText(parameter++, text.c_str());
    else if (kind != 5) st.bind(parameter++, number);
    st.bind(parameter, row).step();
}

// The slot an input restores: mostly one of the story's saves, now and then an empty slot, the
// last one among them.
int InputSlot(uint8_t b)
{
    if (b < 224) return 1 + b % (kStorySaveCount + 3);
    return kSaveSlotCount - (b - 224) % 16;
}

void RunSaveSlot(ByteReader& in)
{
    int slotId = InputSlot(in.byte());
    std::vector<FrameStep> frames = ReadFrameSteps(in);
    {
        Database db(kDescriptionDb);
        db.exec("BEGIN");
        while (!in.done()) ApplyEdit(db, in, slotId);
        db.exec("COMMIT");
    }
    scene = SCENE_LOAD;
    if (!RestoreSaveSlot(scriptStore, slotId)) return;
    scene = SCENE_PLAY;
    PlayFrames(frames);
}

// The pointer of the resume mode's frames: below the window, away from its buttons and out of
// the band at the top where clicks do nothing.
KitInjectedInput PointerBelowWindow()
{
    KitInjectedInput input;
    input.mouseX = fuzz_game::kWindowWidth / 2;
    input.mouseY = 100;
    return input;
}

// A BGM played once that would end within the frames after the resume that are compared: it
// would end there as it would have without the suspend, and the compare would take its end for
// a difference. The game is not at rest until it has more left or has ended.
bool OnceBgmEndsSoon()
{
    if (IsSoundPlaying(bgmHandle) != 1 || IsSoundLooping(bgmHandle) == 1) return false;
    return GetSoundLength(bgmHandle) - GetSoundPosition(bgmHandle) <= (kFramesAfterResume + 2) * kMillisecondsPerFrame;
}

// Plays the loaded script as the frame loop does, as a player who waits until the screen stands
// still: then a click goes on from a message and a choice takes a box by the frames played.
// Once the line lastLine has run (or the script's end, or the bound on lines) no line runs, and
// frames pass until all that the lines started is at rest. True at rest on the play screen.
bool PlayToRest(int lastLine)
{
    const int linesBefore = fuzz_game::linesRun;
    std::string last;
    int still = 0;
    bool rest = false;
    for (int frame = 0; frame < kMaxFramesToSuspend && scene == SCENE_PLAY; frame++) {
        const int line = scriptStore.currentLine;
        const bool over =
            line > lastLine || line < 0 || line >= scriptStore.lineCount ||
                          fuzz_game::linesRun - linesBefore >= kMaxLinesToSuspend;
        std::string now = resume_state::Text(resume_state::Capture());
        still = now == last ? still + 1 : 0;
        last.swap(now);
        rest = still >= kStillFrames && !sequenceWait && !chimeHold && !timePassedOn && !bgmFading &&
               StageAtRest() && messageComplete && !OnceBgmEndsSoon();
        if (over && rest) break;
        frameInput = PointerBelowWindow();
        if (!over && rest) {
            if (choicePending) {
                TakeChoice(1 + frame % 3);
                if (choicePending) TakeChoice(1);
            } else if (clickWait == 1 && !inputLock && GetMilliseconds() - lastInputTime > 200) {
                frameInput.mouseButtons = MOUSE_LEFT;
            }
        }
        ProcessWindowMessages();
        const int wait = clickWait;
        if (over) clickWait = 1;
        KitAutomationClearDrawLog();
        fuzz_game::ComposeFrameOrReport();
        if (over && scene == SCENE_PLAY) clickWait = wait;
        KitAutomationAdvanceClock(kMillisecondsPerFrame);
        rest = false;
    }
    frameInput = PointerBelowWindow();
    return rest && scene == SCENE_PLAY;
}

// The at-sign key suspends to the title; a while later the title resumes. True when the game
// is back on the play screen.
bool SuspendAndResume()
{
    PlayFrames({{128, 0, 0}});
    KitAutomationAdvanceClock(500);
    if (scene != SCENE_TITLE || !suspendedGame) return false;
    ResumeFromTitle();
    return scene == SCENE_PLAY;
}

// The first difference of the resumed game from the suspended one, after each of the first
// frames after the resume (the first is the one in which the title left for the play screen,
// which draws the play screen already): nothing may differ, and nothing may move again. Empty
// when there is none.
std::string ResumeDifference(const resume_state::Fields& suspended)
{
    std::string difference;
    for (int f = 0; difference.empty() && f < kFramesAfterResume && scene == SCENE_PLAY; f++) {
        frameInput = PointerBelowWindow();
        ProcessWindowMessages();
        fuzz_game::ComposeWaitingFrame();
        KitAutomationAdvanceClock(kMillisecondsPerFrame);
        difference = resume_state::Difference(suspended, resume_state::Capture());
    }
    return difference;
}

// Plays the script to rest, suspends and resumes it, then plays the frame steps. A resumed game
// that differs from the suspended one is a finding, named by the field that differs.
void RunQuickResume(ByteReader& in)
{
    int lastLine = in.byte();
    std::vector<FrameStep> frames = ReadFrameSteps(in);
    std::string script = in.rest();
    if (!fuzz_game::WriteScrambled(kResumeScriptPath, reinterpret_cast<const uint8_t*>(script.data()),
                                   script.size()))
        return;
    if (LoadScenarioScript(kResumeScriptPath, scriptStore) == 0) {
        scene = SCENE_PLAY;
        if (PlayToRest(lastLine)) {
            const resume_state::Fields suspended = resume_state::Capture();
            if (SuspendAndResume()) {
                const std::string difference = ResumeDifference(suspended);
                if (!difference.empty())
                    fuzz_game::reportFinding(("the resumed game differs from the suspended one in " + difference).c_str(),
                                             nullptr);
                PlayFrames(frames);
            }
        }
    }
    // The next input finds no script of this one.
    remove(kResumeScriptPath);
}

// Saves the sample story into the first slots (see kStorySaves).
void SaveStory()
{
    for (int k = 0; k < kStorySaveCount; k++) {
        ResetGameState();
        if (LoadScenarioScript(kStorySaves[k].script, scriptStore) != 0) continue;
        scene = SCENE_PLAY;
        fuzz_game::PlayScriptLines(1000, kStorySaves[k].lastLine);
        if (scene == SCENE_PLAY) WriteSaveSlot(k + 1);
    }
    ResetGameState();
}

} // namespace

// Starts the game in the folder, saves the story and makes it ready for SaveFuzzerRun.
void SaveFuzzerStart(const char* folder)
{
    fuzz_game::StartGame(folder, "save_fuzzer");
    SaveStory();
    // Every input starts from the database as the story's saves left it, and leaves it so.
    fuzz_game::KeepDatabase();
    KitAutomationSetInputScript([](int, KitInjectedInput& input) { input = frameInput; });
}

// Plays the bytes as a damaged save or a suspended script from the state of a fresh start-up.
// Afterwards the kit's trace lines hold those of this run, its draw log the last frame's draws
// and the back buffer the last frame.
void SaveFuzzerRun(const uint8_t* data, size_t size)
{
    ResetGameState();
    // The return to the title in that reset stores the read progress that the input before
    // reached: the database is put back after it, too.
    fuzz_game::PutBackDatabase();
    KitAutomationClearRecords();
    KitAutomationSetClock(fuzz_game::clockAtStart);
    fuzz_game::GuardScriptLines();
    // The screen as the load screen leaves it: an input whose save is refused draws no frame.
    ClearDrawTarget();
    frameInput = KitInjectedInput();
    ProcessWindowMessages();   // no key or button left down by the input before
    inputLock = 0;
    atKeyHeld = 0;
    ByteReader in(data, size);
    if (in.byte() % 2 == 0) RunSaveSlot(in);
    else RunQuickResume(in);
    fuzz_game::ReadBackBuffer();
    // The next input, in this run or in another, finds the files as this one found them.
    fuzz_game::PutBackDatabase();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_game::UseHeadlessDrivers();
    SaveFuzzerStart(getenv("MARNEVO_FUZZ_GAME"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SaveFuzzerRun(data, size);
    return 0;
}
