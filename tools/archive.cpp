// archive: makes and inspects the game's asset archives.
//
//   archive key [--key STRING | --fallback-key]
//   archive pack [--version N] [--key STRING | --fallback-key] [--compress] [--codepage CP] DIR OUT
//   archive list [--key STRING] ARCHIVE
//   archive cat [--key STRING] ARCHIVE MEMBER
//
// Key strings on the command line are UTF-8 and are used in code page 932, as the game does.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/arc_local.h"
#include "kit/kit_codepage.h"
#include "tools/archive_pack.h"
#include "tools/tool_number.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  archive key [--key STRING | --fallback-key]\n"
    "      prints the 12 key bytes (hex) made from STRING, or from no key string\n"
    "  archive pack [--version N] [--key STRING | --fallback-key] [--compress] [--codepage CP] DIR OUT\n"
    "      packs every file below DIR, at any depth, into the archive OUT (member paths\n"
    "      relative to DIR); what cannot be read is named with the reason, and OUT not written;\n"
    "      version 0-6 (default 6), members LZ-compressed with --compress (versions 2-6),\n"
    "      names in code page CP (versions 4-6; default 932): 932, 936, 949, 950, 1252,\n"
    "      1200, 1201, 65001, 32764, 32766 or 32767\n"
    "  archive list [--key STRING] ARCHIVE\n"
    "      lists the members (path, size) through the reader; a folder the reader cannot\n"
    "      reach by its path (too long for its search pattern) is named on standard error,\n"
    "      the listing goes on without it and ends with exit 1\n"
    "  archive cat [--key STRING] ARCHIVE MEMBER\n"
    "      writes the member's bytes to standard output through the reader\n"
    "example: archive pack --version 6 --key \"STRING\" --compress back back.qdz7\n";

int Usage()
{
    fputs(kUsage, stderr);
    return 2;
}

// The key string in code page 932, as the game uses it; false when it cannot be written there.
bool ToSjis(const std::string& utf8, std::string& out)
{
    std::vector<char> buffer(utf8.size() * 2 + 8);
    int n = ConvertCodePageBuffer(CP_UTF8, utf8.data(), utf8.size(), CP_SJIS, buffer.data(), buffer.size());
    if (n < 0) return false;
    out.assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

std::vector<char16_t> ToWide(const std::string& utf8)
{
    std::vector<char16_t> out(utf8.size() + 2);
    ConvertCodePageBuffer(CP_UTF8, utf8.data(), utf8.size(), CP_UTF16LE, out.data(), out.size() * 2);
    return out;
}

// Opens a path relative to the folder `at`, however long: a path shorter than PATH_MAX is
// opened whole; a longer one is entered piece by piece, each piece ending at a '/' and short
// enough for the system, and only the last piece is opened with `flags`. The pieces are looked
// up in the order the whole path would be, so "..", links and permissions act as they would.
// The descriptor, or -1 with errno set.
int OpenAnyLength(int at, const std::string& path, int flags, mode_t mode = 0)
{
    int folder = at;
    auto leave = [&]() {
        int saved = errno;
        if (folder != at) close(folder);
        errno = saved;
    };
    size_t start = 0;
    while (path.size() - start >= PATH_MAX) {
        size_t cut = path.rfind('/', start + PATH_MAX - 2);
        int next = -1;
        if (cut == std::string::npos || cut < start) errno = ENAMETOOLONG;   // one name longer than any can be
        else next = openat(folder, path.substr(start, cut + 1 - start).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        leave();
        if (next < 0) return -1;
        folder = next;
        start = cut + 1;
    }
    const char* last = start > 0 && start == path.size() ? "." : path.c_str() + start;
    int fd = openat(folder, last, flags | O_CLOEXEC, mode);
    leave();
    return fd;
}

// Makes the folder at path, of any length, the working folder. 0, or -1 with errno set.
int EnterFolder(const std::string& path)
{
    int fd = OpenAnyLength(AT_FDCWD, path, O_PATH | O_DIRECTORY);
    if (fd < 0) return -1;
    int result = fchdir(fd);
    int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

// Says what could not be read and the system's reason (errno); always false.
bool CannotRead(const char* what, const std::string& path)
{
    fprintf(stderr, "archive: cannot read %s%s: %s\n", what, path.c_str(), strerror(errno));
    return false;
}

// Reads the file `name` in the folder open at `folder`.
bool ReadFileAt(int folder, const std::string& name, std::vector<uint8_t>& out)
{
    int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int saved = errno;
            close(fd);
            errno = saved;
            return n == 0;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
}

uint64_t FileTime(time_t t)
{
    return (static_cast<uint64_t>(t) + 11644473600ULL) * 10000000ULL;
}

// A folder on the walk's way down from DIR: its path below DIR ("" for DIR itself), its
// identity, the names of its subfolders still to be walked, and its descriptor while it is
// held open for them (-1 once it is not).
struct WalkFolder {
    std::string path;
    dev_t device;
    ino_t inode;
    std::vector<std::string> folders;
    int fd;
};

// Walks every file below DIR into `files`, however deep the tree: depth first with a stack in
// place of recursion, each folder opened by its name from the folder above it while that one
// is held open, else from DIR by its path below it (entered piece by piece when long). So the
// depth never meets PATH_MAX, the program's stack or the limit of open descriptors: a folder
// is held open only while subfolders of it remain, and at most kHeldFolders at a time. Links
// are followed, as to any file; a link back to a folder on the way down would nest without end
// and is refused. False after naming, on standard error, what could not be read and why.
class TreeWalk {
public:
    TreeWalk(const std::string& root, std::vector<pack::File>& files) : root_(root), files_(files) {}
    ~TreeWalk()
    {
        for (WalkFolder& folder : stack_) Release(folder);
        if (top_ >= 0) close(top_);
    }

    bool Run()
    {
        top_ = OpenAnyLength(AT_FDCWD, root_, O_RDONLY | O_DIRECTORY);
        if (top_ < 0) return CannotRead("the folder ", root_);
        if (!Enter(dup(top_), "")) return false;
        while (!stack_.empty()) {
            WalkFolder& folder = stack_.back();
            if (folder.folders.empty()) {
                Release(folder);
                stack_.pop_back();
                continue;
            }
            const std::string name = folder.folders.back();
            folder.folders.pop_back();
            const std::string path = Below(folder.path, name);
            int fd = folder.fd >= 0 ? openat(folder.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : OpenAnyLength(top_, path, O_RDONLY | O_DIRECTORY);
            if (folder.folders.empty()) Release(folder);
            if (!Enter(fd, path)) return false;
        }
        return true;
    }

private:
    static constexpr int kHeldFolders = 64;

    static std::string Below(const std::string& folder, const std::string& name)
    {
        return folder.empty() ? name : folder + "/" + name;
    }
    std::string Shown(const std::string& path) const
    {
        return path.empty() ? root_ : root_ + "/" + path;
    }
    void Release(WalkFolder& folder)
    {
        if (folder.fd < 0) return;
        close(folder.fd);
        folder.fd = -1;
        held_--;
    }

    // Takes the folder at path below DIR, open at fd (or fd -1 with errno set), reads its files
    // and pushes it with its subfolders.
    bool Enter(int fd, const std::string& path)
    {
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            int saved = errno;
            if (fd >= 0) close(fd);
            errno = saved;
            return CannotRead("the folder ", Shown(path));
        }
        for (const WalkFolder& above : stack_) {
            if (above.device == st.st_dev && above.inode == st.st_ino) {
                close(fd);
                fprintf(stderr, "archive: cannot read the folder %s: a link leads back to the folder %s above it\n",
                        Shown(path).c_str(), Shown(above.path).c_str());
                return false;
            }
        }
        WalkFolder folder{path, st.st_dev, st.st_ino, {}, -1};
        int listing = dup(fd);
        if (!ReadFolder(listing, folder)) {
            close(fd);
            return false;
        }
        if (!folder.folders.empty() && held_ < kHeldFolders) {
            folder.fd = fd;
            held_++;
        } else {
            close(fd);
        }
        stack_.push_back(std::move(folder));
        return true;
    }

    // Reads the folder open at fd (which it takes): its files into the list (an empty folder
    // as an entry of its own), the names of its subfolders into `folder`, to be walked in name
    // order (the first last), so that what is read first, and named first when it cannot be,
    // does not hang on the order the system lists a folder in.
    bool ReadFolder(int fd, WalkFolder& folder)
    {
        DIR* dir = fdopendir(fd);
        if (!dir) {
            int saved = errno;
            close(fd);
            errno = saved;
            return CannotRead("the folder ", Shown(folder.path));
        }
        std::vector<std::string> names;
        for (;;) {
            errno = 0;
            dirent* e = readdir(dir);
            if (!e) break;
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        }
        bool ok = errno == 0 || CannotRead("the folder ", Shown(folder.path));
        std::sort(names.begin(), names.end());
        for (size_t i = 0; ok && i < names.size(); i++) {
            const std::string path = Below(folder.path, names[i]);
            struct stat st;
            if (fstatat(dirfd(dir), names[i].c_str(), &st, 0) != 0) {
                ok = CannotRead("", Shown(path));
            } else if (S_ISDIR(st.st_mode)) {
                folder.folders.push_back(names[i]);
            } else if (S_ISREG(st.st_mode)) {
                pack::File f;
                f.path = path;
                f.writeTime = FileTime(st.st_mtime);
                ok = ReadFileAt(dirfd(dir), names[i], f.data) || CannotRead("the file ", Shown(path));
                if (ok) files_.push_back(std::move(f));
            }
        }
        closedir(dir);
        std::reverse(folder.folders.begin(), folder.folders.end());
        if (ok && names.empty() && !folder.path.empty()) {
            pack::File d;
            d.path = folder.path;
            d.directory = true;
            files_.push_back(d);
        }
        return ok;
    }

    const std::string& root_;
    std::vector<pack::File>& files_;
    int top_ = -1;                   // DIR, open for the whole walk
    int held_ = 0;                   // folders of the stack held open
    std::vector<WalkFolder> stack_;  // from DIR down to the folder being walked
};

struct Args {
    pack::Options options;
    bool keyGiven = false;
    bool fallbackGiven = false;
    bool packOptionGiven = false;   // --version, --compress or --codepage
    bool help = false;
    std::vector<std::string> positional;
};

bool ParseArgs(int argc, char** argv, int from, Args& a)
{
    for (int i = from; i < argc; i++) {
        std::string s = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (s == "--key") {
            if (!value(v) || !ToSjis(v, a.options.key)) return false;
            a.options.keyMode = pack::KeyMode::String;
            a.keyGiven = true;
        } else if (s == "--fallback-key") {
            a.options.keyMode = pack::KeyMode::Fallback;
            a.fallbackGiven = true;
        } else if (s == "--version") {
            if (!value(v)) return false;
            a.packOptionGiven = true;
            if (!ParseWholeNumber(v, 0, kArcMaxVersion, a.options.version)) return false;
        } else if (s == "--compress") {
            a.options.compress = true;
            a.packOptionGiven = true;
        } else if (s == "--codepage") {
            if (!value(v)) return false;
            a.packOptionGiven = true;
            if (!ParseWholeNumber(v, 0, 65535, a.options.codePage) || !ArcIsKnownCodePage(a.options.codePage)) return false;
        } else if (s == "--help" || s == "-h") {
            a.help = true;
        } else if (!s.empty() && s[0] == '-' && s != "-") {
            return false;
        } else {
            a.positional.push_back(s);
        }
    }
    return true;
}

int Key(const Args& a)
{
    // Nothing but the key options: "archive key k" must not print the default key.
    if (!a.positional.empty() || a.packOptionGiven || (a.keyGiven && a.fallbackGiven)) return Usage();
    uint8_t key[kArcKeyBytes];
    pack::MakeKey(a.options, key);
    for (int i = 0; i < kArcKeyBytes; i++) printf("%02x%s", key[i], i + 1 < kArcKeyBytes ? " " : "\n");
    return 0;
}

int Pack(const Args& a)
{
    if (a.positional.size() != 2 || (a.keyGiven && a.fallbackGiven)) return Usage();
    // Options the version cannot carry are refused, not dropped: versions 0 and 1 store every
    // member, versions 0 to 3 keep their names in code page 932.
    const pack::Options& o = a.options;
    if ((o.compress && o.version < 2) || (o.codePage != 932 && o.version < 4)) return Usage();
    std::vector<pack::File> files;
    if (!TreeWalk(a.positional[0], files).Run()) return 1;
    // A name the code page cannot write would be kept as its UTF-8 bytes, which the game never finds.
    const int codePage = o.version >= 4 ? o.codePage : 932;
    for (const pack::File& f : files) {
        std::vector<char> converted(f.path.size() * 4 + 8);
        if (ConvertCodePageBuffer(CP_UTF8, f.path.data(), f.path.size(), ArcConversionCodePage(codePage),
                                  converted.data(), converted.size()) < 0) {
            fprintf(stderr, "archive: the name %s cannot be written in code page %d\n", f.path.c_str(), codePage);
            return 1;
        }
    }
    std::vector<uint8_t> image = pack::Build(files, a.options);
    int fd = OpenAnyLength(AT_FDCWD, a.positional[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !f) close(fd);
    bool written = f && fwrite(image.data(), 1, image.size(), f) == image.size();
    if (f && fclose(f) != 0) written = false;
    if (!written) {
        fprintf(stderr, "archive: cannot write %s: %s\n", a.positional[1].c_str(), strerror(errno));
        return 1;
    }
    return 0;
}

// The archive is opened by its name inside its folder, which the tool enters and stays in (the
// member streams open the archive again by that name), as the game opens its archives: so the
// length of the folder's own path never counts against the length the reader holds a path in.
int OpenForReading(const Args& a, ArchiveState* archive)
{
    const std::string& given = a.positional[0];
    const size_t slash = given.rfind('/');
    const bool entered = slash == std::string::npos || EnterFolder(given.substr(0, slash + 1)) == 0;
    std::vector<char16_t> name = ToWide(slash == std::string::npos ? given : given.substr(slash + 1));
    const char* key = a.keyGiven ? a.options.key.c_str() : nullptr;
    if (!entered || ArcOpenArchiveFile(archive, name.data(), key) != 0) {
        fprintf(stderr, "archive: cannot open %s as an archive\n", a.positional[0].c_str());
        return -1;
    }
    return 0;
}

// Text of the archive's code page as UTF-8; false when it is not valid there.
bool ArchiveTextToUtf8(const ArchiveState* archive, const std::string& text, std::string& out)
{
    std::vector<char> buffer(text.size() * 4 + 8);
    int n = ConvertCodePageBuffer(ArcConversionCodePage(archive->codePage), text.data(), text.size(), CP_UTF8,
                                  buffer.data(), buffer.size());
    if (n < 0) return false;
    out.assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

std::string Utf8ToArchiveText(const ArchiveState* archive, const char* utf8)
{
    std::vector<char> buffer(strlen(utf8) * 4 + 8);
    int n = ConvertCodePageBuffer(CP_UTF8, utf8, strlen(utf8), ArcConversionCodePage(archive->codePage),
                                  buffer.data(), buffer.size());
    return n < 0 ? std::string() : std::string(buffer.data(), static_cast<size_t>(n));
}

// The entry's name as written, in the archive's code page (the tables were checked on opening:
// the name is terminated inside its entry).
std::string WrittenName(const ArchiveState* archive, const ArcEntry& entry)
{
    const uint8_t* p = archive->nameTable + entry.nameAddress;
    size_t formBytes = static_cast<size_t>(p[0] | p[1] << 8) * 4;
    const uint8_t* written = p + 4 + formBytes;
    size_t unit = static_cast<size_t>(ArcUnitBytes(archive->codePage));
    size_t n = 0;
    while (n + unit <= formBytes) {
        bool zero = true;
        for (size_t k = 0; k < unit; k++)
            if (written[n + k]) zero = false;
        if (zero) break;
        n += unit;
    }
    return std::string(reinterpret_cast<const char*>(written), n);
}

// One folder being listed: its path in the archive's code page and the reader's search over it,
// standing on the candidate `index` (entries first, then "." and "..") while `have` is set.
struct ListLevel {
    std::string path;
    ArchiveSearch* search;
    uint64_t index;
    bool have;
};

void Advance(ListLevel& level)
{
    level.have = ArcFindNextInArchive(level.search, nullptr) == 0;
    if (level.have) level.index = level.search->next++;
}

// Lists the tree depth first through the reader's own search, with a stack of open searches in
// place of recursion, so that no depth of folders can exhaust the program's stack. Every folder
// is entered by its path, as the game would look it up, and must be reached as the folder of the
// entry listed: a folder the reader cannot reach by its path (a path too long for its search
// pattern, or another folder of the same name first) is named on standard error, never listed
// in its stead, and the listing goes on with the entries after it. Returns 0, or 1 when a
// folder was named so.
int ListTree(ArchiveState* archive)
{
    const std::string separator = Utf8ToArchiveText(archive, "/");
    const std::string star = Utf8ToArchiveText(archive, "*");
    const size_t unit = static_cast<size_t>(ArcUnitBytes(archive->codePage));
    std::vector<ListLevel> stack;
    int result = 0;
    auto refuse = [&](const std::string& path, const char* why) {
        std::string shown;
        if (!ArchiveTextToUtf8(archive, path, shown)) shown = "?";
        fprintf(stderr, "archive: cannot list the folder %s/: %s\n", shown.c_str(), why);
        result = 1;
    };
    // Opens the search of the folder at path, the folder of `expected` (null for the root);
    // false when the folder was refused.
    auto enter = [&](const std::string& path, const uint8_t* expected) {
        std::string pattern = path.empty() ? star : path + separator + star;
        if (pattern.size() + unit > kArcPatternBytes) {
            refuse(path, "its path is longer than the reader's search pattern holds");
            return false;
        }
        pattern.append(unit, '\0');
        ArchiveSearch* search = ArcFindFirstInArchive(archive, pattern.c_str(), nullptr);
        if (!search) {
            refuse(path, "the reader does not find it by its path");
            return false;
        }
        if (expected && search->directory != expected) {
            ArcFreeSearch(search);
            refuse(path, "its path leads the reader to another folder (one of the same name comes first)");
            return false;
        }
        stack.push_back({path, search, search->next - 1, true});
        return true;
    };
    enter("", nullptr);
    while (!stack.empty()) {
        ListLevel& top = stack.back();
        if (!top.have) {
            ArcFreeSearch(top.search);
            stack.pop_back();
            continue;
        }
        ArcDirectory dir = ArcReadDirectory(archive, top.search->directory);
        uint64_t index = top.index;
        std::string parent = top.path;
        Advance(top);
        if (index >= dir.entryCount) continue;   // "." and ".."
        ArcEntry e = ArcReadEntry(archive, archive->fileTable + dir.firstEntry + index * ArcEntryBytes(archive));
        std::string path = parent.empty() ? WrittenName(archive, e) : parent + separator + WrittenName(archive, e);
        std::string shown;
        if (!ArchiveTextToUtf8(archive, path, shown)) {
            refuse(parent, "a name in it is not valid in the archive's code page");
            continue;
        }
        if (e.attributes & kArcAttrDirectory) {
            if (enter(path, archive->directoryTable + e.dataAddress)) printf("%s/\n", shown.c_str());
        } else {
            printf("%s\t%llu\n", shown.c_str(), static_cast<unsigned long long>(e.dataSize));
        }
    }
    for (ListLevel& level : stack) ArcFreeSearch(level.search);
    return result;
}

// Options that only packing takes are refused by the reading commands.
bool ReadingOptionsOnly(const Args& a)
{
    return !a.packOptionGiven && !a.fallbackGiven;
}

int List(const Args& a)
{
    if (a.positional.size() != 1 || !ReadingOptionsOnly(a)) return Usage();
    ArchiveState archive{};
    if (OpenForReading(a, &archive) != 0) return 1;
    int result = ListTree(&archive);
    ArcCloseArchive(&archive);
    return result;
}

int Cat(const Args& a)
{
    if (a.positional.size() != 2 || !ReadingOptionsOnly(a)) return Usage();
    ArchiveState archive{};
    if (OpenForReading(a, &archive) != 0) return 1;
    std::vector<char> member(a.positional[1].size() * 4 + 8);
    ConvertCodePageBuffer(CP_UTF8, a.positional[1].data(), a.positional[1].size(),
                          ArcConversionCodePage(archive.codePage), member.data(), member.size());
    MemberStream stream;
    if (ArcMemberOpen(&stream, &archive, member.data(), 0) != 0) {
        fprintf(stderr, "archive: no member %s\n", a.positional[1].c_str());
        ArcCloseArchive(&archive);
        return 1;
    }
    uint8_t buffer[65536];
    uint64_t n;
    while ((n = ArcMemberRead(&stream, buffer, sizeof buffer)) > 0) fwrite(buffer, 1, n, stdout);
    ArcMemberClose(&stream);
    ArcCloseArchive(&archive);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        fputs(kUsage, stdout);
        return 0;
    }
    Args a;
    if (!ParseArgs(argc, argv, 2, a)) return Usage();
    if (a.help) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (command == "key") return Key(a);
    if (command == "pack") return Pack(a);
    if (command == "list") return List(a);
    if (command == "cat") return Cat(a);
    return Usage();
}
