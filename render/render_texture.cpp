// RenderTexture: capture a corner of the back buffer into a texture.
// beginOverlay/endOverlay: 2D in units on top of a 3D frame. Depends on GL,
// the Renderer, the picture's size (render/picture_size.h) and the window
// size of platform/window_size.h.
#include "render/render_texture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/window_size.h"
#include "render/picture_size.h"
#include "render/renderer.h"

namespace {

CaptureArea capturedSinceAsked;
CaptureObserver captureObserver = nullptr;

void noteCaptureRect(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    CaptureArea& a = capturedSinceAsked;
    if (a.width <= 0 || a.height <= 0) {
        a = {x, y, width, height};
        return;
    }
    const int right = std::max(a.x + a.width, x + width), top = std::max(a.y + a.height, y + height);
    a.x = std::min(a.x, x);
    a.y = std::min(a.y, y);
    a.width = right - a.x;
    a.height = top - a.y;
}

GLenum pixelFormatFor(int components)
{
    switch (components) {
    case 1: return GL_LUMINANCE;
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    default: return GL_RGBA;
    }
}

// A side of the texture that holds `side` captured pixels.
int textureSide(int side, bool free)
{
    return free || powerOfTwoAtLeast(side) == side ? side : powerOfTwoAtLeast(side);
}
}  // namespace

RenderTexture::RenderTexture(int x_, int y_, int width_, int height_, int bits_)
{
    const PixelRect rect = picturePixelRect(x_, y_, width_ > 0 ? width_ : 0, height_ > 0 ? height_ : 0);
    x = rect.x;
    y = rect.y;
    captureWidth = rect.width;
    captureHeight = rect.height;
    noteCaptureRect(x, y, captureWidth, captureHeight);
    // The context is asked only for a side that is no power of two.
    const bool powers = powerOfTwoAtLeast(captureWidth) == captureWidth && powerOfTwoAtLeast(captureHeight) == captureHeight;
    const bool free = powers || textureSidesFree();
    width = textureSide(captureWidth, free);
    height = textureSide(captureHeight, free);
    // The scenes use 32 bits; anything that is not 1 to 4 whole bytes is
    // taken as 32 so the upload never reads past the buffer.
    bits = bits_ >= 8 && bits_ <= 32 && bits_ % 8 == 0 ? bits_ : 32;
    const int components = bits / 8;
    // Rows padded to GL's default unpack alignment of 4.
    const size_t rowBytes = (static_cast<size_t>(width) * components + 3) & ~size_t{3};
    pixels = new unsigned char[rowBytes * height]();  // black, fully transparent

    GLuint name = 0;
    glGenTextures(1, &name);
    glName = static_cast<int>(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, pixelFormatFor(components), GL_UNSIGNED_BYTE,
                 pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

RenderTexture::~RenderTexture()
{
    // The GL texture object stays: textures live to the end of the process.
    delete[] pixels;
    pixels = nullptr;
}

CaptureArea takeRenderTextureCaptureArea() { return std::exchange(capturedSinceAsked, CaptureArea{}); }

void observeRenderTextureCaptures(CaptureObserver observer) { captureObserver = observer; }

void RenderTexture::beginCapture()
{
    if (captureObserver) captureObserver(true);
    glViewport(x, y, captureWidth, captureHeight);
    glDisable(GL_TEXTURE_2D);
}

void RenderTexture::endCapture(int mode)
{
    if (mode != 0) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(glName));
    if (captureWidth == width && captureHeight == height)
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, captureWidth, captureHeight, 0);
    else
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, captureWidth, captureHeight);
    // The captured view must never show in the real frame.
    theRenderer->clear();
    glDisable(GL_TEXTURE_2D);
    glViewport(0, 0, appPixelWidth(), appPixelHeight());
    if (captureObserver) captureObserver(false);
}

CapturedPart::CapturedPart(const RenderTexture& texture)
{
    if (texture.width <= 0 || texture.height <= 0) return;
    if (texture.captureWidth == texture.width && texture.captureHeight == texture.height) return;
    scaled_ = true;
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glScalef(static_cast<float>(texture.captureWidth) / static_cast<float>(texture.width),
             static_cast<float>(texture.captureHeight) / static_cast<float>(texture.height), 1);
    glMatrixMode(GL_MODELVIEW);
}

CapturedPart::~CapturedPart()
{
    if (!scaled_) return;
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void beginOverlay(double zNear, double zFar)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, appWidth, appHeight, 0, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endOverlay()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
