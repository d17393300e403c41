// PNG encoder over zlib (deflate and CRC-32). Depends on zlib only.
#include "platform/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t FilterUp = 2;
constexpr uint8_t ColourRgb = 2, ColourRgba = 6;
constexpr size_t HeaderChunkBytes = 4 + 4 + 13 + 4;  // length, type, data, CRC
constexpr size_t ChunkFrameBytes = 4 + 4 + 4;        // length, type, CRC
// Where the deflate stream starts in the file: signature, IHDR, IDAT's length and type.
constexpr size_t PackedAt = sizeof PngSignature + HeaderChunkBytes + 8;

void putU32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// A chunk whose data already sits after its length and type at `chunk`:
// the length and type filled in, the CRC after the data. Returns its end.
uint8_t* closeChunk(uint8_t* chunk, const char (&type)[5], size_t size)
{
    putU32(chunk, static_cast<uint32_t>(size));
    std::memcpy(chunk + 4, type, 4);
    const uLong crc = crc32(0, chunk + 4, static_cast<uInt>(4 + size));
    putU32(chunk + 8 + size, static_cast<uint32_t>(crc));
    return chunk + 8 + size + 4;
}

bool fits(int width, int height, int channels)
{
    return width > 0 && height > 0 && (channels == 3 || channels == 4);
}

}  // namespace

PngEncoder::PngEncoder(PngCompression compression)
    : level_(compression == PngCompression::Fast ? Z_BEST_SPEED : Z_BEST_COMPRESSION)
{
}

PngEncoder::~PngEncoder()
{
    if (streamReady_) deflateEnd(&stream_);
}

bool PngEncoder::filter(int width, int height, PngPixels pixels, const uint8_t* top, ptrdiff_t stride)
{
    width_ = height_ = channels_ = 0;
    const int channels = pixels == PngPixels::Rgba ? 4 : 3;
    if (!fits(width, height, channels) || !top) return false;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    filtered_.resize((rowBytes + 1) * static_cast<size_t>(height));
    // Each row as its difference to the row above: flat areas and vertical
    // gradients, which the demo has plenty of, become runs of zeros.
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const uint8_t* current = top + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* row = &filtered_[y * (rowBytes + 1)];
        row[0] = FilterUp;
        if (pixels == PngPixels::Bgra) {
            // The blue and red swapped, the fourth byte dropped, on the way.
            const uint8_t* above = y == 0 ? nullptr : current - stride;
            for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
                const uint8_t* c = current + 4 * x;
                uint8_t* out = row + 1 + 3 * x;
                if (above) {
                    const uint8_t* a = above + 4 * x;
                    out[0] = static_cast<uint8_t>(c[2] - a[2]);
                    out[1] = static_cast<uint8_t>(c[1] - a[1]);
                    out[2] = static_cast<uint8_t>(c[0] - a[0]);
                } else {
                    out[0] = c[2];
                    out[1] = c[1];
                    out[2] = c[0];
                }
            }
        } else if (y == 0) {
            std::memcpy(row + 1, current, rowBytes);
        } else {
            const uint8_t* above = current - stride;
            for (size_t i = 0; i < rowBytes; ++i) row[1 + i] = static_cast<uint8_t>(current[i] - above[i]);
        }
    }
    width_ = width;
    height_ = height;
    channels_ = channels;
    return true;
}

const std::vector<uint8_t>& PngEncoder::pack()
{
    const int width = width_, height = height_, channels = channels_;
    width_ = height_ = channels_ = 0;  // a second pack needs a new filter
    file_.clear();
    if (width == 0) return file_;
    // The stream compress2 makes at this level, the state kept for the next.
    const int ready = streamReady_ ? deflateReset(&stream_) : deflateInit(&stream_, level_);
    if (ready != Z_OK) return file_;
    streamReady_ = true;
    const uLong bound = deflateBound(&stream_, static_cast<uLong>(filtered_.size()));
    file_.resize(PackedAt + bound + 4 + ChunkFrameBytes);
    stream_.next_in = filtered_.data();
    stream_.avail_in = static_cast<uInt>(filtered_.size());
    stream_.next_out = file_.data() + PackedAt;
    stream_.avail_out = static_cast<uInt>(bound);
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) {
        file_.clear();
        return file_;
    }
    const size_t packedSize = stream_.total_out;

    // Signature, header and the chunk frames around the stream, in place.
    uint8_t* out = file_.data();
    std::memcpy(out, PngSignature, sizeof PngSignature);
    uint8_t* chunk = out + sizeof PngSignature;
    uint8_t* data = chunk + 8;
    putU32(data, static_cast<uint32_t>(width));
    putU32(data + 4, static_cast<uint32_t>(height));
    // 8 bits, the colour type, deflate, adaptive filters, no interlace
    const uint8_t rest[5] = {8, channels == 4 ? ColourRgba : ColourRgb, 0, 0, 0};
    std::memcpy(data + 8, rest, sizeof rest);
    chunk = closeChunk(chunk, "IHDR", 13);
    chunk = closeChunk(chunk, "IDAT", packedSize);
    chunk = closeChunk(chunk, "IEND", 0);
    file_.resize(static_cast<size_t>(chunk - out));
    return file_;
}

std::vector<uint8_t> encodePng(int width, int height, int channels, const std::vector<uint8_t>& pixels,
                               PngCompression compression)
{
    if (!fits(width, height, channels)) return {};
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    if (pixels.size() != stride * static_cast<size_t>(height)) return {};
    PngEncoder encoder(compression);
    const PngPixels layout = channels == 4 ? PngPixels::Rgba : PngPixels::Rgb;
    if (!encoder.filter(width, height, layout, pixels.data(), static_cast<ptrdiff_t>(stride))) return {};
    return encoder.pack();
}

std::string partialFilePath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + "." + path.substr(name) + ".part";
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    // Under another name until it is whole: a full disk or a stop midway
    // never leaves a truncated file under the real one.
    const std::string part = partialFilePath(path);
    FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int failure = written ? 0 : errno;
    if (std::fclose(file) != 0 && failure == 0) failure = errno;
    if (failure == 0 && std::rename(part.c_str(), path.c_str()) != 0) failure = errno;
    if (failure == 0) return true;
    std::remove(part.c_str());
    error = "cannot write " + path + ": " + std::strerror(failure);
    return false;
}

bool writePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels,
              std::string& error, PngCompression compression)
{
    const std::vector<uint8_t> bytes = encodePng(width, height, channels, pixels, compression);
    if (bytes.empty()) {
        error = "cannot encode " + path;
        return false;
    }
    return writeFileBytes(path, bytes, error);
}
