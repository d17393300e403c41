// The real-time backend's clock: the wall clock, held still while the
// viewer is paused, and run on virtual frames while frames are skipped, so
// that the show goes on from where it stood after either.
#pragma once

#include <cstdint>

class ShowClock {
public:
    using Wall = uint32_t (*)();  // milliseconds, wrapping

    explicit ShowClock(Wall wall) : wall_(wall), offset_(wall()) {}

    // Milliseconds since the clock was made, wrapping at 2^32.
    uint32_t now() const
    {
        if (virtual_) return virtualStart_ + static_cast<uint32_t>(virtualFrames_ * 1000 / VirtualFps) + virtualSleep_;
        if (paused_) return heldAt_;
        return wall_() - offset_;
    }

    // While virtual a pause only takes effect once the virtual frames end.
    void pause(bool paused)
    {
        if (paused == paused_) return;
        if (paused && !virtual_) heldAt_ = now();
        paused_ = paused;
        if (!paused && !virtual_) carryOnFrom(heldAt_);
    }
    bool paused() const { return paused_; }

    // Skipped frames: 10 a second, one per advanceFrame, sleeps taking their
    // length and no wall time. Ten are enough for what the shown frames
    // inherit, and six times fewer than 60 to wait for.
    static constexpr uint64_t VirtualFps = 10;
    void beginVirtual()
    {
        if (virtual_) return;
        virtualStart_ = now();
        virtualFrames_ = 0;
        virtualSleep_ = 0;
        virtual_ = true;
    }
    void endVirtual()
    {
        if (!virtual_) return;
        const uint32_t reached = now();
        virtual_ = false;
        if (paused_)
            heldAt_ = reached;
        else
            carryOnFrom(reached);
    }
    bool isVirtual() const { return virtual_; }
    void advanceFrame() { ++virtualFrames_; }
    void advanceSleep(uint32_t ms) { virtualSleep_ += ms; }

private:
    // From here on now() continues from `reached` with the wall clock.
    void carryOnFrom(uint32_t reached) { offset_ = wall_() - reached; }

    Wall wall_;
    uint32_t offset_;  // wall time at which the show clock read 0
    bool paused_ = false;
    uint32_t heldAt_ = 0;
    bool virtual_ = false;
    uint32_t virtualStart_ = 0;
    uint64_t virtualFrames_ = 0;
    uint32_t virtualSleep_ = 0;
};
