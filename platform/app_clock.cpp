// The demo's clock: SDL's millisecond ticks, or a virtual clock tied to the
// frame index for capture and tests. Depends on SDL2 (ticks, delay) and POSIX
// clock_gettime (CPU and wall time for benchmark reports).
#include "platform/app_clock.h"

#include <SDL.h>

#include <cmath>
#include <ctime>

#include "platform/capture.h"

namespace {

bool clockVirtual = false;
double clockFps = 60.0;
uint64_t clockFrame = 0;
// Milliseconds added by appSleep outside capture. Kept apart from the frame
// index so that time = frame * 1000 / fps + offset never accumulates rounding.
uint64_t clockSleepOffset = 0;

uint64_t frameMillis(uint64_t frame, double fps)
{
    // Integer frame rates get exact integer arithmetic; others a floor.
    const double whole = std::floor(fps);
    if (whole == fps && fps >= 1.0) return frame * 1000u / static_cast<uint64_t>(whole);
    return static_cast<uint64_t>(std::floor(static_cast<double>(frame) * 1000.0 / fps));
}

uint64_t readClock(clockid_t id)
{
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

uint32_t appTime()
{
    if (!clockVirtual) return SDL_GetTicks();
    return static_cast<uint32_t>(frameMillis(clockFrame, clockFps) + clockSleepOffset);
}

void appSleep(uint32_t ms)
{
    if (!clockVirtual) {
        SDL_Delay(ms);
        return;
    }
    // In capture a pause becomes repeated frames, so picture and sound of
    // the recording last as long as the pause.
    if (captureActive()) {
        captureSleep(ms);
        return;
    }
    clockSleepOffset += ms;
}

void appUseVirtualClock(double fps)
{
    clockVirtual = true;
    clockFps = fps > 0.0 ? fps : 60.0;
    clockFrame = 0;
    clockSleepOffset = 0;
}

void appUseRealClock() { clockVirtual = false; }

bool appClockIsVirtual() { return clockVirtual; }

void appAdvanceFrame() { ++clockFrame; }

uint64_t appFrameIndex() { return clockFrame; }

uint64_t appThreadCpuMicros() { return readClock(CLOCK_THREAD_CPUTIME_ID); }

uint64_t appWallMicros() { return readClock(CLOCK_MONOTONIC); }
