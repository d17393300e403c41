// Wall-clock pacing of clockless outputs: plain arithmetic on injected
// times.
#include "platform/realtime/wall_pacing.h"

#include <cmath>

WallPacing::Step WallPacing::next(uint64_t nowMicros, int rate, int bufferFrames)
{
    const double length = bufferFrames * 1e6 / rate;
    const double now = static_cast<double>(nowMicros);
    Step step;
    // Past these the run has stopped and started again (a debugger, a
    // suspended machine): the output starts over from here.
    const double longestWait = 4 * length, longestGap = 5e6;
    if (!started_ || dueMicros_ - now > longestWait + AheadMicros || now - dueMicros_ > longestGap) {
        started_ = true;
        dueMicros_ = now;
    } else if (now + AheadMicros < dueMicros_) {
        step.waitMicros = static_cast<uint64_t>(dueMicros_ - AheadMicros - now);
    } else if (now > dueMicros_) {
        // Run dry: what should have played meanwhile is skipped.
        step.skipFrames = static_cast<uint64_t>(std::lround((now - dueMicros_) * rate * 1e-6));
        dueMicros_ = now;
    }
    dueMicros_ += length;
    return step;
}
