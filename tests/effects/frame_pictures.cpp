// Stand-in pictures and frame read-back for the rendered effect checks.
// Depends on: DevIL (IL, ILU), GL.
#include "tests/effects/frame_pictures.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <IL/ilu.h>

#include <algorithm>
#include <filesystem>

// Carries pixels between memory, picture files and the GL back buffer. Pictures take one way out:
// writeStandInPictures, through writePicture, and saveFrame both end in writePictureRows, which
// builds a temporary DevIL image, saves it and deletes it whether or not a step failed. Rows are
// top first in memory, so the flips sit at the edges, here for DevIL and in readFrame for GL.
bool writePictureRows(const std::string& path, int width, int height, const std::vector<unsigned char>& rgbaTopFirst)
{
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool ok = ilTexImage(width, height, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE,
                         const_cast<unsigned char*>(rgbaTopFirst.data())) == IL_TRUE;
    // DevIL keeps new images bottom row first; our rows came top first.
    if (ok && ilGetInteger(IL_IMAGE_ORIGIN) == IL_ORIGIN_LOWER_LEFT) ok = iluFlipImage() == IL_TRUE;
    // JPEG has no alpha.
    if (ok && path.ends_with(".jpg")) ok = ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE) == IL_TRUE;
    ilEnable(IL_FILE_OVERWRITE);
    if (ok) ok = ilSaveImage(const_cast<ILstring>(path.c_str())) == IL_TRUE;
    ilDeleteImages(1, &image);
    // Empties DevIL's error queue, so a failure here is not taken for one of a later call.
    while (ilGetError() != IL_NO_ERROR) {
    }
    return ok;
}

bool writeStandInPictures(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(fs::path(root) / "data" / "inicio", error);
    if (error) return false;
    auto flat = [](Rgb c) { return [c](int, int) { return c; }; };
    // Of the 64 rows, 0 to 31 take the top colour and 32 to 63 the bottom one.
    const auto twoTone = [](int, int y) { return y < 32 ? standIn::BackgroundTop : standIn::BackgroundBottom; };
    return writePicture(root + "/data/inicio/fondo.png", 64, 64, twoTone) &&
           writePicture(root + "/data/inicio/nombredemo.png", 128, 32, flat(standIn::Name)) &&
           writePicture(root + "/data/inicio/bwk.png", 128, 16, flat(standIn::Logo)) &&
           writePicture(root + "/data/loaderfondo.jpg", 64, 64, flat(standIn::Loader));
}

Rgb Frame::at(int x, int y) const
{
    // x and y must lie inside the frame. With width 64, pixel (3, 2) starts at byte (2 * 64 + 3) *
    // 4 = 524.
    const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
}

Frame readFrame(int width, int height)
{
    Frame frame{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 4)};
    std::vector<unsigned char> bottomFirst(frame.rgba.size());
    // Rows must arrive unpadded: under an alignment of 8, an odd width would add 4 bytes a row and
    // overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(&bottomFirst[(height - 1 - y) * stride], stride, &frame.rgba[y * stride]);
    return frame;
}

bool saveFrame(const Frame& frame, const std::string& path)
{
    // The frame buffer's alpha is whatever blending left; the picture is opaque.
    std::vector<unsigned char> opaque = frame.rgba;
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    return writePictureRows(path, frame.width, frame.height, opaque);
}
