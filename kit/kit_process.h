// Kit: how the process is set up before anything else runs.
#pragma once

#include <string>

// Image pixels and their textures come in blocks of megabytes, and the kernel fills a fresh
// block one 4 KiB page fault at a time; where transparent huge pages are given on request only
// (the usual "madvise" setting), glibc asks for them on its large blocks when started with
// glibc.malloc.hugetlb=1, which takes the page faults of start-up and of every image load down
// by hundreds. The setting is read only when a program starts, so this runs the program again
// (same arguments and environment, plus the setting) when it is missing; it returns when it
// is already in force, is not needed, or the new start fails. Call it first thing in main.
void KitRestartWithHugePages(char** argv);

// Its two decisions, for tests: the GLIBC_TUNABLES value to restart with ("" when the current
// value already names the setting, so a run never restarts twice and a user's own choice
// holds), and whether the kernel's setting (the text of
// /sys/kernel/mm/transparent_hugepage/enabled) gives huge pages only on request.
std::string KitHugePageTunables(const char* current);
bool KitHugePagesOnRequestOnly(const std::string& kernelSetting);
