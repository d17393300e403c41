// The real-time frame pace. With vertical sync the swap waits for the
// display; where the driver offers no such wait, or ignores it (a virtual
// display), the pacer sleeps out the rest of the display's refresh, so that
// a run with vertical sync never spins the processor on frames nobody sees.
// It also measures how long a frame takes from its start to its swap: the
// time by which what is heard must be read ahead, for the picture drawn
// with it to be on screen with that sound.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

class FramePacer {
public:
    // At each window opening: refreshHz is the display's (0 when unknown),
    // synced whether the frames are to keep to it.
    void start(bool synced, int refreshHz, uint64_t nowMicros);

    // After each swap, swappedMicros when it returned. Returns how long to
    // sleep before the next frame starts; the caller sleeps, then calls
    // frameStarts.
    uint64_t swapped(uint64_t swappedMicros);
    void frameStarts(uint64_t nowMicros) { frameStart_ = nowMicros; }

    // The median of the recent frames' start-to-swap times. Of an even
    // number, the mean of the middle two: frames that alternate, slow and
    // fast (a software rasteriser finishing one frame in the next one's
    // swap), would otherwise flip it every frame, always the wrong way.
    uint64_t leadMicros() const;
    // How long from nowMicros until the frame being drawn is expected on
    // screen: a lead after its start, or now when it is later than that.
    // Every reading in a frame is then for the same moment, and the moments
    // only go forward, as what is heard then does: a frame after one shown
    // sooner than expected is for no earlier moment than that one.
    uint64_t untilShownMicros(uint64_t nowMicros)
    {
        const uint64_t due = std::max({frameStart_ + leadMicros(), lastDue_, nowMicros});
        lastDue_ = due;
        return due - nowMicros;
    }

    // Longer than this from start to swap is a pause, not a frame.
    static constexpr uint64_t LongestLeadMicros = 100000;

private:
    static constexpr size_t Kept = 8;
    bool synced_ = false;
    uint64_t periodMicros_ = 0;
    uint64_t frameStart_ = 0;
    uint64_t lastDue_ = 0;
    std::array<uint64_t, Kept> leads_{};
    size_t count_ = 0, next_ = 0;
};
