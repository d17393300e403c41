// Pictures for the rendered effect checks: small stand-in pictures written
// with DevIL, the back buffer read into memory, and frames saved as PNG.
// Depends on: DevIL (IL, ILU), GL; the image library must be started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
};

// Writes a width x height picture, every pixel from `at(x, y)` (y down),
// alpha 255. The file type follows the extension. False on failure.
template <typename PixelAt>
bool writePicture(const std::string& path, int width, int height, PixelAt at);
bool writePictureRows(const std::string& path, int width, int height, const std::vector<unsigned char>& rgbaTopFirst);

// The colours of the stand-in title and loading pictures.
namespace standIn {
constexpr Rgb BackgroundTop{50, 70, 160};
constexpr Rgb BackgroundBottom{30, 110, 60};
constexpr Rgb Name{230, 60, 40};
constexpr Rgb Logo{240, 220, 40};
constexpr Rgb Loader{90, 40, 120};
}  // namespace standIn

// data/inicio/{fondo,bwk,nombredemo}.png and data/loaderfondo.jpg under
// root: flat colours, the background two-toned (top, bottom) so an upside
// down picture shows. False when a file cannot be written.
bool writeStandInPictures(const std::string& root);

// The back buffer, RGBA, top row first.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;

    Rgb at(int x, int y) const;  // y down
};
Frame readFrame(int width, int height);
bool saveFrame(const Frame& frame, const std::string& path);

template <typename PixelAt>
bool writePicture(const std::string& path, int width, int height, PixelAt at)
{
    std::vector<unsigned char> rgba;
    rgba.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = at(x, y);
            rgba.insert(rgba.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                     static_cast<unsigned char>(c.b), 255});
        }
    return writePictureRows(path, width, height, rgba);
}
