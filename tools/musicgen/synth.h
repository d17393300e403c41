// Sound synthesis for the music generator: oscillators, envelopes, filters,
// noise, a small reverb, and the conversion of a rendered signal into an
// Impulse Tracker sample. Noise comes from the demo's shared generator, so
// every sample is the same on every run. Depends on it_writer and
// render/random.
#pragma once

#include "tools/itwriter/it_writer.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace synth {

constexpr double twoPi = 2.0 * std::numbers::pi;

using Signal = std::vector<double>;

// Two channels of the same length.
struct Stereo {
    Signal left, right;
};

// Pitch of an IT note number (1-based, C-5 = 61 is middle C at 261.63 Hz).
double noteHz(int note);

// White noise from -1 to 1.
double noise();

// Band-limited sawtooth and square; phase runs from 0 to 1, dt is the phase
// step per sample.
double saw(double phase, double dt);
double square(double phase, double dt);

// A phase that advances by frequency / rate each sample.
class Phasor {
public:
    Phasor() = default;
    explicit Phasor(double start) : phase_(start) {}
    double value() const { return phase_; }
    double step(double hz, double rate) {
        const double v = phase_;
        phase_ += hz / rate;
        phase_ -= std::floor(phase_);
        return v;
    }

private:
    double phase_ = 0.0;
};

// Zero-delay-feedback state-variable filter; the cutoff may move every sample.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Out process(double in, double cutoffHz, double rate, double resonance = 0.0);
    double low(double in, double hz, double rate, double res = 0.0) { return process(in, hz, rate, res).low; }
    double band(double in, double hz, double rate, double res = 0.0) { return process(in, hz, rate, res).band; }
    double high(double in, double hz, double rate, double res = 0.0) { return process(in, hz, rate, res).high; }

private:
    double ic1_ = 0.0, ic2_ = 0.0;
};

// Mono room: four damped combs into two allpasses. Returns only the wet part.
// A spread lengthens every line by that many samples (at 44.1 kHz): two rooms
// of different spread make a decorrelated left and right.
class Reverb {
public:
    Reverb(double rate, double size, double damping, int spread = 0);
    double process(double in);

private:
    struct Line {
        std::vector<double> buffer;
        size_t at = 0;
        double store = 0.0;
    };
    std::vector<Line> combs_, allpasses_;
    double feedback_, damping_;
};

// Envelope helpers, t in seconds.
double expDecay(double t, double tau);
// Linear rise over `attack`, then 1.
double rise(double t, double attack);
// 1 until `start`, then a linear fall to 0 at `end`.
double fall(double t, double start, double end);

// A mono signal in a stereo room: the dry signal in the middle, the tail on
// two decorrelated rooms, running on to `tail` seconds beyond the end.
Stereo stereoReverb(const Signal& s, double rate, double wet, double size, double damping, double tail);
// The same room around a stereo signal: each side keeps its dry part, both
// rooms hear the middle.
void addStereoReverb(Stereo& s, double rate, double wet, double size, double damping, double tail);

// Soft saturation that keeps small signals linear.
double drive(double x, double amount);

// Scales the signal so its peak is `peak` (of full scale); a stereo signal
// by the louder side.
void normalize(Signal& s, double peak);
void normalize(Stereo& s, double peak);

// Fades the first and last few milliseconds so the sample starts and ends at
// silence.
void fadeEdges(Signal& s, double rate, double inMs, double outMs);
void fadeEdges(Stereo& s, double rate, double inMs, double outMs);

struct SampleSpec {
    const char* name;
    double rate;
    double hz = 0.0;  // pitch of the signal; 0 for unpitched sounds played at C-5
    int volume = 64;  // default volume
    int loopStart = -1;
    int loopEnd = 0;
};

// A 16-bit IT sample of the signal (-1 to 1); C5Speed is chosen so that the
// note of frequency hz plays at that pitch.
it::Sample toSample(const Signal& s, const SampleSpec& spec);
it::Sample toSample(const Stereo& s, const SampleSpec& spec);

}  // namespace synth
