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

void beginOverlay();
void endOverlay();
