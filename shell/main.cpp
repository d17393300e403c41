// Entry point: reads the command line, chooses the platform's backend and
// hands over to the driver.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/offline/offline_platform.h"
#include "platform/realtime/realtime_platform.h"
#include "shell/bench_report.h"
#include "shell/capture_jobs.h"
#include "shell/command_line.h"
#include "shell/data_folder.h"
#include "shell/demo_driver.h"
#include "shell/heap_policy.h"
#include "shell/offline_run.h"
#include "shell/option_table.h"
#include "shell/program_version.h"
#include "shell/scene_listing.h"
#include "shell/step_timer.h"
#include "shell/stretch_farm.h"

namespace {

// The benchmark's report goes to stderr or its own file, never to stdout,
// where the scenes' diagnostic lines would break into it. The file is
// opened before the run, so a bad name is known before minutes of work.
std::FILE* openBenchReport(const CommandLine& cl, std::string& error)
{
    if (cl.bench.report.empty()) return stderr;
    std::FILE* out = std::fopen(cl.bench.report.c_str(), "w");
    if (!out) error = "cannot write " + cl.bench.report + ": " + std::strerror(errno);
    return out;
}

// Writes the report of a finished run; for a failed one (no report) removes
// the file again. False with a message when the file could not be written.
bool finishBenchReport(std::FILE* out, const BenchReport* bench, const CommandLine& cl, std::string& error)
{
    if (bench) cl.bench.json ? bench->printJson(out) : bench->print(out);
    if (out == stderr) return true;
    bool written = std::ferror(out) == 0;
    written = std::fclose(out) == 0 && written;
    if (bench && written) return true;
    std::remove(cl.bench.report.c_str());
    if (bench) error = "cannot write " + cl.bench.report;
    return !bench;
}

OfflineSettings offlineSettings(const CommandLine& cl)
{
    OfflineSettings settings;
    settings.fps = cl.fps;
    settings.progress = true;
    settings.capture.directory = cl.output.captureDir;
    settings.capture.videoFile = cl.output.videoPath;
    settings.capture.videoWidth = cl.output.videoWidth;
    settings.capture.videoHeight = cl.output.videoHeight;
    settings.capture.overwrite = cl.output.overwrite;
    settings.capture.videoCodec = cl.output.videoCodec;
    settings.capture.crf = cl.output.crf;
    settings.capture.audioBitrate = cl.output.audioBitrate;
    settings.pictureWidth = cl.picture.width;
    settings.pictureHeight = cl.picture.height;
    settings.supersample = cl.picture.supersample;
    if (!cl.output.frames.empty()) {
        settings.capture.frameFilter = [ranges = cl.output.frames](uint64_t frame) {
            for (const FrameRange& r : ranges)
                if (frame >= r.first && frame <= r.last) return true;
            return false;
        };
    }
    return settings;
}

RealtimeSettings realtimeSettings(const CommandLine& cl, const std::string& workingFolder)
{
    RealtimeSettings settings;
    settings.audioDevice = cl.realtime.audioDevice;
    settings.volume = cl.realtime.volume;
    settings.screenshotFolder = workingFolder;
    settings.display = cl.realtime.display;
    settings.vsync = !cl.realtime.noVsync;
    settings.pictureWidth = cl.picture.width;
    settings.pictureHeight = cl.picture.height;
    settings.nativePicture = cl.picture.native;
    // A harness's record of the positions read against what it heard.
    if (const char* log = std::getenv("BRASTELWICK_POSITION_LOG")) settings.positionLog = log;
    return settings;
}

// The sound devices, one a line; 1 when none can be listed.
int listAudioDevices()
{
    std::vector<std::string> names;
    std::string error;
    if (!realtimeAudioDevices(names, error)) {
        std::fprintf(stderr, "brastelwick: no sound devices to list: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return 0;
}

// A device named on the command line is one the driver lists, where it
// lists any: a typing error is known before the show starts without sound.
bool audioDeviceListed(const std::string& device, std::string& error)
{
    std::vector<std::string> names;
    std::string ignored;
    if (device.empty() || !realtimeAudioDevices(names, ignored) || names.empty()) return true;
    for (const std::string& name : names)
        if (name == device) return true;
    error = "there is no sound device \"" + device + "\" (--list-audio-devices lists them)";
    return false;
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
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }

    if (cl.listAudioDevices) return listAudioDevices();
    if (!audioDeviceListed(cl.realtime.audioDevice, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        return 2;
    }

    // The output paths keep their meaning once the data folder is entered.
    makePathsAbsolute(cl);
    std::error_code noFolder;
    const std::string workingFolder = std::filesystem::current_path(noFolder).string();
    const std::string dataFolder = cl.dataDir.empty() ? firstDataFolder(dataFolderCandidates()) : cl.dataDir;
    if (!dataFolder.empty() && !enterDataFolder(dataFolder, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        return 2;
    }

    if (cl.listScenes) return listScenes();

    DemoOptions options;
    options.fullScreen = !cl.realtime.window;
    options.loopShow = cl.realtime.loop;
    options.hasFrom = cl.hasFrom;
    options.from = cl.from;
    options.hasUntil = cl.hasUntil;
    options.until = cl.until;
    BenchReport bench;
    StepTimer steps(bench);
    std::FILE* report = nullptr;
    if (cl.bench.on) {
        options.bench = &bench;
        if (cl.bench.steps) options.steps = &steps;
        if (!(report = openBenchReport(cl, error))) {
            std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
            return 2;
        }
    }

    if (cl.farm.any()) {
        options.musicRequired = true;
        const CommandLine::Farm& farm = cl.farm;
        if (farm.plan) return printStretchPlan(options, offlineSettings(cl), farm.plan, farm.json);
        if (farm.fingerprint) return printFingerprint(demoMain);
        if (farm.stretch)
            return renderPlannedStretch(options, offlineSettings(cl), farm.stretch, farm.stretches,
                                        "brastelwick " BRASTELWICK_VERSION, demoMain);
        return joinStretches(farm.join, offlineSettings(cl), farm.joinFps);
    }

    const auto runShow = [&] {
        const int status = demoMain(options);
        steps.finish();
        return status;
    };
    int status = 0;
    if (cl.offline()) {
        options.musicRequired = true;
        if (cl.jobs > 1) return runCaptureJobs(options, offlineSettings(cl), cl.jobs, demoMain);
        status = runOffline(offlineSettings(cl), runShow, StopLine::Said);
        bench.run = offlineTimes();
        bench.captured = cl.output.writes();
    } else {
        if (!realtimeDisplayFound(error)) {
            std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
            return 1;
        }
        useRealtimePlatform(realtimeSettings(cl, workingFolder));
        status = runShow();
    }
    if (report && !finishBenchReport(report, status == 0 ? &bench : nullptr, cl, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        status = 1;
    }
    return status;
}
