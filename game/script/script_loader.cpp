// The script loader: reads a scrambled script file into the store, looks up how far the
// player has read it and keeps that read progress as the player goes on.
#include "game/script/script.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/core/core.h"
#include "game/save/save.h"
#include "game/settings/db.h"
#include "kit/kit.h"
#include "kit/kit_codepage.h"
#include "platform/platform.h"

ScriptStore scriptStore;
int readLine = 0;

namespace {

constexpr int kLineTextBytes = kScriptLineBytes - 1;

// Lines that an earlier load wrote; a new load only needs to empty these.
int linesInUse = 0;

// The read line as t_scenario holds it for the loaded script (as read at the load, or as
// written since); readLine runs ahead of it by the lines not yet written.
int storedReadLine = 0;
// The read progress is written once it is this many lines ahead of the stored value, and when
// the script is left: a game killed while the player reads loses at most these last few lines.
// A write (some 20 ms with the disk's sync) comes at most every kReadProgressGapMs, so that
// Ctrl-skipping, a line every 5 ms, is not slowed by it (a kill then loses the lines of 250 ms).
constexpr int kReadProgressStride = 8;
constexpr int kReadProgressGapMs = 250;
int lastProgressWriteTime = 0;
bool progressWritten = false;   // lastProgressWriteTime holds a write of this run

struct Shifts {
    uint8_t even;   // added at even positions (that is, key subtracted)
    uint8_t odd;    // added at odd positions (elem added)
};

Shifts ReadShifts()
{
    Shifts shifts{0, 0};
    Database db(kVectorDb, true);
    if (db.ok()) {
        Statement st(db, "SELECT elem, key FROM m_pass");
        if (st.ok() && st.step()) {
            shifts.odd = static_cast<uint8_t>(st.columnInt(0));
            shifts.even = static_cast<uint8_t>(-static_cast<uint8_t>(st.columnInt(1)));
            return shifts;
        }
    }
    TRACE("vectorから鍵が読めなかったから、スクリプトはそのまま読むね\n");
    return shifts;
}

// The longest prefix of line (n bytes) that ends on a character boundary.
int CharBoundaryPrefix(const char* line, int n)
{
    int i = 0;
    while (i < n) {
        int step = IsLeadByte(CP_SJIS, static_cast<unsigned char>(line[i])) ? 2 : 1;
        if (i + step > n) break;
        i += step;
    }
    return i;
}

// Restores n bytes of src into dst; pos is the line position of the first byte. Eight bytes
// at a time: a byte-wise add without carries between the bytes of a 64-bit word.
void RestoreRun(const uint8_t* src, uint8_t* dst, int n, int pos, Shifts s)
{
    int k = 0;
    if (pos & 1) {
        if (n == 0) return;
        dst[0] = static_cast<uint8_t>(src[0] + s.odd);
        k = 1;
    }
    // From here the byte at k is at an even position: the low byte of each pair takes even.
    const uint64_t pattern = (static_cast<uint64_t>(s.even) | static_cast<uint64_t>(s.odd) << 8) * 0x0001000100010001ull;
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t high = 0x8080808080808080ull;
    for (; k + 8 <= n; k += 8) {
        uint64_t a;
        memcpy(&a, src + k, 8);
        uint64_t r = ((a & low7) + (pattern & low7)) ^ ((a ^ pattern) & high);
        memcpy(dst + k, &r, 8);
    }
    for (; k < n; k++) dst[k] = static_cast<uint8_t>(src[k] + (((k - (pos & 1)) & 1) ? s.odd : s.even));
}

// Where the lines of a file go: the store's table, or a few lines for a first look at a file.
struct LineTable {
    char (*lines)[kScriptLineBytes];
    int capacity;
    bool stopWhenFull;   // a first look: the file is read no further once the table is full
};

// Builds the lines of one file into a table.
class LineBuilder {
public:
    LineBuilder(LineTable table, const std::string& name, Shifts shifts)
        : table_(table), name_(name), shifts_(shifts)
    {
    }

    // Lines built so far.
    int Count() const { return count_; }
    // The table is full and the rest of the file is not wanted.
    bool Stopped() const { return table_.stopWhenFull && count_ >= table_.capacity; }

    // Bytes of the file with no line feed among them.
    void Bytes(const uint8_t* src, int len)
    {
        int i = 0;
        while (i < len && !Stopped()) {
            if (!dropping_ && count_ < table_.capacity) {
                uint8_t* line = reinterpret_cast<uint8_t*>(table_.lines[count_]);
                int room = kLineTextBytes - pos_;
                int k = len - i < room ? len - i : room;
                RestoreRun(src + i, line + pos_, k, pos_, shifts_);
                const void* lf = memchr(line + pos_, '\n', k);
                if (lf) {
                    int j = static_cast<int>(static_cast<const uint8_t*>(lf) - (line + pos_));
                    pos_ += j;
                    i += j + 1;
                    EndLine();
                    continue;
                }
                pos_ += k;
                i += k;
                if (i < len) CutLongLine();
            } else {
                // Bytes that the store cannot take: only a restored line feed matters.
                for (; i < len; i++, pos_++) {
                    uint8_t c = static_cast<uint8_t>(src[i] + ((pos_ & 1) ? shifts_.odd : shifts_.even));
                    if (c == '\n') break;
                }
                if (i < len) {
                    i++;
                    EndLine();
                }
            }
        }
    }

    // A line feed of the file.
    void LineFeed() { EndLine(); }

    // The end of the file: a last line without its line feed is not counted.
    void Finish()
    {
        if (pos_ > 0) {
            TRACE("スクリプト%sの最後の行は改行で終わっていないから読まなかったよ\n", name_.c_str());
            if (count_ < table_.capacity) memset(table_.lines[count_], 0, kScriptLineBytes);
            pos_ = 0;
            dropping_ = false;
        }
        if (droppedLines > 0)
            TRACE("スクリプト%sは%d行を超えているから、残りの%d行は読まなかったよ\n", name_.c_str(),
                  table_.capacity, droppedLines);
    }

private:
    void CutLongLine()
    {
        char* line = table_.lines[count_];
        int keep = CharBoundaryPrefix(line, kLineTextBytes);
        memset(line + keep, 0, kScriptLineBytes - keep);
        TRACE("スクリプト%sの%d行目は長すぎるから%dバイトで切ったよ\n", name_.c_str(), count_ + 1, keep);
        dropping_ = true;
    }

    void EndLine()
    {
        if (pos_ > 0) {
            if (count_ < table_.capacity) {
                if (!dropping_) table_.lines[count_][pos_] = 0;
                count_++;
            } else {
                droppedLines++;
            }
        }
        pos_ = 0;
        dropping_ = false;
    }

    LineTable table_;
    const std::string& name_;   // the script's base name, for the traces
    Shifts shifts_;
    int count_ = 0;
    int pos_ = 0;              // bytes of the line being built (also past the cut)
    bool dropping_ = false;    // the line was cut; its rest is passed over
    int droppedLines = 0;
};

// Reads the file as the platform's text mode does: a carriage return right before a line
// feed is dropped, and a 0x1A byte ends the file. The file goes through one fixed buffer.
bool ReadTextFile(FILE* f, LineBuilder& builder)
{
    static uint8_t chunk[1 << 20];
    static const uint8_t kCarriageReturn = '\r';
    bool pendingCr = false;   // a carriage return at the end of the last chunk
    bool ended = false;
    size_t n;
    while (!ended && !builder.Stopped() && (n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        const void* eof = memchr(chunk, 0x1A, n);
        if (eof) {
            n = static_cast<size_t>(static_cast<const uint8_t*>(eof) - chunk);
            ended = true;
        }
        const uint8_t* p = chunk;
        const uint8_t* end = chunk + n;
        while (p < end && !builder.Stopped()) {
            const uint8_t* lf = static_cast<const uint8_t*>(memchr(p, '\n', static_cast<size_t>(end - p)));
            const uint8_t* segEnd = lf ? lf : end;
            if (pendingCr && !(lf && segEnd == p)) builder.Bytes(&kCarriageReturn, 1);
            pendingCr = false;
            int len = static_cast<int>(segEnd - p);
            if (len > 0 && segEnd[-1] == '\r') {
                len--;
                if (!lf) pendingCr = true;
            }
            builder.Bytes(p, len);
            if (lf) builder.LineFeed();
            p = lf ? lf + 1 : end;
        }
    }
    if (builder.Stopped()) return !ferror(f);
    if (pendingCr) builder.Bytes(&kCarriageReturn, 1);
    builder.Finish();
    return !ferror(f);
}

void ClearStore(ScriptStore& store)
{
    store.lineCount = 0;
    store.currentLine = 0;
    memset(store.name, 0, sizeof store.name);
    store.baseName.clear();
    // Lines past linesInUse were never written since the start of the run; the others are
    // emptied by their first byte (what follows a terminator is never read).
    for (int i = 0; i < linesInUse && i < kScriptMaxLines; i++) store.lines[i][0] = 0;
}

// The file name in UTF-8, the file system's and the database's encoding. False when the name
// does not fit the store or does not convert whole (a lone lead byte at its end, a byte with
// no character): a cut name would name another file. The buffer takes the largest growth (a
// one-byte katakana becomes three bytes), and the name must come back unchanged.
bool ScriptNameToUtf8(const char* fileName, std::string& utf8)
{
    size_t length = strlen(fileName);
    if (length >= kScriptLineBytes) return false;
    utf8.assign(length * 3 + 4, '\0');
    int n = ConvertStringCodePage(CP_SJIS, fileName, CP_UTF8, utf8.data(), utf8.size());
    if (n < 0) return false;
    utf8.resize(static_cast<size_t>(n));
    std::string back(length + 4, '\0');
    int m = ConvertStringCodePage(CP_UTF8, utf8.c_str(), CP_SJIS, back.data(), back.size());
    return m >= 0 && static_cast<size_t>(m) == length && memcmp(back.data(), fileName, length) == 0;
}

// A line of script text: code page 932 that converts whole, without control bytes (a tab
// aside), starting with a command's "@@". Every line of a script is a command or a label.
bool IsScriptText(const char* line)
{
    if (strncmp(line, "@@", 2) != 0) return false;
    for (const char* p = line; *p; p++)
        if (static_cast<unsigned char>(*p) < 0x20 && *p != '\t') return false;
    char utf8[3 * kScriptLineBytes];   // a one-byte katakana takes three bytes in UTF-8
    return ConvertStringCodePage(CP_SJIS, line, CP_UTF8, utf8, sizeof utf8) >= 0;
}

// The file name without its first nine characters (the folder "./script/"), for traces.
std::string ScriptBaseName(const char* fileName)
{
    return strlen(fileName) > 9 ? std::string(fileName + 9) : std::string();
}

void ReadReadLine(const char* utf8, const std::string& baseName)
{
    readLine = 0;
    int rc = 1;   // an error, until the step says otherwise
    Database db(kDescriptionDb, true);
    if (!db.ok()) TRACE("error\n\n");
    Statement st(db, "SELECT currentLine FROM t_scenario WHERE scriptName =  ?");
    if (st.ok()) {
        st.bindText(1, utf8);
        if (st.step()) {
            readLine = static_cast<int>(st.columnInt(0));
            rc = 100;
        } else if (!st.failed()) {
            rc = 101;
        }
    }
    storedReadLine = readLine;
    if (rc == 100 || rc == 101) {
        TRACE("読み込んだ既読行数は%d、\n", readLine);
        TRACE("%sの既読行数は%dだね\n", baseName.c_str(), readLine);
    } else {
        TRACE("%d?シナリオ%sの既読行数が取得できないね......\n", rc, baseName.c_str());
    }
}

} // namespace

int LoadScenarioScript(const char* fileName, ScriptStore& store)
{
    std::string baseName = ScriptBaseName(fileName);
    Shifts shifts = ReadShifts();

    if (&store == &scriptStore) StoreReadProgress();   // the script being left keeps its progress
    ClearStore(store);
    if (&store == &scriptStore) ForgetChoicePicks(fileName);
    // The file system names files in UTF-8; the game's names are code page 932.
    std::string path;
    if (!ScriptNameToUtf8(fileName, path)) {
        TRACE("スクリプトのファイル名が長すぎるか変換できないから開かないよ\n");
        scene = 0;
        return -1;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        TRACE("あれ？スクリプト%sを読み込めなかったよ\n", fileName);
        scene = 0;
        return -1;
    }
    LineBuilder builder({store.lines, kScriptMaxLines, false}, baseName, shifts);
    if (!ReadTextFile(f, builder)) TRACE("スクリプト%sは途中までしか読めなかったよ\n", fileName);
    fclose(f);

    store.lineCount = builder.Count();
    store.currentLine = 0;
    if (store.lineCount > linesInUse) linesInUse = store.lineCount;
    CopyTextBounded(store.name, sizeof store.name, fileName);
    store.baseName = baseName;

    ReadReadLine(path.c_str(), baseName);
    return 0;
}

void NoteLineReached(int line)
{
    if (line <= readLine) return;
    readLine = line;
    if (readLine - storedReadLine < kReadProgressStride) return;
    if (progressWritten && GetMilliseconds() - lastProgressWriteTime < kReadProgressGapMs) return;
    StoreReadProgress();
}

void StoreReadProgress()
{
    if (readLine <= storedReadLine || scriptStore.name[0] == '\0') return;
    // Only upward: another run of the game may have raised the row meanwhile.
    Database db(kDescriptionDb);
    Statement st(db, "UPDATE t_scenario SET currentLine = ? WHERE scriptName = ? AND currentLine < ?");
    st.bind(1, readLine).bindSjis(2, scriptStore.name).bind(3, readLine);
    st.step();
    if (!st.ok() || st.failed()) TRACE("%sの既読行数%dを保存できなかったよ\n", scriptStore.name, readLine);
    // Not retried line by line when the database refuses it; the next stride or leaving tries again.
    storedReadLine = readLine;
    lastProgressWriteTime = GetMilliseconds();
    progressWritten = true;
}

bool ScriptKeyFits(const char* fileName)
{
    std::string path;
    if (!ScriptNameToUtf8(fileName, path)) return true;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return true;
    // Only the first line is read: with any other key than the right one, its first two bytes
    // are no "@@".
    char first[1][kScriptLineBytes];
    const std::string baseName = ScriptBaseName(fileName);
    LineBuilder builder({first, 1, true}, baseName, ReadShifts());
    bool read = ReadTextFile(f, builder);
    fclose(f);
    return !read || builder.Count() == 0 || IsScriptText(first[0]);
}

void ResetScriptState()
{
    scriptStore.lineCount = 0;
    scriptStore.currentLine = 0;
    scriptStore.name[0] = '\0';
    scriptStore.baseName.clear();
    // Only the lines an earlier load wrote hold anything.
    memset(scriptStore.lines, 0, static_cast<size_t>(linesInUse) * sizeof scriptStore.lines[0]);
    linesInUse = 0;
    readLine = 0;
    storedReadLine = 0;
    lastProgressWriteTime = 0;
    progressWritten = false;
    choiceSelectLine = -1;
}
