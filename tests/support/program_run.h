// Runs an executable for a test as the audience would start it: spawned in
// a given folder with its output to files, and waited for.
// Depends on POSIX spawn.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// argv[0] is the executable's path. Returns the process id, or -1 when it
// could not be started.
pid_t spawnProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                   const std::filesystem::path& out, const std::filesystem::path& err);

// Its exit status, or -1 when a signal ended it.
int waitForProgram(pid_t pid);

// The names of what a folder holds, sorted; none for a folder not there.
std::vector<std::string> filesIn(const std::filesystem::path& folder);
