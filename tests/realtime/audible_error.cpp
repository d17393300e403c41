// Compares the positions a real-time run reported with what was heard.
//
//   audible_error --log LOG --module SONG.it [--end ORDER:ROW]
//                 [--recording RAW --stamps STAMPS [--smooth N | --file]]
//                 [--limits MEDIAN_MS WORST_MS LENGTH_PCT PACE_PCT] [--errors FILE]
//
// LOG is the program's position log (platform/realtime/position_log.h). RAW and
// STAMPS come from audible_record: what was played, and when its frames were
// heard. Each stretch of the recording is found in a rendering of SONG.it
// made with the program's own decoder, which gives the song time heard at
// any wall time; each reading of the log is then compared with it at the
// moment the reading was meant for. --smooth N takes each stamp's offset as
// the median of its 2N+1 neighbours (a server's latency reports scatter).
// --file takes the stamps for the times frames appeared in a file: SDL's
// disk driver plays a buffer by writing it, so its first frame is heard as
// it appears; one write noticed in parts appeared whole with its first.
//
// The show's length (from play to stop) is compared with the song's, up to
// --end when the run ended there (--until); its end comes with the first
// frame past the song's, so a slow frame there lengthens it. The pace is
// the song time reported against the wall time, fitted over the run: a
// song that runs slow or fast shows there. Prints one line of figures;
// with --limits exits 1 when the median or the worst error, the show's
// length against the song's, or the pace, is past them. The errors are
// also given against what is heard when the frame drawn with the reading
// is swapped (the log's next "shown"): the moment meant is a prediction,
// and a frame slower than those before it shows later. --errors writes
// each compared reading as "WALL_S SONG_S HEARD_S ERROR_MS SWAP_S
// SWAP_ERROR_MS", for a closer look.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/music_module.h"

namespace {

constexpr int Rate = 44100;

struct Reading {
    double at;    // wall seconds the reading is meant for
    double song;  // song seconds it reported
    double taken; // wall seconds it was taken at
};

struct Log {
    std::optional<double> play, stop;  // wall seconds
    std::vector<Reading> readings;
    std::vector<double> shown;  // wall seconds of each swap
};

Log readLog(const std::string& path)
{
    Log log;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        unsigned long long wall = 0, lead = 0;
        double song = 0;
        if (kind == "play" && words >> wall) log.play = wall * 1e-6;
        if (kind == "stop" && words >> wall) log.stop = wall * 1e-6;
        if (kind == "pos" && words >> wall >> lead >> song)
            log.readings.push_back({(wall + lead) * 1e-6, song, wall * 1e-6});
        if (kind == "shown" && words >> wall) log.shown.push_back(wall * 1e-6);
    }
    return log;
}

std::vector<int16_t> readRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> samples;
    int16_t chunk[4096];
    while (in.read(reinterpret_cast<char*>(chunk), sizeof chunk) || in.gcount() > 0)
        samples.insert(samples.end(), chunk, chunk + in.gcount() / 2);
    samples.resize(samples.size() / 2 * 2);
    return samples;
}

// The song from its start, as the program decodes it.
std::vector<int16_t> renderSong(MusicModule& module, double seconds)
{
    const size_t frames = static_cast<size_t>(seconds * Rate);
    std::vector<int16_t> out(frames * 2);
    decodeMusic(module, Rate, out.data(), frames, [](size_t, MusicPosition) {});
    return out;
}

// Wall time of each recorded frame, from the stamps.
class Timeline {
public:
    Timeline(const std::string& path, int smooth, bool file)
    {
        std::ifstream in(path);
        long long frame = 0, wall = 0;
        long long keptFrame = 0, keptWall = 0;
        while (in >> frame >> wall) {
            // One write is often noticed in parts, a block at a time, the
            // later ones up to several milliseconds after the first: a part
            // that appears in less than half the time the frames before it
            // take to play belongs to the write before.
            if (file && !frames_.empty() && (wall - keptWall) * Rate < (frame - keptFrame) * 500000) continue;
            keptFrame = frame;
            keptWall = wall;
            frames_.push_back(static_cast<uint64_t>(frame));
            offsets_.push_back(wall * 1e-6 - static_cast<double>(frame) / Rate);
        }
        if (smooth > 0) {
            std::vector<double> smoothed(offsets_.size());
            for (size_t i = 0; i < offsets_.size(); ++i) {
                const size_t lo = i > static_cast<size_t>(smooth) ? i - smooth : 0;
                const size_t hi = std::min(offsets_.size(), i + smooth + 1);
                std::vector<double> near(offsets_.begin() + lo, offsets_.begin() + hi);
                std::nth_element(near.begin(), near.begin() + near.size() / 2, near.end());
                smoothed[i] = near[near.size() / 2];
            }
            offsets_ = smoothed;
        }
    }
    bool empty() const { return frames_.empty(); }

    // The recorded frame heard at wall time t; between a stamp's frames and
    // the next stamp's (a late write), the last frame before the gap.
    std::optional<double> frameAt(double t) const
    {
        size_t lo = 0, hi = frames_.size();
        while (lo < hi) {  // first stamp heard after t
            const size_t mid = (lo + hi) / 2;
            if (wallOf(mid) <= t) lo = mid + 1; else hi = mid;
        }
        if (lo == 0) return std::nullopt;
        const size_t k = lo - 1;
        double frame = (t - offsets_[k]) * Rate;
        if (k + 1 < frames_.size()) frame = std::min(frame, static_cast<double>(frames_[k + 1]));
        return frame;
    }

private:
    double wallOf(size_t k) const { return static_cast<double>(frames_[k]) / Rate + offsets_[k]; }
    std::vector<uint64_t> frames_;
    std::vector<double> offsets_;  // wall seconds minus frame time
};

// Where each stretch of the recording lies in the song.
class SongMatch {
public:
    static constexpr size_t Hop = 256, Window = 512;

    SongMatch(const std::vector<int16_t>& rec, const std::vector<int16_t>& song) : rec_(rec), song_(song)
    {
        const size_t recFrames = rec.size() / 2;
        std::optional<long long> offset;  // song frame minus recorded frame
        int misses = 0;
        for (size_t n = 0; n + Window <= recFrames; n += Hop) {
            std::optional<long long> found;
            if (!quiet(n)) {
                // A run starts at the song's start; from there on it is found
                // near where it was (a starved output leaves a gap).
                found = offset ? searchNear(n, *offset, misses > 20 ? Rate * 4 : Rate / 2) : searchStart(n);
                misses = found ? 0 : misses + 1;
                if (found) offset = found;
            }
            offsets_.push_back(found);
            if (found) ++matched_;
        }
    }

    // The song frame playing at recorded frame n, when a stretch holding it
    // was found; not across a jump (a starved output's skip), where neither
    // is.
    std::optional<double> songFrame(double n) const
    {
        const long long window = static_cast<long long>(n) / static_cast<long long>(Hop);
        for (long long w : {window, window - 1})
            if (w >= 0 && w < static_cast<long long>(offsets_.size()) && offsets_[w]) return n + *offsets_[w];
        return std::nullopt;
    }
    size_t windows() const { return offsets_.size(); }
    size_t matched() const { return matched_; }

private:
    bool quiet(size_t n) const
    {
        int loudest = 0;
        for (size_t i = n * 2; i < (n + Window) * 2; ++i) loudest = std::max(loudest, std::abs(int(rec_[i])));
        return loudest < 256;
    }
    bool same(size_t n, long long m) const
    {
        if (m < 0 || static_cast<size_t>(m) + Window > song_.size() / 2) return false;
        const int16_t* a = &rec_[n * 2];
        const int16_t* b = &song_[static_cast<size_t>(m) * 2];
        if (std::abs(a[0] - b[0]) > 8 || std::abs(a[1] - b[1]) > 8) return false;
        long long sum = 0;
        const long long limit = Window * 2 * 2;  // two steps a sample: a server's volume may round
        for (size_t i = 0; i < Window * 2 && sum <= limit; ++i) sum += std::abs(a[i] - b[i]);
        return sum <= limit;
    }
    std::optional<long long> searchNear(size_t n, long long offset, long long reach) const
    {
        const long long expected = static_cast<long long>(n) + offset;
        for (long long d = 0; d <= reach; ++d) {
            if (same(n, expected + d)) return offset + d;
            if (d && same(n, expected - d)) return offset - d;
        }
        return std::nullopt;
    }
    std::optional<long long> searchStart(size_t n) const
    {
        for (long long m = 0; m < 10 * Rate && static_cast<size_t>(m) + Window <= song_.size() / 2; ++m)
            if (same(n, m)) return m - static_cast<long long>(n);
        return std::nullopt;
    }

    const std::vector<int16_t>& rec_;
    const std::vector<int16_t>& song_;
    std::vector<std::optional<long long>> offsets_;
    size_t matched_ = 0;
};

// The least-squares slope of song time over wall time, in percent off one,
// away from the start (the first frames come as the sound starts) and the
// end.
std::optional<double> pacePercent(const std::vector<Reading>& readings, double songLength)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double origin = readings.front().at;
    for (const Reading& r : readings) {
        if (r.song < 0.5 || r.song >= songLength) continue;
        const double x = r.at - origin;
        n += 1, sx += x, sy += r.song, sxx += x * x, sxy += x * r.song;
    }
    const double spread = n * sxx - sx * sx;
    if (n < 20 || spread <= 0) return std::nullopt;
    return 100.0 * ((n * sxy - sx * sy) / spread - 1.0);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    std::string logPath, modulePath, rawPath, stampsPath, errorsPath;
    int smooth = 0;
    bool file = false;
    int endOrder = -1, endRow = 0;
    std::optional<double> limitMedian, limitWorst, limitLength, limitPace;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "audible_error: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--log") logPath = value();
        else if (arg == "--module") modulePath = value();
        else if (arg == "--recording") rawPath = value();
        else if (arg == "--stamps") stampsPath = value();
        else if (arg == "--errors") errorsPath = value();
        else if (arg == "--smooth") smooth = std::atoi(value().c_str());
        else if (arg == "--file") file = true;
        else if (arg == "--end") std::sscanf(value().c_str(), "%d:%d", &endOrder, &endRow);
        else if (arg == "--limits") {
            limitMedian = std::atof(value().c_str());
            limitWorst = std::atof(value().c_str());
            limitLength = std::atof(value().c_str());
            limitPace = std::atof(value().c_str());
        } else {
            std::fprintf(stderr, "audible_error: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (logPath.empty() || modulePath.empty() || rawPath.empty() != stampsPath.empty()) {
        std::fprintf(stderr, "usage: audible_error --log LOG --module SONG.it [--recording RAW --stamps STAMPS]\n");
        return 2;
    }

    const Log log = readLog(logPath);
    MusicModule* module = loadMusicModule(modulePath.c_str());
    if (!module) return 2;
    if (!log.play || !log.stop || log.readings.empty()) {
        std::fprintf(stderr, "audible_error: %s has no play, no stop or no readings\n", logPath.c_str());
        return 1;
    }
    const double songLength =
        endOrder >= 0 ? musicModuleSecondsAt(*module, endOrder, endRow) : musicModuleDuration(*module);
    const double showLength = *log.stop - *log.play;
    const double lengthPct = 100.0 * (showLength - songLength) / songLength;
    bool ok = true;
    std::printf("readings %zu; show %.3f s for %.3f s of song (%+.3f%%)", log.readings.size(), showLength, songLength,
                lengthPct);
    if (limitLength && std::abs(lengthPct) > *limitLength) ok = false;
    if (const std::optional<double> pace = pacePercent(log.readings, songLength)) {
        std::printf("; pace %+.3f%%", *pace);
        if (limitPace && std::abs(*pace) > *limitPace) ok = false;
    } else {
        std::printf("; no pace (too short)");
        if (limitPace) ok = false;
    }

    if (!rawPath.empty()) {
        double lastSong = 0;
        for (const Reading& r : log.readings) lastSong = std::max(lastSong, r.song);
        const std::vector<int16_t> song = renderSong(*module, lastSong + 2.0);
        const std::vector<int16_t> rec = readRaw(rawPath);
        const Timeline timeline(stampsPath, smooth, file);
        const SongMatch match(rec, song);
        auto heardAt = [&](double t) -> std::optional<double> {
            const std::optional<double> frame = timeline.frameAt(t);
            if (!frame) return std::nullopt;
            const std::optional<double> heard = match.songFrame(*frame);
            if (!heard) return std::nullopt;
            return *heard / Rate;
        };
        std::vector<double> errors;  // reported minus heard at the moment meant, ms
        std::vector<double> swapErrors;  // reported minus heard at the frame's swap, ms
        std::FILE* errorsFile = errorsPath.empty() ? nullptr : std::fopen(errorsPath.c_str(), "w");
        for (const Reading& r : log.readings) {
            // Before the sound nothing is heard; past the end the show is over
            // (it stops at the first frame there).
            if (r.song <= 0 || r.song >= songLength) continue;
            const std::optional<double> heard = heardAt(r.at);
            if (!heard) continue;
            errors.push_back((r.song - *heard) * 1000.0);
            // The frame drawn with the reading is the next one swapped.
            const auto swap = std::lower_bound(log.shown.begin(), log.shown.end(), r.taken);
            std::optional<double> heardShown;
            if (swap != log.shown.end()) heardShown = heardAt(*swap);
            if (heardShown) swapErrors.push_back((r.song - *heardShown) * 1000.0);
            if (errorsFile)
                std::fprintf(errorsFile, "%.6f %.6f %.6f %.3f %.6f %.3f\n", r.at, r.song, *heard, errors.back(),
                             swap != log.shown.end() ? *swap : 0.0, heardShown ? swapErrors.back() : 0.0);
        }
        if (errorsFile) std::fclose(errorsFile);
        std::printf("; recording %zu of %zu windows found in the song", match.matched(), match.windows());
        if (errors.empty()) {
            std::printf("; no reading compared\n");
            return 1;
        }
        std::vector<double> sizes;
        for (double e : errors) sizes.push_back(std::abs(e));
        const double median = percentile(sizes, 0.5), worst = percentile(sizes, 1.0);
        std::printf("; %zu compared: error median %+.2f ms, |error| median %.2f ms, 99%% %.2f ms, worst %.2f ms",
                    errors.size(), percentile(errors, 0.5), median, percentile(sizes, 0.99), worst);
        if (limitMedian && median > *limitMedian) ok = false;
        if (limitWorst && worst > *limitWorst) ok = false;
        // Against what is heard when the frame is swapped, not when it was
        // expected to be: a frame slower than the ones before shows late.
        if (!swapErrors.empty()) {
            std::vector<double> swapSizes;
            for (double e : swapErrors) swapSizes.push_back(std::abs(e));
            std::vector<double> periods;
            for (size_t i = 1; i < log.shown.size(); ++i) periods.push_back((log.shown[i] - log.shown[i - 1]) * 1000.0);
            std::printf("; at the swap: error median %+.2f ms, |error| median %.2f ms, 99%% %.2f ms, worst %.2f ms",
                        percentile(swapErrors, 0.5), percentile(swapSizes, 0.5), percentile(swapSizes, 0.99),
                        percentile(swapSizes, 1.0));
            if (!periods.empty())
                std::printf("; frame time median %.1f ms, 99%% %.1f ms", percentile(periods, 0.5),
                            percentile(periods, 0.99));
        }
    }
    std::printf("\n");
    destroyMusicModule(module);
    if (!ok) std::printf("audible_error: past the limits\n");
    return ok ? 0 : 1;
}
