// The wall and processor clocks, for measurements only: the show itself
// runs on appTime (platform.h).
#pragma once

#include <cstdint>

// Monotonic wall time and the calling thread's CPU time, in microseconds,
// for measurements only (the benchmark): the show itself runs on appTime.
uint64_t appWallMicros();
uint64_t appThreadCpuMicros();
