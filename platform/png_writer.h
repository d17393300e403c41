// PNG encoding of 8-bit RGB and RGBA pictures: "up" filtered rows, one
// deflate stream. Deterministic: the same pixels give the same bytes. Shared
// by the capture mode and the data tools; depends on zlib only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fast keeps up with a capture frame by frame; Small is for files written
// once and read on every run (the data pictures), some 14% smaller.
enum class PngCompression { Fast, Small };

// pixels holds height rows of width * channels bytes, top row first;
// channels is 3 (RGB) or 4 (RGBA). Empty on a size that does not fit.
std::vector<uint8_t> encodePng(int width, int height, int channels, const std::vector<uint8_t>& pixels,
                               PngCompression compression = PngCompression::Fast);

// Encodes and writes the file; false with a message naming it on failure.
bool writePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels,
              std::string& error, PngCompression compression = PngCompression::Fast);
