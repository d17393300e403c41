// Smooth normals over a mesh's arrays: each vertex the sum of the unit
// normals of the triangles that meet at it, in triangle order, normalised.
// Two ways to the same floats: every face scattered to its corners, or,
// with each vertex's faces worked out once (NormalTopology), gathered. The
// kernels run on SSE2, or on AVX2 where the processor has it, as
// vectorPath() chose once. Only triangles inside the vertex array count.
// Depends on geometry (MeshVertex) and render (vector helpers, VectorPath).
#pragma once

#include <vector>

#include "geometry/mesh_vertex.h"

// The triangles inside the vertex array, kept together, with the faces
// that meet at each vertex; faceNormals is scratch for one pass.
struct NormalTopology {
    const unsigned* triangles = nullptr;  // the arrays and counts it was built for
    int triangleCount = 0, vertexCount = 0;
    std::vector<unsigned> corners;        // 3 per kept triangle, in triangle order
    std::vector<unsigned> firstFace;      // vertex i meets faces[firstFace[i] .. firstFace[i + 1])
    std::vector<unsigned> faces;          // kept triangles by number, in triangle order
    std::vector<float> faceNormals;       // 4 per kept triangle: x, y, z, -0
};

// The normals of v[0 .. vertexCount), each face added to its corners.
void scatterNormals(MeshVertex* v, int vertexCount, const unsigned* triangles, int triangleCount);

// The topology of triangles over vertexCount vertices, above 0: about 40
// bytes a triangle.
NormalTopology buildNormalTopology(const unsigned* triangles, int triangleCount, int vertexCount);

// The same normals as scatterNormals, gathered through a topology built for
// v's vertex count and the triangles it was built from.
void gatherNormals(MeshVertex* v, NormalTopology& topology);
