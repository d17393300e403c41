// Minimal PNG writer for the model viewer: 8-bit RGB, one zlib stream.
// Depends on zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb holds width * height * 3 bytes, rows top to bottom. One line on
// stderr and false when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
