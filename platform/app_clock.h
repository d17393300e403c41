// The demo's clock. Every time reading of the program goes through here, so
// that a virtual clock can drive the whole demo frame by frame.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary origin, wrapping at 2^32.
uint32_t appTime();

// Wrap-safe difference of two appTime readings.
constexpr uint32_t appTimeBetween(uint32_t earlier, uint32_t later) { return later - earlier; }

// Waits (or, on the virtual clock, advances the clock) by ms milliseconds.
void appSleep(uint32_t ms);

// From now on appTime returns frame * 1000 / fps, advanced only by
// appAdvanceFrame and appSleep.
void appUseVirtualClock(double fps);
// Back to the real clock (tests that switch between the two).
void appUseRealClock();
bool appClockIsVirtual();
void appAdvanceFrame();
uint64_t appFrameIndex();

// CPU time of the calling thread, in microseconds (benchmark reports).
uint64_t appThreadCpuMicros();
// A monotonic wall clock in microseconds, for benchmark reports only.
uint64_t appWallMicros();
