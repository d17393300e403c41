// Entry point: reads the command line, chooses the platform's backend and
// hands over to the driver.
#include <cstdio>
#include <string>

#include "platform/offline_platform.h"
#include "platform/realtime_platform.h"
#include "shell/bench_report.h"
#include "shell/command_line.h"
#include "shell/demo_driver.h"

int main(int argc, char** argv)
{
    CommandLine cl;
    std::string error;
    if (!parseCommandLine(argc, argv, cl, error)) {
        std::fprintf(stderr, "brastelwick: %s\n\n%s", error.c_str(), usageText);
        return 2;
    }
    if (cl.help) {
        std::fputs(usageText, stdout);
        return 0;
    }

    DemoOptions options;
    options.fullScreen = !cl.window;
    options.hasFrom = cl.hasFrom;
    options.from = cl.from;
    options.hasUntil = cl.hasUntil;
    options.until = cl.until;
    BenchReport bench;
    if (cl.bench) options.bench = &bench;

    // Capture, video and benchmark all run on the offline backend; the
    // benchmark just writes nothing.
    bool offline = cl.bench || !cl.captureDir.empty() || !cl.videoPath.empty();
    if (offline) {
        OfflineSettings settings;
        settings.fps = cl.fps;
        settings.progress = true;
        settings.capture.directory = cl.captureDir;
        settings.capture.videoFile = cl.videoPath;
        if (!cl.frames.empty()) {
            settings.capture.frameFilter = [ranges = cl.frames](uint64_t frame) {
                for (const FrameRange& r : ranges)
                    if (frame >= r.first && frame <= r.last) return true;
                return false;
            };
        }
        if (!useOfflinePlatform(settings, error)) {
            std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
            return 2;
        }
        options.musicRequired = true;
    } else {
        useRealtimePlatform();
    }

    int status = demoMain(options);

    if (offline && status == 2) {
        abandonOfflinePlatform();  // refused before the first frame: leave nothing behind
    } else if (offline && !endOfflinePlatform(error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        if (status == 0) status = 1;
    }
    if (cl.bench && status == 0) bench.print(stdout);
    return status;
}
