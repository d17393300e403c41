// The real-time backend's music: one module played to an SDL audio device,
// with the position of what is heard rather than of what was decoded. The
// audio thread decodes ahead by the sound the output holds and stamps each
// chunk with the module position (audio_position.h); how much the output
// holds comes from what it tells: a PulseAudio server its latency, SDL's
// disk and dummy drivers their buffer, others the buffers SDL opened.
// Where no device opens, the module is decoded silently on the main thread
// as the clock advances.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/music_module.h"
#include "platform/realtime/audio_position.h"
#include "platform/realtime/position_log.h"
#include "platform/realtime/pulse_latency.h"
#include "platform/realtime/wall_pacing.h"

// Samples scaled to volume out of 100; at 100 they stay as they are.
void scaleSamples(int16_t* samples, size_t count, int volume);

// The names of the sound output devices SDL's audio driver lists; false
// with the reason when the driver does not start or cannot list them.
bool audioDeviceNames(std::vector<std::string>& names, std::string& error);

class DeviceMusic {
public:
    // Microseconds on the clock positions are read by (appWallMicros); the
    // silent output follows it while not paused.
    using Clock = uint64_t (*)();

    // `log`, when not null, records each position read (not owned).
    DeviceMusic(Clock clock, int bufferFrames, PositionLog* log = nullptr);
    DeviceMusic(const DeviceMusic&) = delete;
    DeviceMusic& operator=(const DeviceMusic&) = delete;
    ~DeviceMusic();

    // Opens the device at rate (stereo). False, with one line on stderr, when
    // none opens: the music then advances silently with the wall clock.
    bool open(int rate);
    // The device open opens: the one of that name in SDL's list; empty, the
    // default.
    void useDeviceName(std::string name) { deviceName_ = std::move(name); }
    void close();

    bool play(MusicModule& module);
    bool stop(MusicModule& module);
    // The position heard leadMicros after nowMicros (on the clock), when
    // the frame drawn with it is expected on screen; the lead counts up to
    // ReadAheadMicros.
    MusicPosition position(MusicModule& module, uint64_t nowMicros, uint64_t leadMicros);
    // The music is decoded this far ahead of what the device has been
    // given, so that what will be heard when a frame is on screen has been
    // decoded, and its position is known, when the frame is drawn.
    static constexpr uint64_t ReadAheadMicros = 100000;
    bool setPosition(MusicModule& module, int order, int row);
    // Paused, the device takes no more music (what it holds still plays)
    // and the position stays at the last of it; the module goes on from
    // there. The silent output stops where it is heard and counts on from
    // there: the time paused is not music.
    void pause(bool paused);

    // The gain of what the device is given, from 0 to 100; 100 leaves the
    // samples as decoded. Muted, it gives silence and keeps the volume.
    void setVolume(int volume) { volume_ = volume < 0 ? 0 : volume > 100 ? 100 : volume; }
    int volume() const { return volume_; }
    void setMuted(bool muted) { muted_ = muted; }
    bool muted() const { return muted_; }

private:
    enum class Output { Closed, Device, Silent };

    static void audioCallback(void* self, uint8_t* stream, int length);
    static void onServerLatency(void* self, uint64_t latencyMicros, uint64_t askedMicros, uint64_t answeredMicros);
    void fill(int16_t* out, size_t frames);
    void decodeStamped(int16_t* out, uint64_t first, size_t frames);
    void deliver(int16_t* out, size_t frames, uint64_t skipFrames);
    void dropAhead();
    void catchUpSilent(MusicModule& module, uint64_t untilMicros);
    void restartSilent();
    double songSeconds(double heardFrame) const;

    Clock clock_;
    int bufferFrames_;
    std::string deviceName_;
    std::atomic<int> volume_{100};
    std::atomic<bool> muted_{false};
    int rate_ = 44100;
    Output output_ = Output::Closed;
    uint32_t device_ = 0;
    PulseLatency server_;

    // The audio thread's own: the pace of a clockless output, and the frames
    // handed over (skipped ones included; changed under playingMutex_).
    bool wallPaced_ = false;
    WallPacing pacing_;
    uint64_t delivered_ = 0;
    bool askServer_ = false;
    // Decoded, not yet delivered (under playingMutex_): the frames from
    // delivered_ on, stamped.
    std::vector<int16_t> ahead_;

    // Which module plays: the audio callback holds it while it decodes, so a
    // module that stops is no longer touched once stop returns.
    std::mutex playingMutex_;
    MusicModule* playing_ = nullptr;

    // Held only for short copies, so that reading the position never waits
    // for a decode.
    std::mutex stampMutex_;
    AudibleClock heard_;
    double queuedAtCallback_ = 0;  // frames the output holds after a callback, its buffers' guess
    // A question to the server, asked as a callback starts: SDL has then
    // handed the server everything delivered before it, and hands on this
    // callback's buffer only once it returns, so the callback waits a
    // moment for the answer.
    bool questionOpen_ = false;
    uint64_t questionDelivered_ = 0;
    std::condition_variable answered_;
    PositionStamps stamps_;
    MusicModule* stamped_ = nullptr;  // whose play the stamps follow
    uint64_t stampsStart_ = 0;        // the frame at which its song time was...
    double startSeconds_ = 0;         // ...this

    // The silent output: frames decoded since the clock read
    // silentStartMicros_, less the time paused since.
    uint64_t silentStartMicros_ = 0;
    uint64_t silentFramesDone_ = 0;
    bool paused_ = false;
    uint64_t pausedAtMicros_ = 0;

    PositionLog* log_;
};
