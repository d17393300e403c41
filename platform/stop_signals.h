// The signals that ask a run to stop (SIGINT, SIGTERM, SIGHUP), caught so
// that the run can end in order instead of dying half-written. Depends on
// POSIX sigaction only.
#pragma once

// From now on the three signals are noted instead of ending the process;
// interrupted system calls restart.
void installStopSignals();

// The last of them that arrived since installStopSignals, or 0.
int stopSignal();

// The three back to their default action, nothing noted.
void resetStopSignals();
