// The synthesized samples of the demo's music. Each sound is a short recipe:
// oscillators or noise, a filter or two, an envelope, sometimes a room.
// Depends on synth, it_writer and render/random.
#include "tools/musicgen/sound_bank.h"

#include "render/random.h"
#include "tools/musicgen/synth.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>

namespace music {

namespace {

using namespace synth;

constexpr double fullRate = 44100.0;
constexpr double padRate = 22050.0;
constexpr double fxRate = 32000.0;
constexpr double rowSeconds = 5.0 * 6.0 / (2.0 * 128.0);  // speed 6, tempo 128

// Renders `seconds` of a per-sample function of the time in seconds.
Signal render(double seconds, double rate, const std::function<double(double)>& at) {
    Signal s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = at(double(i) / rate);
    return s;
}

template <typename Sound>
it::Sample finish(Sound s, const SampleSpec& spec, double peak = 0.95, double fadeOutMs = 8.0) {
    normalize(s, peak);
    fadeEdges(s, spec.rate, 0.3, fadeOutMs);
    return toSample(s, spec);
}

struct Room {
    double wet, size, damping, tail;
};

// A mono sound in a stereo room, the dry part in the middle.
it::Sample finishInRoom(const Signal& s, const SampleSpec& spec, const Room& room, double peak, double fadeOutMs) {
    return finish(stereoReverb(s, spec.rate, room.wet, room.size, room.damping, room.tail), spec, peak, fadeOutMs);
}

// Six square oscillators at inharmonic ratios: the metal of hats and cymbals.
class Metal {
public:
    explicit Metal(double scale) {
        constexpr std::array<double, 6> base = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
        for (size_t i = 0; i < base.size(); ++i) hz_[i] = base[i] * scale;
    }
    double next(double rate) {
        double sum = 0.0;
        for (size_t i = 0; i < hz_.size(); ++i) sum += square(phase_[i].step(hz_[i], rate), hz_[i] / rate);
        return sum / 6.0;
    }

private:
    std::array<double, 6> hz_{};
    std::array<Phasor, 6> phase_{};
};

// Several detuned band-limited saws at one pitch.
class SawStack {
public:
    SawStack(double hz, std::initializer_list<double> cents) {
        for (double c : cents) {
            voices_.push_back({hz * std::pow(2.0, c / 1200.0), Phasor((noise() + 1.0) * 0.5)});
        }
    }
    double next(double rate, double bend = 1.0) {
        double sum = 0.0;
        for (Voice& v : voices_) {
            const double hz = v.hz * bend;
            sum += saw(v.phase.step(hz, rate), hz / rate);
        }
        return sum / std::sqrt(double(voices_.size()));
    }

private:
    struct Voice {
        double hz;
        Phasor phase;
    };
    std::vector<Voice> voices_;
};

// A chord of saw stacks, one per note.
class ChordVoices {
public:
    ChordVoices(std::initializer_list<uint8_t> notes, std::initializer_list<double> cents) {
        for (uint8_t n : notes) voices_.emplace_back(noteHz(n), cents);
    }
    double next(double rate) {
        double sum = 0.0;
        for (SawStack& v : voices_) sum += v.next(rate);
        return sum;
    }

private:
    std::vector<SawStack> voices_;
};

// A short, tight kick: the body falls from a click to 50 Hz and is gone in
// a quarter second, so the low end leaves room between the beats.
it::Sample kick() {
    Phasor body;
    Svf click, knock;
    Signal s = render(0.36, fullRate, [&](double t) {
        const double hz = 50.0 + 110.0 * expDecay(t, 0.028) + 280.0 * expDecay(t, 0.004);
        const double tone = std::sin(twoPi * body.step(hz, fullRate)) * expDecay(t, 0.12) * fall(t, 0.26, 0.36);
        const double n = noise();
        const double tick = click.high(n, 3500.0, fullRate) * expDecay(t, 0.003) * 0.7;
        const double mid = knock.band(n, 1100.0, fullRate, 0.4) * expDecay(t, 0.012) * 0.8;
        return drive(tone + tick + mid, 2.0);
    });
    return finish(s, {"kick", fullRate});
}

it::Sample snare(const char* name, double bodyTau, double hissTau, double room) {
    Phasor low, high;
    Svf lowCut, highCut;
    Signal s = render(0.32, fullRate, [&](double t) {
        const double tone = 0.7 * std::sin(twoPi * low.step(185.0 * (1.0 + 0.4 * expDecay(t, 0.008)), fullRate)) * expDecay(t, bodyTau) +
                            0.35 * std::sin(twoPi * high.step(330.0, fullRate)) * expDecay(t, bodyTau * 0.65);
        const double hiss = highCut.low(lowCut.high(noise(), 1500.0, fullRate), 9000.0, fullRate);
        return drive(tone + 0.9 * hiss * (0.85 * expDecay(t, hissTau) + 0.15 * expDecay(t, hissTau * 2.6)), 1.5);
    });
    if (room <= 0.0) return finish(s, {name, fullRate}, 0.95, 20.0);
    return finishInRoom(s, {name, fullRate}, {room, 0.5, 0.35, 0.35}, 0.95, 40.0);
}

it::Sample clap() {
    Svf body, air;
    constexpr std::array<double, 4> bursts = {0.0, 0.009, 0.018, 0.027};
    Signal s = render(0.3, fullRate, [&](double t) {
        double env = 0.0;
        for (size_t k = 0; k + 1 < bursts.size(); ++k) env += t >= bursts[k] ? expDecay(t - bursts[k], 0.0035) : 0.0;
        env += t >= bursts.back() ? expDecay(t - bursts.back(), 0.11) : 0.0;
        const double n = noise();
        return env * (body.band(n, 1200.0, fullRate, 0.35) + 0.25 * air.high(n, 4000.0, fullRate));
    });
    return finishInRoom(s, {"clap", fullRate}, {0.4, 0.6, 0.3, 0.4}, 0.95, 40.0);
}

it::Sample hat(const char* name, double seconds, double tau) {
    Metal metal(1.0);
    Svf a, b, top;
    Signal s = render(seconds, fullRate, [&](double t) {
        const double raw = 0.6 * metal.next(fullRate) + 0.4 * noise();
        const double bright = b.high(a.high(raw, 7000.0, fullRate), 7000.0, fullRate);
        return top.low(bright, 15000.0, fullRate) * expDecay(t, tau) * rise(t, 0.0005);
    });
    return finish(s, {name, fullRate}, 0.9, 20.0);
}

// Metal and noise through a band, one recipe per side so the two differ.
Signal cymbal(double seconds, double metalScale, double lowHz, double highHz, const std::function<double(double)>& envelope) {
    Metal metal(metalScale);
    Svf a, b;
    return render(seconds, fullRate, [&](double t) {
        const double raw = 0.5 * metal.next(fullRate) + 0.6 * noise();
        return b.low(a.high(raw, lowHz, fullRate), highHz, fullRate) * envelope(t);
    });
}

it::Sample crash(const char* name, double seconds) {
    auto envelope = [&](double t) {
        return rise(t, 0.002) * (0.55 * expDecay(t, 0.12) + 0.45 * expDecay(t, 0.7)) * fall(t, seconds * 0.4, seconds);
    };
    Stereo s{cymbal(seconds, 2.3, 4500.0, 14000.0, envelope), cymbal(seconds, 2.37, 4500.0, 14000.0, envelope)};
    return finish(s, {name, fullRate}, 0.9, 20.0);
}

it::Sample reverseCymbal() {
    // A crash played backwards, exactly sixteen rows long so it ends on the beat.
    const double seconds = 16 * rowSeconds;
    auto envelope = [&](double t) { return expDecay(t, 0.5) * fall(t, seconds * 0.8, seconds); };
    Stereo s{cymbal(seconds, 2.3, 4000.0, 13000.0, envelope), cymbal(seconds, 2.37, 4000.0, 13000.0, envelope)};
    std::reverse(s.left.begin(), s.left.end());
    std::reverse(s.right.begin(), s.right.end());
    return finish(s, {"reverse cymbal", fullRate}, 0.9, 4.0);
}

it::Sample tom() {
    Phasor body;
    Svf thump;
    Signal s = render(0.5, fullRate, [&](double t) {
        const double hz = 110.0 * (1.0 + 0.5 * expDecay(t, 0.05));
        const double tone = std::sin(twoPi * body.step(hz, fullRate)) * expDecay(t, 0.16);
        return drive(tone + 0.45 * thump.band(noise(), 1500.0, fullRate, 0.2) * expDecay(t, 0.012), 1.4);
    });
    return finish(s, {"tom", fullRate, 110.0}, 0.95, 40.0);
}

it::Sample rim() {
    Phasor carrier, modulator;
    Signal s = render(0.12, fullRate, [&](double t) {
        const double m = std::sin(twoPi * modulator.step(1700.0 * 1.41, fullRate)) * 3.0 * expDecay(t, 0.01);
        return std::sin(twoPi * carrier.step(1700.0, fullRate) + m) * expDecay(t, 0.018);
    });
    return finish(s, {"rim", fullRate}, 0.9, 10.0);
}

it::Sample shaker() {
    Svf band;
    Signal s = render(0.12, fullRate, [&](double t) {
        return band.band(noise(), 6500.0, fullRate, 0.3) * rise(t, 0.012) * expDecay(t, 0.035);
    });
    return finish(s, {"shaker", fullRate}, 0.9, 10.0);
}

// The bass lives in its harmonics: the sine under it is only a touch, so the
// bottom octave stays for the kick.
it::Sample bass() {
    constexpr double hz = 55.0;
    Phasor a, b(0.3), sub;
    Svf f1, f2;
    Signal s = render(0.8, padRate, [&](double t) {
        const double osc = 0.55 * saw(a.step(hz, padRate), hz / padRate) + 0.45 * saw(b.step(hz * 1.004, padRate), hz / padRate);
        const double cut = 220.0 + 2400.0 * expDecay(t, 0.08) + 350.0 * expDecay(t, 0.5);
        const double body = f2.low(f1.low(osc, cut, padRate, 0.3), cut, padRate, 0.3);
        const double amp = rise(t, 0.003) * (0.7 + 0.3 * expDecay(t, 0.12)) * fall(t, 0.7, 0.8);
        return drive((body + 0.15 * std::sin(twoPi * sub.step(hz, padRate))) * amp, 1.6);
    });
    return finish(s, {"bass", padRate, hz});
}

it::Sample subBass() {
    // 55 Hz repeats exactly every 4410 samples at 22050 Hz, so the loop joins
    // seamlessly, starting and ending at a zero crossing.
    constexpr double hz = 55.0;
    constexpr int block = 4410;
    Signal s(2 * block);
    for (int i = 0; i < 2 * block; ++i) {
        const double t = i / padRate;
        s[size_t(i)] = (std::sin(twoPi * hz * t) + 0.3 * std::sin(2.0 * twoPi * hz * t) + 0.1 * std::sin(3.0 * twoPi * hz * t)) * rise(t, 0.03);
    }
    normalize(s, 0.95);
    return toSample(s, {"sub bass", padRate, hz, 64, block, 2 * block});
}

// A supersaw with its voices split between the sides: wide, with the centre
// kept by the voice in the middle and the octave below.
it::Sample lead() {
    const double hz = noteHz(it::note(6, 4));  // E-6
    auto side = [&](std::initializer_list<double> cents) {
        SawStack stack(hz, cents);
        Phasor low;
        Svf f1, f2;
        return render(1.8, fullRate, [&](double t) {
            const double depth = 0.3 * std::clamp((t - 0.35) / 0.4, 0.0, 1.0);
            const double bend = std::pow(2.0, depth * std::sin(twoPi * 5.5 * t) / 12.0);
            const double osc = stack.next(fullRate, bend) + 0.25 * square(low.step(hz * 0.5 * bend, fullRate), hz * 0.5 / fullRate);
            const double cut = 3000.0 + 5000.0 * expDecay(t, 0.18);
            const double amp = rise(t, 0.004) * (0.65 + 0.35 * expDecay(t, 0.25)) * fall(t, 1.6, 1.8);
            return f2.low(f1.low(osc, cut, fullRate, 0.2), cut * 1.5, fullRate) * amp;
        });
    };
    Stereo s{side({-18, -9, 0, 6}), side({-6, 0, 9, 18})};
    return finish(s, {"lead", fullRate, hz}, 0.95, 8.0);
}

it::Sample piano() {
    // Two-operator FM: a soft electric piano with a short bright tine, in a
    // small room.
    const double hz = noteHz(it::note(6, 0));
    Signal s = render(2.2, fullRate, [&](double t) {
        const double index = 1.8 * expDecay(t, 0.35) + 0.25;
        const double tone = std::sin(twoPi * hz * t + index * std::sin(twoPi * hz * t));
        const double tine = 0.12 * std::sin(twoPi * 14.0 * hz * t) * expDecay(t, 0.02);
        return (tone + tine) * rise(t, 0.002) * expDecay(t, 0.9) * fall(t, 2.0, 2.2);
    });
    return finishInRoom(s, {"piano", fullRate, hz}, {0.3, 0.7, 0.4, 0.5}, 0.95, 60.0);
}

it::Sample pluck() {
    const double hz = noteHz(it::note(6, 0));
    Phasor a, b(0.5);
    Svf f;
    Signal s = render(0.6, fullRate, [&](double t) {
        const double osc = saw(a.step(hz, fullRate), hz / fullRate) + 0.5 * square(b.step(hz * 1.003, fullRate), hz / fullRate);
        return f.low(osc, 400.0 + 7000.0 * expDecay(t, 0.045), fullRate, 0.35) * rise(t, 0.001) * expDecay(t, 0.22);
    });
    return finish(s, {"pluck", fullRate, hz}, 0.95, 30.0);
}

// Root, fifth and octave: fits over major and minor chords alike. The short
// one is dry and gone within a row, for bursts of hits on consecutive rows.
it::Sample stab(const char* name, double tau, double room) {
    const double hz = noteHz(it::note(4, 9));
    auto side = [&](double detune) {
        SawStack root(hz, {-detune, 0, detune}), fifth(hz * 1.5, {-detune, 0, detune}), octave(hz * 2.0, {-detune, 0, detune});
        Svf f;
        return render(0.5, fullRate, [&](double t) {
            const double osc = root.next(fullRate) + 0.8 * fifth.next(fullRate) + 0.7 * octave.next(fullRate);
            return f.low(osc, 900.0 + 7000.0 * expDecay(t, tau * 0.5), fullRate, 0.2) * rise(t, 0.002) * expDecay(t, tau);
        });
    };
    Stereo s{side(7), side(10)};
    if (room > 0.0) addStereoReverb(s, fullRate, room, 0.6, 0.3, 0.4);
    return finish(s, {name, fullRate, hz}, 0.95, 60.0);
}

// A sustained chord of detuned saws under a slowly breathing low-pass: two
// bars, then a release. Each side has its own voices, so the chord is wide.
// Pads play at C-5, so the chord sounds as written.
it::Sample pad(const char* name, std::initializer_list<uint8_t> notes) {
    constexpr double sustain = 32 * rowSeconds;
    constexpr double release = 0.9;
    auto side = [&](std::initializer_list<double> cents, double breath) {
        ChordVoices voices(notes, cents);
        Svf f1, f2;
        return render(sustain + release, padRate, [&](double t) {
            const double sum = voices.next(padRate);
            const double cut = 2300.0 + 700.0 * std::sin(twoPi * 0.25 * t + breath);
            const double attack = 0.5 - 0.5 * std::cos(std::numbers::pi * std::min(t / 0.35, 1.0));
            const double tail = t < sustain ? 1.0 : std::pow(1.0 - (t - sustain) / release, 2.0);
            return f2.low(f1.low(sum, cut, padRate, 0.1), cut * 1.3, padRate) * attack * tail;
        });
    };
    Stereo s{side({-13, -5, 3, 11}, 0.0), side({-11, -3, 5, 13}, 1.6)};
    addStereoReverb(s, padRate, 0.3, 0.8, 0.4, 0.8);
    return finish(s, {name, padRate}, 0.9, 50.0);
}

it::Sample finalChord() {
    // A major, wide and bright, dying away over seven seconds.
    auto side = [&](std::initializer_list<double> cents) {
        ChordVoices voices({it::note(3, 9), it::note(4, 4), it::note(4, 9), it::note(5, 1), it::note(5, 4), it::note(5, 9)}, cents);
        Svf f1, f2;
        return render(6.4, padRate, [&](double t) {
            const double sum = voices.next(padRate);
            const double cut = 700.0 + 2800.0 * expDecay(t, 1.4);
            return f2.low(f1.low(sum, cut, padRate, 0.15), cut * 1.3, padRate) * rise(t, 0.03) * expDecay(t, 2.0) * fall(t, 4.5, 6.4);
        });
    };
    Stereo s{side({-10, -3, 3, 10}), side({-8, -1, 5, 12})};
    addStereoReverb(s, padRate, 0.35, 0.85, 0.4, 0.6);
    return finish(s, {"final chord", padRate}, 0.9, 100.0);
}

it::Sample riser() {
    // Thirty-two rows of noise and a siren climbing together; it stops at
    // its loudest, on the downbeat it leads to. The wind differs per side.
    constexpr double seconds = 32 * rowSeconds;
    auto side = [&](double detune) {
        Svf band, tone;
        Phasor siren;
        return render(seconds, fxRate, [&](double t) {
            const double x = t / seconds;
            const double hz = 110.0 * std::pow(8.0, x) * detune;
            const double wind = band.band(noise(), 250.0 * std::pow(40.0, x), fxRate, 0.6);
            const double whine = tone.low(saw(siren.step(hz, fxRate), hz / fxRate), hz * 3.0, fxRate);
            return (wind + 0.25 * whine) * x * x;
        });
    };
    Stereo s{side(1.0), side(1.006)};
    return finish(s, {"riser", fxRate}, 0.9, 6.0);
}

it::Sample sweep() {
    auto side = [&] {
        Svf band;
        return render(2.5, fxRate, [&](double t) {
            return band.band(noise(), 7000.0 * std::pow(150.0 / 7000.0, t / 2.5), fxRate, 0.5) * rise(t, 0.03) * expDecay(t, 0.9);
        });
    };
    Stereo s{side(), side()};
    return finish(s, {"sweep", fxRate}, 0.9, 200.0);
}

it::Sample impact() {
    Phasor boom;
    Svf dust;
    Signal s = render(2.6, fxRate, [&](double t) {
        const double tone = std::sin(twoPi * boom.step(38.0 + 50.0 * expDecay(t, 0.2), fxRate)) * expDecay(t, 0.45);
        return drive(tone + 0.9 * dust.low(noise(), 2400.0, fxRate) * expDecay(t, 0.12), 2.0) * fall(t, 2.0, 2.6);
    });
    return finishInRoom(s, {"impact", fxRate}, {0.45, 0.9, 0.4, 0.6}, 0.95, 150.0);
}

it::Sample zap() {
    Phasor carrier, modulator;
    Signal s = render(0.3, fullRate, [&](double t) {
        const double hz = 120.0 + 3200.0 * expDecay(t, 0.03);
        const double m = 2.5 * expDecay(t, 0.05) * std::sin(twoPi * modulator.step(hz * 1.5, fullRate));
        return std::sin(twoPi * carrier.step(hz, fullRate) + m) * rise(t, 0.001) * expDecay(t, 0.08);
    });
    return finishInRoom(s, {"zap", fullRate}, {0.3, 0.5, 0.3, 0.3}, 0.9, 20.0);
}

// Noise through a bright band with a fast fall, in a wide room: a flash for
// the ear, heard over anything the mix is playing.
it::Sample snap() {
    Svf band, air;
    Signal s = render(0.15, fullRate, [&](double t) {
        const double n = noise();
        return (band.band(n, 3000.0, fullRate, 0.3) + 0.6 * air.high(n, 7000.0, fullRate)) * rise(t, 0.0005) * expDecay(t, 0.025);
    });
    return finishInRoom(s, {"snap", fullRate}, {0.35, 0.55, 0.3, 0.35}, 0.95, 30.0);
}

}  // namespace

std::vector<it::Sample> buildSoundBank() {
    randomSeed(1);
    using it::note;
    std::vector<it::Sample> bank;
    bank.push_back(kick());
    bank.push_back(snare("snare", 0.055, 0.085, 0.25));
    bank.push_back(clap());
    bank.push_back(hat("closed hat", 0.12, 0.022));
    bank.push_back(hat("open hat", 0.5, 0.15));
    bank.push_back(crash("crash", 3.0));
    bank.push_back(tom());
    bank.push_back(rim());
    bank.push_back(shaker());
    bank.push_back(bass());
    bank.push_back(subBass());
    bank.push_back(lead());
    bank.push_back(piano());
    bank.push_back(pluck());
    bank.push_back(stab("stab", 0.15, 0.25));
    bank.push_back(pad("pad Am", {note(4, 9), note(5, 0), note(5, 4), note(5, 7)}));
    bank.push_back(pad("pad F", {note(4, 5), note(4, 9), note(5, 0), note(5, 4)}));
    bank.push_back(pad("pad C", {note(4, 7), note(5, 0), note(5, 4), note(5, 11)}));
    bank.push_back(pad("pad G", {note(4, 7), note(4, 11), note(5, 2), note(5, 7)}));
    bank.push_back(pad("pad Dm", {note(4, 5), note(4, 9), note(5, 2), note(5, 9)}));
    bank.push_back(pad("pad Em", {note(4, 7), note(4, 11), note(5, 4), note(5, 11)}));
    bank.push_back(pad("pad E", {note(4, 8), note(4, 11), note(5, 4), note(5, 8)}));
    bank.push_back(finalChord());
    bank.push_back(riser());
    bank.push_back(sweep());
    bank.push_back(impact());
    bank.push_back(zap());
    bank.push_back(reverseCymbal());
    bank.push_back(snare("short snare", 0.03, 0.035, 0.0));
    bank.push_back(stab("short stab", 0.045, 0.0));
    bank.push_back(snap());
    return bank;
}

}  // namespace music
