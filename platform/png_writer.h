// PNG encoding of 8-bit RGB and RGBA pictures: "up" filtered rows, one
// deflate stream. Deterministic: the same pixels give the same bytes. Shared
// by the capture mode and the data tools; depends on zlib only.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fast keeps up with a capture frame by frame; Small is for files written
// once and read on every run (the data pictures), some 14% smaller.
enum class PngCompression { Fast, Small };

// How the rows handed to an encoder hold their pixels.
enum class PngPixels {
    Rgb,   // 3 bytes a pixel: an RGB file
    Rgba,  // 4 bytes a pixel: an RGBA file
    Bgra,  // 4 bytes a pixel, blue first, as the GL keeps its buffers: an RGB file, the fourth byte left out
};

// Encodes picture after picture with the same buffers and deflate state:
// once it has done a picture of a size it allocates nothing more for that
// size. The bytes are encodePng's. One encoder per thread.
class PngEncoder {
public:
    explicit PngEncoder(PngCompression compression = PngCompression::Fast);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // The first half of the work, timed apart by the capture: the rows as
    // the PNG filter has them. `top` is the picture's top row, `stride` the
    // bytes from a row to the one below it (negative for a picture stored
    // bottom row first, as the GL reads it back). False for a size that
    // cannot be encoded.
    bool filter(int width, int height, PngPixels pixels, const uint8_t* top, ptrdiff_t stride);
    // The second half: the whole file from the rows filtered last; valid
    // until the encoder's next call. Empty when nothing is filtered or
    // deflate fails.
    const std::vector<uint8_t>& pack();

private:
    int level_;
    z_stream stream_{};
    bool streamReady_ = false;
    int width_ = 0, height_ = 0, channels_ = 0;
    std::vector<uint8_t> filtered_;
    std::vector<uint8_t> file_;
};

// pixels holds height rows of width * channels bytes, top row first;
// channels is 3 (RGB) or 4 (RGBA). Empty on a size that does not fit.
std::vector<uint8_t> encodePng(int width, int height, int channels, const std::vector<uint8_t>& pixels,
                               PngCompression compression = PngCompression::Fast);

// Writes bytes as the file at path, which appears only when it is whole (a
// file beside it, partialFilePath, holds them until then); false with a
// message naming it and the error on failure, the partial file removed.
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// "dir/.name.part" for "dir/name".
std::string partialFilePath(const std::string& path);

// Encodes and writes the file; false with a message naming it on failure.
bool writePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels,
              std::string& error, PngCompression compression = PngCompression::Fast);
