// Onsets, loudness, bass share, width and peak of rendered music. Filters
// are biquads from their analogue prototypes by the bilinear transform, so
// every rate gets the same responses. Depends on the standard library.
#include "tools/musicgen/music_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace music {

namespace {

// Filters stereo samples and sums the squared output to get a few plain figures. The onset and
// loudness meters do all their filtering in the constructor and keep only energy per block, about
// 1 ms or 10 ms long, so later queries are sums over blocks and may come in any order. Filters
// carry state from sample to sample, so each instance serves one signal, fed in time order. The
// level measurement builds its own loudness meter, then makes a separate pass for bass, width and
// peak.
class Biquad {
public:
    Biquad(double b0, double b1, double b2, double a1, double a2) : b0_(b0), b1_(b1), b2_(b2), a1_(a1), a2_(a2) {}
    double process(double x) {
        // The order of these steps matters: y needs the old z1_, and the new z1_ needs the old
        // z2_. The coefficients must already be divided by the leading feedback coefficient.
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    double b0_, b1_, b2_, a1_, a2_;
    double z1_ = 0, z2_ = 0;
};

// Bends the frequency so that the bilinear transform puts the corner exactly at hz, which must
// stay below half the rate, where the tangent has its pole.
double prewarp(double hz, int rate) { return std::tan(std::numbers::pi * hz / rate); }

Biquad lowPass(double hz, double q, int rate) {
    const double k = prewarp(hz, rate), n = 1 + k / q + k * k;
    // The numerator sums to 4k²/n, and so does 1 + a1 + a2, which makes the gain at 0 Hz exactly
    // 1.
    return {k * k / n, 2 * k * k / n, k * k / n, 2 * (k * k - 1) / n, (1 - k / q + k * k) / n};
}

Biquad highPass(double hz, double q, int rate) {
    const double k = prewarp(hz, rate), n = 1 + k / q + k * k;
    return {1 / n, -2 / n, 1 / n, 2 * (k * k - 1) / n, (1 - k / q + k * k) / n};
}

// Fourth-order Butterworth, as two biquads.
constexpr double butterQ1 = 0.54119610, butterQ2 = 1.30656296;

struct Crossover {
    Crossover(double hz, int rate)
        : low1(lowPass(hz, butterQ1, rate)), low2(lowPass(hz, butterQ2, rate)), high1(highPass(hz, butterQ1, rate)),
          high2(highPass(hz, butterQ2, rate)) {}
    // low and high keep separate filter states, so both can take the same sample, but each must
    // get its samples once and in order.
    double low(double x) { return low2.process(low1.process(x)); }
    double high(double x) { return high2.process(high1.process(x)); }
    Biquad low1, low2, high1, high2;
};

// The K weighting of broadcast loudness: a shelf of +4 dB above about
// 1.7 kHz and a high-pass at 38 Hz.
struct KWeighting {
    static Biquad shelf(int rate) {
        const double k = prewarp(1681.974450955533, rate), q = 0.7071752369554196;
        const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double n = 1 + k / q + k * k;
        return {(vh + vb * k / q + k * k) / n, 2 * (k * k - vh) / n, (vh - vb * k / q + k * k) / n, 2 * (k * k - 1) / n,
                (1 - k / q + k * k) / n};
    }
    explicit KWeighting(int rate) : stage1(shelf(rate)), stage2(highPass(38.13547087602444, 0.5003270373238773, rate)) {}
    double process(double x) { return stage2.process(stage1.process(x)); }
    Biquad stage1, stage2;
};

double lufs(double meanSquare) { return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : -200.0; }

// Sums of `perFrame(i)` over blocks of `blockFrames`.
template <typename PerFrame>
std::vector<double> blockSums(size_t frames, size_t blockFrames, PerFrame perFrame) {
    // Rounds up to keep a last, partly filled block. Frames are visited in rising order, which
    // lets perFrame hold running filters.
    std::vector<double> sums((frames + blockFrames - 1) / blockFrames, 0.0);
    for (size_t i = 0; i < frames; ++i) sums[i / blockFrames] += perFrame(i);
    return sums;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(std::lround(p * double(values.size() - 1))));
    return values[at];
}

}  // namespace

// ---- onsets ----

constexpr double onsetAfterSeconds = 0.015, onsetBeforeSeconds = 0.030;
constexpr double bandFloorShare = 1.0 / 50.0;
constexpr double strongestOnset = 60.0;  // dB, for a hit out of silence

OnsetMeter::OnsetMeter(const StereoAudio& audio) : blockFrames_(size_t(std::max(1, audio.rate / 1000))) {
    Crossover low(200.0, audio.rate), mid(1200.0, audio.rate), high(5000.0, audio.rate);
    const size_t frames = audio.left.size();
    for (auto& b : blocks_) b.assign((frames + blockFrames_ - 1) / blockFrames_, 0.0);
    for (size_t i = 0; i < frames; ++i) {
        const double m = 0.5 * (double(audio.left[i]) + audio.right[i]);
        const double above200 = low.high(m);
        const double above1200 = mid.high(above200);
        const double above5000 = high.high(above1200);
        const double split[bands] = {low.low(m), mid.low(above200), high.low(above1200), above5000};
        for (int b = 0; b < bands; ++b) blocks_[size_t(b)][i / blockFrames_] += split[b] * split[b];
    }
}

double OnsetMeter::energy(int band, size_t first, size_t end) const {
    const std::vector<double>& b = blocks_[size_t(band)];
    end = std::min(end, b.size());
    double sum = 0;
    for (size_t i = first; i < end; ++i) sum += b[i];
    return sum;
}

double OnsetMeter::strength(size_t frame) const {
    const size_t at = frame / blockFrames_;
    const size_t after = size_t(std::lround(onsetAfterSeconds * 1000.0));
    // Near the start there are fewer than 30 blocks to look back on, so the average covers those
    // that exist; in the first block there are none and the power before counts as zero.
    const size_t before = std::min(at, size_t(std::lround(onsetBeforeSeconds * 1000.0)));
    double afterPower[bands], total = 0;
    for (int b = 0; b < bands; ++b) total += afterPower[b] = energy(b, at, at + after) / double(after);
    // Every band is measured above the same floor, a fixed share of the whole
    // sound after the frame: a band far below the rest can rise only a little.
    const double floor = bandFloorShare * total;
    if (floor <= 0) return 0;
    double best = 0;
    for (int b = 0; b < bands; ++b) {
        const double beforePower = before ? energy(b, at - before, at) / double(before) : 0.0;
        best = std::max(best, 10.0 * std::log10((afterPower[b] + floor) / (beforePower + floor)));
    }
    return std::min(best, strongestOnset);
}

// ---- loudness ----

LoudnessMeter::LoudnessMeter(const StereoAudio& audio) : blockFrames_(size_t(std::max(1, audio.rate / 100))) {
    KWeighting left(audio.rate), right(audio.rate);
    blocks_ = blockSums(audio.left.size(), blockFrames_, [&](size_t i) {
        const double l = left.process(audio.left[i]), r = right.process(audio.right[i]);
        return l * l + r * r;
    });
}

double LoudnessMeter::loudness(size_t first, size_t end) const {
    // Widens the span to whole blocks: at 48 kHz, frames 500 to 1000 take blocks 1 and 2, which
    // are frames 480 to 1439. Spans that meet inside a block therefore both count it.
    const size_t from = first / blockFrames_, to = std::min(blocks_.size(), (end + blockFrames_ - 1) / blockFrames_);
    if (to <= from) return lufs(0);
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += blocks_[i];
    return lufs(sum / double((to - from) * blockFrames_));
}

std::vector<double> LoudnessMeter::shortTerm() const {
    constexpr size_t window = 300, hop = 10;  // blocks of 10 ms
    std::vector<double> values;
    // Entry w ends at block 300 + 10w, and audio shorter than 3 s gives an empty list.
    for (size_t end = window; end <= blocks_.size(); end += hop) values.push_back(loudness((end - window) * blockFrames_, end * blockFrames_));
    return values;
}

double loudnessRange(const std::vector<double>& shortTerm) {
    std::vector<double> loud;
    for (double v : shortTerm)
        if (v > -70.0) loud.push_back(v);
    if (loud.empty()) return 0;
    double power = 0;
    for (double v : loud) power += std::pow(10.0, v / 10.0);
    // The mean is of power, not of decibels: windows at -20 and -60 average about -23, so the gate
    // is -43 and the quiet one drops out. The loudest window is at least the mean, so kept has a
    // value for percentile.
    const double gate = 10.0 * std::log10(power / double(loud.size())) - 20.0;
    std::vector<double> kept;
    for (double v : loud)
        if (v >= gate) kept.push_back(v);
    return percentile(kept, 0.95) - percentile(kept, 0.10);
}

// ---- balance ----

MusicLevels measureLevels(const StereoAudio& audio) {
    MusicLevels levels;
    levels.loudnessRange = loudnessRange(LoudnessMeter(audio).shortTerm());
    Crossover bassLeft(120.0, audio.rate), bassRight(120.0, audio.rate);
    double all = 0, bass = 0, mid = 0, side = 0;
    for (size_t i = 0; i < audio.left.size(); ++i) {
        const double l = audio.left[i], r = audio.right[i];
        const double bl = bassLeft.low(l), br = bassRight.low(r);
        all += l * l + r * r;
        bass += bl * bl + br * br;
        mid += 0.25 * (l + r) * (l + r);
        side += 0.25 * (l - r) * (l - r);
        levels.peak = std::max({levels.peak, std::abs(l), std::abs(r)});
    }
    levels.lowShare = all > 0 ? bass / all : 0;
    // Mono sound has no side energy and gets -200 instead of minus infinity.
    levels.sideToMid = mid > 0 && side > 0 ? 10.0 * std::log10(side / mid) : -200.0;
    return levels;
}

}  // namespace music
