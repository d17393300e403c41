// Material: the surface a mesh applies before drawing. Lit: the GL material;
// unlit: its diffuse colour becomes the current colour.
#pragma once

#include "render/color.h"

class Texture;

class Material {
public:
    int useCount = 0;
    float shininess = 0;
    Texture* texture = nullptr;  // not owned
    Color diffuse{0.8f, 0.8f, 0.8f, 1};
    Color specular{0, 0, 0, 1};
    Color ambient{0.2f, 0.2f, 0.2f, 1};

    virtual void apply();
};
