// Kit: the process set-up done before anything else runs.
#include "kit/kit_process.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kHugePageTunable = "glibc.malloc.hugetlb";

}  // namespace

std::string KitHugePageTunables(const char* current)
{
    // Any value that already names the tunable counts, whatever it sets: "glibc.malloc.hugetlb=0"
    // also gives "", so a user's own choice is kept and a restarted run never restarts again.
    if (current && std::strstr(current, kHugePageTunable)) return "";
    // An existing value is kept and joined with ":": "glibc.malloc.arena_max=2" becomes
    // "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"; null or empty gives just
    // "glibc.malloc.hugetlb=1".
    std::string value = current && *current ? std::string(current) + ":" : std::string();
    return value + kHugePageTunable + "=1";
}

bool KitHugePagesOnRequestOnly(const std::string& kernelSetting)
{
    // The kernel marks its active choice in brackets, as in "always [madvise] never".
    return kernelSetting.find("[madvise]") != std::string::npos;
}

void KitRestartWithHugePages(char** argv)
{
    if (!argv || !argv[0]) return;
    const std::string tunables = KitHugePageTunables(std::getenv("GLIBC_TUNABLES"));
    if (tunables.empty()) return;
    const char* before = std::getenv("GLIBC_TUNABLES");
    // The old value is copied before setenv replaces the variable, because the pointer getenv
    // returned may not survive that.
    const std::string original = before ? before : "";
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::stringstream setting;
    setting << file.rdbuf();
    // An unreadable file leaves the text empty, which means no restart.
    if (!KitHugePagesOnRequestOnly(setting.str())) return;
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
    // execv returns only when it fails. On success the same argv runs again with the environment
    // that now holds the tunable.
    execv("/proc/self/exe", argv);
    // Not started again: go on as we are, with the environment as it was.
    if (before) setenv("GLIBC_TUNABLES", original.c_str(), 1);
    else unsetenv("GLIBC_TUNABLES");
}
