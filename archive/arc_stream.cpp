// The archive-aware stream set: the open-stream table and its handles, resolving a path to an
// archive named after one of its folders, the cache of open archives, and the stream
// functions that route each call to an archive member or to the plain file.
//
// Paths are full paths from "/" (which stands where a drive would). An archive for a folder
// is the file named like the folder with "." and the extension appended, beside it; the
// outermost such archive on the path wins. Only folders below the working directory are
// looked at: an archive named after a folder above it (a file anyone may plant in a shared
// folder such as /tmp) must never stand in for the game's assets.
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
constexpr size_t kFullPathUnits = 1536;     // 3072 bytes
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

// The resolution cache: the archive the last scan found and the prefix it stands for.
char16_t cachedArchivePath[kFullPathUnits + 80];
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
// as separators, repeated separators collapsed, "." and ".." resolved. False when it does not fit.
bool ConvertToFullPath(const char16_t* path, const char16_t* cwd, char16_t* out, size_t outUnits)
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
    if (full.size() + 1 > outUnits) return false;
    memcpy(out, full.c_str(), (full.size() + 1) * sizeof(char16_t));
    return true;
}

// The current directory as a full path; false when it cannot be read or does not fit.
bool CurrentDirectory(char16_t* out, size_t outUnits)
{
    char16_t cwd[kFullPathUnits] = {};
    if (StreamGetDirThunk(cwd, kFullPathUnits) != 0 || !cwd[0]) return false;
    return ConvertToFullPath(cwd, cwd, out, outUnits);
}

// prefix + "." + the extension (or the default one).
bool ArchivePathFor(const char16_t* prefix, size_t prefixUnits, char16_t* out, size_t outUnits)
{
    const char16_t* ext = extensionUnits ? extension : kArcDefaultExtension;
    size_t extUnits = extensionUnits ? extensionUnits : Units(kArcDefaultExtension);
    if (prefixUnits + 1 + extUnits + 1 > outUnits) return false;
    memcpy(out, prefix, prefixUnits * sizeof(char16_t));
    out[prefixUnits] = u'.';
    memcpy(out + prefixUnits + 1, ext, extUnits * sizeof(char16_t));
    out[prefixUnits + 1 + extUnits] = 0;
    return true;
}

bool SamePath(const std::u16string& a, const char16_t* b)
{
    return a == b;
}

// Archive paths already reported as too long to open: each is named once, not at every asset.
std::set<std::u16string> reportedLongArchivePaths;

// An archive whose path does not fit the archive state (1024 units with the terminator) cannot
// be opened; when such a file exists its folder's assets would silently come from plain files,
// or be missing, so it is reported once by its path. Called under the archive lock.
void ReportUnusableArchive(const char16_t* archivePath)
{
    size_t units = Units(archivePath);
    if (units < kArcPathUnits || reportedLongArchivePaths.count(archivePath)) return;
    StreamHandle file = PlainFileOpen(archivePath, 0, 1, 0);
    if (!file) return;
    PlainFileClose(file);
    reportedLongArchivePaths.insert(archivePath);
    std::vector<char> utf8(units * 3 + 1);
    if (ConvertCodePageBuffer(CP_UTF16LE, archivePath, units * 2, CP_UTF8, utf8.data(), utf8.size()) < 0) utf8[0] = 0;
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

int ArcOpenArchiveCached(const char16_t* path, void* image, uint64_t imageSize, int copy, int keepScrambled,
                         int tryFirst, int mode, int async)
{
    if (tryFirst >= 0 && tryFirst < kMaxArchives && archives[tryFirst] && SamePath(archives[tryFirst]->path, path)) {
        archives[tryFirst]->referenceCount++;
        return tryFirst;
    }
    for (int i = 0; i < kMaxArchives; i++) {
        if (archives[i] && SamePath(archives[i]->path, path)) {
            archives[i]->referenceCount++;
            return i;
        }
    }
    if (archiveCount >= kMaxArchives) ArcPurgeUnused();
    if (archiveCount >= kMaxArchives) return -1;

    ArchiveCacheEntry* entry = new (std::nothrow) ArchiveCacheEntry{};
    if (!entry) return -1;
    char keyBuffer[kArcKeyBytes + 1];
    const char* key = ArcCopyKeyString(keyBuffer);
    int result;
    if (image) result = ArcOpenArchiveFromMemory(&entry->state, image, imageSize, copy, keepScrambled, key, path);
    else if (mode == 1) result = ArcOpenArchiveToMemory(&entry->state, path, key, async);
    else result = ArcOpenArchiveFile(&entry->state, path, key);
    if (result != 0) {
        delete entry;
        return -1;
    }
    int slot = 0;
    while (archives[slot]) slot++;
    entry->referenceCount = 1;
    entry->path = path;
    archives[slot] = entry;
    archiveCount++;
    return slot;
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
    char16_t cwd[kFullPathUnits];
    char16_t full[kFullPathUnits];
    if (!CurrentDirectory(cwd, kFullPathUnits) || !ConvertToFullPath(path, cwd, full, kFullPathUnits)) return -1;
    size_t fullUnits = Units(full);
    // The working directory's own units ("/" has none); the path must lie below it.
    size_t rootUnits = Units(cwd);
    if (rootUnits == 1) rootUnits = 0;
    if (fullUnits <= rootUnits + 1 || !IsSep(full[rootUnits]) || memcmp(full, cwd, rootUnits * sizeof(char16_t)) != 0)
        return -1;
    int index = -1;
    size_t prefixUnits = 0;

    if (cachedPrefixUnits > rootUnits && cachedPrefixUnits < fullUnits && IsSep(full[cachedPrefixUnits]) &&
        memcmp(full, cachedArchivePath, cachedPrefixUnits * sizeof(char16_t)) == 0) {
        index = ArcOpenArchiveCached(cachedArchivePath, nullptr, 0, 0, 0, cachedArchiveIndex, 0, 0);
        if (index < 0) return -1;
        prefixUnits = cachedPrefixUnits;
    } else {
        // From the outermost folder below the working directory in: "<cwd>/a.ext",
        // "<cwd>/a/b.ext", ... up to the file's own folder.
        char16_t candidate[kFullPathUnits + 80];
        size_t at = rootUnits + 1;
        while (true) {
            size_t end = at;
            while (end < fullUnits && !IsSep(full[end])) end++;
            if (end == at || end >= fullUnits) return -1;
            if (ArchivePathFor(full, end, candidate, sizeof candidate / sizeof candidate[0])) {
                index = ArcOpenArchiveCached(candidate, nullptr, 0, 0, 0, -1, 0, 0);
                if (index >= 0) {
                    prefixUnits = end;
                    break;
                }
                ReportUnusableArchive(candidate);
            }
            at = end + 1;
        }
        memcpy(cachedArchivePath, candidate, (Units(candidate) + 1) * sizeof(char16_t));
        cachedPrefixUnits = prefixUnits;
        cachedArchiveIndex = index;
    }

    *archiveIndex = index;
    if (memberPath && memberBytes > 0) {
        const char16_t* rest = full + prefixUnits + 1;
        ArchiveState* archive = ArcCachedArchive(index);
        int written = ConvertCodePageBuffer(CP_UTF16LE, rest, Units(rest) * 2, ArcConversionCodePage(archive->codePage),
                                            memberPath, memberBytes);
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
