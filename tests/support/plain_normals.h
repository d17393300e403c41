// Smooth mesh normals the plain way, one triangle after the other, to check
// Mesh::computeNormals against and to time it by: every vertex the sum of the
// unit normals of its triangles in triangle order, normalised; triangles
// with an index past the vertices are skipped. Depends on geometry
// (MeshVertex) and render (cross, normalize).
#pragma once

#include <cstddef>

#include "geometry/mesh_vertex.h"
#include "render/path.h"

inline void plainNormals(MeshVertex* v, int vertexCount, const unsigned* triangles, int triangleCount)
{
    for (int i = 0; i < vertexCount; ++i) v[i].nx = v[i].ny = v[i].nz = 0;
    const unsigned limit = static_cast<unsigned>(vertexCount);
    for (int t = 0; t < triangleCount; ++t) {
        const unsigned* tri = triangles + 3 * static_cast<size_t>(t);
        if (tri[0] >= limit || tri[1] >= limit || tri[2] >= limit) continue;
        const Vector3 p0(v[tri[0]].x, v[tri[0]].y, v[tri[0]].z);
        const Vector3 p1(v[tri[1]].x, v[tri[1]].y, v[tri[1]].z);
        const Vector3 p2(v[tri[2]].x, v[tri[2]].y, v[tri[2]].z);
        Vector3 face;
        cross(p0 - p1, p0 - p2, face);
        normalize(face);
        for (int k = 0; k < 3; ++k) {
            v[tri[k]].nx += face.x;
            v[tri[k]].ny += face.y;
            v[tri[k]].nz += face.z;
        }
    }
    for (int i = 0; i < vertexCount; ++i) {
        Vector3 n(v[i].nx, v[i].ny, v[i].nz);
        normalize(n);
        v[i].nx = n.x;
        v[i].ny = n.y;
        v[i].nz = n.z;
    }
}
