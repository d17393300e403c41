// Memory of the real program, two ways:
//  - peak private anonymous memory of --bench for the loading phase alone
//    (loading and one frame) and for the whole show, sampled every 10 ms:
//    the goal is on what the program itself holds, not on the GL driver's
//    shared library pages, which are reported beside it (at the anonymous
//    peak), with the kernel's high-water mark of all resident memory;
//  - the show played twice (or --passes N times) in real time in one
//    process (--window --loop): resident memory after loading and after
//    each pass (the second may add at most 1 MiB), and the peak. The
//    passes are told apart by the real-time backend's position log: the
//    music's order falling back marks a pass's end. This run takes the
//    show's length per pass; --quick leaves it out.
// Run from the build folder, where the data lives:
//   bench/memory_bench [--quick] [--passes N] [PROGRAM]
// (default: two passes, ./brastelwick). Exits 1 when a run fails or a goal
// is missed.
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

constexpr long GoalKiB = 150 * 1024;  // private anonymous memory at peak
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

// KiB of a process from its page tables: VmRSS sums per-CPU counters that
// can be a few MiB out on a many-threaded process, too coarse for a 1 MiB
// goal. Private anonymous pages are the program's own (heap, stacks, the
// driver's buffers); the rest of the resident pages are mapped files,
// mostly the GL driver's shared libraries. -1 when unreadable.
struct Footprint {
    long resident = -1, anonymous = -1;
    long shared() const { return resident - anonymous; }
};

Footprint footprintOf(pid_t process)
{
    const std::string path = "/proc/" + std::to_string(process) + "/smaps_rollup";
    Footprint f;
    std::FILE* rollup = std::fopen(path.c_str(), "r");
    if (!rollup) return f;
    char line[256];
    while (std::fgets(line, sizeof line, rollup)) {
        std::sscanf(line, "Rss: %ld", &f.resident);
        std::sscanf(line, "Anonymous: %ld", &f.anonymous);
    }
    std::fclose(rollup);
    if (f.resident < 0 || f.anonymous < 0) f = Footprint{};
    return f;
}

long residentKiB(pid_t process) { return footprintOf(process).resident; }

// The sample with the most private anonymous memory.
void keepPeak(Footprint& peak, const Footprint& now)
{
    if (now.anonymous > peak.anonymous) peak = now;
}

struct Peaks {
    Footprint anonymous;  // at the anonymous peak
    long resident = -1;   // the kernel's high-water mark
};

// The peaks of one run; resident -1 when it could not run or failed.
Peaks peaksOf(const std::string& program, const Run& run)
{
    Peaks peaks;
    const pid_t child = startProgram(program, run.arguments, nullptr);
    if (child < 0) return peaks;
    // Sampled until the child has exited; waitid leaves it to be reaped.
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == child)
            break;
        keepPeak(peaks.anonymous, footprintOf(child));
        usleep(10 * 1000);
    }
    peaks.resident = reapPeak(child);
    return peaks;
}

struct Passes {
    long afterLoading = -1, peak = -1;  // the peak: the kernel's, or a larger sample
    Footprint anonymousPeak;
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
        const Footprint now = footprintOf(child);
        sampledPeak = std::max(sampledPeak, now.resident);
        keepPeak(result.anonymousPeak, now);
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

// One line for a run's anonymous peak against the goal; false when over.
bool reportPeak(const char* what, const Footprint& peak)
{
    const bool over = peak.anonymous > GoalKiB;
    std::printf("%-10s peak private anonymous %6.1f MiB (goal at most %.0f MiB)%s, shared library and file pages "
                "beside it %6.1f MiB\n",
                what, peak.anonymous / 1024.0, GoalKiB / 1024.0, over ? "  over" : "", peak.shared() / 1024.0);
    return !over && peak.anonymous >= 0;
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
        const Peaks peaks = peaksOf(program, run);
        if (peaks.resident < 0) {
            std::fprintf(stderr, "%s: the %s run failed\n", program.c_str(), run.what);
            failed = 1;
            continue;
        }
        failed |= reportPeak(run.what, peaks.anonymous) ? 0 : 1;
        std::printf("%-10s peak resident %6.1f MiB, all pages\n", "", peaks.resident / 1024.0);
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
    const bool grew = added > SecondPassGoalKiB;
    std::printf("\n           pass 2 adds %+.1f MiB (goal at most %+.0f MiB)%s; peak over all passes %6.1f MiB\n",
                added / 1024.0, SecondPassGoalKiB / 1024.0, grew ? "  over" : "", passes.peak / 1024.0);
    failed |= grew ? 1 : 0;
    failed |= reportPeak("real time", passes.anonymousPeak) ? 0 : 1;
    return failed;
}
