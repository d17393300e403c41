// The metaball field's sum and surface computed the plain way, to check the
// field's own shortcuts against and to time them by: one value call per blob
// and grid point, then cube by cube, with a normalAt for every cut edge of
// every cube. Depends on geometry (MetaballField, Blob, the marching-cubes
// tables).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/marching_cubes.h"
#include "geometry/metaball_field.h"

namespace metaball_reference {

// The grid values of field's blobs into values (ValueCount floats), point
// by point.
inline void sumField(const MetaballField& field, float* values)
{
    constexpr int n = MetaballField::GridSize;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float sum = 0;
                for (const std::unique_ptr<Blob>& blob : field.blobs())
                    sum += blob->value(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
                values[x + n * y + n * n * z] = sum;
            }
}

// What MetaballField keeps of a surface, laid out the same way.
struct Surface {
    std::vector<MeshVertex> vertices = std::vector<MeshVertex>(MetaballField::VertexCapacity);
    std::vector<unsigned> triangles = std::vector<unsigned>(3 * static_cast<size_t>(MetaballField::TriangleCapacity));
    int nextVertexSlot = 0;
    int triangleCount = 0;
    int droppedTriangles = 0;
};

// The surface of field.values() into out, cube by cube.
inline void polygonize(const MetaballField& field, Surface& out)
{
    using namespace marching_cubes;
    constexpr int n = MetaballField::GridSize;
    const float* values = field.values();
    const float iso = field.isoLevel();
    out.nextVertexSlot = out.triangleCount = out.droppedTriangles = 0;
    for (int z = 0; z < n - 1; ++z)
        for (int y = 0; y < n - 1; ++y)
            for (int x = 0; x < n - 1; ++x) {
                float f[8];
                Vector3 p[8];
                int index = 0;
                for (int k = 0; k < 8; ++k) {
                    const GridOffset& c = CornerOffsets[k];
                    p[k] = Vector3(float(x + c.x), float(y + c.y), float(z + c.z));
                    f[k] = values[(x + c.x) + n * (y + c.y) + n * n * (z + c.z)];
                    if (f[k] < iso) index |= 1 << k;
                }
                if (index == 0) continue;
                const int base = out.nextVertexSlot;
                for (int e = 0; e < 12; ++e) {
                    if (!(EdgeTable[index] & (1u << e))) continue;
                    const int a = CubeEdges[e].from, b = CubeEdges[e].to;
                    float t = (iso - f[a]) / (f[b] - f[a]);
                    if (!(t >= 0)) t = 0;
                    if (t > 1) t = 1;
                    MeshVertex& v = out.vertices[static_cast<size_t>(base + e)];
                    v.x = p[a].x + t * (p[b].x - p[a].x);
                    v.y = p[a].y + t * (p[b].y - p[a].y);
                    v.z = p[a].z + t * (p[b].z - p[a].z);
                    const Vector3 normal = field.normalAt(Vector3(v.x, v.y, v.z));
                    v.nx = normal.x;
                    v.ny = normal.y;
                    v.nz = normal.z;
                }
                for (const int8_t* row = TriangleTable[index]; *row != -1; row += 3) {
                    if (out.triangleCount == MetaballField::TriangleCapacity) {
                        ++out.droppedTriangles;
                        continue;
                    }
                    unsigned* tri = &out.triangles[3 * static_cast<size_t>(out.triangleCount++)];
                    for (int i = 0; i < 3; ++i) tri[i] = static_cast<unsigned>(base + row[i]);
                }
                out.nextVertexSlot += 12;
            }
}

// The first grid value of field that is not, bit for bit, the sum of its
// blobs' values; empty when all are.
inline std::string firstValueDifference(const MetaballField& field)
{
    std::vector<float> sum(MetaballField::ValueCount);
    sumField(field, sum.data());
    for (int i = 0; i < MetaballField::ValueCount; ++i)
        if (std::memcmp(&sum[static_cast<size_t>(i)], &field.values()[i], sizeof(float)) != 0)
            return "value " + std::to_string(i) + ": " + std::to_string(field.values()[i]) + " instead of " +
                   std::to_string(sum[static_cast<size_t>(i)]);
    return {};
}

// Where field's surface differs from out, bit for bit (the whole vertex
// buffer, also the slots no triangle uses); empty when they are the same.
inline std::string firstDifference(const MetaballField& field, const Surface& out)
{
    if (field.nextVertexSlot() != out.nextVertexSlot) return "next vertex slot";
    if (field.surfaceTriangleCount() != out.triangleCount) return "triangle count";
    if (field.droppedTriangles() != out.droppedTriangles) return "dropped triangles";
    const size_t indices = 3 * static_cast<size_t>(out.triangleCount);
    if (std::memcmp(field.surfaceTriangles(), out.triangles.data(), indices * sizeof(unsigned)) != 0)
        return "triangle indices";
    const size_t bytes = out.vertices.size() * sizeof(MeshVertex);
    if (std::memcmp(field.surfaceVertices(), out.vertices.data(), bytes) == 0) return {};
    for (size_t i = 0; i < out.vertices.size(); ++i)
        if (std::memcmp(&field.surfaceVertices()[i], &out.vertices[i], sizeof(MeshVertex)) != 0)
            return "vertex slot " + std::to_string(i);
    return "vertex buffer";
}

}  // namespace metaball_reference
