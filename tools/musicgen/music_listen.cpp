// musiclisten: renders a module for listening checks.
//   musiclisten <module.it> <out.wav> [--solo 0,1,...] [--onsets] [--levels [--rows ORDER]]
// Writes a 44.1 kHz 16-bit stereo WAV of one pass through the song, prints
// the peak and loudness of the whole song and of each order, the order
// sequence, with --onsets a map per order of the rows that start with a
// sharp rise of high-frequency energy (drum hits), next to the scene events,
// and with --levels the loudness range, bass share, width and peak and the
// onset strength on every row on which a scene fires an event (and with
// --rows on every row of one order).
// Depends on the platform's module inspector, music_analysis and scene_events.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "effects/scene_events.h"
#include "platform/module_inspector.h"
#include "tools/musicgen/music_analysis.h"

namespace {

// Plays a module into a list of frames, each tagged with the order and row it came from, and
// derives the WAV and the printed reports from that list. The first pass, at the WAV's rate, feeds
// the file and the peak and RMS figures. If onsets or levels are asked for, a second inspector
// plays the same bytes at the analysis rate, and the row tags show where each row starts. Channel
// soloing has to be set on both inspectors before rendering. Bad usage exits with 2, and a failed
// read, load or write with 1.
constexpr int wavRate = 44100;
// At speed 6 a row is 6 * 2.5 / 128 s, which is 5625 frames here but 5167.97 at 44.1 kHz.
constexpr int analysisRate = 48000;  // a whole number of samples per row at tempo 128

// A file that cannot be opened yields an empty vector, the same as an empty file; main tests for
// that.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first, as WAV requires, whatever the byte order of the machine.
void put16(std::ofstream& out, uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); }
void put32(std::ofstream& out, uint32_t v) {
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

bool writeWav(const std::string& path, const std::vector<float>& stereo) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t bytes = uint32_t(stereo.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36, plus the samples.
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, wavRate);
    put32(out, wavRate * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    // Clamping comes before scaling because a peak over 1.0 would otherwise wrap to the opposite
    // sign in 16 bits.
    for (float v : stereo) put16(out, uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    // A stream that failed to open or write stays failed, so this one test covers the steps above.
    return bool(out);
}

// For amplitudes, hence the factor 20: 0.5 gives -6.02 dB. Powers would need 10.
double dB(double v) { return v > 0 ? 20.0 * std::log10(v) : -200.0; }

struct Frame {
    float left, right;
    int order, row;
};

std::vector<Frame> renderSong(ModuleInspector& mod, int rate) {
    std::vector<Frame> frames;
    std::vector<float> buffer(2 * 16);
    for (;;) {
        // The position is read before the samples and tags the whole chunk. Chunks of 16 frames
        // keep a row's start within a third of a millisecond at 48 kHz, finer than the 1 ms blocks
        // of the onset meter.
        const int order = mod.order(), row = mod.row();
        const size_t got = mod.readStereo(rate, 16, buffer.data());
        if (got == 0) break;
        for (size_t i = 0; i < got; ++i) frames.push_back({buffer[2 * i], buffer[2 * i + 1], order, row});
    }
    return frames;
}

// Drum hits by a plain measure: a sharp rise of the mono signal's second
// difference (high frequencies) over its level just before.
void onsetMap(const std::vector<Frame>& frames) {
    constexpr size_t window = analysisRate / 100;  // 10 ms
    std::vector<double> high(frames.size(), 0.0);
    for (size_t i = 2; i < frames.size(); ++i) {
        const double m0 = frames[i].left + frames[i].right, m1 = frames[i - 1].left + frames[i - 1].right,
                     m2 = frames[i - 2].left + frames[i - 2].right;
        // The second difference has a gain of 4 sin²(pi f / rate): about 0.0002 at 100 Hz but 2 at
        // 12 kHz, so the bass barely counts. The first two frames stay 0 for want of predecessors.
        high[i] = m0 - 2 * m1 + m2;
    }
    int orders = 0, patternRows = 0;
    for (const Frame& f : frames) {
        orders = std::max(orders, f.order + 1);
        patternRows = std::max(patternRows, f.row + 1);
    }
    std::map<std::pair<int, int>, bool> events;
    for (const SceneEvent& e : sceneEvents(orders, patternRows)) events[{e.order, e.row}] = true;
    std::map<int, std::string> lines;
    size_t i = 0;
    // Each turn starts on the first frame of a row and ends by skipping the rest of it. If an
    // order plays again, its later marks replace the earlier ones.
    while (i < frames.size()) {
        const int order = frames[i].order, row = frames[i].row;
        if (lines[order].empty()) lines[order] = std::string(size_t(patternRows), '.');
        double head = 0, before = 0;
        for (size_t k = 0; k < window && i + k < frames.size(); ++k) head += high[i + k] * high[i + k];
        for (size_t k = 1; k <= window && k <= i; ++k) before += high[i - k] * high[i - k];
        // Compares energies, so 3.0 means a rise of about 4.8 dB. The small constant avoids
        // dividing by zero after silence, where even a faint sound counts as a hit.
        const double ratio = head / (before + 1e-9);
        const bool event = events.count({order, row}) > 0;
        lines[order][size_t(row)] = ratio > 3.0 ? (event ? 'E' : 'x') : (event ? 'e' : '.');
        while (i < frames.size() && frames[i].order == order && frames[i].row == row) ++i;
    }
    std::printf("onsets (E: scene event row with a hit, e: event row without, x: other hit)\n");
    for (const auto& [order, line] : lines) std::printf("%2d %s\n", order, line.c_str());
}

// Strength of the onset at the start of each row, and where the rows start.
struct RowOnsets {
    std::map<std::pair<int, int>, double> strength;
    std::map<std::pair<int, int>, size_t> start;
};

void levelsReport(const std::vector<Frame>& frames, int rowsOfOrder) {
    music::StereoAudio audio;
    audio.rate = analysisRate;
    for (const Frame& f : frames) {
        audio.left.push_back(f.left);
        audio.right.push_back(f.right);
    }
    const music::MusicLevels levels = music::measureLevels(audio);
    std::printf("loudness range %.1f LU, energy below 120 Hz %.1f%%, side to mid %.1f dB, peak %.2f dBFS\n",
                levels.loudnessRange, 100.0 * levels.lowShare, levels.sideToMid, dB(levels.peak));
    // Rows start where the position first changes; only the first pass counts.
    RowOnsets rows;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto key = std::make_pair(frames[i].order, frames[i].row);
        // The test for i == 0 must come first, since the others look at the frame before. Frame
        // indices match sample indices in audio, so the meters can use the starts directly.
        if ((i == 0 || frames[i - 1].order != key.first || frames[i - 1].row != key.second) && !rows.start.count(key))
            rows.start[key] = i;
    }
    const music::OnsetMeter onsets(audio);
    for (const auto& [key, frame] : rows.start) rows.strength[key] = onsets.strength(frame);
    const music::LoudnessMeter meter(audio);
    const std::vector<double> shortTerm = meter.shortTerm();
    std::printf("order  loudness  short-term min  max (LUFS)\n");
    int orders = 0, patternRows = 0;
    for (const auto& [key, frame] : rows.start) {
        orders = std::max(orders, key.first + 1);
        patternRows = std::max(patternRows, key.second + 1);
    }
    for (int order = 0; order < orders; ++order) {
        const auto first = rows.start.find({order, 0});
        const auto next = rows.start.find({order + 1, 0});
        if (first == rows.start.end()) continue;
        // An order runs until the next higher one first starts, or to the end of the song, so
        // orders are taken to play in rising sequence.
        const size_t end = next == rows.start.end() ? frames.size() : next->second;
        double low = 0, high = -200;
        bool any = false;
        // Short-term windows that end inside the order.
        for (size_t w = 0; w < shortTerm.size(); ++w) {
            // Mirrors the window and hop of shortTerm in blocks of 10 ms: w = 0 ends at 300 * 480
            // = 144000 frames, or 3 s. Early windows of an order still hold the end of the one
            // before. If none ends inside the order, the line shows 0.0 and -200.0.
            const size_t windowEnd = (w * 10 + 300) * size_t(analysisRate / 100);
            if (windowEnd < first->second || windowEnd >= end) continue;
            low = any ? std::min(low, shortTerm[w]) : shortTerm[w];
            high = std::max(high, shortTerm[w]);
            any = true;
        }
        std::printf("%5d  %8.1f  %14.1f  %5.1f   by 16 rows:", order, meter.loudness(first->second, end), low, high);
        for (int row = 0; row < patternRows; row += 16) {
            const auto from = rows.start.find({order, row});
            // The last group finds no row after it and runs to the end of the order.
            const auto to = rows.start.find({order, row + 16});
            if (from != rows.start.end()) std::printf(" %5.1f", meter.loudness(from->second, to == rows.start.end() ? end : to->second));
        }
        std::printf("\n");
    }
    if (rowsOfOrder >= 0) {
        std::printf("onset strength of every row of order %d, in dB\n", rowsOfOrder);
        for (int row = 0; row < patternRows; ++row) {
            const auto it = rows.strength.find({rowsOfOrder, row});
            std::printf("%5.1f%s", it == rows.strength.end() ? 0.0 : it->second, row % 16 == 15 ? "\n" : " ");
        }
    }
    std::printf("event rows: onset strength in dB, the row's and its neighbours' (-2 -1 +1 +2)\n");
    for (const SceneEvent& e : sceneEvents(orders, patternRows)) {
        auto at = [&](int row) {
            // Rows before the first or past the last of the order are not found and read as 0.0,
            // so neighbours never come from another order.
            const auto it = rows.strength.find({e.order, row});
            return it == rows.strength.end() ? 0.0 : it->second;
        };
        std::printf("%2d:%-3d %5.1f   %5.1f %5.1f %5.1f %5.1f  %s\n", e.order, e.row, at(e.row), at(e.row - 2), at(e.row - 1),
                    at(e.row + 1), at(e.row + 2), e.what);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: musiclisten <module.it> <out.wav> [--solo 0,1,...] [--onsets] [--levels [--rows ORDER]]\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = readFile(argv[1]);
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: missing or empty\n", argv[1]);
        return 1;
    }
    std::vector<int> solo;
    bool onsets = false, levels = false;
    int rowsOfOrder = -1;
    for (int a = 3; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--onsets") onsets = true;
        if (arg == "--levels") levels = true;
        // The value is consumed here, so it is not tested as an option itself. Without --levels
        // the row choice has no effect; --rows or --solo as the last word is ignored.
        if (arg == "--rows" && a + 1 < argc) rowsOfOrder = std::stoi(argv[++a]);
        if (arg == "--solo" && a + 1 < argc) {
            std::stringstream list(argv[++a]);
            std::string item;
            while (std::getline(list, item, ',')) solo.push_back(std::stoi(item));
        }
    }
    ModuleInspector mod(bytes);
    if (!mod.ok()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], mod.problem().c_str());
        return 1;
    }
    mod.soloChannels(solo);
    std::printf("%s: %d orders, %d patterns, %d channels, %d samples, %.2f s\n", argv[1], mod.orders(), mod.patterns(),
                mod.channels(), mod.samples(), mod.durationSeconds());
    const std::vector<Frame> frames = renderSong(mod, wavRate);
    std::vector<float> stereo;
    stereo.reserve(frames.size() * 2);
    double peak = 0, sum = 0;
    std::map<int, std::pair<double, double>> perOrder;  // peak, sum of squares
    std::map<int, size_t> perOrderFrames;
    std::vector<int> sequence;
    for (const Frame& f : frames) {
        stereo.push_back(f.left);
        stereo.push_back(f.right);
        const double p = std::max(std::abs(f.left), std::abs(f.right));
        peak = std::max(peak, p);
        // Averages the two channels, so a full-scale sine on both reads -3.01 dBFS; the loudness
        // meter adds them instead.
        sum += 0.5 * (f.left * f.left + f.right * f.right);
        auto& o = perOrder[f.order];
        o.first = std::max(o.first, p);
        o.second += 0.5 * (f.left * f.left + f.right * f.right);
        ++perOrderFrames[f.order];
        // Notes changes only, so an order that follows itself appears once.
        if (sequence.empty() || sequence.back() != f.order) sequence.push_back(f.order);
    }
    std::printf("rendered %.2f s, peak %.4f (%.2f dBFS), RMS %.2f dBFS\n", frames.size() / double(wavRate), peak, dB(peak),
                dB(std::sqrt(sum / double(std::max<size_t>(frames.size(), 1)))));
    std::printf("orders played:");
    for (int o : sequence) std::printf(" %d", o);
    std::printf("\n");
    for (const auto& [order, level] : perOrder) {
        std::printf("order %2d: peak %6.2f dBFS, RMS %6.2f dBFS\n", order, dB(level.first),
                    dB(std::sqrt(level.second / double(perOrderFrames[order]))));
    }
    if (!writeWav(argv[2], stereo)) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    if (onsets || levels) {
        // The first inspector has already been played to its end, so the second pass needs a new
        // one, with the same channels soloed.
        ModuleInspector again(bytes);
        again.soloChannels(solo);
        const std::vector<Frame> analysed = renderSong(again, analysisRate);
        if (onsets) onsetMap(analysed);
        if (levels) levelsReport(analysed, rowsOfOrder);
    }
    return 0;
}
