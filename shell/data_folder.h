// The data folder: where data/ and data.pak.gz are read from. The archive,
// the library callbacks and the window icon all open their files by names
// relative to the working directory, so the program changes into this
// folder once, at start, and those names need no prefix anywhere.
#pragma once

#include <string>
#include <vector>

// Whether `dir` holds a data set: a data/ folder or a data.pak.gz file.
bool holdsDataSet(const std::string& dir);

// Where to look when --data is not given, in order: the folder of the
// program, the installed share folder (found from the program's folder, so
// an installed tree can be moved, then as configured at build time), the
// working directory.
std::vector<std::string> dataFolderCandidates();

// The first of `candidates` that holds a data set; empty when none does.
std::string firstDataFolder(const std::vector<std::string>& candidates);

// Changes into `dir`; false with a message when that is not possible.
bool enterDataFolder(const std::string& dir, std::string& error);
