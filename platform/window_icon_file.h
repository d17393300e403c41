// The window icon's file without the window: read, its directory checked
// against its bytes, then its first picture decoded by DevIL into RGBA rows.
// Depends on DevIL only, so the icon fuzz target reads icons exactly as the
// window does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The decoded picture, rows top first.
struct IconPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

enum class IconRead { decoded, missing, refused };

// `decoded` with `picture` filled; `missing` when there is no file (the
// icon is optional); else `refused` with what is wrong in `problem`.
IconRead readIconPicture(const char* file, IconPicture& picture, std::string& problem);

// Empty when `bytes` start with an icon directory whose pictures all lie
// inside them, each a PNG or a bitmap whose header fits its bytes; else
// what is wrong ("is empty", "is not an icon file", "is cut short (N of M
// bytes)", "holds a picture whose size does not fit its bytes").
std::string iconFileProblem(const std::vector<uint8_t>& bytes);
