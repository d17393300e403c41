// The real-time backend's music: one module played to an SDL audio device,
// with the position of what is heard rather than of what was decoded. The
// audio thread decodes ahead by the device's buffers and stamps each chunk
// with the module position (audio_position.h). Where no device opens, the
// module is decoded silently on the main thread as the clock advances.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/audio_position.h"
#include "platform/music_module.h"

class DeviceMusic {
public:
    using Clock = uint32_t (*)();  // milliseconds, the clock the silent output follows

    DeviceMusic(Clock clock, int bufferFrames);
    DeviceMusic(const DeviceMusic&) = delete;
    DeviceMusic& operator=(const DeviceMusic&) = delete;
    ~DeviceMusic();

    // Opens the device at rate (stereo). False, with one line on stderr, when
    // none opens: the music then advances silently with the clock.
    bool open(int rate);
    void close();

    bool play(MusicModule& module);
    bool stop(MusicModule& module);
    MusicPosition position(MusicModule& module);
    bool setPosition(MusicModule& module, int order, int row);
    // Paused, the device takes no more music (what it holds still plays)
    // and the position stays at the last of it; the module goes on from
    // there. The silent output follows its clock, which the caller holds.
    void pause(bool paused);

private:
    enum class Output { Closed, Device, Silent };

    static void audioCallback(void* self, uint8_t* stream, int length);
    void fill(int16_t* out, size_t frames);
    void catchUpSilent(MusicModule& module);

    Clock clock_;
    int bufferFrames_;
    int rate_ = 44100;
    Output output_ = Output::Closed;
    uint32_t device_ = 0;

    // Which module plays: the audio callback holds it while it decodes, so a
    // module that stops is no longer touched once stop returns.
    std::mutex playingMutex_;
    MusicModule* playing_ = nullptr;

    // Held only for short copies, so that reading the position never waits
    // for a decode.
    std::mutex stampMutex_;
    DeviceTiming timing_;
    PositionStamps stamps_;
    MusicModule* stamped_ = nullptr;  // whose play the stamps follow

    // The silent output: frames decoded since the clock reading at play.
    uint32_t silentStartMs_ = 0;
    uint64_t silentFramesDone_ = 0;
};
