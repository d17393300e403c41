// RenderTexture: draw a view into a corner of the back buffer, copy it into
// a texture, then draw the real frame with it. beginOverlay/endOverlay:
// window-pixel 2D drawing on top of a 3D frame, matrices saved and restored.
#pragma once

#include "render/texture.h"

class RenderTexture : public Texture {
public:
    int x, y;                           // lower-left corner, GL window pixels
    int captureWidth, captureHeight;

    RenderTexture(int x, int y, int width, int height, int bits);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    void beginCapture();
    void endCapture(int mode);  // 0: copy the rectangle into the texture
};

// The window rectangle (lower left origin) that holds the capture rectangle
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

// Window pixels, y down, over the frame; depth from zNear to zFar as glOrtho
// takes them, for a scene whose overlay layers its pictures in depth.
void beginOverlay(double zNear = -1, double zFar = 1);
void endOverlay();
