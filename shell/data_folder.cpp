// Depends on /proc/self/exe (Linux) for the program's own folder.
#include "shell/data_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "shell/demo_data.h"

namespace fs = std::filesystem;

// Finds the data by testing folders on disk in order of preference, then makes one the process's
// working directory; relative candidates resolve against the current directory, so the search has
// to come before the change.
bool holdsDataSet(const std::string& dir)
{
    // With an error code passed, the checks return false instead of throwing, so a missing or
    // unreadable folder simply counts as holding no data.
    std::error_code code;
    return fs::is_directory(fs::path(dir) / "data", code) || fs::is_regular_file(fs::path(dir) / DemoPackPath, code);
}

std::vector<std::string> dataFolderCandidates()
{
    std::vector<std::string> candidates;
    std::error_code code;
    const fs::path program = fs::read_symlink("/proc/self/exe", code);
    // If the link can't be read, both entries derived from it are left out and the two below still
    // stand.
    if (!code) {
        candidates.push_back(program.parent_path().string());
        // Folds ".." by text alone, so the folder need not exist: /opt/bin joined with ../share
        // becomes /opt/share.
        candidates.push_back((program.parent_path() / BRASTELWICK_SHARE_FROM_BIN).lexically_normal().string());
    }
    candidates.push_back(BRASTELWICK_SHARE_DIR);
    candidates.push_back(".");
    return candidates;
}

std::string firstDataFolder(const std::vector<std::string>& candidates)
{
    for (const std::string& dir : candidates)
        if (holdsDataSet(dir)) return dir;
    return {};
}

bool enterDataFolder(const std::string& dir, std::string& error)
{
    // Process-wide; a failed change leaves the working directory as it was.
    if (chdir(dir.c_str()) == 0) return true;
    error = "cannot use \"" + dir + "\" as the data folder: " + std::strerror(errno);
    return false;
}
