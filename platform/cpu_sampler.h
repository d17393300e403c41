// Where the calling thread's processor time goes, for the per-step
// benchmark: a timer on the thread's own CPU clock interrupts it as it uses
// processor time and looks at what it is running: the GL driver (its
// libraries and the shader code it compiles at run time), the program
// itself, or another library (C and C++ runtime, maths, SDL, the module
// decoder). The kernel checks such timers at its scheduler tick, so samples
// come a few milliseconds of CPU time apart whatever the period asked: few
// per frame, but at moments that have nothing to do with the code, and
// never while the thread waits (a timer on the wall clock would wake it in
// every wait, and the waking would be most of what it measured). Each
// sample counts in the slot chosen last, so a caller can split the counts
// by step. Linux only. Depends on POSIX timers and the dynamic loader.
#pragma once

#include <cstdint>
#include <string>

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

// Where the next samples go; out of range: slot 0.
void chooseCpuSampleSlot(int slot);

CpuSampleCounts cpuSampleCounts(int slot);

// Stops the timer; the counts stay readable until the next start.
void stopCpuSampler();
