// PNG encoding of 8-bit RGB pictures for capture mode: "up" filtered rows,
// fast deflate. Deterministic: the same pixels give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb holds height rows of width * 3 bytes, top row first.
std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint8_t>& rgb);

// Encodes and writes the file; false with a message naming it on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb, std::string& error);
