// SceneObject: the drawable interface of everything hung in a 3D scene
// (group nodes, meshes, the metaball surface). Every operation does nothing
// unless a subclass says otherwise. Depends on render/positioned_object.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "render/positioned_object.h"

class SceneObject : public PositionedObject {
public:
    virtual void draw(float /*frame*/) {}
    virtual void drawWireframe(float /*frame*/) {}
    // Side walls of the shadow volume cast from a point light.
    virtual void drawShadowVolume(float /*frame*/, const Vector3* /*point*/) {}
    virtual void computeNormals() {}
    virtual void flipNormals() {}
    virtual void writeChunk(FILE* /*file*/) {}
    // Spare hooks, named by their slot; empty in every class.
    virtual void reservedHook8(int32_t) {}
    virtual void reservedHook9(int32_t, int32_t, int32_t) {}
    virtual void scaleVertices(float /*factor*/) {}
    virtual void reservedHook11(int32_t, int32_t, int32_t, int32_t) {}
    virtual void reservedHook12(int32_t, int32_t, int32_t) {}
};
