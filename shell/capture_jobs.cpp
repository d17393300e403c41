// Depends on the platform (the module's timing, the offline backend, the
// join), the archive (to read the module as the driver does) and POSIX
// fork and wait.
#include "shell/capture_jobs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "archive/pack_file.h"
#include "archive/sound_file_callbacks.h"
#include "effects/scene_list.h"
#include "platform/capture_join.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// What a frame of each scene costs, by scene list entry: drawn in full,
// skipped in a scene before the one a stretch starts in, and skipped in
// that scene.
constexpr std::array<double, SceneCount> costsOf(double FrameCost::*cost)
{
    std::array<double, SceneCount> costs{};
    for (int entry = 0; entry < SceneCount; ++entry) costs[entry] = SceneList[entry].cost.*cost;
    return costs;
}
constexpr auto DrawnCost = costsOf(&FrameCost::drawn);
constexpr auto CutCost = costsOf(&FrameCost::cut);
constexpr auto OwnSkippedCost = costsOf(&FrameCost::ownSkipped);
// Writing a frame, on the writers' own threads or process alongside the
// drawing: an 800 by 600 PNG file, or a frame piped to ffmpeg.
constexpr double PngCost = 25, VideoCost = 8;
// Loading and the pause, per process.
constexpr double StartCost = 1000;

struct Row {
    SongPosition at;
    double seconds;  // how long it plays
    int entry;       // its scene
};

// The song's rows in playing order with their lengths, each order's time
// spread evenly over its rows (tempo changes inside an order only shift
// the balance a little).
std::vector<Row> songRows(MusicModule* module)
{
    std::vector<Row> rows;
    const int orders = musicOrderCount(module);
    for (int order = 0; order < orders; ++order) {
        int count = 0;
        while (count < 256 && musicHasPosition(module, order, count)) ++count;
        if (count == 0) continue;
        const double start = musicSecondsAt(module, order, 0);
        const double end = order + 1 < orders && musicHasPosition(module, order + 1, 0)
                               ? musicSecondsAt(module, order + 1, 0)
                               : musicDurationSeconds(module);
        const double each = std::max(0.0, end - start) / count;
        const int entry = sceneForOrder(order);
        for (int row = 0; row < count; ++row) rows.push_back({{order, row}, each, entry});
    }
    return rows;
}

bool before(SongPosition a, SongPosition b) { return a.order < b.order || (a.order == b.order && a.row < b.row); }

// The cost, in milliseconds at 10 frames a second, of playing rows
// [begin, end) of a stretch that starts at row `begin`, skipped rows first.
class StretchCost {
public:
    StretchCost(const std::vector<Row>& rows, double writeCost) : rows_(rows), writeCost_(writeCost) {}

    double skippedBefore(size_t begin) const
    {
        double cost = 0;
        const int entry = begin < rows_.size() ? rows_[begin].entry : 0;
        for (size_t i = 0; i < begin; ++i)
            cost += rows_[i].seconds * 10 * (rows_[i].entry == entry ? OwnSkippedCost : CutCost)[rows_[i].entry];
        return cost;
    }
    double shown(size_t i) const
    {
        return rows_[i].seconds * 10 * std::max(DrawnCost[rows_[i].entry], writeCost_);
    }

private:
    const std::vector<Row>& rows_;
    double writeCost_;
};

// Start rows of at most `count` stretches covering [first, last), none
// costing more than `limit`; empty when that cannot be done.
std::vector<size_t> splitWithin(const StretchCost& cost, size_t first, size_t last, int count, double limit)
{
    std::vector<size_t> starts;
    size_t at = first;
    while (at < last) {
        if (static_cast<int>(starts.size()) == count) return {};
        starts.push_back(at);
        double spent = StartCost + cost.skippedBefore(at);
        size_t end = at;
        while (end < last && (end == at || spent + cost.shown(end) <= limit)) spent += cost.shown(end++);
        at = end;
    }
    return starts;
}

// A child's run: the stretch, written into its own part folder.
[[noreturn]] void renderStretch(const Stretch& stretch, OfflineSettings settings, const std::string& part,
                                const std::function<int(const DemoOptions&)>& run)
{
    settings.progress = false;
    settings.capture.directory = part;
    if (!settings.capture.videoFile.empty()) settings.capture.videoFile = (fs::path(part) / CapturePartVideo).string();
    std::string error;
    int status = 2;
    if (useOfflinePlatform(settings, error)) {
        status = run(stretch);
        if (status == 2) {
            abandonOfflinePlatform();
        } else if (!endOfflinePlatform(error)) {
            std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
            if (status == 0) status = 1;
        }
    } else {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
    }
    std::fflush(nullptr);
    std::exit(status);
}

// The next child to end, with its exit status; -1 when none is left.
pid_t waitForAnyChild(int& result)
{
    int status = 0;
    pid_t child;
    while ((child = waitpid(-1, &status, 0)) < 0)
        if (errno != EINTR) return -1;
    result = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return child;
}

std::string positionText(const Stretch& s, bool from)
{
    if (from ? !s.hasFrom : !s.hasUntil) return from ? "start" : "end";
    const SongPosition p = from ? s.from : s.until;
    return std::to_string(p.order) + ":" + std::to_string(p.row);
}

}  // namespace

std::vector<Stretch> planStretches(MusicModule* module, const DemoOptions& whole, int count,
                                   const CaptureSettings& output)
{
    const std::vector<Row> rows = songRows(module);
    size_t first = 0, last = rows.size();
    if (whole.hasFrom)
        while (first < rows.size() && before(rows[first].at, whole.from)) ++first;
    if (whole.hasUntil)
        while (last > first && !before(rows[last - 1].at, whole.until)) --last;
    if (count <= 1 || last - first <= 1) return {whole};

    // The smallest limit that count stretches can keep to, by bisection.
    // The costs scale with the frame rate alike; which writer sets the pace.
    const double writeCost = !output.directory.empty() ? PngCost : !output.videoFile.empty() ? VideoCost : 0;
    const StretchCost cost(rows, writeCost);
    double low = 0, high = StartCost + cost.skippedBefore(last);
    for (size_t i = first; i < last; ++i) high += cost.shown(i);
    std::vector<size_t> starts = splitWithin(cost, first, last, count, high);
    for (int step = 0; step < 50; ++step) {
        const double middle = (low + high) / 2;
        std::vector<size_t> tried = splitWithin(cost, first, last, count, middle);
        if (tried.empty()) {
            low = middle;
        } else {
            high = middle;
            starts = std::move(tried);
        }
    }

    std::vector<Stretch> stretches;
    for (size_t i = 0; i < starts.size(); ++i) {
        Stretch s = whole;
        if (i > 0) {
            s.hasFrom = true;
            s.from = rows[starts[i]].at;
        }
        if (i + 1 < starts.size()) {
            s.hasUntil = true;
            s.until = rows[starts[i + 1]].at;
        }
        stretches.push_back(s);
    }
    return stretches;
}

int runCaptureJobs(const DemoOptions& whole, const OfflineSettings& settings, int count,
                   const std::function<int(const DemoOptions&)>& runStretch)
{
    const uint64_t began = appWallMicros();
    // The settings checked once, as a single run would, before anything is made.
    std::string error;
    if (!useOfflinePlatform(settings, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        return 2;
    }
    abandonOfflinePlatform();
    // The module as the driver reads it, for its timing only.
    installSoundFileCallbacks();
    packOpenArchive("data.pak.gz");
    MusicModule* module = musicLoadSong("data/beq2.it");
    std::vector<Stretch> stretches;
    if (module) stretches = planStretches(module, whole, count, settings.capture);
    musicFreeSong(module);
    packCloseArchive();
    if (stretches.empty()) {
        std::fprintf(stderr, "brastelwick: data/beq2.it could not be loaded; there is nothing to capture\n");
        return 2;
    }

    const fs::path folder = !settings.capture.directory.empty() ? fs::path(settings.capture.directory)
                                                                 : fs::path(settings.capture.videoFile).parent_path();
    const fs::path partsFolder = folder / (".brastelwick-parts-" + std::to_string(getpid()));
    std::error_code code;
    fs::create_directories(partsFolder, code);
    if (!settings.capture.directory.empty()) fs::create_directories(settings.capture.directory, code);
    if (code) {
        std::fprintf(stderr, "brastelwick: cannot create %s: %s\n", partsFolder.c_str(), code.message().c_str());
        return 2;
    }

    std::vector<std::string> parts;
    std::vector<pid_t> children;
    std::fprintf(stderr, "capture: %zu stretches rendered side by side\n", stretches.size());
    std::fflush(nullptr);
    for (size_t i = 0; i < stretches.size(); ++i) {
        parts.push_back((partsFolder / std::to_string(i)).string());
        fs::create_directories(parts.back(), code);  // the video's folder must exist before it is checked
        const pid_t child = fork();
        if (child == 0) renderStretch(stretches[i], settings, parts.back(), runStretch);
        if (child < 0) std::fprintf(stderr, "brastelwick: cannot start a process: %s\n", std::strerror(errno));
        children.push_back(child);
    }
    int status = 0;
    std::vector<uint64_t> ended(children.size(), 0);
    for (size_t done = 0; done < children.size(); ++done) {
        int result = 1;
        const pid_t child = waitForAnyChild(result);
        const auto it = std::find(children.begin(), children.end(), child);
        if (it == children.end()) break;
        const size_t i = static_cast<size_t>(it - children.begin());
        ended[i] = appWallMicros();
        if (result != 0) {
            std::fprintf(stderr, "brastelwick: the stretch %zu of %zu failed\n", i + 1, children.size());
            status = std::max(status, result == 2 ? 2 : 1);
        }
    }

    if (status == 0 && !joinCaptures(parts, settings.capture, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        status = 1;
    }
    fs::remove_all(partsFolder, code);
    if (status != 0) return status;
    const auto seconds = [began](uint64_t micros) { return static_cast<double>(micros - began) / 1e6; };
    for (size_t i = 0; i < stretches.size(); ++i)
        std::fprintf(stderr, "capture: stretch %zu, %s to %s, done after %.1f s\n", i + 1,
                     positionText(stretches[i], true).c_str(), positionText(stretches[i], false).c_str(),
                     seconds(ended[i]));
    std::fprintf(stderr, "capture: %zu stretches rendered side by side and joined in %.1f s\n", stretches.size(),
                 seconds(appWallMicros()));
    return status;
}
