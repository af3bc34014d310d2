// archive: makes and inspects the game's asset archives.
//
//   archive key [--key STRING | --fallback-key]
//   archive pack [--version N] [--key STRING | --fallback-key] [--compress] [--codepage CP] DIR OUT
//   archive list [--key STRING] ARCHIVE
//   archive cat [--key STRING] ARCHIVE MEMBER
//
// Key strings on the command line are UTF-8 and are used in code page 932, as the game does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "archive/arc_local.h"
#include "kit/kit_codepage.h"
#include "tools/archive_pack.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  archive key [--key STRING | --fallback-key]\n"
    "      prints the 12 key bytes (hex) made from STRING, or from no key string\n"
    "  archive pack [--version N] [--key STRING | --fallback-key] [--compress] [--codepage CP] DIR OUT\n"
    "      packs every file below DIR into the archive OUT (member paths relative to DIR);\n"
    "      version 0-6 (default 6), members LZ-compressed with --compress (versions 2-6),\n"
    "      names in code page CP (default 932; stored in versions 4-6)\n"
    "  archive list [--key STRING] ARCHIVE\n"
    "      lists the members (path, size) through the reader\n"
    "  archive cat [--key STRING] ARCHIVE MEMBER\n"
    "      writes the member's bytes to standard output through the reader\n"
    "example: archive pack --version 6 --key \"STRING\" --compress back back.qdz7\n";

int Usage()
{
    fputs(kUsage, stderr);
    return 2;
}

std::string ToSjis(const std::string& utf8)
{
    char out[256];
    if (ConvertStringCodePage(CP_UTF8, utf8.c_str(), CP_SJIS, out, sizeof out) < 0) return utf8;
    return out;
}

std::vector<char16_t> ToWide(const std::string& utf8)
{
    std::vector<char16_t> out(utf8.size() + 2);
    ConvertCodePageBuffer(CP_UTF8, utf8.data(), utf8.size(), CP_UTF16LE, out.data(), out.size() * 2);
    return out;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

uint64_t FileTime(time_t t)
{
    return (static_cast<uint64_t>(t) + 11644473600ULL) * 10000000ULL;
}

bool Collect(const std::string& root, const std::string& rel, std::vector<pack::File>& files)
{
    std::string dirPath = rel.empty() ? root : root + "/" + rel;
    DIR* dir = opendir(dirPath.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    bool empty = names.empty();
    for (const std::string& name : names) {
        std::string childRel = rel.empty() ? name : rel + "/" + name;
        std::string full = root + "/" + childRel;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) {
            if (!Collect(root, childRel, files)) return false;
        } else if (S_ISREG(st.st_mode)) {
            pack::File f;
            f.path = childRel;
            f.writeTime = FileTime(st.st_mtime);
            if (!ReadFile(full, f.data)) return false;
            files.push_back(std::move(f));
        }
    }
    if (empty && !rel.empty()) {
        pack::File d;
        d.path = rel;
        d.directory = true;
        files.push_back(d);
    }
    return true;
}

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
            if (!value(v)) return false;
            a.options.keyMode = pack::KeyMode::String;
            a.options.key = ToSjis(v);
            a.keyGiven = true;
        } else if (s == "--fallback-key") {
            a.options.keyMode = pack::KeyMode::Fallback;
            a.fallbackGiven = true;
        } else if (s == "--version") {
            if (!value(v)) return false;
            a.packOptionGiven = true;
            a.options.version = atoi(v.c_str());
            if (a.options.version < 0 || a.options.version > kArcMaxVersion) return false;
        } else if (s == "--compress") {
            a.options.compress = true;
            a.packOptionGiven = true;
        } else if (s == "--codepage") {
            if (!value(v)) return false;
            a.packOptionGiven = true;
            a.options.codePage = atoi(v.c_str());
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
    std::vector<pack::File> files;
    if (!Collect(a.positional[0], "", files)) {
        fprintf(stderr, "archive: cannot read the folder %s\n", a.positional[0].c_str());
        return 1;
    }
    std::vector<uint8_t> image = pack::Build(files, a.options);
    FILE* f = fopen(a.positional[1].c_str(), "wb");
    if (!f || fwrite(image.data(), 1, image.size(), f) != image.size() || fclose(f) != 0) {
        fprintf(stderr, "archive: cannot write %s\n", a.positional[1].c_str());
        return 1;
    }
    return 0;
}

int OpenForReading(const Args& a, ArchiveState* archive)
{
    std::vector<char16_t> path = ToWide(a.positional[0]);
    const char* key = a.keyGiven ? a.options.key.c_str() : nullptr;
    if (ArcOpenArchiveFile(archive, path.data(), key) != 0) {
        fprintf(stderr, "archive: cannot open %s as an archive\n", a.positional[0].c_str());
        return -1;
    }
    return 0;
}

void ListDirectory(ArchiveState* archive, const std::string& prefix)
{
    std::string pattern = prefix.empty() ? "*" : prefix + "/*";
    std::vector<char> archivePattern(pattern.size() * 4 + 8);
    ConvertCodePageBuffer(CP_UTF8, pattern.data(), pattern.size(), ArcConversionCodePage(archive->codePage),
                          archivePattern.data(), archivePattern.size());
    FileFindRecord record;
    ArchiveSearch* search = ArcFindFirstInArchive(archive, archivePattern.data(), &record);
    if (!search) return;
    for (bool more = true; more; more = ArcFindNextInArchive(search, &record) == 0 && ++search->next) {
        char name[1040];
        size_t units = 0;
        while (record.name[units]) units++;
        ConvertCodePageBuffer(CP_UTF16LE, record.name, units * 2, CP_UTF8, name, sizeof name);
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        std::string full = prefix.empty() ? name : prefix + "/" + name;
        if (record.directory) {
            printf("%s/\n", full.c_str());
            ListDirectory(archive, full);
        } else {
            printf("%s\t%lld\n", full.c_str(), static_cast<long long>(record.size));
        }
    }
    ArcFreeSearch(search);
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
    ListDirectory(&archive, "");
    ArcCloseArchive(&archive);
    return 0;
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
