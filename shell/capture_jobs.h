// A long capture split into stretches of the song that processes of their
// own render side by side, each with the exact --from, joined afterwards
// into the capture one process would have made.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/offline/capture_join.h"
#include "platform/offline/offline_platform.h"
#include "shell/demo_driver.h"
#include "shell/offline_run.h"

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

// The plan of planStretches for the data's module, read as the driver
// reads it; empty, said on stderr, when the module cannot be loaded. With
// `seconds`, also where in the song each stretch starts and the run ends.
std::vector<Stretch> planCapture(const DemoOptions& whole, const CaptureSettings& output, int count,
                                 std::vector<double>* seconds);

// Renders `stretch` in this process into the part folder `part`, as a
// stretch of a capture `settings` asks for (capturePartSettings), and
// leaves there the account of the frames it showed once it ran to its end.
// Returns the offline run's status; 1 for a run that ended early.
int renderStretchInto(const Stretch& stretch, OfflineSettings settings, const std::string& part,
                      const std::function<int(const DemoOptions&)>& run, StopLine stopLine);

// The account renderStretchInto left in part.folder, into `part`; false
// when there is none.
bool readStretchAccount(CapturePart& part);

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
