// The real-time backend's clock and music as the viewer and the skipped
// frames drive them. Paused, the clock holds still and the sound device
// stops taking music. Skipping, the clock runs on virtual frames and the
// module is decoded on the main thread in lockstep with them, unheard;
// afterwards the wall clock and the device carry on from there.
#pragma once

#include <cstdint>

#include "platform/music_module.h"
#include "platform/realtime/device_music.h"
#include "platform/realtime/show_clock.h"

class ViewerPlayback {
public:
    explicit ViewerPlayback(ShowClock::Wall wall) : clock_(wall) {}

    // The device the music plays on; null before one is made.
    void useDevice(DeviceMusic* music) { music_ = music; }

    uint32_t now() const { return clock_.now(); }
    void sleep(uint32_t ms);
    // A frame was swapped; while skipping, one virtual frame with its sound.
    void frameDone();

    bool open(int rate);
    void close();
    bool play(MusicModule& module);
    bool stop(MusicModule& module);
    // What is heard leadMicros after nowMicros (appWallMicros), or, while
    // frames are skipped, what has been decoded.
    MusicPosition position(MusicModule& module, uint64_t nowMicros, uint64_t leadMicros);
    bool setPosition(MusicModule& module, int order, int row);
    // The module that plays, or plays once the skipping is over; null: none.
    MusicModule* playing() const { return playing_; }

    void setSkipping(bool skipping);
    bool skipping() const { return clock_.isVirtual(); }
    void setPaused(bool paused);
    bool paused() const { return clock_.paused(); }

private:
    void decodeUpToClock();

    ShowClock clock_;
    DeviceMusic* music_ = nullptr;
    bool open_ = false;
    int rate_ = 44100;
    MusicModule* playing_ = nullptr;
    // Skipping: the clock reading the skip began at, and sample frames
    // decoded since.
    uint32_t skipStartMs_ = 0;
    uint64_t skipFramesDone_ = 0;
};
