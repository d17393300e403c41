// Where the calling thread's processor time goes, for the per-step
// benchmark: a timer interrupts the thread every period and charges the CPU
// time it used since the last interruption to what it is running: the GL
// driver (its libraries and the shader code it compiles at run time), the
// program itself, or another library (C and C++ runtime, maths, SDL, the
// module decoder). The timer runs on the wall clock, because the kernel
// checks CPU-time timers only at its scheduler tick, milliseconds apart; a
// thread that waits uses no CPU time, so its waits weigh nothing. Each
// sample goes to the slot chosen last, so a caller can split the times by
// step. Linux only. Depends on POSIX timers and the dynamic loader.
#pragma once

#include <cstdint>
#include <string>

// CPU time in nanoseconds, as the samples attribute it.
struct CpuSampleCounts {
    uint64_t gl = 0;
    uint64_t program = 0;
    uint64_t libraries = 0;

    uint64_t total() const { return gl + program + libraries; }
};

// Starts sampling the calling thread, with `slots` slots, slot 0 chosen.
// Call it once the GL driver is loaded (after the window opens): libraries
// loaded later count as code compiled at run time, that is as the GL's.
// False with a message when no timer can be had.
bool startCpuSampler(int periodMicros, int slots, std::string& error);

// Where the next samples go; out of range: slot 0. The CPU time since the
// last sample is left out: it belongs to no slot for sure.
void chooseCpuSampleSlot(int slot);

CpuSampleCounts cpuSampleCounts(int slot);

// Stops the timer; the counts stay readable until the next start.
void stopCpuSampler();
