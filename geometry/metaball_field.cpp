// MetaballField: grid sampling, marching cubes, vertex normals from the
// blobs' gradients and immediate-mode drawing. Depends on geometry (Mesh,
// Blob, the marching-cubes tables), render (Material) and GL.
#include "geometry/metaball_field.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "geometry/marching_cubes.h"
#include "render/material.h"

using namespace marching_cubes;

namespace {

// The cube corners as steps through the grid values (x fastest, then y, then z).
constexpr int gridStep(const GridOffset& o) {
    return o.x + MetaballField::GridSize * o.y + MetaballField::GridSize * MetaballField::GridSize * o.z;
}
constexpr int CornerValueOffsets[8] = {gridStep(CornerOffsets[0]), gridStep(CornerOffsets[1]), gridStep(CornerOffsets[2]),
                                       gridStep(CornerOffsets[3]), gridStep(CornerOffsets[4]), gridStep(CornerOffsets[5]),
                                       gridStep(CornerOffsets[6]), gridStep(CornerOffsets[7])};

// Every non-empty cube takes 12 slots; the whole grid must fit.
static_assert((MetaballField::GridSize - 1) * (MetaballField::GridSize - 1) * (MetaballField::GridSize - 1) * 12 <=
              MetaballField::VertexCapacity);

// The drawn surface is shifted so grid x and z centre on the origin; fixed,
// whatever the grid size.
constexpr float DrawOffset = 16;
// One texture width per 32 grid units.
constexpr float TextureScale = 0.03125f;

// Where the summed gradients give no direction.
constexpr Vector3 FallbackNormal{0, 1, 0};

Vector3 gridPoint(int x, int y, int z, const GridOffset& corner) {
    return Vector3(static_cast<float>(x + corner.x), static_cast<float>(y + corner.y), static_cast<float>(z + corner.z));
}

// The point t of the way from p1 to p2; the polygoniser writes nothing else
// of a vertex but its normal.
void placeVertex(MeshVertex& v, const Vector3& p1, const Vector3& p2, float t) {
    v.x = p1.x + t * (p2.x - p1.x);
    v.y = p1.y + t * (p2.y - p1.y);
    v.z = p1.z + t * (p2.z - p1.z);
}

}  // namespace

MetaballField::MetaballField()
    : values_(new float[ValueCount]()),
      vertices_(new MeshVertex[VertexCapacity]()),
      triangles_(new unsigned[3 * static_cast<size_t>(TriangleCapacity)]()) {
    ownMaterial_.ambient = Color(0.2f, 0.2f, 0.2f, 1);
    ownMaterial_.diffuse = Color(0.8f, 0.8f, 0.8f, 1);
    ownMaterial_.specular = Color(0, 0, 0, 1);
    ownMaterial_.shininess = 0;
    ownMaterial_.texture = nullptr;
    material = &ownMaterial_;
}

MetaballField::~MetaballField() {
    blobs_.clear();
    material = nullptr;
}

void MetaballField::addBlob(Blob* blob) {
    if (blob) blobs_.emplace_back(blob);
}

void MetaballField::updateField() {
    // Blob by blob rather than point by point: each point still gets 0 plus
    // the blobs' values in list order.
    std::fill_n(values_.get(), ValueCount, 0.0f);
    for (const std::unique_ptr<Blob>& blob : blobs_) blob->addToGrid(values_.get(), GridSize);
}

void MetaballField::polygonize() {
    nextVertexSlot_ = 0;
    triangleCount_ = 0;
    droppedTriangles_ = 0;
    pendingCount_ = 0;
    for (int z = 0; z < GridSize - 1; ++z)
        for (int y = 0; y < GridSize - 1; ++y)
            for (int x = 0; x < GridSize - 1; ++x) polygonizeCube(x, y, z);
    flushNormals();
}

void MetaballField::polygonizeCube(int x, int y, int z) {
    const float* lowest = values_.get() + x + GridSize * y + GridSize * GridSize * z;
    float corner[8];
    int index = 0;
    for (int k = 0; k < 8; ++k) {
        corner[k] = lowest[CornerValueOffsets[k]];
        index |= (corner[k] < isoLevel_) << k;
    }
    if (index == 0) return;
    if (index == 255) {
        // Wholly below: no edge is cut, but the cube still takes its slots.
        nextVertexSlot_ += 12;
        return;
    }

    // interpolateEdge for every cut edge, its normal given later with a batch.
    const int base = nextVertexSlot_;
    const unsigned cut = EdgeTable[index];
    for (int e = 0; e < 12; ++e) {
        if (!(cut & (1u << e))) continue;
        const int from = CubeEdges[e].from, to = CubeEdges[e].to;
        placeVertex(vertices_[base + e], gridPoint(x, y, z, CornerOffsets[from]),
                    gridPoint(x, y, z, CornerOffsets[to]), edgeCrossing(corner[from], corner[to]));
        queueNormal(base + e);
    }

    const int8_t* row = TriangleTable[index];
    for (int i = 0; row[i] != -1; i += 3) {
        // A full buffer drops the rest of the surface rather than overrun.
        if (triangleCount_ == TriangleCapacity) {
            ++droppedTriangles_;
            continue;
        }
        unsigned* triangle = triangles_.get() + 3 * static_cast<size_t>(triangleCount_);
        triangle[0] = static_cast<unsigned>(base + row[i]);
        triangle[1] = static_cast<unsigned>(base + row[i + 1]);
        triangle[2] = static_cast<unsigned>(base + row[i + 2]);
        ++triangleCount_;
    }
    nextVertexSlot_ += 12;
}

float MetaballField::edgeCrossing(float f1, float f2) const {
    float t = (isoLevel_ - f1) / (f2 - f1);
    // Corners on opposite sides give t in [0, 1]; only values that are not
    // finite (a blob at a NaN or infinite place) can leave it, and must not
    // throw the vertex off the cube.
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    return t;
}

void MetaballField::interpolateEdge(int slot, const Vector3& p1, const Vector3& p2, float f1, float f2) {
    if (slot < 0 || slot >= VertexCapacity) return;
    MeshVertex& v = vertices_[slot];
    placeVertex(v, p1, p2, edgeCrossing(f1, f2));
    const Vector3 n = normalAt(Vector3(v.x, v.y, v.z));
    v.nx = n.x;
    v.ny = n.y;
    v.nz = n.z;
}

namespace {

Vector3 unitOrFallback(const Vector3& sum) {
    const float lengthSquared = sum.x * sum.x + sum.y * sum.y + sum.z * sum.z;
    if (!(lengthSquared > 0) || !std::isfinite(lengthSquared)) return FallbackNormal;
    return sum * (1.0f / std::sqrt(lengthSquared));
}

}  // namespace

Vector3 MetaballField::normalAt(const Vector3& p) const {
    Vector3 sum;
    for (const std::unique_ptr<Blob>& blob : blobs_) {
        Vector3 g;
        blob->gradient(p.x, p.y, p.z, g);
        sum.x += g.x;
        sum.y += g.y;
        sum.z += g.z;
    }
    return unitOrFallback(sum);
}

void MetaballField::queueNormal(int slot) {
    const MeshVertex& v = vertices_[slot];
    pendingPoints_.x[pendingCount_] = v.x;
    pendingPoints_.y[pendingCount_] = v.y;
    pendingPoints_.z[pendingCount_] = v.z;
    pendingSlots_[pendingCount_] = slot;
    if (++pendingCount_ == BlobPointBatch::Capacity) flushNormals();
}

// normalAt for each queued vertex, with the same sums in the same order.
void MetaballField::flushNormals() {
    if (pendingCount_ == 0) return;
    pendingSums_ = BlobPointBatch{};
    for (const std::unique_ptr<Blob>& blob : blobs_) blob->addGradients(pendingPoints_, pendingSums_, pendingCount_);
    for (int i = 0; i < pendingCount_; ++i) {
        const Vector3 n = unitOrFallback(Vector3(pendingSums_.x[i], pendingSums_.y[i], pendingSums_.z[i]));
        MeshVertex& v = vertices_[pendingSlots_[i]];
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
    }
    pendingCount_ = 0;
}

void MetaballField::draw(float /*frame*/) {
    if (material) material->apply();
    glPushMatrix();
    glTranslatef(-DrawOffset, 0, -DrawOffset);
    glBegin(GL_TRIANGLES);
    const unsigned* index = triangles_.get();
    for (int i = 0; i < 3 * triangleCount_; ++i) {
        const MeshVertex& v = vertices_[index[i]];
        glTexCoord2f(v.x * TextureScale, v.z * TextureScale);
        glNormal3fv(&v.nx);
        glVertex3fv(&v.x);
    }
    glEnd();
    glPopMatrix();
}
