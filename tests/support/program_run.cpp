// Spawning and waiting for a test's program. Depends on POSIX spawn.
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

// Starts a child process with its output sent to files, turns its end into a single int, and lists
// a folder's names. The pid from spawnProgram goes to waitForProgram once, since waiting reaps the
// child; a failed start's -1 can be passed on as it is and comes back as -1.
extern char** environ;

pid_t spawnProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                   const std::filesystem::path& out, const std::filesystem::path& err)
{
    std::vector<std::string> copy = argv;
    std::vector<char*> pointers;
    // posix_spawn wants mutable char pointers, so these point into the copy, which must stay
    // unresized until the call returns.
    for (std::string& a : copy) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int waitForProgram(pid_t pid)
{
    int status = 0;
    // Waiting on -1 would make waitpid take whichever child ends first, hence the early return.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}
