/*
 * Keeps, under a mutex, a list of the folders made with mkdtemp so that RemoveTestTempFolders can
 * delete them all at once, first stepping out of one if the working folder lies inside it.
 * EnterDeepFolder builds a long chain of nested folders inside the working folder and enters the
 * deepest.
 */
#include "support/temp_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

std::mutex foldersLock;
std::vector<std::string> folders;

bool Inside(const std::string& path, const std::string& folder)
{
    // The prefix test adds "/", so "/tmp/a-12" is not counted as inside "/tmp/a-1".
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

} // namespace

std::string MakeTestTempFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the XXXXXX in place in the string's own buffer.
    if (!mkdtemp(pattern.data())) return "";
    std::lock_guard<std::mutex> guard(foldersLock);
    folders.push_back(pattern);
    return pattern;
}

void RemoveTestTempFolders()
{
    std::lock_guard<std::mutex> guard(foldersLock);
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    for (const std::string& folder : folders) {
        // Once the working folder moves to /tmp, cwd follows, so later folders are no longer
        // compared against it.
        if (Inside(cwd, folder) && chdir("/tmp") == 0) cwd = "/tmp";
        std::filesystem::remove_all(folder, ec);
    }
    folders.clear();
}

std::string EnterDeepFolder(size_t bytes)
{
    char* here = getcwd(nullptr, 0);
    std::string path = here ? here : "";
    free(here);
    if (path.empty()) return "";
    while (path.size() < bytes) {
        // "/" and a name; a last step of one byte would need an empty name, so the step
        // before it leaves two.
        size_t left = bytes - path.size();
        // Example: left 202 takes 199 bytes, leaving 2 for a final one-byte name. Left 500 takes
        // 200, then 200, then 97. Left 1 would need an empty name.
        size_t name = left <= 201 ? left - 1 : left - 201 == 1 ? 199 : 200;
        if (name == 0) return "";
        // The letter comes from the current path length, so neighbouring levels usually differ.
        const std::string folder(name, static_cast<char>('a' + path.size() % 26));
        if (mkdir(folder.c_str(), 0755) != 0 || chdir(folder.c_str()) != 0) return "";
        path += "/" + folder;
    }
    return path;
}
