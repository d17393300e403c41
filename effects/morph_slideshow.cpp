// MorphSlideshow: decodes the credits with DevIL into memory, builds the
// transition maps between consecutive pictures, and every frame renders the
// current morph into a buffer, uploads it and draws it as one quad.
// Depends on: effects/transition_map.h, render (Renderer, startImageLibrary),
// GL, DevIL (IL, ILU).
#include "effects/morph_slideshow.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <IL/ilu.h>

#include <cmath>
#include <cstdio>

#include "archive/pack_file.h"
#include "render/picture_file.h"
#include "render/renderer.h"
#include "render/step_mark.h"
#include "render/texture.h"

namespace {

// The credits in showing order. Each category picture stands twice, so it is
// held for a whole unit before morphing into the first name.
constexpr const char* CreditsList[] = {
    "data/creditos/code.png",    "data/creditos/code.png",   "data/creditos/wendrake.png",
    "data/creditos/hesk.png",    "data/creditos/garrum.png", "data/creditos/silvo.png",
    "data/creditos/fenwarry.png", "data/creditos/quobe.png", "data/creditos/orrin.png",
    "data/creditos/gfx3d.png",   "data/creditos/gfx3d.png",  "data/creditos/vespik.png",
    "data/creditos/drune.png",   "data/creditos/gfx2d.png",  "data/creditos/gfx2d.png",
    "data/creditos/tamsel.png",  "data/creditos/music.png",  "data/creditos/music.png",
    "data/creditos/tamsel.png",  "data/creditos/base.png",
};

constexpr int KeyBlack = 0;  // packed colour of R = G = B = 0

// The first pending DevIL error; the rest are dropped so the next failure
// does not inherit them.
ILenum takeImageError()
{
    const ILenum error = ilGetError();
    while (ilGetError() != IL_NO_ERROR) {
    }
    return error;
}

}  // namespace

void MorphSlideshow::buildCreditsList()
{
    startImageLibrary();
    for (const char* path : CreditsList) imageList.emplace_back(path);
}

void MorphSlideshow::load()
{
    sequence = std::make_unique<MorphSequence>(PictureSize, PictureSize, KeyBlack);
    frame.assign(FrameBytes, 0);
    imageHandles.assign(imageList.size(), 0);
    if (!imageHandles.empty()) ilGenImages(static_cast<ILsizei>(imageHandles.size()), imageHandles.data());
    for (size_t i = 0; i < imageList.size(); ++i) {
        ilBindImage(imageHandles[i]);
        const unsigned char* pixels = decodePicture(imageList[i]);
        sequence->add(pixels ? pixels : blackPicture());
    }
    glGenTextures(1, &textureName);
    x = 0;
    y = 0;
    width = theRenderer->width();
    height = theRenderer->height();
}

const unsigned char* MorphSlideshow::decodePicture(const std::string& path)
{
    const std::string problem = pictureFileProblem(path);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: cannot read picture (%s); shown black\n", path.c_str(), problem.c_str());
        return nullptr;
    }
    // No regular file: the reader has said so, and shown black it is.
    if (packRefused(path.c_str())) return nullptr;
    if (!ilLoadImage(path.c_str())) {
        std::fprintf(stderr, "%s: cannot read picture (DevIL error 0x%x); shown black\n", path.c_str(),
                     static_cast<unsigned>(takeImageError()));
        return nullptr;
    }
    // The maps read exactly 256 x 256 x 3 bytes, R, G, B.
    const int w = ilGetInteger(IL_IMAGE_WIDTH), h = ilGetInteger(IL_IMAGE_HEIGHT);
    const int bytes = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
    const bool rgb = ilGetInteger(IL_IMAGE_FORMAT) == IL_RGB && ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE;
    if (w != PictureSize || h != PictureSize || bytes != 3 || !rgb ||
        ilGetInteger(IL_IMAGE_SIZE_OF_DATA) < FrameBytes) {
        std::fprintf(stderr, "%s: not a 256 x 256 RGB picture (%d x %d, %d bytes/pixel); shown black\n",
                     path.c_str(), w, h, bytes);
        return nullptr;
    }
    // Row 0 goes to the top of the quad, so the picture must come top row
    // first (PNG and JPEG do; a library set to bottom-first would not).
    if (ilGetInteger(IL_IMAGE_ORIGIN) == IL_ORIGIN_LOWER_LEFT) iluFlipImage();
    const unsigned char* pixels = ilGetData();
    if (!pixels) std::fprintf(stderr, "%s: picture has no pixel data; shown black\n", path.c_str());
    return pixels;
}

const unsigned char* MorphSlideshow::blackPicture()
{
    if (black_.empty()) black_.assign(FrameBytes, 0);
    return black_.data();
}

void MorphSlideshow::render(float position)
{
    if (!sequence || frame.size() != FrameBytes) return;  // not loaded
    theRenderer->setClearColor(0, 0, 0);
    theRenderer->disableFog();
    theRenderer->setDepthTest(false);
    theRenderer->disableLighting();
    glColor3f(1, 1, 1);

    // n pictures, n - 1 morphs: the last unit keeps the end of the last
    // morph on screen, then the list starts again.
    const float p = std::fmod(position, static_cast<float>(imageList.size()));
    sequence->render(frame.data(), p);
    uploadFrame();
    theRenderer->begin2D(theRenderer->width(), theRenderer->height());
    drawQuad();
}

void MorphSlideshow::uploadFrame()
{
    markStep("slideshow upload");
    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, PictureSize, PictureSize, 0, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void MorphSlideshow::drawQuad()
{
    markStep("slideshow quad");
    // Texture row 0 (the picture's top row) at the rectangle's top edge.
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(x, y);
    glTexCoord2f(1, 0);
    glVertex2d(x + width, y);
    glTexCoord2f(1, 1);
    glVertex2d(x + width, y + height);
    glTexCoord2f(0, 1);
    glVertex2d(x, y + height);
    glEnd();
}

void MorphSlideshow::unload()
{
    sequence.reset();
    if (!imageHandles.empty()) ilDeleteImages(static_cast<ILsizei>(imageHandles.size()), imageHandles.data());
    imageHandles.clear();
    frame.clear();
    frame.shrink_to_fit();
    black_.clear();
    black_.shrink_to_fit();
    if (textureName != 0) glDeleteTextures(1, &textureName);
    textureName = 0;
}
