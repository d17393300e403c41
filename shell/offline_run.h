// One run on the offline backend, from choosing it to its end: what main's
// capture or benchmark and each stretch of a split capture go through.
#pragma once

#include <functional>

#include "platform/offline/offline_platform.h"

// Whether the line saying what a stop signal left goes to stderr. The
// stretches of a split capture leave that to the process that started them.
enum class StopLine { Said, Unsaid };

// Chooses the offline backend with `settings` and calls `run` on it (the
// demo; its status out). A run refused before its first frame (status 2)
// leaves nothing behind; any other is ended, and its writers' error said.
// Returns the run's status: 2 for settings the backend refuses (said on
// stderr), 1 when the end failed after a run that went well, 128 + n when
// stop signal n came before the end.
int runOffline(const OfflineSettings& settings, const std::function<int()>& run, StopLine stopLine);
