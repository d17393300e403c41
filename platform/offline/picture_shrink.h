// A supersampled picture filtered down for the writers: each pixel the mean
// of the factor x factor pixels it stands for, rounded, channel by channel.
// Plain code on 4-byte pixels, no GL.
#pragma once

#include <cstdint>
#include <vector>

// `large` holds width * factor by height * factor pixels of 4 bytes, rows in
// order; `small` becomes width by height of them, rows in the same order.
void shrinkPicture(const std::vector<uint8_t>& large, int width, int height, int factor, std::vector<uint8_t>& small);
