// PositionedObject: base of everything placed in space (scene objects,
// the camera, metaball blobs).
#pragma once

#include "render/vector3.h"

class PositionedObject {
public:
    float x = 0, y = 0, z = 0, w = 0;

    virtual ~PositionedObject() = default;
    // Copies x, y, z; w keeps its value.
    virtual void setPosition(const Vector3& p) { x = p.x; y = p.y; z = p.z; }
    virtual void setPosition(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
};
