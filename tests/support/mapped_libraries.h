// What the test process has mapped: a library loaded once stays mapped, so a test can tell
// whether any code path ever loaded it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// True when a mapping of this process has name in its path ("libavcodec", "libEGL").
inline bool LibraryMapped(const char* name)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(name) != std::string::npos;
}
