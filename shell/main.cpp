// Entry point: reads the command line, chooses the platform's backend and
// hands over to the driver.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/offline/offline_platform.h"
#include "platform/realtime/realtime_platform.h"
#include "platform/stop_signals.h"
#include "shell/bench_report.h"
#include "shell/capture_jobs.h"
#include "shell/command_line.h"
#include "shell/data_folder.h"
#include "shell/demo_driver.h"
#include "shell/heap_policy.h"
#include "shell/program_version.h"
#include "shell/step_timer.h"

namespace {

// The benchmark's report goes to stderr or its own file, never to stdout,
// where the scenes' diagnostic lines would break into it. The file is
// opened before the run, so a bad name is known before minutes of work.
std::FILE* openBenchReport(const CommandLine& cl, std::string& error)
{
    if (cl.benchReport.empty()) return stderr;
    std::FILE* out = std::fopen(cl.benchReport.c_str(), "w");
    if (!out) error = "cannot write " + cl.benchReport + ": " + std::strerror(errno);
    return out;
}

// Writes the report of a finished run; for a failed one (no report) removes
// the file again. False with a message when the file could not be written.
bool finishBenchReport(std::FILE* out, const BenchReport* bench, const CommandLine& cl, std::string& error)
{
    if (bench) cl.benchJson ? bench->printJson(out) : bench->print(out);
    if (out == stderr) return true;
    bool written = std::ferror(out) == 0;
    written = std::fclose(out) == 0 && written;
    if (bench && written) return true;
    std::remove(cl.benchReport.c_str());
    if (bench) error = "cannot write " + cl.benchReport;
    return !bench;
}

OfflineSettings offlineSettings(const CommandLine& cl)
{
    OfflineSettings settings;
    settings.fps = cl.fps;
    settings.progress = true;
    settings.capture.directory = cl.captureDir;
    settings.capture.videoFile = cl.videoPath;
    settings.capture.videoWidth = cl.videoWidth;
    settings.capture.videoHeight = cl.videoHeight;
    settings.capture.overwrite = cl.overwrite;
    if (!cl.frames.empty()) {
        settings.capture.frameFilter = [ranges = cl.frames](uint64_t frame) {
            for (const FrameRange& r : ranges)
                if (frame >= r.first && frame <= r.last) return true;
            return false;
        };
    }
    return settings;
}

}  // namespace

int main(int argc, char** argv)
{
    setHeapPolicy();
    CommandLine cl;
    std::string error;
    if (!parseCommandLine(argc, argv, cl, error)) {
        std::fprintf(stderr, "brastelwick: %s\nTry 'brastelwick --help' for more information.\n", error.c_str());
        return 2;
    }
    if (cl.help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (cl.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }

    // The output paths keep their meaning once the data folder is entered.
    makePathsAbsolute(cl);
    const std::string dataFolder = cl.dataDir.empty() ? firstDataFolder(dataFolderCandidates()) : cl.dataDir;
    if (!dataFolder.empty() && !enterDataFolder(dataFolder, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        return 2;
    }

    DemoOptions options;
    options.fullScreen = !cl.window;
    options.loopShow = cl.loop;
    options.hasFrom = cl.hasFrom;
    options.from = cl.from;
    options.hasUntil = cl.hasUntil;
    options.until = cl.until;
    BenchReport bench;
    StepTimer steps(bench);
    std::FILE* report = nullptr;
    if (cl.bench) {
        options.bench = &bench;
        if (cl.steps) options.steps = &steps;
        if (!(report = openBenchReport(cl, error))) {
            std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
            return 2;
        }
    }

    // Capture, video and benchmark all run on the offline backend; the
    // benchmark alone writes nothing.
    bool offline = cl.bench || !cl.captureDir.empty() || !cl.videoPath.empty();
    if (offline && cl.jobs > 1) {
        options.musicRequired = true;
        return runCaptureJobs(options, offlineSettings(cl), cl.jobs, demoMain);
    }
    if (offline) {
        if (!useOfflinePlatform(offlineSettings(cl), error)) {
            std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
            if (report) finishBenchReport(report, nullptr, cl, error);
            return 2;
        }
        options.musicRequired = true;
    } else {
        if (!realtimeDisplayFound(error)) {
            std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
            return 1;
        }
        RealtimeSettings settings;
        settings.display = cl.display;
        settings.vsync = !cl.noVsync;
        useRealtimePlatform(settings);
    }

    int status = demoMain(options);
    steps.finish();

    if (offline && status == 2) {
        abandonOfflinePlatform();  // refused before the first frame: leave nothing behind
    } else if (offline && !endOfflinePlatform(error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        if (status == 0) status = 1;
    }
    // Whether the signal stopped the frames or came while the last were
    // written, the run did not end as asked: said, and in the status.
    if (offline && !offlineStopReport().empty()) {
        std::fprintf(stderr, "brastelwick: %s\n", offlineStopReport().c_str());
        status = 128 + stopSignal();
    }
    if (offline) {
        bench.run = offlineTimes();
        bench.captured = !cl.captureDir.empty() || !cl.videoPath.empty();
    }
    if (report && !finishBenchReport(report, status == 0 ? &bench : nullptr, cl, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        status = 1;
    }
    return status;
}
