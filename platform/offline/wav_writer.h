// A 16-bit stereo WAV file written as the sound is rendered; the sizes in
// its header are filled in when it is closed, for the sound the file really
// holds: after a failed write (a full disk) it is cut back to the last
// whole sample frame on disk, and the header says so.
#pragma once

#include <cstdint>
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
    // Fixes the header and closes; false with the first failure's message
    // (naming the file and the error) when anything failed.
    bool close(std::string& error);
    bool isOpen() const { return fd_ >= 0; }
    // The whole sample frames in the file so far.
    uint64_t framesWritten() const;
    // The first failure, naming the file and the error; empty while none.
    std::string failure() const;

private:
    void fail(int error);

    int fd_ = -1;
    std::string path_;
    uint64_t dataBytes_ = 0;  // after the header, as far as the disk took them
    int failure_ = 0;         // the errno of the first failure
    int rate_ = 44100;
};
