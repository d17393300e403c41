// Measurements of rendered music, for the listening tool and the tests:
// onset strength at the start of each row, short-term loudness and its
// range, the share of energy in the bass, the width of the stereo image and
// the peak. Works on plain stereo samples; knows nothing of modules.
// Depends on the standard library only.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace music {

struct StereoAudio {
    int rate = 48000;
    std::vector<float> left, right;
};

// How sharply the sound rises at a frame, in dB: in each of four bands
// (below 200 Hz, to 1.2 kHz, to 5 kHz, above), the power of the 15 ms from
// the frame on against the 30 ms before it, both over a floor of a fiftieth
// of the whole power after the frame, so that a band the rest drowns can rise
// only as far as it is heard; the strongest band wins. Never below 0. Energy
// is kept per millisecond, so frames are resolved to the millisecond.
class OnsetMeter {
public:
    explicit OnsetMeter(const StereoAudio& audio);
    double strength(size_t frame) const;

private:
    static constexpr int bands = 4;
    size_t blockFrames_;
    std::array<std::vector<double>, bands> blocks_;  // energy of each band per block
    double energy(int band, size_t first, size_t end) const;
};

struct MusicLevels {
    double loudnessRange = 0;  // LU
    double lowShare = 0;       // share of the energy below 120 Hz, 0 to 1
    double sideToMid = 0;      // dB, side energy against mid energy
    double peak = 0;           // largest sample magnitude, full scale 1
};

// K-weighted loudness (both channels' mean squares added, as broadcast
// meters do), kept per 10 ms.
class LoudnessMeter {
public:
    explicit LoudnessMeter(const StereoAudio& audio);
    // LUFS of frames first to end, to the 10 ms.
    double loudness(size_t first, size_t end) const;
    // 3 s windows every 100 ms, in LUFS.
    std::vector<double> shortTerm() const;

private:
    size_t blockFrames_;
    std::vector<double> blocks_;  // K-weighted energy per block
};

// The spread of short-term loudness: of the windows above -70 LUFS and no
// more than 20 LU under their mean, the 95th percentile less the 10th.
double loudnessRange(const std::vector<double>& shortTerm);
MusicLevels measureLevels(const StereoAudio& audio);

}  // namespace music
