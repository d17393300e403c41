// Frame pacing and the start-to-swap time: plain arithmetic on injected
// times.
#include "platform/realtime/frame_pacer.h"

#include <algorithm>

void FramePacer::start(bool synced, int refreshHz, uint64_t nowMicros)
{
    *this = FramePacer{};
    synced_ = synced;
    periodMicros_ = 1000000u / static_cast<uint64_t>(refreshHz > 0 ? refreshHz : 60);
    frameStart_ = nowMicros;
}

uint64_t FramePacer::swapped(uint64_t swappedMicros)
{
    const uint64_t took = swappedMicros > frameStart_ ? swappedMicros - frameStart_ : 0;
    if (took <= LongestLeadMicros) {
        leads_[next_] = took;
        next_ = (next_ + 1) % Kept;
        count_ = std::min(count_ + 1, Kept);
    }
    // A swap that waited for the display returns about a period after the
    // previous one; one that came back in well under that did not wait.
    if (!synced_ || took >= periodMicros_ * 3 / 4) return 0;
    return periodMicros_ - took;
}

uint64_t FramePacer::leadMicros() const
{
    if (count_ == 0) return 0;
    std::array<uint64_t, Kept> sorted = leads_;
    const size_t middle = count_ / 2;
    std::nth_element(sorted.begin(), sorted.begin() + middle, sorted.begin() + count_);
    if (count_ % 2) return sorted[middle];
    return (*std::max_element(sorted.begin(), sorted.begin() + middle) + sorted[middle]) / 2;
}
