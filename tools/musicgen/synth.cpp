// Sound synthesis building blocks of the music generator.
// Depends on render/random for its noise.
#include "tools/musicgen/synth.h"

#include "render/random.h"

#include <algorithm>

namespace synth {

namespace {

constexpr double middleC = 261.6255653005986;

// Residual that turns a naive step into a band-limited one (polyBLEP).
double blep(double t, double dt) {
    // Just after the wrap the residual climbs from -1 to 0, and just before it from 0 to 1. A saw
    // therefore meets at 0 from both sides instead of jumping from 1 to -1.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

std::vector<int16_t> toPcm16(const Signal& s) {
    std::vector<int16_t> pcm;
    pcm.reserve(s.size());
    for (double v : s) pcm.push_back(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)));
    return pcm;
}

}  // namespace

// Each 12 notes double the pitch: 61 gives middleC, 73 twice that, 49 half.
double noteHz(int note) { return middleC * std::pow(2.0, (note - 61) / 12.0); }

// Each call uses up two draws, so adding or dropping one shifts all noise rendered after it.
double noise() {
    // Two 15-bit draws give a smoother distribution than one.
    const int v = (randomNext() << 15) | randomNext();
    // The 30-bit integer over 2^29 lies from 0 to just under 2, hence the -1.
    return v / double(1 << 29) - 1.0;
}

double saw(double phase, double dt) { return 2.0 * phase - 1.0 - blep(phase, dt); }

double square(double phase, double dt) {
    double v = phase < 0.5 ? 1.0 : -1.0;
    v += blep(phase, dt);
    // The falling step sits at phase 0.5; moving it to 0 lets the same residual round it, with the
    // opposite sign.
    double shifted = phase + 0.5;
    shifted -= std::floor(shifted);
    v -= blep(shifted, dt);
    return v;
}

// Advances the filter's memory by one sample. Code that needs two outputs of the same input must
// take both from one call, and each signal needs its own Svf.
Svf::Out Svf::process(double in, double cutoffHz, double rate, double resonance) {
    // The tangent below runs to infinity at half the rate, so the cutoff stops short of it: 19845
    // Hz at 44.1 kHz.
    const double hz = std::clamp(cutoffHz, 10.0, rate * 0.45);
    const double g = std::tan(std::numbers::pi * hz / rate);
    // Damping goes from 2 at no resonance down to 0.04; at 0 the filter would ring forever.
    const double k = 2.0 - 2.0 * std::clamp(resonance, 0.0, 0.98);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = in - ic2_;
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {v2, v1, in - k * v1 - v2};
}

// Sizes 0 to 1 give a feedback of 0.70 to 0.98. It has to stay below 1 for the echoes to die away.
Reverb::Reverb(double rate, double size, double damping, int spread) : feedback_(0.70 + 0.28 * size), damping_(damping) {
    // Mutually prime delays (at 44.1 kHz) so the echoes do not pile up.
    constexpr int combDelays[] = {1557, 1617, 1491, 1422};
    constexpr int allpassDelays[] = {556, 441};
    // Keeps delay times equal at other rates: at 22050 Hz the 1557 line holds 779 samples. The
    // extra one also keeps a buffer from being empty, which the modulo in process relies on.
    const double scale = rate / 44100.0;
    for (int d : combDelays) combs_.push_back({std::vector<double>(size_t((d + spread) * scale) + 1, 0.0)});
    for (int d : allpassDelays) allpasses_.push_back({std::vector<double>(size_t((d + spread) * scale) + 1, 0.0)});
}

double Reverb::process(double in) {
    double out = 0.0;
    for (Line& c : combs_) {
        const double delayed = c.buffer[c.at];
        // A one-pole low-pass inside the loop: the higher the damping, the faster the treble fades
        // with each echo.
        c.store = delayed * (1.0 - damping_) + c.store * damping_;
        c.buffer[c.at] = in + c.store * feedback_;
        c.at = (c.at + 1) % c.buffer.size();
        out += delayed;
    }
    out *= 0.25;
    for (Line& a : allpasses_) {
        const double delayed = a.buffer[a.at];
        a.buffer[a.at] = out + delayed * 0.5;
        a.at = (a.at + 1) % a.buffer.size();
        out = delayed - out;
    }
    return out;
}

double expDecay(double t, double tau) { return t < 0.0 ? 0.0 : std::exp(-t / tau); }

// Testing t before dividing makes an attack of 0 a plain step.
double rise(double t, double attack) { return t <= 0.0 ? 0.0 : t >= attack ? 1.0 : t / attack; }

double fall(double t, double start, double end) {
    if (t <= start) return 1.0;
    if (t >= end) return 0.0;
    return 1.0 - (t - start) / (end - start);
}

// Spreads as in the usual stereo room: the right side 23 samples longer on
// every line, so the tails stay apart without a delay between the sides.
constexpr int leftSpread = 0, rightSpread = 23;

void addStereoReverb(Stereo& s, double rate, double wet, double size, double damping, double tail) {
    const size_t dryLength = s.left.size();
    s.left.resize(dryLength + size_t(tail * rate), 0.0);
    s.right.resize(s.left.size(), 0.0);
    Reverb left(rate, size, damping, leftSpread), right(rate, size, damping, rightSpread);
    for (size_t i = 0; i < s.left.size(); ++i) {
        // Taken before either side is written, so both rooms hear the same dry input.
        const double middle = 0.5 * (s.left[i] + s.right[i]);
        s.left[i] += wet * left.process(middle);
        s.right[i] += wet * right.process(middle);
    }
}

Stereo stereoReverb(const Signal& s, double rate, double wet, double size, double damping, double tail) {
    Stereo out{s, s};
    addStereoReverb(out, rate, wet, size, damping, tail);
    return out;
}

// Dividing by tanh(amount) maps full scale to full scale: with amount 2, 1 stays 1 and 0.5 becomes
// about 0.79. The amount must not be 0.
double drive(double x, double amount) { return std::tanh(x * amount) / std::tanh(amount); }

void normalize(Signal& s, double peak) {
    double most = 0.0;
    for (double v : s) most = std::max(most, std::abs(v));
    if (most <= 0.0) return;
    for (double& v : s) v *= peak / most;
}

void normalize(Stereo& s, double peak) {
    double most = 0.0;
    for (double v : s.left) most = std::max(most, std::abs(v));
    for (double v : s.right) most = std::max(most, std::abs(v));
    // Silence has no peak to scale by. Otherwise one factor serves both sides, which keeps their
    // balance.
    if (most <= 0.0) return;
    for (double& v : s.left) v *= peak / most;
    for (double& v : s.right) v *= peak / most;
}

void fadeEdges(Signal& s, double rate, double inMs, double outMs) {
    // Capped at the signal's length, so a short sample cannot be indexed out of range.
    const size_t in = std::min(s.size(), size_t(inMs * 0.001 * rate));
    const size_t out = std::min(s.size(), size_t(outMs * 0.001 * rate));
    for (size_t i = 0; i < in; ++i) s[i] *= double(i) / double(in);
    for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= double(i) / double(out);
}

void fadeEdges(Stereo& s, double rate, double inMs, double outMs) {
    fadeEdges(s.left, rate, inMs, outMs);
    fadeEdges(s.right, rate, inMs, outMs);
}

it::Sample toSample(const Signal& s, const SampleSpec& spec) {
    it::Sample out;
    out.name = spec.name;
    out.sixteenBit = true;
    const double hz = spec.hz > 0.0 ? spec.hz : middleC;
    // C5Speed is the playback rate at C-5. A signal of 130.81 Hz rendered at 44100 gets about
    // 88200, so C-5 sounds an octave above it.
    out.c5Speed = int(std::lround(spec.rate * middleC / hz));
    out.pcm16 = toPcm16(s);
    out.defaultVolume = uint8_t(std::clamp(spec.volume, 0, 64));
    out.loopStart = spec.loopStart;
    out.loopEnd = spec.loopEnd;
    return out;
}

it::Sample toSample(const Stereo& s, const SampleSpec& spec) {
    it::Sample out = toSample(s.left, spec);
    out.pcm16Right = toPcm16(s.right);
    out.pcm16Right.resize(out.pcm16.size(), 0);
    return out;
}

}  // namespace synth
