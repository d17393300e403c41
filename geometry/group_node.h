// GroupNode: a transform (position and Euler rotation), an optional texture
// and an ordered list of children. Owns neither. Loads NAF models
// (naf_loader.cpp). Depends on render (Texture), archive and GL.
#pragma once

#include <vector>

#include "geometry/scene_object.h"

class Texture;
struct NafLoadReport;

class GroupNode : public SceneObject {
public:
    Vector3 rotation{0, 0, 0};            // degrees, applied x, then y, then z
    Texture* texture = nullptr;           // bound before the children; not owned
    std::vector<SceneObject*> children;   // drawn in order; not owned

    GroupNode() { w = 1; }
    ~GroupNode() override = default;  // the children are not released

    void addChild(SceneObject* child) { children.push_back(child); }

    // Appends one Mesh per "MESH" chunk of the NAF file at path. False when
    // the file cannot be opened or its header or material records are bad;
    // true otherwise, also when reading stopped early. report (optional)
    // receives what was read and how many problems were written to stderr.
    // The demo's reader echoes each material's colours on stdout; tools that
    // print their own listing read quietly.
    enum class Echo { colours, quiet };
    bool loadNaf(const char* path, NafLoadReport* report = nullptr, Echo echo = Echo::colours);

    void draw(float frame) override;
    // Translates only: no rotation, no texture.
    void drawWireframe(float frame) override;
    void computeNormals() override;
    void flipNormals() override;
    void scaleVertices(float factor) override;
};
