// The sample game folder made by tools/make-sample-game, for tests of the tools and the
// end-to-end play. Making it takes a few seconds, so it is made once per build of the tools
// and sample sources (in the build tree, shared by the test processes) and copied from there.
#pragma once

#include <cstddef>
#include <string>

enum class SampleLayout { Plain, Archived };

// The shared, read-only sample game folder of that layout, its pictures `scale` times smaller
// (make-sample-game --scale) for tests that play in a small window; made on first use (one
// process makes it while the others wait). Empty when it could not be made.
std::string SampleGameFolder(SampleLayout layout, int scale = 1);
// A private copy of the sample game in a new temporary folder (mkdtemp under /tmp), which is
// also made the working folder and is removed when the test ends. With a depth, the copy lies
// in folders nested inside it until its path is that many bytes long; with a scale, its pictures
// are that many times smaller. Its path; empty on a failure.
std::string EnterSampleGameCopy(SampleLayout layout, size_t depth = 0, int scale = 1);
// The source tree's root (where tools/ and tests/ are).
std::string SourceRoot();
// Runs a shell command; its exit status (-1 when it could not run).
int RunCommand(const std::string& command);
// Quotes text for the shell.
std::string ShellQuote(const std::string& text);
