// NAF "MESH" chunks written straight from a mesh's arrays.
// Depends on the C library only.
#include "geometry/naf_mesh_writer.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// Dumps a mesh's arrays from memory unconverted, so MeshVertex's layout is also the file's layout.
static_assert(std::endian::native == std::endian::little, "mesh chunks are written in host order");

void writeMeshChunk(FILE* file, const MeshVertex* vertices, int vertexCount, const unsigned* triangles,
                    int triangleCount) {
    if (!file) return;
    // These clamped counts, not the parameters, size the writes below: 8 vertices and 12 triangles
    // with a null index array give 8 and 0.
    const int32_t counts[2] = {vertices && vertexCount > 0 ? vertexCount : 0,
                               triangles && triangleCount > 0 ? triangleCount : 0};
    fwrite("MESH", 1, 4, file);
    fwrite(counts, sizeof(int32_t), 2, file);
    if (counts[0] > 0) fwrite(vertices, sizeof(MeshVertex), static_cast<size_t>(counts[0]), file);
    // Widened before multiplying, so three indices per triangle cannot overflow an int.
    if (counts[1] > 0) fwrite(triangles, sizeof(unsigned), 3 * static_cast<size_t>(counts[1]), file);
}
