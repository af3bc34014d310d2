// The kit's file layer: the plain set that reads ordinary files, memory streams, and the route
// through which the kit's loaders open files.
#include "kit/kit_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    // Each UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair (two units) becomes
    // four, so three bytes per unit plus four spare always fit; for example, a 5-unit path gets 19
    // bytes. The vector starts zeroed, and the conversion's result is not checked: the string
    // returned runs up to the first zero byte.
    std::vector<char> buffer(Utf16Length(path) * 3 + 4);
    ConvertCodePageBuffer(CP_UTF16LE, path, Utf16Length(path) * 2, CP_UTF8, buffer.data(), buffer.size());
    return buffer.data();
}

void Utf8ToUtf16(const char* text, char16_t* out, size_t units)
{
    // units counts char16_t slots in out; the conversion is given that capacity in bytes.
    ConvertCodePageBuffer(CP_UTF8, text, strlen(text), CP_UTF16LE, out, units * 2);
}

// ---- Plain file records -----------------------------------------------------------------

struct PlainFile {
    // -1 marks a free slot, which PlainFileOpen reuses and FindPlainFile rejects.
    int fd = -1;
    // Set when a read stops at end of file or on an error, cleared by a successful seek, and
    // reported by PlainFileEof.
    bool atEnd = false;
};

struct PlainSearch {
    // Null marks a free slot in plainSearches.
    DIR* dir = nullptr;
    std::string folder;
    std::string pattern;
};

std::mutex plainLock;
// Handles start at 1 so that 0 can stay the failure value.
std::vector<PlainFile> plainFiles;        // stream handle = index + 1
std::vector<PlainSearch> plainSearches;   // search handle = index

PlainFile* FindPlainFile(StreamHandle h)
{
    // Null for 0, for a handle past the table, and for a closed slot. Callers hold plainLock while
    // they use the result.
    if (h == 0 || h > plainFiles.size() || plainFiles[h - 1].fd < 0) return nullptr;
    return &plainFiles[h - 1];
}

void FillFindRecord(const std::string& folder, const char* name, FileFindRecord* out)
{
    // Zeroed first: if stat fails, only the name is filled and every other field stays 0.
    memset(out, 0, sizeof *out);
    Utf8ToUtf16(name, out->name, 260);
    struct stat st;
    std::string full = folder.empty() ? name : folder + "/" + name;
    if (stat(full.c_str(), &st) != 0) return;
    out->directory = S_ISDIR(st.st_mode) ? 1 : 0;
    out->size = st.st_size;
    // On POSIX st_ctime is the status-change time; it is what fills the creation fields.
    LocalTimeFields(st.st_ctime, out->creationTime);
    LocalTimeFields(st.st_mtime, out->lastWriteTime);
}

// Reads the next entry of a search that matches its pattern; false at the end.
bool NextMatch(PlainSearch& s, FileFindRecord* out)
{
    while (dirent* e = readdir(s.dir)) {
        // With flags 0 a leading dot is not special, so a pattern such as "*" also matches "." and
        // "..".
        if (fnmatch(s.pattern.c_str(), e->d_name, 0) == 0) {
            FillFindRecord(s.folder, e->d_name, out);
            return true;
        }
    }
    return false;
}

// The memory-stream functions in FileStreamTable order, handed out by GetMemoryStreamThunkTable.
FileStreamTable memoryStreamThunks = {MemoryStreamTell, MemoryStreamSeek,      MemoryStreamRead,
                                      MemoryStreamEof,  MemoryStreamIdleCheck, MemoryStreamClose};

} // namespace

void LocalTimeFields(int64_t unixSeconds, int six[6])
{
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm tm;
    // localtime_r fills a caller-owned tm, so concurrent calls do not share a result.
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
    // The cache, ignored and async arguments have no effect on a plain open.
    if (!path) return 0;
    std::string p = Utf16ToUtf8(path);
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    // Directories and other non-regular files are refused, so every handle names a regular file.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    std::lock_guard<std::mutex> guard(plainLock);
    // The lowest free slot is reused, so a closed handle's value can come back for a later file.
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
    // An unknown or already closed handle gives -1 and closes nothing.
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
    // Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; any other origin is refused.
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
    // Guards the byte count elementSize * count against overflow.
    if (count > SIZE_MAX / elementSize) return 0;
    size_t want = elementSize * count;
    size_t got = 0;
    char* out = static_cast<char*>(buffer);
    while (got < want) {
        ssize_t n = read(f->fd, out + got, want - got);
        // Short reads are continued and an interrupted read is retried; end of file or an error
        // ends the loop and sets atEnd.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            f->atEnd = true;
            break;
        }
        got += static_cast<size_t>(n);
    }
    // Whole elements only; a partial element at the end is given back to the file.
    size_t whole = got / elementSize;
    // For example, with elementSize 4, count 3 and 10 bytes left, got is 10 and whole is 2, so 2
    // bytes are sought back and the position ends 8 bytes further on.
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
        // Only the descriptor is copied under the lock, so pread runs without holding it; pread
        // does not move the shared position.
        fd = f->fd;
    }
    size_t got = 0;
    char* out = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = pread(fd, out + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // An error after some bytes were read still returns -1.
        if (n < 0) return -1;
        // At end of file the bytes read so far are returned, possibly fewer than size.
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
    // -1 means end of file was reached; 0 is returned both for a stream that is not at its end and
    // for an invalid handle.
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
    // Assumes a buffer of 260 units.
    return PlainGetDirectoryN(buffer, 260);
}

int PlainGetDirectoryN(char16_t* buffer, size_t size)
{
    if (!buffer || size == 0) return -1;
    buffer[0] = 0;
    // However deep: a game folder may lie at any depth.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return -1;
    // A directory cut to fit would name another folder (and route to another archive): one
    // that does not fit is refused. UTF-16 never needs more units than UTF-8 has bytes.
    const size_t length = strlen(cwd);
    std::vector<char16_t> wide(length + 1);
    // wide has length + 1 units, so at least one zeroed unit always follows the converted text,
    // and the memcpy below copies it as the terminator.
    int bytes = ConvertCodePageBuffer(CP_UTF8, cwd, length, CP_UTF16LE, wide.data(), wide.size() * 2);
    free(cwd);
    // For example, "/home/game" is 10 bytes, which gives 20 output bytes and needs 11 units with
    // the terminator: a size of 10 is refused.
    if (bytes < 0 || static_cast<size_t>(bytes) / 2 + 1 > size) return -1;
    memcpy(buffer, wide.data(), static_cast<size_t>(bytes) + 2);
    return 0;
}

bool ReadCurrentDirectory(int (*getDirectory)(char16_t* buffer, size_t size), std::u16string& out)
{
    // From a buffer that fits most folders: it is zeroed on every call, and every archive path
    // resolution makes one.
    for (size_t units = 256; units <= 65536; units *= 4) {
        std::vector<char16_t> buffer(units);
        // An empty result counts as a failure, like an error, so the next size is tried. Five
        // sizes are tried: 256, 1024, 4096, 16384 and 65536 units.
        if (getDirectory(buffer.data(), units) == 0 && buffer[0]) {
            out = buffer.data();
            return true;
        }
    }
    return false;
}

FindHandle PlainFindFirst(const char16_t* pattern, FileFindRecord* out)
{
    if (!pattern || !out) return -1;
    std::string p = Utf16ToUtf8(pattern);
    size_t slash = p.find_last_of('/');
    PlainSearch s;
    // The pattern is split at its last '/'; with no slash the current directory is searched for
    // the whole pattern.
    s.folder = slash == std::string::npos ? "." : p.substr(0, slash);
    s.pattern = slash == std::string::npos ? p : p.substr(slash + 1);
    s.dir = opendir(s.folder.c_str());
    if (!s.dir) return -1;
    // A search that matches nothing returns -1 and keeps no handle, so every handle has already
    // yielded one record.
    if (!NextMatch(s, out)) {
        closedir(s.dir);
        return -1;
    }
    std::lock_guard<std::mutex> guard(plainLock);
    for (size_t i = 0; i < plainSearches.size(); i++) {
        if (!plainSearches[i].dir) {
            // The slot takes the search's DIR* from here on; PlainFindClose closes it.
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
    // The end of the entries gives -1, but the search stays open until PlainFindClose.
    return NextMatch(plainSearches[search], out) ? 0 : -1;
}

int PlainFindClose(FindHandle search)
{
    std::lock_guard<std::mutex> guard(plainLock);
    if (search < 0 || static_cast<size_t>(search) >= plainSearches.size() || !plainSearches[search].dir) return -1;
    closedir(plainSearches[search].dir);
    // Resetting the slot sets dir to null, which frees it for reuse.
    plainSearches[search] = PlainSearch{};
    return 0;
}

// ---- Memory streams ---------------------------------------------------------------------

namespace {

struct MemoryStream {
    // Not owned: the caller keeps the block alive until close.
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
    // Null data is accepted only for an empty block.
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
    // Origin 1 is relative to the position and 2 to the size; any other value, invalid ones
    // included, counts as the start.
    int64_t base = origin == 1 ? s->position : origin == 2 ? s->size : 0;
    int64_t target;
    // On overflow the target becomes the end for a positive offset and the start otherwise.
    if (__builtin_add_overflow(base, offset, &target)) target = offset > 0 ? s->size : 0;
    // Clamped to 0 through size: with size 100, seeking -20 from the end gives 80, and seeking 500
    // from the start gives 100. The call never fails for a valid handle.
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
    // Whole elements only: with size 10, position 4, elementSize 4 and count 2, left is 6, one
    // element is copied, atEnd is set and the position becomes 8.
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

// ---- The route -----------------------------------------------------------------------------

namespace {

std::u16string startDirectory;   // empty when it could not be read
// Starts as code page 932; SetupProcessCodePages sets the same values again.
int narrowCodePage = CP_SJIS;
int wideCodePage = CP_UTF16LE;

std::mutex logLock;
std::vector<std::string> logLines;

// The plain route has no start or end step.
constexpr FileRoute kPlainRoute = {
    PlainFileOpen, PlainFileClose, PlainFileTell, PlainFileSeek, PlainFileRead, PlainChangeDirectory,
    PlainGetDirectoryN, nullptr, nullptr,
};

// Constant-initialised, so that a route registered while static objects are being made is kept.
FileRoute route = kPlainRoute;

} // namespace

void RegisterFileRoute(const FileRoute* newRoute)
{
    // The route is copied, so the caller's struct need not outlive the call.
    route = newRoute ? *newRoute : kPlainRoute;
}

const FileRoute& CurrentFileRoute()
{
    // A reference to the live route: a later RegisterFileRoute changes what it reads.
    return route;
}

FileStreamTable* GetMemoryStreamThunkTable()
{
    return &memoryStreamThunks;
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
    // Only the newest 256 lines are kept; the oldest is dropped first.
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
    // The route's start runs before the directory is read, as the header requires.
    if (route.start) route.start();
    // The directory to come back to at the end; none when it cannot be read.
    if (!ReadCurrentDirectory(route.getDirectory, startDirectory)) startDirectory.clear();
}

void KitFileLayerEnd()
{
    // The directory is restored through the route in force at end, which may differ from the one
    // in force at start.
    if (!startDirectory.empty()) route.changeDirectory(startDirectory.c_str());
    if (route.end) route.end();
}

bool KitReadWholeFile(const char* path, std::vector<unsigned char>& out)
{
    out.clear();
    if (!path) return false;
    char16_t wide[2048];
    // The code page 932 path must fit 4096 bytes of UTF-16, or the read fails before any open.
    if (ConvertStringCodePage(CP_SJIS, path, CP_UTF16LE, reinterpret_cast<char*>(wide), sizeof wide) < 0) return false;
    StreamHandle s = route.open(wide, 0, 1, 0);
    if (s == 0) return false;
    bool ok = false;
    // The size comes from seeking to the end and telling, then seeking back to the start before
    // the read.
    if (route.seek(s, 0, 2) == 0) {
        int64_t size = route.tell(s);
        if (size >= 0 && route.seek(s, 0, 0) == 0) {
            out.resize(static_cast<size_t>(size));
            // The file is read as one element of size bytes, so a short read gives 0 elements and
            // fails; an empty file succeeds without a read.
            ok = size == 0 || route.read(out.data(), static_cast<size_t>(size), 1, s) == 1;
        }
    }
    route.close(s);
    // On any failure out is left empty rather than partly filled.
    if (!ok) out.clear();
    return ok;
}
