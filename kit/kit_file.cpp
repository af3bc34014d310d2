// The kit's file layer: the stream-function table with its thunks, and the plain set that
// reads ordinary files.
#include "kit/kit_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/arc_local.h"
#include "archive/archive.h"
#include "kit/kit_codepage.h"

namespace {

// ---- Path conversion --------------------------------------------------------------------

size_t Utf16Length(const char16_t* s)
{
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

std::string Utf16ToUtf8(const char16_t* path)
{
    std::vector<char> buffer(Utf16Length(path) * 3 + 4);
    ConvertCodePageBuffer(CP_UTF16LE, path, Utf16Length(path) * 2, CP_UTF8, buffer.data(), buffer.size());
    return buffer.data();
}

void Utf8ToUtf16(const char* text, char16_t* out, size_t units)
{
    ConvertCodePageBuffer(CP_UTF8, text, strlen(text), CP_UTF16LE, out, units * 2);
}

// ---- Plain file records -----------------------------------------------------------------

struct PlainFile {
    int fd = -1;
    bool atEnd = false;
};

struct PlainSearch {
    DIR* dir = nullptr;
    std::string folder;
    std::string pattern;
};

std::mutex plainLock;
std::vector<PlainFile> plainFiles;        // stream handle = index + 1
std::vector<PlainSearch> plainSearches;   // search handle = index

PlainFile* FindPlainFile(StreamHandle h)
{
    if (h == 0 || h > plainFiles.size() || plainFiles[h - 1].fd < 0) return nullptr;
    return &plainFiles[h - 1];
}

void FillFindRecord(const std::string& folder, const char* name, FileFindRecord* out)
{
    memset(out, 0, sizeof *out);
    Utf8ToUtf16(name, out->name, 260);
    struct stat st;
    std::string full = folder.empty() ? name : folder + "/" + name;
    if (stat(full.c_str(), &st) != 0) return;
    out->directory = S_ISDIR(st.st_mode) ? 1 : 0;
    out->size = st.st_size;
    LocalTimeFields(st.st_ctime, out->creationTime);
    LocalTimeFields(st.st_mtime, out->lastWriteTime);
}

// Reads the next entry of a search that matches its pattern; false at the end.
bool NextMatch(PlainSearch& s, FileFindRecord* out)
{
    while (dirent* e = readdir(s.dir)) {
        if (fnmatch(s.pattern.c_str(), e->d_name, 0) == 0) {
            FillFindRecord(s.folder, e->d_name, out);
            return true;
        }
    }
    return false;
}

const StreamFunctionTable kPlainSet = {
    PlainFileOpen,        PlainFileClose,    PlainFileTell,      PlainFileSeek,     PlainFileRead,
    PlainFileEof,         PlainFileIdleCheck, PlainChangeDirectory, PlainGetDirectory, PlainGetDirectoryN,
    PlainFindFirst,       PlainFindNext,     PlainFindClose,
};

// The archive-aware set: the default while archives are on (from program start).
const StreamFunctionTable kArchiveSet = {
    ArcStreamOpen,      ArcStreamClose,     ArcStreamTell,  ArcStreamSeek,   ArcStreamRead,
    ArcStreamEof,       ArcStreamIdleCheck, ArcStreamChDir, ArcStreamGetDir, ArcStreamGetDirN,
    ArcStreamFindFirst, ArcStreamFindNext,  ArcStreamFindClose,
};

StreamFunctionTable streamTable = kArchiveSet;
FileStreamTable fileStreamThunks = {StreamTellThunk, StreamSeekThunk, StreamReadThunk,
                                    StreamEofThunk,  StreamIdleCheckThunk, StreamCloseThunk};
FileStreamTable memoryStreamThunks = {MemoryStreamTell, MemoryStreamSeek,      MemoryStreamRead,
                                      MemoryStreamEof,  MemoryStreamIdleCheck, MemoryStreamClose};

} // namespace

void LocalTimeFields(int64_t unixSeconds, int six[6])
{
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm tm;
    if (!localtime_r(&t, &tm)) {
        memset(six, 0, 6 * sizeof(int));
        return;
    }
    six[0] = tm.tm_year + 1900;
    six[1] = tm.tm_mon + 1;
    six[2] = tm.tm_mday;
    six[3] = tm.tm_hour;
    six[4] = tm.tm_min;
    six[5] = tm.tm_sec;
}

// ---- Plain set ----------------------------------------------------------------------------

StreamHandle PlainFileOpen(const char16_t* path, int, int, int)
{
    if (!path) return 0;
    std::string p = Utf16ToUtf8(path);
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    std::lock_guard<std::mutex> guard(plainLock);
    for (size_t i = 0; i < plainFiles.size(); i++) {
        if (plainFiles[i].fd < 0) {
            plainFiles[i] = PlainFile{fd, false};
            return static_cast<StreamHandle>(i + 1);
        }
    }
    plainFiles.push_back(PlainFile{fd, false});
    return static_cast<StreamHandle>(plainFiles.size());
}

int PlainFileClose(StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(plainLock);
    PlainFile* f = FindPlainFile(stream);
    if (!f) return -1;
    close(f->fd);
    f->fd = -1;
    return 0;
}

int64_t PlainFileTell(StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(plainLock);
    PlainFile* f = FindPlainFile(stream);
    return f ? static_cast<int64_t>(lseek(f->fd, 0, SEEK_CUR)) : -1;
}

int PlainFileSeek(StreamHandle stream, int64_t offset, int origin)
{
    std::lock_guard<std::mutex> guard(plainLock);
    PlainFile* f = FindPlainFile(stream);
    if (!f || origin < 0 || origin > 2) return -1;
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (lseek(f->fd, offset, whence[origin]) < 0) return -1;
    f->atEnd = false;
    return 0;
}

size_t PlainFileRead(void* buffer, size_t elementSize, size_t count, StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(plainLock);
    PlainFile* f = FindPlainFile(stream);
    if (!f || !buffer || elementSize == 0 || count == 0) return 0;
    if (count > SIZE_MAX / elementSize) return 0;
    size_t want = elementSize * count;
    size_t got = 0;
    char* out = static_cast<char*>(buffer);
    while (got < want) {
        ssize_t n = read(f->fd, out + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            f->atEnd = true;
            break;
        }
        got += static_cast<size_t>(n);
    }
    // Whole elements only; a partial element at the end is given back to the file.
    size_t whole = got / elementSize;
    if (whole * elementSize != got) lseek(f->fd, -static_cast<off_t>(got - whole * elementSize), SEEK_CUR);
    return whole;
}

int64_t PlainFileReadAt(StreamHandle stream, void* buffer, size_t size, int64_t offset)
{
    int fd;
    {
        std::lock_guard<std::mutex> guard(plainLock);
        PlainFile* f = FindPlainFile(stream);
        if (!f || offset < 0) return -1;
        fd = f->fd;
    }
    size_t got = 0;
    char* out = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = pread(fd, out + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

int64_t PlainFileSize(StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(plainLock);
    PlainFile* f = FindPlainFile(stream);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int PlainFileEof(StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(plainLock);
    PlainFile* f = FindPlainFile(stream);
    return f && f->atEnd ? -1 : 0;
}

int PlainFileIdleCheck(StreamHandle)
{
    return 1;   // plain reads are synchronous
}

int PlainChangeDirectory(const char16_t* path)
{
    return path && chdir(Utf16ToUtf8(path).c_str()) == 0 ? 0 : -1;
}

int PlainGetDirectory(char16_t* buffer)
{
    return PlainGetDirectoryN(buffer, 260);
}

int PlainGetDirectoryN(char16_t* buffer, size_t size)
{
    if (!buffer || size == 0) return -1;
    buffer[0] = 0;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return -1;
    // A directory cut to fit would name another folder (and route to another archive): one
    // that does not fit is refused. UTF-16 never needs more units than UTF-8 has bytes.
    char16_t wide[sizeof cwd];
    int bytes = ConvertCodePageBuffer(CP_UTF8, cwd, strlen(cwd), CP_UTF16LE, wide, sizeof wide);
    if (bytes < 0 || static_cast<size_t>(bytes) / 2 + 1 > size) return -1;
    memcpy(buffer, wide, static_cast<size_t>(bytes) + 2);
    return 0;
}

FindHandle PlainFindFirst(const char16_t* pattern, FileFindRecord* out)
{
    if (!pattern || !out) return -1;
    std::string p = Utf16ToUtf8(pattern);
    size_t slash = p.find_last_of('/');
    PlainSearch s;
    s.folder = slash == std::string::npos ? "." : p.substr(0, slash);
    s.pattern = slash == std::string::npos ? p : p.substr(slash + 1);
    s.dir = opendir(s.folder.c_str());
    if (!s.dir) return -1;
    if (!NextMatch(s, out)) {
        closedir(s.dir);
        return -1;
    }
    std::lock_guard<std::mutex> guard(plainLock);
    for (size_t i = 0; i < plainSearches.size(); i++) {
        if (!plainSearches[i].dir) {
            plainSearches[i] = s;
            return static_cast<FindHandle>(i);
        }
    }
    plainSearches.push_back(s);
    return static_cast<FindHandle>(plainSearches.size() - 1);
}

int PlainFindNext(FindHandle search, FileFindRecord* out)
{
    std::lock_guard<std::mutex> guard(plainLock);
    if (search < 0 || static_cast<size_t>(search) >= plainSearches.size() || !plainSearches[search].dir || !out)
        return -1;
    return NextMatch(plainSearches[search], out) ? 0 : -1;
}

int PlainFindClose(FindHandle search)
{
    std::lock_guard<std::mutex> guard(plainLock);
    if (search < 0 || static_cast<size_t>(search) >= plainSearches.size() || !plainSearches[search].dir) return -1;
    closedir(plainSearches[search].dir);
    plainSearches[search] = PlainSearch{};
    return 0;
}

const StreamFunctionTable& PlainStreamFunctions()
{
    return kPlainSet;
}

// ---- Memory streams ---------------------------------------------------------------------

namespace {

struct MemoryStream {
    const unsigned char* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
    bool atEnd = false;
    bool open = false;
};

std::mutex memoryLock;
std::vector<MemoryStream> memoryStreams;   // handle = index + 1

MemoryStream* FindMemoryStream(StreamHandle h)
{
    if (h == 0 || h > memoryStreams.size() || !memoryStreams[h - 1].open) return nullptr;
    return &memoryStreams[h - 1];
}

} // namespace

StreamHandle MemoryStreamOpen(const void* data, size_t size)
{
    if (!data && size > 0) return 0;
    std::lock_guard<std::mutex> guard(memoryLock);
    MemoryStream s;
    s.data = static_cast<const unsigned char*>(data);
    s.size = static_cast<int64_t>(size);
    s.open = true;
    for (size_t i = 0; i < memoryStreams.size(); i++) {
        if (!memoryStreams[i].open) {
            memoryStreams[i] = s;
            return static_cast<StreamHandle>(i + 1);
        }
    }
    memoryStreams.push_back(s);
    return static_cast<StreamHandle>(memoryStreams.size());
}

int64_t MemoryStreamTell(StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(memoryLock);
    MemoryStream* s = FindMemoryStream(stream);
    return s ? s->position : -1;
}

int MemoryStreamSeek(StreamHandle stream, int64_t offset, int origin)
{
    std::lock_guard<std::mutex> guard(memoryLock);
    MemoryStream* s = FindMemoryStream(stream);
    if (!s) return -1;
    int64_t base = origin == 1 ? s->position : origin == 2 ? s->size : 0;
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) target = offset > 0 ? s->size : 0;
    s->position = target < 0 ? 0 : target > s->size ? s->size : target;
    s->atEnd = false;
    return 0;
}

size_t MemoryStreamRead(void* buffer, size_t elementSize, size_t count, StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(memoryLock);
    MemoryStream* s = FindMemoryStream(stream);
    if (!s || !buffer || elementSize == 0 || count == 0 || count > SIZE_MAX / elementSize) return 0;
    size_t left = static_cast<size_t>(s->size - s->position);
    size_t want = elementSize * count;
    size_t whole = (want <= left ? want : left) / elementSize;
    if (whole < count) s->atEnd = true;
    memcpy(buffer, s->data + s->position, whole * elementSize);
    s->position += static_cast<int64_t>(whole * elementSize);
    return whole;
}

int MemoryStreamEof(StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(memoryLock);
    MemoryStream* s = FindMemoryStream(stream);
    return s && s->atEnd ? -1 : 0;
}

int MemoryStreamIdleCheck(StreamHandle)
{
    return 1;
}

int MemoryStreamClose(StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(memoryLock);
    MemoryStream* s = FindMemoryStream(stream);
    if (!s) return -1;
    *s = MemoryStream{};
    return 0;
}

// ---- The table and its thunks -------------------------------------------------------------

namespace {

int noArchive;                 // 0: archives in use (from program start)
int fileAccessStarted;
int fileHandleTypeRegistered;
NarrowStreamFunctionTable userTable;
char16_t startDirectory[3072];
int narrowCodePage = CP_SJIS;
int wideCodePage = CP_UTF16LE;

std::mutex logLock;
std::vector<std::string> logLines;

const StreamFunctionTable& DefaultSet()
{
    return noArchive ? kPlainSet : kArchiveSet;
}

// ---- Adapters for a table of narrow-path functions ----

constexpr size_t kNarrowPathBytes = 1536;

bool ToNarrow(const char16_t* path, char* out)
{
    if (!path) return false;
    return ConvertCodePageBuffer(wideCodePage, path, Utf16Length(path) * 2, narrowCodePage, out, kNarrowPathBytes) >= 0;
}

void NarrowToWide(const char* text, char16_t* out, size_t units)
{
    if (ConvertCodePageBuffer(narrowCodePage, text, strlen(text), wideCodePage, out, units * 2) < 0 && units > 0)
        out[0] = 0;
}

void FromNarrowRecord(const NarrowFileFindRecord& in, FileFindRecord* out)
{
    memset(out, 0, sizeof *out);
    char name[sizeof in.name + 1];
    memcpy(name, in.name, sizeof in.name);
    name[sizeof in.name] = 0;
    NarrowToWide(name, out->name, 260);
    out->directory = in.directory;
    out->size = in.size;
    memcpy(out->creationTime, in.creationTime, sizeof out->creationTime);
    memcpy(out->lastWriteTime, in.lastWriteTime, sizeof out->lastWriteTime);
}

StreamHandle AdaptOpen(const char16_t* path, int readCache, int ignored, int async)
{
    char narrow[kNarrowPathBytes];
    if (!ToNarrow(path, narrow)) return 0;
    return userTable.open(narrow, readCache, ignored, async);
}

int AdaptChangeDirectory(const char16_t* path)
{
    char narrow[kNarrowPathBytes];
    if (!ToNarrow(path, narrow)) return -1;
    return userTable.changeDirectory(narrow);
}

int AdaptGetDirectoryN(char16_t* buffer, size_t size)
{
    char narrow[kNarrowPathBytes * 2] = {};
    int result = userTable.getDirectoryN ? userTable.getDirectoryN(narrow, sizeof narrow - 1)
                                         : userTable.getDirectory(narrow);
    narrow[sizeof narrow - 1] = 0;
    NarrowToWide(narrow, buffer, size);
    return result;
}

int AdaptGetDirectory(char16_t* buffer)
{
    return AdaptGetDirectoryN(buffer, 2147483647);
}

FindHandle AdaptFindFirst(const char16_t* pattern, FileFindRecord* out)
{
    char narrow[kNarrowPathBytes];
    if (!ToNarrow(pattern, narrow)) return -1;
    NarrowFileFindRecord record{};
    FindHandle h = userTable.findFirst(narrow, &record);
    if (h != -1 && out) FromNarrowRecord(record, out);
    return h;
}

int AdaptFindNext(FindHandle search, FileFindRecord* out)
{
    NarrowFileFindRecord record{};
    int result = userTable.findNext(search, &record);
    if (result == 0 && out) FromNarrowRecord(record, out);
    return result;
}

int AdaptClose(StreamHandle s) { return userTable.close(s); }
int64_t AdaptTell(StreamHandle s) { return userTable.tell(s); }
int AdaptSeek(StreamHandle s, int64_t offset, int origin) { return userTable.seek(s, offset, origin); }
size_t AdaptRead(void* b, size_t e, size_t c, StreamHandle s) { return userTable.read(b, e, c, s); }
int AdaptEof(StreamHandle s) { return userTable.eof(s); }
int AdaptIdleCheck(StreamHandle s) { return userTable.idleCheck(s); }
int AdaptFindClose(FindHandle h) { return userTable.findClose(h); }

} // namespace

StreamFunctionTable* GetStreamFunctionTable()
{
    return &streamTable;
}

FileStreamTable* GetFileStreamThunkTable()
{
    return &fileStreamThunks;
}

FileStreamTable* GetMemoryStreamThunkTable()
{
    return &memoryStreamThunks;
}

StreamHandle StreamOpenThunk(const char16_t* path, int readCache, int ignored, int async)
{
    return streamTable.open(path, readCache, ignored, async);
}
int StreamCloseThunk(StreamHandle stream) { return streamTable.close(stream); }
int64_t StreamTellThunk(StreamHandle stream) { return streamTable.tell(stream); }
int StreamSeekThunk(StreamHandle stream, int64_t offset, int origin) { return streamTable.seek(stream, offset, origin); }
size_t StreamReadThunk(void* buffer, size_t elementSize, size_t count, StreamHandle stream)
{
    return streamTable.read(buffer, elementSize, count, stream);
}
int StreamEofThunk(StreamHandle stream) { return streamTable.eof(stream); }
int StreamIdleCheckThunk(StreamHandle stream) { return streamTable.idleCheck(stream); }
int StreamChDirThunk(const char16_t* path) { return streamTable.changeDirectory(path); }

int StreamGetDirThunk(char16_t* buffer, size_t size)
{
    if (streamTable.getDirectoryN) return streamTable.getDirectoryN(buffer, size);
    return streamTable.getDirectory(buffer);
}

void SetStreamFunctionTable(const StreamFunctionTable* table)
{
    streamTable = table ? *table : DefaultSet();
}

void SetFileAccessFunctions(const NarrowStreamFunctionTable* table)
{
    if (!table) {
        SetStreamFunctionTable(nullptr);
        return;
    }
    userTable = *table;
    streamTable = StreamFunctionTable{
        AdaptOpen, AdaptClose,          AdaptTell,         AdaptSeek,           AdaptRead,
        AdaptEof,  AdaptIdleCheck,      AdaptChangeDirectory, AdaptGetDirectory, AdaptGetDirectoryN,
        AdaptFindFirst, AdaptFindNext,  AdaptFindClose,
    };
}

int IsDefaultStreamTable()
{
    const StreamFunctionTable& d = DefaultSet();
    const StreamFunctionTable& t = streamTable;
    return t.open == d.open && t.close == d.close && t.tell == d.tell && t.seek == d.seek && t.read == d.read &&
                   t.eof == d.eof && t.changeDirectory == d.changeDirectory && t.getDirectory == d.getDirectory &&
                   t.getDirectoryN == d.getDirectoryN && t.findFirst == d.findFirst && t.findNext == d.findNext &&
                   t.findClose == d.findClose
               ? 1
               : 0;
}

int SetUseArchive(int use)
{
    int flag = use == 0 ? 1 : 0;
    if (flag == noArchive) return 0;
    bool wasDefault = IsDefaultStreamTable() == 1;
    noArchive = flag;
    // A table that a program installed itself stays.
    if (wasDefault) SetStreamFunctionTable(nullptr);
    return 0;
}

void SetArchiveExtension(const char* text)
{
    char16_t wide[1024] = {};
    if (text && ConvertCodePageBuffer(narrowCodePage, text, strlen(text), wideCodePage, wide, sizeof wide) < 0)
        wide[0] = 0;
    ArcSetExtension(wide);
}

void SetArchiveKeyString(const char* key)
{
    ArcSetKeyString(key);
}

void ReleaseFileHandleRecord(StreamHandle stream)
{
    if (stream) streamTable.close(stream);
}

int InitializeFileAccess()
{
    if (fileAccessStarted) return -1;
    WriteLogLine("ファイルアクセス処理の初期化...");
    fileHandleTypeRegistered = 1;   // "File" records: at most 32768, closed by ReleaseFileHandleRecord
    fileStreamThunks = {StreamTellThunk, StreamSeekThunk, StreamReadThunk,
                        StreamEofThunk,  StreamIdleCheckThunk, StreamCloseThunk};
    memoryStreamThunks = {MemoryStreamTell, MemoryStreamSeek,      MemoryStreamRead,
                          MemoryStreamEof,  MemoryStreamIdleCheck, MemoryStreamClose};
    WriteLogLine("成功\n");
    fileAccessStarted = 1;
    return 0;
}

void SetupProcessCodePages()
{
    narrowCodePage = CP_SJIS;
    wideCodePage = CP_UTF16LE;
}

int ProcessNarrowCodePage()
{
    return narrowCodePage;
}

int ProcessWideCodePage()
{
    return wideCodePage;
}

void WriteLogLine(const char* utf8Line)
{
    std::lock_guard<std::mutex> guard(logLock);
    if (logLines.size() >= 256) logLines.erase(logLines.begin());
    logLines.emplace_back(utf8Line ? utf8Line : "");
}

const std::vector<std::string>& KitFileLogLines()
{
    return logLines;
}

void KitFileLayerStart()
{
    SetupProcessCodePages();
    ArcFileLayerStart();
    SetFileAccessFunctions(nullptr);
    StreamGetDirThunk(startDirectory, sizeof startDirectory / sizeof startDirectory[0]);
    InitializeFileAccess();
}

void KitFileLayerEnd()
{
    if (startDirectory[0]) StreamChDirThunk(startDirectory);
    ArcFileLayerEnd();
    fileAccessStarted = 0;
}

bool KitReadWholeFile(const char* path, std::vector<unsigned char>& out)
{
    out.clear();
    if (!path) return false;
    char16_t wide[2048];
    if (ConvertStringCodePage(CP_SJIS, path, CP_UTF16LE, reinterpret_cast<char*>(wide), sizeof wide) < 0) return false;
    StreamHandle s = StreamOpenThunk(wide, 0, 1, 0);
    if (s == 0) return false;
    bool ok = false;
    if (StreamSeekThunk(s, 0, 2) == 0) {
        int64_t size = StreamTellThunk(s);
        if (size >= 0 && StreamSeekThunk(s, 0, 0) == 0) {
            out.resize(static_cast<size_t>(size));
            ok = size == 0 || StreamReadThunk(out.data(), static_cast<size_t>(size), 1, s) == 1;
        }
    }
    StreamCloseThunk(s);
    if (!ok) out.clear();
    return ok;
}
