// PNG encoder over zlib (deflate and CRC-32). Depends on zlib only.
#include "platform/png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t FilterUp = 2;
constexpr uint8_t ColourRgb = 2, ColourRgba = 6;

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size)
{
    putU32(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + size));
    putU32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> encodePng(int width, int height, int channels, const std::vector<uint8_t>& pixels,
                               PngCompression compression)
{
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return {};
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    if (pixels.size() != stride * static_cast<size_t>(height)) return {};
    // Each row as its difference to the row above: flat areas and vertical
    // gradients, which the demo has plenty of, become runs of zeros.
    std::vector<uint8_t> filtered((stride + 1) * static_cast<size_t>(height));
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        uint8_t* row = &filtered[y * (stride + 1)];
        row[0] = FilterUp;
        const uint8_t* current = &pixels[y * stride];
        if (y == 0) {
            std::memcpy(row + 1, current, stride);
        } else {
            const uint8_t* above = current - stride;
            for (size_t i = 0; i < stride; ++i) row[1 + i] = static_cast<uint8_t>(current[i] - above[i]);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<uint8_t> packed(packedSize);
    const int level = compression == PngCompression::Fast ? Z_BEST_SPEED : Z_BEST_COMPRESSION;
    if (compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), level) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> out(PngSignature, PngSignature + 8);
    std::vector<uint8_t> header;
    putU32(header, static_cast<uint32_t>(width));
    putU32(header, static_cast<uint32_t>(height));
    const uint8_t colourType = channels == 4 ? ColourRgba : ColourRgb;
    header.insert(header.end(), {8, colourType, 0, 0, 0});  // 8 bits, deflate, adaptive filters, no interlace
    putChunk(out, "IHDR", header.data(), header.size());
    putChunk(out, "IDAT", packed.data(), packed.size());
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

bool writePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels,
              std::string& error, PngCompression compression)
{
    const std::vector<uint8_t> bytes = encodePng(width, height, channels, pixels, compression);
    if (bytes.empty()) {
        error = "cannot encode " + path;
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int savedErrno = errno;
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : savedErrno);
        return false;
    }
    return true;
}
