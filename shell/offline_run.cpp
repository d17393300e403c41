// Depends on the offline backend and the stop signals.
#include "shell/offline_run.h"

#include <cstdio>
#include <string>

#include "platform/stop_signals.h"

int runOffline(const OfflineSettings& settings, const std::function<int()>& run, StopLine stopLine)
{
    std::string error;
    if (!useOfflinePlatform(settings, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        return 2;
    }
    int status = run();
    if (status == 2) {
        abandonOfflinePlatform();  // refused before the first frame: leave nothing behind
    } else if (!endOfflinePlatform(error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        if (status == 0) status = 1;
    }
    // Whether the signal stopped the frames or came while the last were
    // written, the run did not end as asked.
    if (!offlineStopReport().empty()) {
        if (stopLine == StopLine::Said) std::fprintf(stderr, "brastelwick: %s\n", offlineStopReport().c_str());
        status = 128 + stopSignal();
    }
    return status;
}
