#include "support/temp_folders.h"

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
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

} // namespace

std::string MakeTestTempFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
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
        if (Inside(cwd, folder) && chdir("/tmp") == 0) cwd = "/tmp";
        std::filesystem::remove_all(folder, ec);
    }
    folders.clear();
}
