// Depends on the platform (the module's timing, the offline backend, the
// join, the stop signals), the archive (to read the module as the driver
// does) and POSIX fork, wait and signals, and Linux's parent-death signal.
#include "shell/capture_jobs.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "archive/pack_file.h"
#include "archive/sound_file_callbacks.h"
#include "effects/scene_list.h"
#include "platform/offline/capture_join.h"
#include "platform/platform.h"
#include "platform/stop_signals.h"
#include "shell/demo_data.h"
#include "shell/offline_run.h"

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
// Writing a frame as an 800 by 600 PNG file, on the writers' own threads
// alongside the drawing; a stretch of a video writes them too, for the
// join to encode.
constexpr double PngCost = 25;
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

// The frames a stretch's run showed, as the writers were handed them.
struct FrameSpan {
    uint64_t first = 0, count = 0;
    void note(uint64_t frame)
    {
        if (count++ == 0) first = frame;
    }
};

// What a child leaves beside its capture once its stretch ran to its end:
// the first frame it showed and how many.
constexpr const char* StretchAccount = "frames.txt";

bool writeAccount(const std::string& part, const FrameSpan& span, std::string& error)
{
    const fs::path path = fs::path(part) / StretchAccount;
    std::ofstream out(path);
    out << span.first << ' ' << span.count << '\n';
    out.close();
    if (!out) error = "cannot write " + path.string();
    return static_cast<bool>(out);
}

}  // namespace

bool readStretchAccount(CapturePart& part)
{
    std::ifstream in(fs::path(part.folder) / StretchAccount);
    return static_cast<bool>(in >> part.firstFrame >> part.frames);
}

int renderStretchInto(const Stretch& stretch, OfflineSettings settings, const std::string& part,
                      const std::function<int(const DemoOptions&)>& run, StopLine stopLine)
{
    settings.progress = false;
    settings.capture = capturePartSettings(settings.capture, part);
    FrameSpan span;
    settings.capture.frameFilter = [&span, keep = settings.capture.frameFilter](uint64_t frame) {
        span.note(frame);
        return !keep || keep(frame);
    };
    // A quit (an interrupt turned into one) ends a run early with status 0
    // and appRunning false: such a stretch is not whole.
    const auto whole = [&] {
        const int status = run(stretch);
        return status == 0 && !appRunning ? 1 : status;
    };
    int status = runOffline(settings, whole, stopLine);
    std::string error;
    if (status == 0 && !writeAccount(part, span, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        status = 1;
    }
    return status;
}

std::vector<Stretch> planCapture(const DemoOptions& whole, const CaptureSettings& output, int count,
                                 std::vector<double>* seconds)
{
    // The module as the driver reads it, for its timing only.
    installSoundFileCallbacks();
    packOpenArchive(DemoPackPath);
    MusicModule* module = musicLoadSong(DemoModulePath);
    std::vector<Stretch> stretches;
    if (module) stretches = planStretches(module, whole, count, output);
    if (module && seconds) {
        const auto at = [module](bool has, SongPosition p, double otherwise) {
            return has ? musicSecondsAt(module, p.order, p.row) : otherwise;
        };
        seconds->clear();
        for (const Stretch& s : stretches) seconds->push_back(at(s.hasFrom, s.from, 0));
        seconds->push_back(at(whole.hasUntil, whole.until, musicDurationSeconds(module)));
    }
    musicFreeSong(module);
    packCloseArchive();
    if (stretches.empty())
        std::fprintf(stderr, "brastelwick: %s could not be loaded; there is nothing to capture\n", DemoModulePath);
    return stretches;
}

namespace {

// A child's run: the stretch, written into its own part folder, and its
// account when the run ended by itself at the stretch's end.
[[noreturn]] void renderStretch(const Stretch& stretch, const OfflineSettings& settings, const std::string& part,
                                const std::function<int(const DemoOptions&)>& run)
{
    // What a signal left is the parent's to tell, of the whole run.
    const int status = renderStretchInto(stretch, settings, part, run, StopLine::Unsaid);
    std::fflush(nullptr);
    std::exit(status);
}

std::string positionText(const Stretch& s, bool from)
{
    if (from ? !s.hasFrom : !s.hasUntil) return from ? "start" : "end";
    return positionText(from ? s.from : s.until);
}

std::string stretchText(const std::vector<Stretch>& stretches, size_t i)
{
    return "stretch " + std::to_string(i + 1) + " of " + std::to_string(stretches.size()) + ", from " +
           positionText(stretches[i], true) + " to " + positionText(stretches[i], false);
}

// How a child ended, as waitpid tells it; 128 + n is how an offline run
// interrupted by signal n exits.
std::string endText(int status)
{
    if (WIFSIGNALED(status)) return "was ended by " + stopSignalName(WTERMSIG(status));
    const int code = WEXITSTATUS(status);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (code == 128 + signal) return "was interrupted by " + stopSignalName(signal) + " (status " + std::to_string(code) + ")";
    return "failed with status " + std::to_string(code);
}

// The parent's side of the children: the stop signals and SIGCHLD are
// blocked except while it sleeps, so that none arrives between a look at
// the children and the sleep, and it wakes the moment one ends or a
// signal comes.
class ChildWatch {
public:
    ChildWatch()
    {
        sigset_t watched;
        sigemptyset(&watched);
        for (int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&watched, signal);
        sigprocmask(SIG_BLOCK, &watched, &unblocked_);
        // A handler of its own: SIGCHLD's default, or an inherited
        // SIG_IGN, would neither wake the sleep nor keep the children to
        // be waited for.
        struct sigaction wake {};
        wake.sa_handler = [](int) {};
        sigemptyset(&wake.sa_mask);
        sigaction(SIGCHLD, &wake, &childAction_);
    }
    ~ChildWatch() { restore(); }
    ChildWatch(const ChildWatch&) = delete;
    ChildWatch& operator=(const ChildWatch&) = delete;

    // Until a signal comes, or `millis` pass (negative: no limit).
    void sleep(int millis) const
    {
        timespec limit{millis / 1000, static_cast<long>(millis % 1000) * 1000000};
        ppoll(nullptr, 0, millis < 0 ? nullptr : &limit, &unblocked_);
    }

    // The mask and SIGCHLD as they were: in the parent when the children
    // are done, in a child right after fork.
    void restore()
    {
        sigaction(SIGCHLD, &childAction_, nullptr);
        sigprocmask(SIG_SETMASK, &unblocked_, nullptr);
    }

private:
    sigset_t unblocked_;
    struct sigaction childAction_ {};
};

// Time a child has to stop once a signal is passed on to it, before it is killed.
constexpr uint64_t StopGraceMicros = 5000000;

struct Child {
    pid_t pid = -1;
    bool ended = true;  // or never started
    uint64_t endedAt = 0;
};

void killLeft(const std::vector<Child>& children, int signal)
{
    // Only children not yet waited for: their ids cannot have been reused.
    for (const Child& c : children)
        if (!c.ended && c.pid > 0) kill(c.pid, signal);
}

// Waits for every child. A stop signal is passed on to them all (and
// those still running after the grace time are killed); the first child
// that fails, by a signal or a status other than 0, is reported and the
// others are killed at once. Returns the exit status the children leave
// the run with: 0, 1 or 2 (refused before any frame); `result` when it is
// not 0 (the run already failed: the children are only reaped).
int waitForStretches(const std::vector<Stretch>& stretches, std::vector<Child>& children, const ChildWatch& watch,
                     int result)
{
    int passedOn = 0;
    uint64_t killAt = 0;
    size_t left = 0;
    for (const Child& c : children) left += !c.ended;
    while (left > 0) {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            const auto it = std::find_if(children.begin(), children.end(), [pid](const Child& c) { return c.pid == pid; });
            if (it == children.end()) continue;
            it->ended = true;
            it->endedAt = appWallMicros();
            --left;
            const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            if (failed && result == 0 && passedOn == 0) {
                const size_t i = static_cast<size_t>(it - children.begin());
                std::fprintf(stderr, "brastelwick: %s, %s; %snothing is written\n", stretchText(stretches, i).c_str(),
                             endText(status).c_str(), stretches.size() > 1 ? "the others are stopped and " : "");
                result = WIFEXITED(status) && WEXITSTATUS(status) == 2 ? 2 : 1;
                killLeft(children, SIGKILL);
            }
        }
        if (pid < 0 && errno == ECHILD) break;  // none left at all
        if (left == 0) break;
        const int signal = stopSignal();
        if (signal != 0 && passedOn == 0) {
            passedOn = signal;
            killLeft(children, signal);
            killAt = appWallMicros() + StopGraceMicros;
        }
        int millis = -1;
        if (killAt != 0) {
            const uint64_t now = appWallMicros();
            if (now >= killAt) {
                killLeft(children, SIGKILL);
                killAt = 0;
            } else {
                millis = static_cast<int>((killAt - now + 999) / 1000);
            }
        }
        watch.sleep(millis);
    }
    return result;
}

}  // namespace

std::vector<Stretch> planStretches(MusicModule* module, const DemoOptions& whole, int count,
                                   const CaptureSettings& output)
{
    const std::vector<Row> rows = songRows(module);
    size_t first = 0, last = rows.size();
    const auto reached = [&](size_t i, SongPosition p) { return positionReached(rows[i].at.order, rows[i].at.row, p); };
    if (whole.hasFrom)
        while (first < rows.size() && !reached(first, whole.from)) ++first;
    if (whole.hasUntil)
        while (last > first && reached(last - 1, whole.until)) --last;
    if (count <= 1 || last - first <= 1) return {whole};

    // The smallest limit that count stretches can keep to, by bisection.
    // The costs scale with the frame rate alike; the writer may set the pace.
    const double writeCost = !output.directory.empty() || !output.videoFile.empty() ? PngCost : 0;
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
    // Caught from the start, so that no signal can leave children behind.
    catchStopSignals();
    // The settings checked once, as a single run would, before anything is made.
    std::string error;
    if (!useOfflinePlatform(settings, error)) {
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        return 2;
    }
    abandonOfflinePlatform();
    const std::vector<Stretch> stretches = planCapture(whole, settings.capture, count, nullptr);
    if (stretches.empty()) return 2;

    const fs::path folder = !settings.capture.directory.empty() ? fs::path(settings.capture.directory)
                                                                 : fs::path(settings.capture.videoFile).parent_path();
    const fs::path partsFolder = folder / (".brastelwick-parts-" + std::to_string(getpid()));
    std::error_code code;
    const bool madeFolder = !fs::exists(folder, code);
    fs::create_directories(partsFolder, code);
    if (code) {
        std::fprintf(stderr, "brastelwick: cannot create %s: %s\n", partsFolder.c_str(), code.message().c_str());
        return 2;
    }
    // Whatever ends the run, the parts go, and a folder made for it that stayed empty.
    const auto cleanUp = [&] {
        fs::remove_all(partsFolder, code);
        if (madeFolder && fs::is_empty(folder, code)) fs::remove(folder, code);
    };

    std::vector<std::string> parts;
    std::vector<Child> children(stretches.size());
    std::string processes;
    int status = 0;
    {
        ChildWatch watch;
        std::fflush(nullptr);
        const pid_t parent = getpid();
        for (size_t i = 0; i < stretches.size() && stopSignal() == 0; ++i) {
            parts.push_back((partsFolder / std::to_string(i)).string());
            fs::create_directories(parts.back(), code);
            const pid_t child = fork();
            if (child == 0) {
                // Never to outlive the parent, even one killed outright;
                // the check closes the race with a parent gone before the call.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) _exit(1);
                resetStopSignals();
                watch.restore();
                renderStretch(stretches[i], settings, parts.back(), runStretch);
            }
            if (child < 0) {
                std::fprintf(stderr, "brastelwick: cannot start a process for %s: %s\n",
                             stretchText(stretches, i).c_str(), std::strerror(errno));
                killLeft(children, SIGKILL);
                status = 1;
                break;
            }
            children[i].pid = child;
            children[i].ended = false;
            processes += " " + std::to_string(child);
        }
        if (status == 0 && stopSignal() == 0)
            std::fprintf(stderr, "capture: %zu stretches rendered side by side, by processes%s\n", stretches.size(),
                         processes.c_str());
        status = waitForStretches(stretches, children, watch, status);
    }

    const auto interrupted = [&](const char* stopped) {
        cleanUp();
        std::fprintf(stderr, "brastelwick: interrupted by %s; %s and nothing is written\n",
                     stopSignalName(stopSignal()).c_str(), stopped);
        return 128 + stopSignal();
    };
    if (stopSignal() != 0) return interrupted("the stretches are stopped");
    std::vector<CapturePart> joined(stretches.size());
    for (size_t i = 0; status == 0 && i < stretches.size(); ++i) {
        joined[i].folder = parts[i];
        if (!readStretchAccount(joined[i])) {
            std::fprintf(stderr, "brastelwick: %s left no account of its frames; nothing is written\n",
                         stretchText(stretches, i).c_str());
            status = 1;
        }
    }
    if (status == 0 && !joinCaptures(joined, settings.capture, settings.fps, error)) {
        if (stopSignal() != 0) return interrupted("the encoding is stopped");
        std::fprintf(stderr, "brastelwick: %s\n", error.c_str());
        status = 1;
    }
    cleanUp();
    if (status != 0) return status;
    const auto seconds = [began](uint64_t micros) { return static_cast<double>(micros - began) / 1e6; };
    for (size_t i = 0; i < stretches.size(); ++i)
        std::fprintf(stderr, "capture: %s, done after %.1f s\n", stretchText(stretches, i).c_str(),
                     seconds(children[i].endedAt));
    std::fprintf(stderr, "capture: %zu stretches rendered side by side and joined in %.1f s\n", stretches.size(),
                 seconds(appWallMicros()));
    return status;
}
