// Mesh: its arrays and frames, drawing (vertex arrays, and immediate mode
// for the wireframe), flips and scaling; shadow volumes, smooth normals and
// its "MESH" chunk are handed to their own files with the mesh's arrays.
// readBody is with the NAF reader. Depends on render (Material) and GL.
#include "geometry/mesh.h"

#include <GL/gl.h>

#include <cmath>
#include <cstddef>
#include <memory>

#include "geometry/mesh_normals.h"
#include "geometry/mesh_shadow_volume.h"
#include "geometry/mesh_triangles.h"
#include "geometry/naf_mesh_writer.h"
#include "render/material.h"

// Works on the truncated value in double. With count 4, frame -1.5 truncates to -1, leaves
// remainder -1 and wraps to 3; frame 6.9 gives 2.
int wrapFrame(float frame, int count) {
    if (count <= 1) return 0;
    // In double, every float truncates and divides exactly, and nothing
    // overflows an int on the way.
    double rest = std::fmod(std::trunc(static_cast<double>(frame)), count);
    // An infinite frame has no remainder, so fmod returns NaN for it as for a NaN frame. Both must
    // leave here, since converting NaN to int is undefined.
    if (std::isnan(rest)) return 0;
    if (rest < 0) rest += count;
    int index = static_cast<int>(rest);
    return index < count ? index : 0;
}

Mesh::~Mesh() {
    releaseOwnFrame();
    delete[] triangles;
}

// Leaves frames[0] pointing at the freed array, so a caller that goes on using the mesh must
// replace it. Clearing the flag makes a second call harmless.
void Mesh::releaseOwnFrame() {
    if (ownsFrame_) delete[] frames[0];
    ownsFrame_ = false;
}

// frameCount may be larger than the slots there are: with frameCount 5, frame 3 wraps to index 3,
// which has no slot and falls back to frame 0.
MeshVertex* Mesh::frameFor(float frame) const {
    int index = wrapFrame(frame, frameCount);
    return frames[index < frameSlots ? index : 0];
}

void Mesh::setFrame(MeshVertex* vertices, int count, int frame) {
    if (frame != 0) return;
    // Handing back the array the mesh already holds must not free it; in that case the ownership
    // flag below keeps its value too.
    if (vertices != frames[0]) releaseOwnFrame();
    if (count != vertexCount) forgetNormalTopology();
    ownsFrame_ = ownsFrame_ && vertices == frames[0];
    frames[0] = vertices;
    vertexCount = count;
}

void Mesh::setTriangles(unsigned* indices, int count) {
    // Dropped even when the count stays the same: a new array can land at the address of the freed
    // one, and topologyFits, which compares addresses, would accept the stale topology.
    forgetNormalTopology();
    if (indices != triangles) delete[] triangles;
    triangles = indices;
    triangleCount = count;
}

int Mesh::firstBadTriangle() const {
    if (triangleCount <= 0) return -1;
    if (!triangles) return 0;
    // Without vertices the limit is 0, so every index counts as bad and triangle 0 is reported.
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
    if (point) drawShadowVolumeWalls(frameFor(frame), vertexCount, triangles, triangleCount, *point);
}

// Overwrites the stored normals, so an earlier flipNormals is lost.
void Mesh::computeNormals() {
    for (int f = 0; f < frameCount && f < frameSlots; ++f) {
        MeshVertex* v = frames[f];
        if (!v || vertexCount <= 0) continue;
        if (topologyFits())
            gatherNormals(v, *topology_);
        else
            scatterNormals(v, vertexCount, triangles, triangleCount);
    }
}

void Mesh::keepNormalTopology() {
    // Reset before the early return, so that a mesh without vertices keeps no old topology and
    // computeNormals scatters.
    topology_.reset();
    if (vertexCount <= 0) return;
    topology_.reset(new NormalTopology(buildNormalTopology(triangles, triangleCount, vertexCount)));
}

void Mesh::ForgetTopology::operator()(NormalTopology* topology) const { delete topology; }

void Mesh::forgetNormalTopology() { topology_.reset(); }

// The arrays and counts are public and can be changed without the setters, so the key is compared
// on every use.
bool Mesh::topologyFits() const {
    return topology_ && topology_->triangles == triangles && topology_->triangleCount == triangleCount &&
           topology_->vertexCount == vertexCount;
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

// Normals stay as they are: scaling all axes by one positive factor does not turn them.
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

void Mesh::writeChunk(FILE* file) { writeMeshChunk(file, frames[0], vertexCount, triangles, triangleCount); }
