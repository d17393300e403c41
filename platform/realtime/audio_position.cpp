// The heard-frame estimate and the ring of position stamps. Plain arithmetic
// on injected times, so it is tested without a device.
#include "platform/realtime/audio_position.h"

#include <algorithm>

void AudibleClock::Window::push(Phase p)
{
    items[next] = p;
    next = (next + 1) % Capacity;
    count = std::min(count + 1, Capacity);
}

bool AudibleClock::Window::highest(uint64_t nowMicros, uint64_t windowMicros, double& out) const
{
    // Clamped at zero: while the clock reads less than windowMicros, the unsigned difference would
    // wrap and rule out recent entries.
    const uint64_t since = nowMicros > windowMicros ? nowMicros - windowMicros : 0;
    bool found = false;
    for (size_t i = 0; i < count; ++i) {
        const Phase& p = items[i];
        if (p.micros < since) continue;
        if (!found || p.phase > out) out = p.phase;
        found = true;
    }
    return found;
}

bool AudibleClock::Window::median(uint64_t nowMicros, uint64_t windowMicros, double& out) const
{
    const uint64_t since = nowMicros > windowMicros ? nowMicros - windowMicros : 0;
    // A copy, because nth_element reorders what it works on and the ring must keep its order. Of
    // an even count the upper middle is taken: of four phases, the third smallest.
    std::array<double, Capacity> recent;
    size_t n = 0;
    for (size_t i = 0; i < count; ++i)
        if (items[i].micros >= since) recent[n++] = items[i].phase;
    if (n == 0) return false;
    std::nth_element(recent.begin(), recent.begin() + n / 2, recent.begin() + n);
    out = recent[n / 2];
    return true;
}

void AudibleClock::reset(int rate)
{
    *this = AudibleClock{};
    rate_ = rate;
}

void AudibleClock::delivered(uint64_t endFrame, uint64_t nowMicros, double queuedFrames)
{
    endFrame_ = endFrame;
    callbackMicros_ = nowMicros;
    const double heard = static_cast<double>(endFrame) - std::max(queuedFrames, 0.0);
    // At 44100 Hz, 4096 frames delivered with 2048 still queued at 1 s give the phase 2048 - 44100
    // = -42052; 10 ms later that phase reads as frame 2489, 441 further on.
    callbacks_.push({heard - rate_ * secondsOf(nowMicros), nowMicros});
}

void AudibleClock::reported(double heardFrame, uint64_t nowMicros)
{
    reports_.push({heardFrame - rate_ * secondsOf(nowMicros), nowMicros});
}

void AudibleClock::scheduled(uint64_t frame, uint64_t micros)
{
    scheduled_ = true;
    scheduledPhase_ = static_cast<double>(frame) - rate_ * secondsOf(micros);
}

double AudibleClock::heardAt(uint64_t atMicros, uint64_t nowMicros)
{
    // Keeps atMicros - nowMicros below from wrapping.
    nowMicros = std::min(nowMicros, atMicros);
    if (!started()) return 0;
    double phase = scheduledPhase_, reported = 0, guessed = 0;
    const bool haveReports = reports_.median(nowMicros, ReportWindowMicros, reported);
    const bool haveGuess = callbacks_.highest(nowMicros, CallbackWindowMicros, guessed);
    // Refreshed only while both kinds are recent, so the last measured error is at hand when the
    // reports run out.
    if (haveReports && haveGuess) guessError_ = reported - guessed;
    if (!scheduled_) {
        if (haveReports)
            phase = reported;
        else if (haveGuess)
            phase = guessed + guessError_;
        else  // no recent evidence: the output has stalled; what it last said holds
            phase = (reports_.count ? reports_ : callbacks_).newest().phase;
    }
    // Only the part up to nowMicros is held to the frames delivered; the lead is added after that
    // cap, so a reading ahead may pass endFrame_.
    const double heard = std::min(phase + rate_ * secondsOf(nowMicros), static_cast<double>(endFrame_)) +
                         rate_ * secondsOf(atMicros - nowMicros);
    // When new evidence lowers the phase, the reading stands still until the new line catches up.
    lastHeard_ = std::max(lastHeard_, heard);
    return lastHeard_;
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
    // A stamp covers the frames from the previous stamp's end up to its own: with ends 100, 200
    // and 300, frame 200 stops at the second and gets the third's position.
    for (size_t i = 1; i <= count_; ++i) {
        const Stamp& stamp = stamps_[(next_ + Capacity - i) % Capacity];
        if (stamp.endFrame <= frame) break;
        found = stamp.position;
    }
    return found;
}

void PositionStamps::cut(uint64_t frameEnd)
{
    bool cutAny = false;
    MusicPosition last;
    // Removed newest first, so last ends up as the position of the chunk that held frameEnd. With
    // ends 100, 200 and 300, a cut at 150 drops two and pushes 150 with the second's position; a
    // cut at 200 drops one and pushes nothing.
    while (count_ > 0) {
        const Stamp& newest = stamps_[(next_ + Capacity - 1) % Capacity];
        if (newest.endFrame <= frameEnd) break;
        last = newest.position;
        cutAny = true;
        next_ = (next_ + Capacity - 1) % Capacity;
        --count_;
    }
    const uint64_t keptEnd = count_ ? stamps_[(next_ + Capacity - 1) % Capacity].endFrame : startFrame_;
    if (cutAny && keptEnd < frameEnd) push(frameEnd, last);
}
