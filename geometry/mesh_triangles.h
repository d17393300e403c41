// The walk over a mesh's triangles shared by its drawing, shadow volumes and
// normals: only triangles whose indices stay inside the vertex array are
// visited, in order, so a mesh filled by hand with a bad index cannot make
// any of them read or write out of bounds. Depends on geometry (MeshVertex)
// and render (Vector3).
#pragma once

#include <cstddef>

#include "geometry/mesh_vertex.h"
#include "render/vector3.h"

inline Vector3 positionOf(const MeshVertex& v) { return {v.x, v.y, v.z}; }

// visit(tri) for the index triple of every triangle inside the vertex array.
template <typename Visit>
void forEachTriangleIndex(int vertexCount, const unsigned* triangles, int triangleCount, Visit visit) {
    if (!triangles || vertexCount <= 0) return;
    const unsigned limit = static_cast<unsigned>(vertexCount);
    for (int t = 0; t < triangleCount; ++t) {
        const unsigned* tri = triangles + 3 * static_cast<size_t>(t);
        if (tri[0] >= limit || tri[1] >= limit || tri[2] >= limit) continue;
        visit(tri);
    }
}

// visit(a, b, c) for the corners of the same triangles; nothing without vertices.
template <typename Visit>
void forEachTriangle(const MeshVertex* v, int vertexCount, const unsigned* triangles, int triangleCount, Visit visit) {
    if (!v) return;
    forEachTriangleIndex(vertexCount, triangles, triangleCount,
                         [&](const unsigned* tri) { visit(v[tri[0]], v[tri[1]], v[tri[2]]); });
}
