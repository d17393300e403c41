// Writing the generated pictures: PNG through the shared PNG writer, JPEG
// through DevIL, and the program icon as a Windows .ico with 32-bit bitmap
// entries written here. Depends on platform/png_writer.h, DevIL (IL) and
// canvas.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace art {

enum class Format { PngRgb, PngRgba, Jpeg };

// 8-bit bytes, rows from the top, channels 3 (alpha dropped) or 4. With
// dither, a fixed sub-level pattern breaks up banding in soft gradients.
std::vector<uint8_t> toBytes(const Canvas& c, int channels, bool dither);

// One line on stderr and false when the file cannot be written.
bool savePicture(const std::vector<uint8_t>& bytes, int width, int height, Format format, const std::string& path);
bool saveIcon(const std::vector<Canvas>& images, const std::string& path);

void startImageLibrary();

}  // namespace art
