// Temporary folders of the tests: every folder made here is removed with its contents when the
// running test ends, whether it passed or failed, so that no run leaves anything in /tmp.
#pragma once

#include <string>

// Makes a new folder "/tmp/<prefix>-XXXXXX" (mkdtemp) and returns its path; empty on a failure.
std::string MakeTestTempFolder(const std::string& prefix);
// Removes every folder made since the last call; the working folder is left first when it lies
// inside one. Called after each test by the shared main.
void RemoveTestTempFolders();
// Makes folders nested inside the working folder, each name at most 200 bytes, until the
// working folder's absolute path is `bytes` long, enters the deepest and returns that path;
// empty on a failure. They go with the temporary folder they were made in.
std::string EnterDeepFolder(size_t bytes);
