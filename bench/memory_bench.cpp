// Resident memory of the real program, two ways:
//  - peak of --bench for the loading phase alone (loading and one frame) and
//    for the whole show: the kernel keeps each child's high-water mark, so
//    the figure covers every moment of the run, not just sampled ones;
//  - the show played twice (or --passes N times) in real time in one
//    process (--window --loop): resident memory after loading and after
//    each pass (the second may add at most 1 MiB), and the peak. The
//    passes are told apart by the real-time backend's position log: the
//    music's order falling back marks a pass's end. This run takes the
//    show's length per pass; --quick leaves it out.
// Run from the build folder, where the data lives:
//   bench/memory_bench [--quick] [--passes N] [PROGRAM]
// (default: two passes, ./brastelwick).
// Depends on POSIX only.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long GoalKiB = 150 * 1024;
constexpr long SecondPassGoalKiB = 1024;
// A fall of the order this far into a pass is the song's wrap, not a jump
// back inside it.
constexpr double MinimumPassSeconds = 30;
// The real-time run gives up when its log says nothing new for this long.
constexpr int StalledSeconds = 120;

struct Run {
    const char* what;
    std::vector<std::string> arguments;
};

// Starts `program` with `arguments`, its output on /dev/null; `logPath`,
// when given, becomes the real-time backend's position log.
pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments, const char* logPath)
{
    const pid_t child = fork();
    if (child != 0) return child;
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    if (logPath) setenv("BRASTELWICK_POSITION_LOG", logPath, 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Peak resident KiB of a finished child, or -1 when it failed; a child the
// bench `stopped` may also have ended on the signal.
long reapPeak(pid_t child, bool stopped = false)
{
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return -1;
    if (!(stopped && WIFSIGNALED(status)) && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) return -1;
    return usage.ru_maxrss;
}

// Peak resident KiB of one run, or -1 when it could not run or failed.
long peakOf(const std::string& program, const Run& run)
{
    const pid_t child = startProgram(program, run.arguments, nullptr);
    return child < 0 ? -1 : reapPeak(child);
}

// From the page tables: VmRSS sums per-CPU counters that can be a few MiB
// out on a many-threaded process, too coarse for a 1 MiB goal.
long residentKiB(pid_t process)
{
    const std::string path = "/proc/" + std::to_string(process) + "/smaps_rollup";
    std::FILE* rollup = std::fopen(path.c_str(), "r");
    if (!rollup) return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, rollup))
        if (std::sscanf(line, "Rss: %ld", &kib) == 1) break;
    std::fclose(rollup);
    return kib;
}

struct Passes {
    long afterLoading = -1, peak = -1;  // the peak: the kernel's, or a larger sample
    std::vector<long> after;  // resident KiB at each pass's end
};

// The show played `count` times in real time, resident memory sampled as
// the position log reports the start of the music and each pass's end.
bool playPasses(const std::string& program, int count, Passes& result)
{
    char logPath[] = "/tmp/memory_bench-XXXXXX";
    const int logFile = mkstemp(logPath);
    if (logFile < 0) return false;
    close(logFile);
    const pid_t child = startProgram(program, {"--window", "--loop"}, logPath);
    if (child < 0) return false;
    std::FILE* log = std::fopen(logPath, "r");
    int passes = 0, lastOrder = -1, quietTenths = 0;
    long sampledPeak = -1;
    double passStart = 0;
    std::string pending;
    bool exited = false;
    while (log && passes < count && quietTenths < StalledSeconds * 10) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            exited = true;
            break;
        }
        usleep(100 * 1000);
        ++quietTenths;
        sampledPeak = std::max(sampledPeak, residentKiB(child));
        char chunk[4096];
        clearerr(log);
        while (passes < count && std::fgets(chunk, sizeof chunk, log)) {
            pending += chunk;
            if (pending.back() != '\n') continue;
            unsigned long long wall = 0, lead = 0;
            double song = 0;
            int order = 0, row = 0;
            if (pending.rfind("play ", 0) == 0) {
                result.afterLoading = residentKiB(child);
                passStart = 0;
            } else if (std::sscanf(pending.c_str(), "pos %llu %llu %lf %d %d", &wall, &lead, &song, &order, &row) == 5) {
                if (order < lastOrder && song - passStart >= MinimumPassSeconds) {
                    result.after.push_back(residentKiB(child));
                    ++passes;
                    passStart = song;
                }
                lastOrder = order;
            }
            pending.clear();
            quietTenths = 0;
        }
    }
    if (log) std::fclose(log);
    std::remove(logPath);
    if (exited) {
        reapPeak(child);
        return false;
    }
    kill(child, SIGTERM);
    // SDL turns the signal into a quit; a program stuck past it is killed.
    for (int tenth = 0; tenth < 100; ++tenth) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == child)
            break;
        usleep(100 * 1000);
    }
    kill(child, SIGKILL);
    result.peak = reapPeak(child, true);
    if (result.peak < 0) return false;
    // The kernel's mark sums per-CPU counters too: a sample can pass it.
    result.peak = std::max(result.peak, sampledPeak);
    return passes == count;
}

}  // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    int passCount = 2;
    std::string program = "./brastelwick";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc)
            passCount = std::max(2, std::atoi(argv[++i]));
        else
            program = argv[i];
    }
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
    if (quick) return failed;
    std::fflush(stdout);
    Passes passes;
    if (!playPasses(program, passCount, passes)) {
        std::fprintf(stderr, "%s: the real-time run over %d passes failed\n", program.c_str(), passCount);
        return 1;
    }
    std::printf("real time  resident after loading %6.1f MiB", passes.afterLoading / 1024.0);
    for (size_t i = 0; i < passes.after.size(); ++i)
        std::printf(", after pass %zu %6.1f MiB", i + 1, passes.after[i] / 1024.0);
    const long added = passes.after[1] - passes.after[0];
    std::printf("\n           pass 2 adds %+.1f MiB (goal at most %+.0f MiB); peak over all passes %6.1f MiB\n",
                added / 1024.0, SecondPassGoalKiB / 1024.0, passes.peak / 1024.0);
    return failed;
}
