// Writing one mesh as a NAF "MESH" chunk, the way the NAF reader
// (naf_loader.cpp) reads it back: tag, V, T, V vertices, 3 T indices, in
// host order. The model generator's whole-file writer is in tools/nafwriter.
// Depends on geometry (MeshVertex).
#pragma once

#include <cstdio>

#include "geometry/mesh_vertex.h"

// The counts follow the arrays that exist (0 for a missing or negative
// one), so the chunk is always whole. Nothing without a file.
void writeMeshChunk(FILE* file, const MeshVertex* vertices, int vertexCount, const unsigned* triangles,
                    int triangleCount);
