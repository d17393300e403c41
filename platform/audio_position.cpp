// Audible-frame estimate and the ring of position stamps. Plain arithmetic
// on MusicPosition, so it is tested with an injected clock.
#include "platform/audio_position.h"

#include <algorithm>

uint64_t audibleFrame(const DeviceTiming& timing, uint64_t nowMicros)
{
    if (!timing.started) return 0;
    const uint64_t latency = static_cast<uint64_t>(std::max(timing.latencyFrames, 0));
    const uint64_t base = timing.deliveredFrames > latency ? timing.deliveredFrames - latency : 0;
    const uint64_t elapsed = nowMicros > timing.callbackMicros ? nowMicros - timing.callbackMicros : 0;
    const uint64_t advanced = elapsed * static_cast<uint64_t>(timing.rate) / 1000000u;
    const uint64_t limit = static_cast<uint64_t>(std::max(timing.bufferFrames, 0));
    return std::min(base + std::min(advanced, limit), timing.deliveredFrames);
}

void PositionStamps::reset(uint64_t startFrame, MusicPosition start)
{
    count_ = 0;
    next_ = 0;
    startFrame_ = startFrame;
    start_ = start;
}

void PositionStamps::push(uint64_t endFrame, MusicPosition position)
{
    stamps_[next_] = Stamp{endFrame, position};
    next_ = (next_ + 1) % Capacity;
    count_ = std::min(count_ + 1, Capacity);
}

MusicPosition PositionStamps::at(uint64_t frame) const
{
    if (frame < startFrame_ || count_ == 0) return start_;
    // Newest to oldest: the frame heard is normally a few chunks back.
    MusicPosition found = stamps_[(next_ + Capacity - 1) % Capacity].position;
    // endFrame is exclusive, so the walk stops at the first stamp ending at or before frame and
    // returns the one after it. With stamps ending at 100, 200 and 300, frame 200 gets the
    // position stamped 300.
    for (size_t i = 1; i <= count_; ++i) {
        const Stamp& stamp = stamps_[(next_ + Capacity - i) % Capacity];
        if (stamp.endFrame <= frame) break;
        found = stamp.position;
    }
    return found;
}
