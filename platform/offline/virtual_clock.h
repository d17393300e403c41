// The offline backend's clock: frame n of a run at fps frames a second is
// shown at n * 1000 / fps milliseconds and carries the sound from sample
// frame floor(n * rate / fps) to the next frame's. Both come from the frame
// index alone, so an hour of frames does not drift and every frame's share
// of the sound is exact.
#pragma once

#include <cstdint>

class VirtualClock {
public:
    explicit VirtualClock(int fps = 60) : fps_(fps > 0 ? fps : 60) {}

    int fps() const { return fps_; }
    uint64_t frame() const { return frame_; }
    void advance() { ++frame_; }

    // The time of the current frame, wrapping like a millisecond timer.
    uint32_t millis() const { return static_cast<uint32_t>(frame_ * 1000u / perSecond()); }

    // Stereo sample frames at `rate` that belong to the current frame.
    int soundFrames(int rate) const
    {
        const uint64_t r = static_cast<uint64_t>(rate);
        return static_cast<int>((frame_ + 1) * r / perSecond() - frame_ * r / perSecond());
    }

    // Frames that a pause of ms milliseconds lasts, to the nearest.
    uint64_t framesOfPause(uint32_t ms) const { return (static_cast<uint64_t>(ms) * perSecond() + 500) / 1000; }

private:
    uint64_t perSecond() const { return static_cast<uint64_t>(fps_); }

    int fps_;
    uint64_t frame_ = 0;
};
