/*
 * Samples the calling thread by signal: a timer on its CPU clock raises SIGPROF, and the handler
 * sorts the interrupted program counter into a kind of code and adds one to the chosen slot's
 * counter. The table of code ranges is built from the loaded objects at start, so the handler only
 * searches it. The two sides share one global state: the tables are replaced only while the timer
 * is stopped, and the slot and the counters are atomic. Start comes first; until then the slot
 * stays 0 and counts read as zero.
 */
#include "platform/cpu_sampler.h"

#include <csignal>
#include <cstring>
#include <ctime>

#if defined(__linux__)
#include <link.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace {

// The first three values index a slot's counters, and KindCount is the width of a slot:
// KindLibrary in slot 2 is counter 2 * 3 + 2 = 8.
enum CodeKind : int { KindGL, KindProgram, KindLibrary, KindCount };

struct CodeRange {
    uintptr_t begin, end;
    CodeKind kind;
};

// The GL's code: the dispatch libraries, Mesa's drivers and the compiler
// they build shaders with, and GLU, which the demo only uses to feed the GL.
constexpr const char* GLLibraryPrefixes[] = {"libGL", "libEGL", "libOpenGL", "libglapi", "libgallium", "libLLVM"};

// Only the file name decides, so a folder called libGL does not make its contents the GL's.
// Prefixes also take in longer names: libGLU.so.1 matches "libGL".
CodeKind kindOfObject(const char* path)
{
    if (!path || !*path) return KindProgram;  // the loader lists the program itself without a name
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (std::strstr(name, "_dri.so")) return KindGL;
    for (const char* prefix : GLLibraryPrefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return KindGL;
    return KindLibrary;
}

// Read by the signal handler: filled before the timer starts, left alone
// while it runs.
struct SamplerState {
    std::vector<CodeRange> ranges;  // sorted by begin
    std::unique_ptr<std::atomic<uint64_t>[]> counts;  // slots * KindCount
    int slots = 0;
    std::atomic<int> slot{0};
    bool running = false;
#if defined(__linux__)
    timer_t timer{};
#endif
};
SamplerState sampler;

// Code outside every loaded object is what the GL compiled at run time.
CodeKind kindAt(uintptr_t pc)
{
    // Finds the first range that ends after pc, which needs the ranges sorted and apart. With
    // 100-200 and 300-400, pc 250 stops at the second range, whose begin is above it, so it lies
    // in a gap; an end is exclusive, so pc 200 does too.
    const std::vector<CodeRange>& r = sampler.ranges;
    size_t low = 0, high = r.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (r[mid].end <= pc) low = mid + 1;
        else high = mid;
    }
    if (low < r.size() && r[low].begin <= pc) return r[low].kind;
    return KindGL;
}

#if defined(__linux__)
uintptr_t programCounter(void* context)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void onSample(int, siginfo_t*, void* context)
{
    const uintptr_t pc = programCounter(context);
    // A program counter of 0, as on processors not handled above, would fall in a gap and count as
    // the GL's.
    const CodeKind kind = pc ? kindAt(pc) : KindProgram;
    const int slot = sampler.slot.load(std::memory_order_relaxed);
    // The signal can land in the middle of an allocation or with a lock held, so the handler does
    // neither and only adds to an atomic.
    sampler.counts[static_cast<size_t>(slot) * KindCount + kind].fetch_add(1, std::memory_order_relaxed);
}

int addCodeRanges(dl_phdr_info* info, size_t, void*)
{
    const CodeKind kind = kindOfObject(info->dlpi_name);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        // Only executable segments can hold a program counter.
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        sampler.ranges.push_back({begin, begin + segment.p_memsz, kind});
    }
    // Anything but 0 would end the walk over the loaded objects here.
    return 0;
}
#endif

}  // namespace

bool startCpuSampler(int periodMicros, int slots, std::string& error)
{
#if defined(__linux__)
    // The handler must not run while its tables are replaced. A start refused for its arguments
    // has thus already ended the earlier run, but left its counts.
    stopCpuSampler();
    if (periodMicros <= 0 || slots <= 0) {
        error = "the CPU sampler needs a period and at least one slot";
        return false;
    }
    sampler.ranges.clear();
    dl_iterate_phdr(addCodeRanges, nullptr);
    std::sort(sampler.ranges.begin(), sampler.ranges.end(),
              [](const CodeRange& a, const CodeRange& b) { return a.begin < b.begin; });
    const size_t countSize = static_cast<size_t>(slots) * KindCount;
    sampler.counts = std::make_unique<std::atomic<uint64_t>[]>(countSize);
    for (size_t i = 0; i < countSize; ++i) sampler.counts[i] = 0;
    sampler.slots = slots;
    sampler.slot = 0;

    struct sigaction action{};
    action.sa_sigaction = onSample;
    // SA_SIGINFO gives the handler the interrupted context; SA_RESTART resumes many system calls
    // the signal breaks into, rather than failing them with EINTR.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPROF, &action, nullptr) != 0) {
        error = std::string("cannot handle SIGPROF: ") + std::strerror(errno);
        return false;
    }
    // The signal goes to this thread alone, and only while it runs.
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    event.sigev_notify_thread_id = static_cast<pid_t>(syscall(SYS_gettid));
    itimerspec spec{};
    spec.it_interval.tv_sec = periodMicros / 1000000;
    // Nanoseconds must stay below one second, hence the split: 1500000 microseconds become 1 s and
    // 500000000 ns.
    spec.it_interval.tv_nsec = static_cast<long>(periodMicros % 1000000) * 1000;
    // A first expiry of zero would leave the timer disarmed.
    spec.it_value = spec.it_interval;
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &sampler.timer) != 0) {
        error = std::string("cannot make a sampling timer: ") + std::strerror(errno);
        return false;
    }
    if (timer_settime(sampler.timer, 0, &spec, nullptr) != 0) {
        error = std::string("cannot start the sampling timer: ") + std::strerror(errno);
        timer_delete(sampler.timer);
        return false;
    }
    // Set only once the timer exists and is armed, so that stopping never deletes one that failed
    // to start.
    sampler.running = true;
    return true;
#else
    (void)periodMicros;
    (void)slots;
    error = "CPU sampling needs Linux";
    return false;
#endif
}

void chooseCpuSampleSlot(int slot)
{
    sampler.slot.store(slot >= 0 && slot < sampler.slots ? slot : 0, std::memory_order_relaxed);
}

CpuSampleCounts cpuSampleCounts(int slot)
{
    // Before the first start slots is 0, so this also keeps the null counter array from being
    // read.
    if (slot < 0 || slot >= sampler.slots) return {};
    const std::atomic<uint64_t>* c = &sampler.counts[static_cast<size_t>(slot) * KindCount];
    return {c[KindGL].load(), c[KindProgram].load(), c[KindLibrary].load()};
}

void stopCpuSampler()
{
#if defined(__linux__)
    if (!sampler.running) return;
    sampler.running = false;
    // The handler stays: a signal raised just before the timer went would
    // otherwise meet SIGPROF's default action, the end of the process.
    timer_delete(sampler.timer);
#endif
}
