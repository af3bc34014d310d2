// The memory figures of the process, or of a child, from /proc/<pid>/status, for the benchmarks
// that print them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A field of /proc/self/status (or of another process's status) in KiB ("VmRSS", "VmHWM"...),
// or -1.
inline long StatusKib(const char* field, int pid = 0)
{
    char path[64];
    if (pid > 0) std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    else std::snprintf(path, sizeof path, "/proc/self/status");
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
    std::fclose(f);
    return value;
}
