// The stop signals' handler: it only notes the number, the one thing a
// handler may safely do. Depends on POSIX sigaction.
#include "platform/stop_signals.h"

#include <csignal>

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopSignalSeen = 0;

void noteStopSignal(int signal) { stopSignalSeen = signal; }

void setDisposition(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : StopSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

void installStopSignals()
{
    stopSignalSeen = 0;
    setDisposition(noteStopSignal);
}

int stopSignal() { return stopSignalSeen; }

void resetStopSignals()
{
    setDisposition(SIG_DFL);
    stopSignalSeen = 0;
}
