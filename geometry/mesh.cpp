// Mesh drawing (vertex arrays and immediate mode), smooth normals, flips,
// scaling and writing one "MESH" chunk. readBody is with the NAF reader.
// Depends on render (Material, cross, normalize) and GL.
#include "geometry/mesh.h"

#include <GL/gl.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "render/material.h"
#include "render/path.h"

static_assert(std::endian::native == std::endian::little, "mesh chunks are written in host order");

namespace {

Vector3 positionOf(const MeshVertex& v) { return {v.x, v.y, v.z}; }

constexpr float shadowExtrusion = 20;

}  // namespace

int wrapFrame(float frame, int count) {
    if (count <= 1) return 0;
    // In double, every float truncates and divides exactly, and nothing
    // overflows an int on the way.
    double rest = std::fmod(std::trunc(static_cast<double>(frame)), count);
    if (std::isnan(rest)) return 0;
    if (rest < 0) rest += count;
    int index = static_cast<int>(rest);
    return index < count ? index : 0;
}

Mesh::~Mesh() {
    releaseOwnFrame();
    delete[] triangles;
}

void Mesh::releaseOwnFrame() {
    if (ownsFrame_) delete[] frames[0];
    ownsFrame_ = false;
}

MeshVertex* Mesh::frameFor(float frame) const {
    int index = wrapFrame(frame, frameCount);
    return frames[index < frameSlots ? index : 0];
}

void Mesh::setFrame(MeshVertex* vertices, int count, int frame) {
    if (frame != 0) return;
    if (vertices != frames[0]) releaseOwnFrame();
    ownsFrame_ = ownsFrame_ && vertices == frames[0];
    frames[0] = vertices;
    vertexCount = count;
}

void Mesh::setTriangles(unsigned* indices, int count) {
    if (indices != triangles) delete[] triangles;
    triangles = indices;
    triangleCount = count;
}

int Mesh::firstBadTriangle() const {
    if (triangleCount <= 0) return -1;
    if (!triangles) return 0;
    const unsigned limit = vertexCount > 0 && frames[0] ? static_cast<unsigned>(vertexCount) : 0;
    for (int t = 0; t < triangleCount; ++t) {
        const unsigned* tri = triangles + 3 * static_cast<size_t>(t);
        if (tri[0] >= limit || tri[1] >= limit || tri[2] >= limit) return t;
    }
    return -1;
}

void Mesh::draw(float frame) {
    if (material) material->apply();
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, frameFor(frame));
    glDrawElements(GL_TRIANGLES, 3 * triangleCount, GL_UNSIGNED_INT, triangles);
}

// The immediate-mode walks below skip triangles whose indices leave the
// vertex array, so a mesh filled by hand with a bad index cannot make them
// read or write out of bounds.
namespace {

template <typename Visit>
void forEachTriangle(MeshVertex* v, int vertexCount, const unsigned* triangles, int triangleCount, Visit visit) {
    if (!v || !triangles || vertexCount <= 0) return;
    const unsigned limit = static_cast<unsigned>(vertexCount);
    for (int t = 0; t < triangleCount; ++t) {
        const unsigned* tri = triangles + 3 * static_cast<size_t>(t);
        if (tri[0] >= limit || tri[1] >= limit || tri[2] >= limit) continue;
        visit(v[tri[0]], v[tri[1]], v[tri[2]]);
    }
}

}  // namespace

void Mesh::drawWireframe(float frame) {
    if (material) material->apply();
    forEachTriangle(frameFor(frame), vertexCount, triangles, triangleCount,
                    [](const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
                        glBegin(GL_LINE_LOOP);
                        glNormal3f(0, 1, 0);
                        glVertex3fv(&a.x);
                        glVertex3fv(&b.x);
                        glVertex3fv(&c.x);
                        glEnd();
                    });
}

void Mesh::drawShadowVolume(float frame, const Vector3* point) {
    if (!point) return;
    const Vector3 light = *point;
    auto extruded = [&light](const Vector3& p) {
        Vector3 away = p - light;
        normalize(away);
        return p + away * shadowExtrusion;
    };
    auto wall = [&extruded](const Vector3& a, const Vector3& b) {
        const Vector3 a2 = extruded(a), b2 = extruded(b);
        glVertex3f(a.x, a.y, a.z);
        glVertex3f(a2.x, a2.y, a2.z);
        glVertex3f(b2.x, b2.y, b2.z);
        glVertex3f(b.x, b.y, b.z);
    };
    glBegin(GL_QUADS);
    forEachTriangle(frameFor(frame), vertexCount, triangles, triangleCount,
                    [&](const MeshVertex& v0, const MeshVertex& v1, const MeshVertex& v2) {
                        const Vector3 p0 = positionOf(v0), p1 = positionOf(v1), p2 = positionOf(v2);
                        Vector3 n;
                        cross(p0 - p1, p0 - p2, n);
                        // Only triangles whose counter-clockwise side faces the light.
                        if (dot(n, p0 - light) >= 0) return;
                        wall(p0, p1);
                        wall(p1, p2);
                        wall(p2, p0);
                    });
    glEnd();
}

void Mesh::computeNormals() {
    for (int f = 0; f < frameCount && f < frameSlots; ++f) {
        MeshVertex* v = frames[f];
        if (!v || vertexCount <= 0) continue;
        for (int i = 0; i < vertexCount; ++i) v[i].nx = v[i].ny = v[i].nz = 0;
        forEachTriangle(v, vertexCount, triangles, triangleCount, [](MeshVertex& a, MeshVertex& b, MeshVertex& c) {
            const Vector3 p0 = positionOf(a);
            Vector3 face;
            cross(p0 - positionOf(b), p0 - positionOf(c), face);
            // Unit face normals: every triangle weighs the same, whatever its area.
            normalize(face);
            for (MeshVertex* corner : {&a, &b, &c}) {
                corner->nx += face.x;
                corner->ny += face.y;
                corner->nz += face.z;
            }
        });
        for (int i = 0; i < vertexCount; ++i) {
            Vector3 n{v[i].nx, v[i].ny, v[i].nz};
            normalize(n);
            v[i].nx = n.x;
            v[i].ny = n.y;
            v[i].nz = n.z;
        }
    }
}

void Mesh::flipNormals() {
    for (int f = 0; f < frameCount && f < frameSlots; ++f) {
        MeshVertex* v = frames[f];
        if (!v) continue;
        for (int i = 0; i < vertexCount; ++i) {
            v[i].nx = -v[i].nx;
            v[i].ny = -v[i].ny;
            v[i].nz = -v[i].nz;
        }
    }
}

void Mesh::scaleVertices(float factor) {
    for (int f = 0; f < frameCount && f < frameSlots; ++f) {
        MeshVertex* v = frames[f];
        if (!v) continue;
        for (int i = 0; i < vertexCount; ++i) {
            v[i].x *= factor;
            v[i].y *= factor;
            v[i].z *= factor;
        }
    }
}

void Mesh::writeChunk(FILE* file) {
    if (!file) return;
    // Counts follow the arrays that exist, so the chunk is always whole.
    const int32_t counts[2] = {frames[0] && vertexCount > 0 ? vertexCount : 0,
                               triangles && triangleCount > 0 ? triangleCount : 0};
    fwrite("MESH", 1, 4, file);
    fwrite(counts, sizeof(int32_t), 2, file);
    if (counts[0] > 0) fwrite(frames[0], sizeof(MeshVertex), static_cast<size_t>(counts[0]), file);
    if (counts[1] > 0) fwrite(triangles, sizeof(unsigned), 3 * static_cast<size_t>(counts[1]), file);
}
