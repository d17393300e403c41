// A PulseAudio server's own account of how far behind the sound it has been
// handed its playback of this process's stream is: the stream's buffer plus
// the sink's latency, asked over a connection of its own while SDL's pulse
// driver plays. Depends on libpulse when built with it.
#pragma once

#include <cstdint>

struct pa_threaded_mainloop;
struct pa_context;

class PulseLatency {
public:
    // On the probe's own thread: the stream's latency as the server saw it
    // some time between askedMicros and answeredMicros (appWallMicros).
    using OnAnswer = void (*)(void* user, uint64_t latencyMicros, uint64_t askedMicros, uint64_t answeredMicros);

    PulseLatency() = default;
    PulseLatency(const PulseLatency&) = delete;
    PulseLatency& operator=(const PulseLatency&) = delete;
    ~PulseLatency() { stop(); }

    // Connects to the server the environment names, as SDL did; false when
    // none answers.
    bool start(OnAnswer onAnswer, void* user);
    // Asks now, from any thread, unless a question is still open; false
    // when it did not ask.
    bool ask();
    // Waits for the probe's thread to end: call it without holding any lock
    // that onAnswer takes.
    void stop();

private:
    static void onContextState(pa_context* context, void* self);

    OnAnswer onAnswer_ = nullptr;
    void* user_ = nullptr;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool asking_ = false;  // guarded by the main loop's lock
    uint64_t askedMicros_ = 0;
};
