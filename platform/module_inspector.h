// A module opened for inspection by the music tools and tests: its layout,
// tempo and length, channels muted at will, and sound rendered on demand.
// The demo itself plays through platform.h; this keeps libopenmpt behind the
// platform wall for the code that needs to look inside a module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One cell of a pattern as the decoder reads it; the letters are the
// tracker's own (volume column "v", effect "A".."Z", "." for none).
struct ModuleCell {
    int note = 0, instrument = 0;
    int volumeEffect = 0, volume = 0;
    int parameter = 0;
    std::string volumeEffectLetter, effectLetter;
};

class ModuleInspector {
public:
    // Opens the module held in bytes; check ok() (problem() says why not).
    explicit ModuleInspector(const std::vector<uint8_t>& bytes);
    ~ModuleInspector();
    ModuleInspector(const ModuleInspector&) = delete;
    ModuleInspector& operator=(const ModuleInspector&) = delete;

    bool ok() const;
    const std::string& problem() const;

    int orders() const;
    int patterns() const;
    int channels() const;
    int samples() const;
    int orderPattern(int order) const;  // -1 past the song
    int patternRows(int pattern) const;
    int speed() const;  // ticks per row at the current position
    int tempo() const;
    double durationSeconds() const;
    ModuleCell cell(int pattern, int row, int channel) const;

    // -1: repeat forever; 0 (the default): one pass, then reads return 0.
    void setRepeatCount(int count);
    int order() const;
    int row() const;
    // Returns the song time of the position, in seconds.
    double setPosition(int order, int row);
    // Mutes every channel not listed; an empty list unmutes all.
    void soloChannels(const std::vector<int>& solo);

    // Floats, interleaved stereo, mono, or one buffer per side; each
    // returns the frames rendered (0 at the end).
    size_t readStereo(int rate, size_t frames, float* out);
    size_t readMono(int rate, size_t frames, float* out);
    size_t readStereo(int rate, size_t frames, float* left, float* right);

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
    std::string problem_;
};
