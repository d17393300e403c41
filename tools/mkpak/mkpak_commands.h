// The pack builder's commands (build, list, extract), callable from tests as
// from the command line. Depends on archive/pack_format.h.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args as after the program name, e.g. {"build", "data.pak.gz", "build/data"}.
// Returns the exit status: 0 done, 1 failed, 2 bad usage.
int runMkpak(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Empty when an entry named `name` can be written under the extraction
// folder, else why not: empty parts, "." or "..", an absolute path, a
// backslash.
std::string extractNameProblem(const std::string& name);
