// Peak resident memory of the real program in --bench mode: once for the
// loading phase alone (loading and one frame) and once for the whole show.
// Run from the build folder, where the data lives:
//   bench/memory_bench [PROGRAM]     (default ./shell/brastelwick)
// The kernel keeps each child's high-water mark, so the figure covers every
// moment of the run, not just the samples a poller happens to take.
// Depends on POSIX only.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr long GoalKiB = 150 * 1024;

struct Run {
    const char* what;
    std::vector<std::string> arguments;
};

// Peak resident KiB of one run, or -1 when it could not run or failed.
long peakOf(const std::string& program, const Run& run)
{
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : "./shell/brastelwick";
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const Run runs[] = {
        {"loading", {"--bench", "--until", "0:1"}},
        {"whole show", {"--bench"}},
    };
    int failed = 0;
    for (const Run& run : runs) {
        const long peak = peakOf(program, run);
        if (peak < 0) {
            std::fprintf(stderr, "%s: the %s run failed\n", program.c_str(), run.what);
            failed = 1;
            continue;
        }
        std::printf("%-10s peak resident %6.1f MiB (goal %.0f MiB)\n", run.what, peak / 1024.0, GoalKiB / 1024.0);
    }
    return failed;
}
