// The stop signals' handlers and the signal they keep. Depends on POSIX
// sigaction and SDL's hints.
#include "platform/stop_signals.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free, so that a handler on any thread may set it.
std::atomic<int> arrived{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void keepStopSignal(int signal)
{
    int none = 0;
    arrived.compare_exchange_strong(none, signal);
}

}  // namespace

void catchStopSignals()
{
    // Left to SDL, the signals would become a quit event, which reads as an
    // Escape: a run stopped from outside would end as if it had finished.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = keepStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : StopSignals) sigaction(signal, &action, nullptr);
}

int stopSignal() { return arrived.load(); }

std::string stopSignalName(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

void forgetStopSignal() { arrived.store(0); }

void resetStopSignals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : StopSignals) sigaction(signal, &action, nullptr);
    forgetStopSignal();
}
