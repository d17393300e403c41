// Texture: one GL 2D texture made from an image file by DevIL, read through
// the archive. bind() also decides texturing and sphere-map generation.
#pragma once

class Texture {
public:
    int glName = -1;       // -1: no texture
    int sphereMap = 0;     // 1: bind turns on sphere-map generation for s and t
    unsigned char* pixels = nullptr;  // only a RenderTexture owns one
    int width = 0, height = 0, bits = 0;

    // The first construction in the process starts DevIL and installs the
    // archive read callbacks.
    Texture();

    // Loads the picture into a new GL texture; always true. A file that
    // cannot be read leaves no texture and one line on stderr.
    bool load(const char* path);
    void bind();
};

// Starts DevIL (il, ilu, ilut) and installs the archive read callbacks, once
// per process; later calls do nothing. Effects call it at the top of load.
void startImageLibrary();
