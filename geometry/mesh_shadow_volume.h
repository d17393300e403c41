// The side walls of the shadow volume a triangle mesh casts from a point
// light: every edge of every triangle whose counter-clockwise side faces
// the light, drawn as a quad from the edge out along the light's rays.
// Depends on geometry (MeshVertex) and render (Vector3).
#pragma once

#include "geometry/mesh_vertex.h"
#include "render/vector3.h"

// One glBegin(GL_QUADS) .. glEnd() pair holding the walls of the triangles
// inside the vertex array; an empty pair when there is no array.
void drawShadowVolumeWalls(const MeshVertex* v, int vertexCount, const unsigned* triangles, int triangleCount,
                           const Vector3& light);
