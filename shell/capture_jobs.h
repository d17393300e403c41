// A long capture split into stretches of the song that processes of their
// own render side by side, each with the exact --from, joined afterwards
// into the capture one process would have made.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/offline/offline_platform.h"
#include "shell/demo_driver.h"

struct MusicModule;

// One process's share: the options of the run, from and until set.
using Stretch = DemoOptions;

// Splits the run `whole` asks for into at most `count` adjacent stretches
// that take about as long each, written as `output` says: the song's rows
// are weighed by what their scene costs drawn and written, and each stretch
// also pays for playing the show before it skipped. Fewer stretches when
// the run has fewer rows.
std::vector<Stretch> planStretches(MusicModule* module, const DemoOptions& whole, int count,
                                   const CaptureSettings& output);

// Renders `whole` with `settings` as `count` stretches at once, each in a
// process of its own that calls `runStretch` (the demo) on the offline
// backend and dies with this one, and joins them once every stretch is
// whole; reports the wall time on stderr. A stretch that fails stops the
// others; SIGINT, SIGTERM and SIGHUP are passed on to them. Either way the
// parts are removed and nothing is joined. Returns the exit status the run
// would have had: 2 when refused before any frame, 1 when a stretch or the
// join failed, 128 + the signal's number when interrupted.
int runCaptureJobs(const DemoOptions& whole, const OfflineSettings& settings, int count,
                   const std::function<int(const DemoOptions&)>& runStretch);
