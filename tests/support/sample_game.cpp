#include "support/sample_game.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "support/temp_folders.h"

namespace {

// What the made folder depends on: the tool programs and the sample sources. Their sizes and
// modification times name the cache folder, so a rebuilt tool or an edited story makes a new one.
uint64_t InputsStamp()
{
    const std::string tools = MARNEVO_TOOLS_DIR;
    const std::string src = SourceRoot() + "/tools";
    const std::string inputs[] = {
        tools + "/make-db", tools + "/scramble-script", tools + "/make-images", tools + "/make-media",
        tools + "/archive", src + "/make-sample-game", src + "/sample/images.txt", src + "/sample/sounds.txt",
        src + "/sample/kvo.txt", src + "/sample/kvo2.txt", src + "/sample/BgmList_1.txt",
    };
    uint64_t h = 1469598103934665603ull;
    auto mixIn = [&](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    for (const std::string& p : inputs) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0) {
            mixIn(static_cast<uint64_t>(st.st_size));
            mixIn(static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec));
        }
        for (char c : p)
            mixIn(static_cast<unsigned char>(c));
    }
    return h;
}

}  // namespace

std::string SourceRoot()
{
    // This file is tests/support/sample_game.cpp below the root. A compiler cache may hand the
    // compiler the path relative to the folder it ran in, the build tree's tests/ (beside the
    // tools' folder); tests that leave that folder need the root as an absolute path.
    std::string file = __FILE__;
    if (file[0] != '/')
        file = std::string(MARNEVO_TOOLS_DIR) + "/../tests/" + file;
    for (int i = 0; i < 3; ++i)
        file = file.substr(0, file.rfind('/'));
    char* real = realpath(file.c_str(), nullptr);
    if (!real)
        return file;
    std::string root = real;
    free(real);
    return root;
}

std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

int RunCommand(const std::string& command)
{
    int status = system(command.c_str());
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string SampleGameFolder(SampleLayout layout, int scale)
{
    std::string name = layout == SampleLayout::Plain ? "plain" : "archived";
    if (scale > 1)
        name += "-scale" + std::to_string(scale);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%016llx", static_cast<unsigned long long>(InputsStamp()));
    // Kept in the build tree beside the tools it was made with, never in /tmp.
    const std::string cache = std::string(MARNEVO_TOOLS_DIR) + "/../sample-games";
    mkdir(cache.c_str(), 0755);
    const std::string base = cache + "/" + stamp + "-" + name;
    const std::string done = base + "/.complete";
    struct stat st {};
    if (stat(done.c_str(), &st) == 0)
        return base;

    // One process makes it; the others wait on the lock and then find it complete.
    int lock = open((base + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0)
            close(lock);
        return "";
    }
    std::string result = base;
    if (stat(done.c_str(), &st) != 0) {
        RunCommand("rm -rf " + ShellQuote(base));
        std::string command = ShellQuote(SourceRoot() + "/tools/make-sample-game") +
                              (layout == SampleLayout::Plain ? " --plain " : " ") +
                              (scale > 1 ? "--scale " + std::to_string(scale) + " " : "") + ShellQuote(base) + " " +
                              ShellQuote(MARNEVO_TOOLS_DIR) + " > " + ShellQuote(base + ".log") + " 2>&1";
        if (RunCommand(command) == 0) {
            FILE* f = std::fopen(done.c_str(), "w");
            if (f)
                std::fclose(f);
            else
                result.clear();
            unlink((base + ".log").c_str());
            // Folders made by earlier builds of the tools are of no further use.
            RunCommand("cd " + ShellQuote(cache) + " && for old in *-" + name + "; do [ \"$old\" = " +
                       ShellQuote(std::string(stamp) + "-" + name) + " ] || rm -rf \"$old\" \"$old.lock\"; done");
        } else {
            std::fprintf(stderr, "make-sample-game failed; see %s.log\n", base.c_str());
            result.clear();
        }
    }
    flock(lock, LOCK_UN);
    close(lock);
    return result;
}

std::string EnterSampleGameCopy(SampleLayout layout, size_t depth, int scale)
{
    const std::string source = SampleGameFolder(layout, scale);
    if (source.empty())
        return "";
    std::string folder = MakeTestTempFolder("marnevo-play");
    if (folder.empty() || chdir(folder.c_str()) != 0)
        return "";
    if (depth > 0)
        folder = EnterDeepFolder(depth);
    // Copied into the working folder by its relative name, which fits at any depth.
    if (folder.empty() || RunCommand("cp -a " + ShellQuote(source) + "/. .") != 0)
        return "";
    unlink(".complete");
    return folder;
}
