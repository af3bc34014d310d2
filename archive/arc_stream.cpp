// The archive-aware stream set: the open-stream table and its handles, resolving a path to an
// archive named after one of its folders, the cache of open archives, and the stream
// functions that route each call to an archive member or to the plain file.
//
// Paths are full paths from "/" (which stands where a drive would). An archive for a folder
// is the file named like the folder with "." and the extension appended, beside it; the
// outermost such archive on the path wins. Only folders below the working directory are
// looked at: an archive named after a folder above it (a file anyone may plant in a shared
// folder such as /tmp) must never stand in for the game's assets. An archive is opened by its
// name in the working directory (the game folder), so that the game folder's own depth never
// counts against the length an archive's path may have.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <sched.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/arc_local.h"
#include "archive/archive.h"
#include "kit/kit_codepage.h"

namespace {

constexpr int kMaxStreams = 32768;
constexpr int kMaxArchives = 4096;
constexpr StreamHandle kStreamTag = 0xF0000000u;
constexpr size_t kMemberPathBytes = 1536;

struct OpenStreamRecord {
    int member;                 // 1 archive member, 0 plain file
    StreamHandle plain;
    int archiveIndex;
    MemberStream stream;
};

struct ArchiveCacheEntry {
    int referenceCount;
    ArchiveState state;
    // The whole path: an entry whose path could not be matched again would be opened anew on
    // every member open and keep its descriptor.
    std::u16string path;
};

struct StreamSearch {
    int archive;
    int archiveIndex;
    ArchiveSearch* inner;
    FindHandle plain;
};

std::mutex archiveLock;
int layerStarted;

OpenStreamRecord* streams[kMaxStreams];
int streamCount;
int firstFreeStream;            // no slot below it is empty

ArchiveCacheEntry* archives[kMaxArchives];
int archiveCount;

// The resolution cache: the archive the last scan found (its full path) and the prefix it
// stands for.
std::u16string cachedArchivePath;
size_t cachedPrefixUnits;
int cachedArchiveIndex = -1;

char16_t extension[64];
size_t extensionUnits;

std::mutex searchLock;
std::vector<StreamSearch*> searches;

size_t Units(const char16_t* s)
{
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

bool IsSep(char16_t c)
{
    return c == u'/' || c == u'\\';
}

OpenStreamRecord* RecordOf(StreamHandle handle)
{
    if ((handle & kStreamTag) != kStreamTag) return nullptr;
    uint32_t slot = handle & ~kStreamTag;
    if (slot >= static_cast<uint32_t>(kMaxStreams)) return nullptr;
    return streams[slot];
}

void GiveBack(int archiveIndex)
{
    if (archiveIndex >= 0 && archiveIndex < kMaxArchives && archives[archiveIndex] &&
        archives[archiveIndex]->referenceCount > 0)
        archives[archiveIndex]->referenceCount--;
}

// Makes a full path: relative paths against the current directory cwd, "/" and "\" both taken
// as separators, repeated separators collapsed, "." and ".." resolved. Of any length.
std::u16string ConvertToFullPath(const char16_t* path, const std::u16string& cwd)
{
    std::u16string joined;
    if (!IsSep(path[0])) {
        joined = cwd;
        joined += u'/';
    }
    joined += path;
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i < joined.size()) {
        size_t j = i;
        while (j < joined.size() && !IsSep(joined[j])) j++;
        std::u16string part = joined.substr(i, j - i);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::u16string full;
    for (const auto& part : parts) full += u'/' + part;
    if (full.empty()) full = u"/";
    return full;
}

// The current directory as a full path, however deep; false when it cannot be read.
bool CurrentDirectory(std::u16string& out)
{
    std::u16string cwd;
    if (!ReadCurrentDirectory(StreamGetDirThunk, cwd)) return false;
    out = ConvertToFullPath(cwd.c_str(), cwd);
    return true;
}

// The first `prefixUnits` of the path, "." and the extension (or the default one).
std::u16string ArchivePathFor(const std::u16string& path, size_t prefixUnits)
{
    std::u16string archivePath = path.substr(0, prefixUnits);
    archivePath += u'.';
    archivePath += extensionUnits ? extension : kArcDefaultExtension;
    return archivePath;
}

bool SamePath(const std::u16string& a, const char16_t* b)
{
    return a == b;
}

// Archive paths already reported as too long to open: each is named once, not at every asset.
std::set<std::u16string> reportedLongArchivePaths;

// An archive whose path in the game folder does not fit the archive state (1024 units with the
// terminator) cannot be opened; when such a file exists its folder's assets would silently come
// from plain files, or be missing, so it is reported once by that path. Called under the
// archive lock.
void ReportUnusableArchive(const std::u16string& archivePath)
{
    size_t units = archivePath.size();
    if (units < kArcPathUnits || reportedLongArchivePaths.count(archivePath)) return;
    StreamHandle file = PlainFileOpen(archivePath.c_str(), 0, 1, 0);
    if (!file) return;
    PlainFileClose(file);
    reportedLongArchivePaths.insert(archivePath);
    std::vector<char> utf8(units * 3 + 1);
    if (ConvertCodePageBuffer(CP_UTF16LE, archivePath.c_str(), units * 2, CP_UTF8, utf8.data(), utf8.size()) < 0)
        utf8[0] = 0;
    std::string line = "archive not used, its path is " + std::to_string(units) + " characters long (at most " +
                       std::to_string(kArcPathUnits - 1) + "): " + utf8.data() + "\n";
    WriteLogLine(line.c_str());
    fputs(line.c_str(), stderr);
}

} // namespace

void ArcSleep(int ms)
{
    if (ms <= 0) sched_yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- Layer start and end, extension -----------------------------------------------------------

void ArcFileLayerStart()
{
    ArcInitialize();
}

void ArcFileLayerEnd()
{
    ArcTerminate();
}

int ArcInitialize()
{
    if (layerStarted) return -1;
    std::lock_guard<std::mutex> guard(archiveLock);
    ArcPurgeUnused();
    layerStarted = 1;
    return 0;
}

int ArcTerminate()
{
    if (!layerStarted) return -1;
    std::lock_guard<std::mutex> guard(archiveLock);
    ArcPurgeUnused();
    layerStarted = 0;
    return 0;
}

int ArcSetExtension(const char16_t* ext)
{
    size_t n = ext ? Units(ext) : 0;
    if (n == 0 || n >= 64) {
        extensionUnits = 0;
        extension[0] = 0;
        return 0;
    }
    memcpy(extension, ext, (n + 1) * sizeof(char16_t));
    extensionUnits = n;
    return 0;
}

// ---- The archive cache ------------------------------------------------------------------------

void ArcPurgeUnused()
{
    for (int i = 0; i < kMaxArchives; i++) {
        ArchiveCacheEntry* e = archives[i];
        if (!e || e->referenceCount >= 1) continue;
        ArcCloseArchive(&e->state);
        delete e;
        archives[i] = nullptr;
        archiveCount--;
        if (cachedArchiveIndex == i) cachedArchiveIndex = -1;
    }
}

namespace {

// The cache entry whose path is `key` (the one at tryFirst looked at first), with one more
// reference; -1 when none is.
int FindCachedArchive(const char16_t* key, int tryFirst)
{
    if (tryFirst >= 0 && tryFirst < kMaxArchives && archives[tryFirst] && SamePath(archives[tryFirst]->path, key)) {
        archives[tryFirst]->referenceCount++;
        return tryFirst;
    }
    for (int i = 0; i < kMaxArchives; i++) {
        if (archives[i] && SamePath(archives[i]->path, key)) {
            archives[i]->referenceCount++;
            return i;
        }
    }
    return -1;
}

// Opens the archive at `path` into a new cache entry kept under `key`: the index, or -1.
int OpenIntoCache(const char16_t* key, const char16_t* path, void* image, uint64_t imageSize, int copy,
                  int keepScrambled, int mode, int async)
{
    if (archiveCount >= kMaxArchives) ArcPurgeUnused();
    if (archiveCount >= kMaxArchives) return -1;

    ArchiveCacheEntry* entry = new (std::nothrow) ArchiveCacheEntry{};
    if (!entry) return -1;
    char keyBuffer[kArcKeyBytes + 1];
    const char* keyString = ArcCopyKeyString(keyBuffer);
    int result;
    if (image) result = ArcOpenArchiveFromMemory(&entry->state, image, imageSize, copy, keepScrambled, keyString, path);
    else if (mode == 1) result = ArcOpenArchiveToMemory(&entry->state, path, keyString, async);
    else result = ArcOpenArchiveFile(&entry->state, path, keyString);
    if (result != 0) {
        delete entry;
        return -1;
    }
    int slot = 0;
    while (archives[slot]) slot++;
    entry->referenceCount = 1;
    entry->path = key;
    archives[slot] = entry;
    archiveCount++;
    return slot;
}

// The archive at a full path below the working directory (whose own path is rootUnits long),
// kept in the cache under its full path and opened by its name in the working directory: so
// the limits of an archive's path hold for the name inside the game folder, whatever the depth
// of the game folder itself. The index, or -1.
int OpenArchiveBelowWorkingDirectory(const std::u16string& fullPath, size_t rootUnits, int tryFirst)
{
    int index = FindCachedArchive(fullPath.c_str(), tryFirst);
    if (index >= 0) return index;
    const std::u16string name = fullPath.substr(rootUnits + 1);
    index = OpenIntoCache(fullPath.c_str(), name.c_str(), nullptr, 0, 0, 0, 0, 0);
    if (index < 0) ReportUnusableArchive(name);
    return index;
}

} // namespace

int ArcOpenArchiveCached(const char16_t* path, void* image, uint64_t imageSize, int copy, int keepScrambled,
                         int tryFirst, int mode, int async)
{
    int index = FindCachedArchive(path, tryFirst);
    if (index >= 0) return index;
    return OpenIntoCache(path, path, image, imageSize, copy, keepScrambled, mode, async);
}

ArchiveState* ArcCachedArchive(int index)
{
    if (index < 0 || index >= kMaxArchives || !archives[index]) return nullptr;
    return &archives[index]->state;
}

int ArcCachedReferenceCount(int index)
{
    if (index < 0 || index >= kMaxArchives || !archives[index]) return -1;
    return archives[index]->referenceCount;
}

int ArcCachedArchiveCount()
{
    return archiveCount;
}

int ArcOpenStreamCount()
{
    return streamCount;
}

// ---- Resolving a path -------------------------------------------------------------------------

int ArcResolvePath(const char16_t* path, int* archiveIndex, char* memberPath, size_t memberBytes)
{
    if (!path) return -1;
    std::u16string cwd;
    if (!CurrentDirectory(cwd)) return -1;
    const std::u16string full = ConvertToFullPath(path, cwd);
    // The working directory's own units ("/" has none); the path must lie below it.
    const size_t rootUnits = cwd.size() == 1 ? 0 : cwd.size();
    if (full.size() <= rootUnits + 1 || !IsSep(full[rootUnits]) || full.compare(0, rootUnits, cwd, 0, rootUnits) != 0)
        return -1;
    int index = -1;
    size_t prefixUnits = 0;

    if (cachedPrefixUnits > rootUnits && cachedPrefixUnits < full.size() && IsSep(full[cachedPrefixUnits]) &&
        full.compare(0, cachedPrefixUnits, cachedArchivePath, 0, cachedPrefixUnits) == 0) {
        index = OpenArchiveBelowWorkingDirectory(cachedArchivePath, rootUnits, cachedArchiveIndex);
        if (index < 0) return -1;
        prefixUnits = cachedPrefixUnits;
    } else {
        // From the outermost folder below the working directory in: "<cwd>/a.ext",
        // "<cwd>/a/b.ext", ... up to the file's own folder.
        std::u16string candidate;
        size_t at = rootUnits + 1;
        while (true) {
            size_t end = at;
            while (end < full.size() && !IsSep(full[end])) end++;
            if (end == at || end >= full.size()) return -1;
            candidate = ArchivePathFor(full, end);
            index = OpenArchiveBelowWorkingDirectory(candidate, rootUnits, -1);
            if (index >= 0) {
                prefixUnits = end;
                break;
            }
            at = end + 1;
        }
        cachedArchivePath = candidate;
        cachedPrefixUnits = prefixUnits;
        cachedArchiveIndex = index;
    }

    *archiveIndex = index;
    if (memberPath && memberBytes > 0) {
        const size_t restUnits = full.size() - prefixUnits - 1;
        ArchiveState* archive = ArcCachedArchive(index);
        int written = ConvertCodePageBuffer(CP_UTF16LE, full.c_str() + prefixUnits + 1, restUnits * 2,
                                            ArcConversionCodePage(archive->codePage), memberPath, memberBytes);
        // A member path cut to fit could name another member: such a path names none.
        if (written < 0 || static_cast<size_t>(written) + 8 > memberBytes)
            memset(memberPath, 0, memberBytes < 4 ? memberBytes : 4);
    }
    return 0;
}

// ---- The stream set ---------------------------------------------------------------------------

StreamHandle ArcStreamOpen(const char16_t* path, int readCache, int, int async)
{
    if (!layerStarted) ArcInitialize();
    std::lock_guard<std::mutex> guard(archiveLock);
    if (streamCount >= kMaxStreams) {
        WriteLogLine("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    int slot = firstFreeStream;
    while (streams[slot]) slot++;
    OpenStreamRecord* record = new (std::nothrow) OpenStreamRecord{};
    if (!record) {
        WriteLogLine("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }
    char member[kMemberPathBytes];
    int index = -1;
    if (ArcResolvePath(path, &index, member, sizeof member) == 0) {
        if (ArcMemberOpen(&record->stream, ArcCachedArchive(index), member, async) == 0) {
            record->member = 1;
            record->archiveIndex = index;
        } else {
            GiveBack(index);
        }
    }
    if (!record->member) {
        record->plain = PlainFileOpen(path, readCache, 1, async);
        if (!record->plain) {
            delete record;
            return 0;
        }
    }
    streams[slot] = record;
    streamCount++;
    firstFreeStream = slot + 1;
    return static_cast<StreamHandle>(slot) | kStreamTag;
}

int ArcStreamClose(StreamHandle stream)
{
    std::lock_guard<std::mutex> guard(archiveLock);
    OpenStreamRecord* r = RecordOf(stream);
    if (!r) return -1;
    if (r->member) {
        GiveBack(r->archiveIndex);
        ArcMemberClose(&r->stream);
    } else {
        PlainFileClose(r->plain);
    }
    delete r;
    uint32_t slot = stream & ~kStreamTag;
    streams[slot] = nullptr;
    streamCount--;
    if (static_cast<int>(slot) < firstFreeStream) firstFreeStream = static_cast<int>(slot);
    return 0;
}

int64_t ArcStreamTell(StreamHandle stream)
{
    OpenStreamRecord* r = RecordOf(stream);
    if (!r) return -1;
    return r->member ? ArcMemberTell(&r->stream) : PlainFileTell(r->plain);
}

int ArcStreamSeek(StreamHandle stream, int64_t offset, int origin)
{
    OpenStreamRecord* r = RecordOf(stream);
    if (!r) return -1;
    return r->member ? ArcMemberSeek(&r->stream, offset, origin) : PlainFileSeek(r->plain, offset, origin);
}

size_t ArcStreamRead(void* buffer, size_t elementSize, size_t count, StreamHandle stream)
{
    OpenStreamRecord* r = RecordOf(stream);
    if (!r) return 0;   // nothing was read: a count, not an error code
    if (!r->member) return PlainFileRead(buffer, elementSize, count, r->plain);
    if (elementSize == 0 || !buffer) return 0;
    if (count > SIZE_MAX / elementSize) return 0;
    // A partial last element is copied and consumed but not counted.
    return static_cast<size_t>(ArcMemberRead(&r->stream, buffer, elementSize * count) / elementSize);
}

int ArcStreamEof(StreamHandle stream)
{
    OpenStreamRecord* r = RecordOf(stream);
    if (!r) return -1;
    return r->member ? ArcMemberEof(&r->stream) : PlainFileEof(r->plain);
}

int ArcStreamIdleCheck(StreamHandle stream)
{
    OpenStreamRecord* r = RecordOf(stream);
    if (!r) return -1;
    return r->member ? ArcMemberIdleCheck(&r->stream) : PlainFileIdleCheck(r->plain);
}

int ArcStreamChDir(const char16_t* path)
{
    PlainChangeDirectory(path);
    return 0;
}

int ArcStreamGetDir(char16_t* buffer)
{
    return PlainGetDirectoryN(buffer, 2147483647);
}

int ArcStreamGetDirN(char16_t* buffer, size_t size)
{
    return PlainGetDirectoryN(buffer, size);
}

FindHandle ArcStreamFindFirst(const char16_t* pattern, FileFindRecord* out)
{
    StreamSearch* s = new (std::nothrow) StreamSearch{};
    if (!s) return -1;
    s->plain = -1;
    s->archiveIndex = -1;
    {
        // The archive cache is shared with open and close: resolve under the same lock.
        std::lock_guard<std::mutex> guard(archiveLock);
        char member[kMemberPathBytes];
        int index = -1;
        if (ArcResolvePath(pattern, &index, member, sizeof member) == 0) {
            s->archive = 1;
            s->archiveIndex = index;
            s->inner = ArcFindFirstInArchive(ArcCachedArchive(index), member, out);
            if (!s->inner) {
                GiveBack(index);
                delete s;
                return -1;
            }
        }
    }
    if (!s->archive) {
        s->plain = PlainFindFirst(pattern, out);
        if (s->plain < 0) {
            delete s;
            return -1;
        }
    }
    std::lock_guard<std::mutex> guard(searchLock);
    for (size_t i = 0; i < searches.size(); i++) {
        if (!searches[i]) {
            searches[i] = s;
            return static_cast<FindHandle>(i);
        }
    }
    searches.push_back(s);
    return static_cast<FindHandle>(searches.size() - 1);
}

namespace {

StreamSearch* SearchOf(FindHandle handle)
{
    std::lock_guard<std::mutex> guard(searchLock);
    if (handle < 0 || static_cast<size_t>(handle) >= searches.size()) return nullptr;
    return searches[static_cast<size_t>(handle)];
}

} // namespace

int ArcStreamFindNext(FindHandle handle, FileFindRecord* out)
{
    StreamSearch* s = SearchOf(handle);
    if (!s) return -1;
    if (!s->archive) return PlainFindNext(s->plain, out);
    if (ArcFindNextInArchive(s->inner, out) != 0) return -1;
    s->inner->next++;
    return 0;
}

int ArcStreamFindClose(FindHandle handle)
{
    StreamSearch* s = SearchOf(handle);
    if (!s) return -1;
    if (s->archive) {
        ArcFreeSearch(s->inner);
        std::lock_guard<std::mutex> guard(archiveLock);
        GiveBack(s->archiveIndex);
    } else {
        PlainFindClose(s->plain);
    }
    delete s;
    std::lock_guard<std::mutex> guard(searchLock);
    searches[static_cast<size_t>(handle)] = nullptr;
    return 0;
}

const StreamFunctionTable& ArcStreamFunctions()
{
    static const StreamFunctionTable set = {
        ArcStreamOpen,   ArcStreamClose,       ArcStreamTell,  ArcStreamSeek,    ArcStreamRead,
        ArcStreamEof,    ArcStreamIdleCheck,   ArcStreamChDir, ArcStreamGetDir,  ArcStreamGetDirN,
        ArcStreamFindFirst, ArcStreamFindNext, ArcStreamFindClose,
    };
    return set;
}
