// A 16-bit stereo WAV file written as the sound is rendered; the sizes in
// its header are filled in when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    bool open(const std::string& path, int rate, std::string& error);
    // Interleaved stereo frames; false once writing failed.
    bool write(const int16_t* frames, int count);
    // Fixes the header and closes; false with a message when anything failed.
    bool close(std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    uint64_t framesWritten() const { return frames_; }

private:
    FILE* file_ = nullptr;
    std::string path_;
    uint64_t frames_ = 0;
    bool failed_ = false;
    int rate_ = 44100;
};
