// Entry point: reads the command line and hands over to the driver.
#include <cstdio>
#include <string>

#include "platform/capture.h"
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

    // Capture, video and benchmark all run on the virtual clock with the
    // music rendered offline; the benchmark just writes nothing.
    bool offline = cl.bench || !cl.captureDir.empty() || !cl.videoPath.empty();
    if (offline) {
        CaptureSettings settings;
        settings.directory = cl.captureDir;
        settings.videoFile = cl.videoPath;
        settings.fps = cl.fps;
        if (!cl.frames.empty()) {
            settings.frameFilter = [ranges = cl.frames](uint64_t frame) {
                for (const FrameRange& r : ranges)
                    if (frame >= r.first && frame <= r.last) return true;
                return false;
            };
        }
        if (!captureBegin(settings, error)) {
            std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
            return 2;
        }
    }

    int status = demoMain(options);

    if (offline && status == 2) {
        captureAbort();  // refused before the first frame: leave nothing behind
    } else if (offline && !captureEnd(error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        if (status == 0) status = 1;
    }
    if (cl.bench && status == 0) bench.print(stdout);
    return status;
}
