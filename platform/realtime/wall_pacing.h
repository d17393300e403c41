// The pace of an output without a clock of its own. SDL's disk and dummy
// drivers take a buffer, then sleep for about its length: a little more on
// a busy machine, so a song that follows them runs slow (2 to 3 percent).
// Here such an output is held to the real rate, as a sound card would
// play: each callback waits until shortly before its buffer is due, and
// one that comes after that finds the output run dry, so the music skips
// the gap and keeps to wall-clock speed.
#pragma once

#include <cstdint>

class WallPacing {
public:
    struct Step {
        uint64_t waitMicros = 0;  // before the callback fills its buffer
        uint64_t skipFrames = 0;  // of music, dropped before it
    };

    // A buffer is handed over this long before it is due.
    static constexpr uint64_t AheadMicros = 2000;

    // The first callback starts the output.
    void reset() { started_ = false; }

    // A callback at nowMicros asks for bufferFrames at rate.
    Step next(uint64_t nowMicros, int rate, int bufferFrames);

private:
    bool started_ = false;
    double dueMicros_ = 0;  // when the next buffer starts
};
