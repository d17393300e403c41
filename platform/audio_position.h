// Where the listener is in the music. The audio thread decodes ahead of what
// is heard by the length of the device's buffers; it stamps each decoded
// chunk with the module position, and the main thread estimates the frame
// being heard from the frames delivered and the clock, then looks up its
// stamp. Plain data and functions, no locking (device_music.cpp guards them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/music_module.h"

// What the audio callback last told about the device.
struct DeviceTiming {
    uint64_t deliveredFrames = 0;  // frames handed to the device, all callbacks so far
    uint64_t callbackMicros = 0;   // wall time of the newest callback
    bool started = false;          // at least one callback has run
    int rate = 44100;
    int bufferFrames = 1024;       // frames per callback
    int latencyFrames = 1024;      // delivered but not yet heard, at the instant of a callback
};

// The frame being heard at nowMicros: the first unheard frame at the newest
// callback, advanced by the clock, and held back one buffer past it at most
// (if the next callback is late the device is starving, not racing ahead).
uint64_t audibleFrame(const DeviceTiming& timing, uint64_t nowMicros);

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
