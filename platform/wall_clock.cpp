// The measuring clocks over POSIX clock_gettime.
#include "platform/wall_clock.h"

#include <ctime>

namespace {

// Reads a POSIX clock in whole microseconds, dropping the rest: 2 s and 1,999 ns give 2,000,001.
uint64_t readClock(clockid_t id)
{
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

uint64_t appWallMicros() { return readClock(CLOCK_MONOTONIC); }

uint64_t appThreadCpuMicros() { return readClock(CLOCK_THREAD_CPUTIME_ID); }
