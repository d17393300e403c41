// RenderTexture: draw a view into a corner of the back buffer, copy it into
// a texture, then draw the real frame with it. beginOverlay/endOverlay:
// 2D drawing in the layers' units on top of a 3D frame, matrices saved and
// restored. The capture is as large as its units are in the picture's
// pixels (render/picture_size.h), so a larger picture captures more detail.
#pragma once

#include "render/texture.h"

class RenderTexture : public Texture {
public:
    // The capture rectangle in the picture's pixels, lower left corner as
    // GL counts; width and height are the texture's, which is larger where
    // the GL takes only powers of two: the capture then fills its lower
    // left part (see CapturedPart).
    int x, y;
    int captureWidth, captureHeight;

    // The rectangle in the layers' units.
    RenderTexture(int x, int y, int width, int height, int bits);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    void beginCapture();
    void endCapture(int mode);  // 0: copy the rectangle into the texture
};

// While it lives, texture coordinates 0 to 1 reach the captured part of the
// texture: the texture matrix is scaled down to it, and put back after.
// No GL call when the capture fills its texture.
class CapturedPart {
public:
    explicit CapturedPart(const RenderTexture& texture);
    ~CapturedPart();
    CapturedPart(const CapturedPart&) = delete;
    CapturedPart& operator=(const CapturedPart&) = delete;

private:
    bool scaled_ = false;
};

// The window rectangle in pixels (lower left origin) that holds the capture rectangle
// of every RenderTexture constructed since the last call, as constructed;
// all zero when none was. The driver asks after each scene's load: a
// skipped frame must still rasterise what its scene will copy.
struct CaptureArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CaptureArea&) const = default;
};
CaptureArea takeRenderTextureCaptureArea();

// Told as each capture begins (true) and once its copy is taken and the
// frame cleared after it (false); null: no one. While the driver skips
// frames it rasterises the rest of a frame after a capture nowhere.
using CaptureObserver = void (*)(bool begins);
void observeRenderTextureCaptures(CaptureObserver observer);

// The layers' units (appWidth x appHeight), y down, over the frame; depth from zNear to zFar as glOrtho
// takes them, for a scene whose overlay layers its pictures in depth.
void beginOverlay(double zNear = -1, double zFar = 1);
void endOverlay();
