// A small Impulse Tracker (.it) writer: header, order list, packed patterns
// and samples with 8- or 16-bit mono PCM, or 16-bit stereo. The tests make short modules with
// it, and the demo's own music is composed with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace it {

constexpr uint8_t NoteNone = 0;    // empty note column
constexpr uint8_t NoteCut = 254;
constexpr uint8_t NoteOff = 255;
constexpr uint8_t OrderSkip = 254;  // "+++" marker in the order list
constexpr uint8_t OrderEnd = 255;   // "---", end of song
constexpr uint8_t VolumeNone = 255;

// Note numbers as written in the pattern: C-0 is 1, C-5 is 61, B-9 is 120.
constexpr uint8_t note(int octave, int semitone) { return static_cast<uint8_t>(1 + octave * 12 + semitone); }

// Effect letters: 'A' (set speed), 'B' (jump to order), 'C' (pattern
// break), 'T' (set tempo), ... stored as 1 for 'A' up to 26 for 'Z'.
constexpr uint8_t command(char letter) { return static_cast<uint8_t>(letter - 'A' + 1); }

struct Cell {
    uint8_t note = NoteNone;
    uint8_t instrument = 0;  // sample number, 1-based; 0 = none
    uint8_t volume = VolumeNone;  // 0 to 64, or VolumeNone
    uint8_t command = 0;
    uint8_t param = 0;
};

struct Pattern {
    int rows = 64;  // 32 to 200
    int channels = 4;
    std::vector<Cell> cells;  // rows * channels, row-major

    Pattern() = default;
    Pattern(int rows_, int channels_) : rows(rows_), channels(channels_), cells(static_cast<size_t>(rows_ * channels_)) {}
    Cell& at(int row, int channel) { return cells[static_cast<size_t>(row * channels + channel)]; }
    const Cell& at(int row, int channel) const { return cells[static_cast<size_t>(row * channels + channel)]; }
};

struct Sample {
    std::string name;
    int c5Speed = 44100;   // playback rate of C-5
    bool sixteenBit = true;
    std::vector<int16_t> pcm16;  // used when sixteenBit; the left channel of a stereo sample
    std::vector<int16_t> pcm16Right;  // empty for mono; else as long as pcm16 (stereo needs sixteenBit)
    std::vector<int8_t> pcm8;    // used otherwise
    int loopStart = -1;          // no loop when negative
    int loopEnd = 0;
    uint8_t globalVolume = 64;   // 0 to 64
    uint8_t defaultVolume = 64;  // 0 to 64
    uint8_t defaultPan = 32;     // 0 to 64, used when panUsed
    bool panUsed = false;
};

struct Module {
    std::string name = "untitled";
    int initialSpeed = 6;    // ticks per row
    int initialTempo = 125;  // BPM; rows per second = 2 * tempo / (5 * speed)
    int globalVolume = 128;  // 0 to 128
    int mixVolume = 48;      // 0 to 128
    std::array<uint8_t, 64> channelPan{};     // 0 to 64 (32 centre); filled by the constructor
    std::array<uint8_t, 64> channelVolume{};  // 0 to 64; filled by the constructor
    std::vector<uint8_t> orders;  // pattern numbers, OrderSkip or OrderEnd
    std::vector<Pattern> patterns;
    std::vector<Sample> samples;

    Module();
};

// Empty when the module can be written as it is, else what is wrong with
// it (rows outside 32 to 200, a note or sample number out of range, loop
// points outside the data, stereo channels of different lengths, ...).
std::string moduleProblem(const Module& module);
// The whole file as bytes. The order list gets its end marker here, so the
// song restarts from the first order after the last one.
std::vector<uint8_t> writeModule(const Module& module);
// Writes the file; false (and a line on stderr naming the path) on failure.
bool saveModule(const Module& module, const std::string& path);

}  // namespace it
