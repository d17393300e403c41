// The latency probe over libpulse's threaded main loop: a context of its
// own and the sink-input list, in which this process's stream is the one
// with its process id. Built without libpulse (BRASTELWICK_PULSE off) it
// never connects, so the caller estimates the latency instead.
#include "platform/realtime/pulse_latency.h"

#if BRASTELWICK_HAVE_PULSE

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/wall_clock.h"

// Connects to the server and blocks until the context is ready or has failed. After that ask sends
// a question without waiting, and onAnswer runs on the loop's thread, once for each matching
// stream and not at all when none matches. The loop's lock guards asking_ and askedMicros_ between
// the two threads.
bool PulseLatency::start(OnAnswer onAnswer, void* user)
{
    stop();
    onAnswer_ = onAnswer;
    user_ = user;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "brastelwick latency");
    if (!context_) {
        stop();
        return false;
    }
    pa_context_set_state_callback(context_, onContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        stop();
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    pa_context_state_t state;
    // The wait releases the lock while it sleeps, and onContextState wakes it; a failed or
    // terminated context ends the loop too.
    while ((state = pa_context_get_state(context_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
        pa_threaded_mainloop_wait(loop_);
    pa_threaded_mainloop_unlock(loop_);
    if (state != PA_CONTEXT_READY) {
        stop();
        return false;
    }
    return true;
}

// Also clears up a start that failed halfway, so context_ may be null. The lock is released before
// the loop stops, because stopping joins its thread, which may need the lock.
void PulseLatency::stop()
{
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_) pa_context_disconnect(context_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    if (context_) pa_context_unref(context_);
    context_ = nullptr;
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    asking_ = false;
}

void PulseLatency::onContextState(pa_context*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseLatency*>(self)->loop_, 0);
}

bool PulseLatency::ask()
{
    if (!loop_) return false;
    pa_threaded_mainloop_lock(loop_);
    bool asked = false;
    // One question at a time, since askedMicros_ holds a single time that the answers still to
    // come are reported with.
    if (!asking_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        auto onSinkInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
            auto* probe = static_cast<PulseLatency*>(self);
            // The list ends with a call without info; eol is negative on an error, which ends the
            // question as well.
            if (eol) {
                probe->asking_ = false;
                return;
            }
            const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            if (!pid || std::atol(pid) != static_cast<long>(getpid())) return;
            // What the stream has buffered plus what the sink holds: 20000 and 15000 give 35000
            // microseconds.
            probe->onAnswer_(probe->user_, info->buffer_usec + info->sink_usec, probe->askedMicros_, appWallMicros());
        };
        askedMicros_ = appWallMicros();
        // Dropping the reference does not cancel the request, and the held lock keeps its callback
        // out until asking_ is set.
        if (pa_operation* op = pa_context_get_sink_input_info_list(context_, onSinkInput, this)) {
            pa_operation_unref(op);
            asking_ = asked = true;
        }
    }
    pa_threaded_mainloop_unlock(loop_);
    return asked;
}

#else

bool PulseLatency::start(OnAnswer, void*) { return false; }
bool PulseLatency::ask() { return false; }
void PulseLatency::stop() {}
void PulseLatency::onContextState(pa_context*, void*) {}

#endif
