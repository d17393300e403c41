// Where the listener is in the music. The audio thread decodes ahead of what
// is heard by the sound queued in the output; it stamps each decoded chunk
// with the module position, and the main thread estimates the frame being
// heard from what the output tells about its queue, then looks up its stamp.
// Plain data and functions, no locking (device_music.cpp guards them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/music_module.h"

// The frame being heard, as a line through time: heard = phase + rate * t.
// Three kinds of evidence set the phase, the better outranking the others:
// - a schedule: an output paced by the program itself says when each
//   buffer starts playing; exact, the newest holds;
// - a sound server's report of the frame it plays at a moment; these
//   scatter both ways (the moment is known only roughly), so the median of
//   the recent ones holds;
// - each callback: the frames delivered so far and a guess at how many of
//   them the output still holds (its buffers as opened). A callback
//   delayed by the scheduler makes the frame look older than it is, never
//   newer, so the highest of the recent ones holds. While a server reports,
//   the guess is measured against it, and corrected by that when the
//   reports pause.
// Between pieces of evidence the estimate runs on with the clock: smooth,
// never backwards, and never past the frames delivered (by the time of the
// reading).
class AudibleClock {
public:
    // Starts over: nothing heard, nothing delivered.
    void reset(int rate);

    // A callback at nowMicros has delivered everything up to endFrame, of
    // which queuedFrames are still to be heard.
    void delivered(uint64_t endFrame, uint64_t nowMicros, double queuedFrames);
    // The output reports that frame heardFrame is heard at nowMicros.
    void reported(double heardFrame, uint64_t nowMicros);
    // The output was told to start playing frame at micros.
    void scheduled(uint64_t frame, uint64_t micros);

    // The frame heard at nowMicros (0 before the first callback). Readings
    // are for times that only go forward.
    double heardAt(uint64_t nowMicros) { return heardAt(nowMicros, nowMicros); }
    // The frame that will be heard at atMicros, from what is known at
    // nowMicros (no later): the frames delivered bound the estimate at
    // nowMicros, and from there it runs on with the clock, as the output
    // will be given more meanwhile.
    double heardAt(uint64_t atMicros, uint64_t nowMicros);

    uint64_t deliveredFrames() const { return endFrame_; }
    uint64_t lastCallbackMicros() const { return callbackMicros_; }
    bool started() const { return callbacks_.count > 0; }

    // How long evidence counts: callbacks, and a server's reports.
    static constexpr uint64_t CallbackWindowMicros = 400000;
    static constexpr uint64_t ReportWindowMicros = 300000;

private:
    struct Phase {
        double phase;  // heard frame minus rate * seconds
        uint64_t micros;
    };
    // The evidence of the last while, oldest overwritten first.
    struct Window {
        static constexpr size_t Capacity = 64;
        std::array<Phase, Capacity> items{};
        size_t count = 0, next = 0;
        void push(Phase p);
        // The highest or the median phase no older than windowMicros before
        // nowMicros; false when there is none.
        bool highest(uint64_t nowMicros, uint64_t windowMicros, double& out) const;
        bool median(uint64_t nowMicros, uint64_t windowMicros, double& out) const;
        const Phase& newest() const { return items[(next + Capacity - 1) % Capacity]; }
    };
    double secondsOf(uint64_t micros) const { return static_cast<double>(micros) * 1e-6; }

    int rate_ = 44100;
    uint64_t endFrame_ = 0;
    uint64_t callbackMicros_ = 0;
    Window callbacks_, reports_;
    bool scheduled_ = false;
    double scheduledPhase_ = 0;
    double guessError_ = 0;  // the reports' phase minus the callbacks'
    double lastHeard_ = 0;
};

// The module position of each decoded chunk, oldest overwritten first.
class PositionStamps {
public:
    static constexpr size_t Capacity = 1024;

    // Playback begins at startFrame, at position start.
    void reset(uint64_t startFrame, MusicPosition start);
    // A chunk ending (exclusive) at endFrame was decoded; position is the
    // module's after it, the position of its last frame.
    void push(uint64_t endFrame, MusicPosition position);
    // The position of the chunk holding frame; before the start, the start
    // position; past the newest chunk, the newest; older than the ring
    // holds, the oldest kept.
    MusicPosition at(uint64_t frame) const;
    // The frames from frameEnd on were thrown away undelivered: their stamps
    // go, and the chunk that held frameEnd ends there.
    void cut(uint64_t frameEnd);

private:
    struct Stamp {
        uint64_t endFrame;
        MusicPosition position;
    };
    std::array<Stamp, Capacity> stamps_{};
    size_t count_ = 0;  // valid stamps
    size_t next_ = 0;   // slot of the next push
    uint64_t startFrame_ = 0;
    MusicPosition start_;
};
