// RenderTexture: capture a corner of the back buffer into a texture.
// beginOverlay/endOverlay: window-pixel 2D on top of a 3D frame. Depends on
// GL, the Renderer and the window size of platform/window_size.h.
#include "render/render_texture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/window_size.h"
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
}  // namespace

RenderTexture::RenderTexture(int x_, int y_, int width_, int height_, int bits_)
    : x(x_), y(y_)
{
    width = width_ > 0 ? width_ : 0;
    height = height_ > 0 ? height_ : 0;
    captureWidth = width;
    captureHeight = height;
    noteCaptureRect(x, y, captureWidth, captureHeight);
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
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, captureWidth, captureHeight, 0);
    // The captured view must never show in the real frame.
    theRenderer->clear();
    glDisable(GL_TEXTURE_2D);
    glViewport(0, 0, appWidth, appHeight);
    if (captureObserver) captureObserver(false);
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
