// WAV (RIFF, PCM 16-bit stereo) writer. Depends on stdio only.
#include "platform/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A fixed layout: 12 bytes of RIFF head, 24 of format chunk and 8 of data chunk head, so the
// samples start at byte 44.
constexpr int HeaderBytes = 44;
constexpr int Channels = 2;
constexpr int BytesPerFrame = Channels * 2;

void putU16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void putU32(uint8_t* at, uint32_t value)
{
    putU16(at, value & 0xFFFF);
    putU16(at + 2, value >> 16);
}

// Runs twice per file: open passes 0 frames to hold the place, close the real count. One second at
// 44100 Hz gives 176400 data bytes and a RIFF size of 176436.
void fillHeader(uint8_t (&header)[HeaderBytes], int rate, uint64_t frames)
{
    // The cast would drop the upper bits of an overlong size; close marks such a file failed and
    // does not write this header.
    const uint32_t dataBytes = static_cast<uint32_t>(frames * BytesPerFrame);
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    putU32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putU32(header + 16, 16);
    putU16(header + 20, 1);  // PCM
    putU16(header + 22, Channels);
    putU32(header + 24, static_cast<uint32_t>(rate));
    putU32(header + 28, static_cast<uint32_t>(rate * BytesPerFrame));
    putU16(header + 32, BytesPerFrame);
    putU16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    putU32(header + 40, dataBytes);
}

}  // namespace

// A file still open gets its final header here, but the error text is dropped: call close to learn
// of a failure.
WavWriter::~WavWriter()
{
    std::string ignored;
    close(ignored);
}

bool WavWriter::open(const std::string& path, int rate, std::string& error)
{
    // A file still open is finished under its old path, rate and frame count before these are
    // overwritten.
    close(error);
    path_ = path;
    rate_ = rate;
    frames_ = 0;
    failed_ = false;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t header[HeaderBytes];
    fillHeader(header, rate_, 0);
    failed_ = std::fwrite(header, 1, HeaderBytes, file_) != HeaderBytes;
    return !failed_;
}

bool WavWriter::write(const int16_t* frames, int count)
{
    if (!file_ || failed_ || count <= 0) return !failed_;
    // Little-endian samples whatever the host.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * BytesPerFrame);
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
    for (size_t i = 0; i < static_cast<size_t>(count) * Channels; ++i)
        putU16(&bytes[i * 2], static_cast<uint16_t>(frames[i]));
    failed_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size();
    // Only buffers written whole count, as close computes the header's sizes from this.
    if (!failed_) frames_ += static_cast<uint64_t>(count);
    return !failed_;
}

bool WavWriter::close(std::string& error)
{
    if (!file_) return true;
    // A RIFF size is 32 bits: past 6.7 hours of sound the file cannot say.
    if (frames_ * BytesPerFrame > 0xFFFFFFFFull - 36) failed_ = true;
    uint8_t header[HeaderBytes];
    fillHeader(header, rate_, frames_);
    if (!failed_) failed_ = std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, HeaderBytes, file_) != HeaderBytes;
    // fclose may change errno, so the value from before it is kept for the message.
    const int savedErrno = errno;
    const bool closed = std::fclose(file_) == 0;
    // Cleared on failure too, so a later close, such as the destructor's, returns at once instead
    // of closing twice.
    file_ = nullptr;
    if (failed_ || !closed) {
        error = "cannot write " + path_ + ": " + std::strerror(failed_ ? savedErrno : errno);
        return false;
    }
    return true;
}
