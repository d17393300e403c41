// SIGINT, SIGTERM and SIGHUP taken as a request to stop, for the runs to
// end in order at their next frame instead of dying midway: the first to
// arrive is kept, and the backends, the driver and a parent of processes
// read it. SDL is kept from putting its own handlers in their place.
#pragma once

#include <string>

// Puts the handlers in place, over any others. Interrupted calls restart,
// so that the writers' I/O carries on; waiting for one of the signals wants
// a call that never restarts (nanosleep, sigsuspend, poll).
void catchStopSignals();

// The first of the signals to arrive (later ones change nothing), or the
// first since forgetStopSignal; 0 when none has.
int stopSignal();

// A signal's name, "SIGTERM" or "SIGKILL" say; "signal N" for one without.
std::string stopSignalName(int signal);

// For a process that runs one stopped run after another (the tests).
void forgetStopSignal();

// The three back to their default action and nothing kept: a child that
// must die of them as any process does (a stretch of --jobs).
void resetStopSignals();
