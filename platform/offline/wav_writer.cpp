// WAV (RIFF, PCM 16-bit stereo) writer. Depends on POSIX file I/O only:
// write's own count, unlike a stream's buffer, tells what reached the file.
#include "platform/offline/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int HeaderBytes = 44;
constexpr int Channels = 2;
constexpr int BytesPerFrame = Channels * 2;
// A RIFF size is 32 bits: past 6.7 hours of sound the file cannot say.
constexpr uint64_t MostDataBytes = 0xFFFFFFFFull - 36;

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

void fillHeader(uint8_t (&header)[HeaderBytes], int rate, uint64_t frames)
{
    const uint32_t dataBytes = static_cast<uint32_t>(frames * BytesPerFrame);
    std::memcpy(header, "RIFF", 4);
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

// All of bytes at the file's position; the count that got there.
size_t writeAll(int fd, const uint8_t* bytes, size_t size, int& error)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    return done;
}

}  // namespace

WavWriter::~WavWriter()
{
    std::string ignored;
    close(ignored);
}

void WavWriter::fail(int error)
{
    if (failure_ == 0) failure_ = error;
}

bool WavWriter::open(const std::string& path, int rate, std::string& error)
{
    close(error);
    path_ = path;
    rate_ = rate;
    dataBytes_ = 0;
    failure_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t header[HeaderBytes];
    fillHeader(header, rate_, 0);
    int code = 0;
    if (writeAll(fd_, header, HeaderBytes, code) == HeaderBytes) return true;
    fail(code);
    error = failure();
    return false;
}

bool WavWriter::write(const int16_t* frames, int count)
{
    if (fd_ < 0 || failure_ != 0 || count <= 0) return failure_ == 0;
    // Little-endian samples whatever the host.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * BytesPerFrame);
    for (size_t i = 0; i < static_cast<size_t>(count) * Channels; ++i)
        putU16(&bytes[i * 2], static_cast<uint16_t>(frames[i]));
    if (dataBytes_ + bytes.size() > MostDataBytes) {
        fail(EFBIG);
        return false;
    }
    int code = 0;
    dataBytes_ += writeAll(fd_, bytes.data(), bytes.size(), code);
    if (code != 0) fail(code);
    return failure_ == 0;
}

uint64_t WavWriter::framesWritten() const { return dataBytes_ / BytesPerFrame; }

std::string WavWriter::failure() const
{
    return failure_ == 0 ? std::string() : "cannot write " + path_ + ": " + std::strerror(failure_);
}

bool WavWriter::close(std::string& error)
{
    if (fd_ < 0) return true;
    // A frame cut by a failed write goes: the header counts whole frames.
    const uint64_t frames = framesWritten();
    if (dataBytes_ != frames * BytesPerFrame && ftruncate(fd_, static_cast<off_t>(HeaderBytes + frames * BytesPerFrame)) != 0)
        fail(errno);
    uint8_t header[HeaderBytes];
    fillHeader(header, rate_, frames);
    // The header's bytes are on disk already: rewriting them needs no room.
    const ssize_t rewritten = pwrite(fd_, header, HeaderBytes, 0);
    if (rewritten != HeaderBytes) fail(rewritten < 0 ? errno : EIO);
    if (::close(fd_) != 0) fail(errno);
    fd_ = -1;
    if (failure_ == 0) return true;
    error = failure();
    return false;
}
