// MetaballField: a mesh rebuilt every frame from blobs. The summed blob
// values are sampled on a 32 x 32 x 32 grid, the surface where the sum is
// 0.75 is cut out cube by cube (marching cubes), its normals come from the
// blobs' gradients, and it is drawn in immediate mode with texture
// coordinates projected along y. Depends on geometry (Mesh, Blob), render
// (Material) and GL.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "geometry/blob.h"
#include "geometry/mesh.h"
#include "render/material.h"

class MetaballField : public Mesh {
public:
    static constexpr int GridSize = 32;
    static constexpr int ValueCount = GridSize * GridSize * GridSize;
    static constexpr int VertexCapacity = 400000;
    static constexpr int TriangleCapacity = 100000;
    static constexpr float IsoLevel = 0.75f;

    // Allocates every buffer at its full size; nothing is allocated later.
    MetaballField();
    // Releases the buffers, every blob and the field's own material.
    ~MetaballField() override;

    // Appends a blob to the sum; the field owns it from now on.
    void addBlob(Blob* blob);
    // Every grid value from the blobs' current positions and strengths.
    void updateField();
    // The surface of the current grid values, replacing the last one.
    void polygonize();
    // The last surface, shifted by (-16, 0, -16); the frame is ignored.
    void draw(float frame) override;
    // Empties the surface, its buffers zeroed as after construction and
    // their pages given back to the system, for a field that will not be
    // drawn for a while: the vertex buffer's slots a frame reached stay
    // resident otherwise (megabytes). The next polygonize fills them again.
    void releaseSurfaceMemory();

    // The vertex of one cut edge into slot: where the values f1 at p1 and
    // f2 at p2 cross the iso level, with the blobs' normal there. Slots past
    // the vertex buffer are ignored.
    void interpolateEdge(int slot, const Vector3& p1, const Vector3& p2, float f1, float f2);
    // The unit direction in which the summed field grows at p; straight up
    // (0, 1, 0) where the blobs' gradients cancel or do not give a finite sum.
    Vector3 normalAt(const Vector3& p) const;

    // Grid value at (x, y, z) is values()[x + N*y + N*N*z]. updateField
    // overwrites them all; callers may also write them before polygonize.
    float* values() { return values_.get(); }
    const float* values() const { return values_.get(); }
    const MeshVertex* surfaceVertices() const { return vertices_.get(); }
    // Three vertex slots per triangle.
    const unsigned* surfaceTriangles() const { return triangles_.get(); }
    int nextVertexSlot() const { return nextVertexSlot_; }
    int gridSize() const { return gridSize_; }
    int surfaceTriangleCount() const { return triangleCount_; }
    float isoLevel() const { return isoLevel_; }
    // Triangles the last polygonize had no room for.
    int droppedTriangles() const { return droppedTriangles_; }
    const std::vector<std::unique_ptr<Blob>>& blobs() const { return blobs_; }

private:
    // Grid edges that the surface can cross: along each axis, N * N * (N - 1).
    static constexpr int CutEdgeCapacity = 3 * GridSize * GridSize * (GridSize - 1);

    // The steps of polygonize.
    void markBelow();
    int placeCutEdges(int z, int count);
    void giveCutEdgesNormals(int begin, int count);
    void walkCubes(int z);
    void cutCube(int index, int lowestPoint, int base);
    float edgeCrossing(float f1, float f2) const;

    // The buffers come zeroed from calloc, which maps fresh pages for blocks
    // this large: the slots a frame never reaches cost no resident memory.
    struct FreeBuffer {
        void operator()(void* buffer) const { std::free(buffer); }
    };
    template <class T>
    using Buffer = std::unique_ptr<T[], FreeBuffer>;
    template <class T>
    static Buffer<T> zeroedBuffer(size_t count);

    Buffer<float> values_;
    Buffer<MeshVertex> vertices_;
    Buffer<unsigned> triangles_;
    int nextVertexSlot_ = 0;
    int gridSize_ = GridSize;
    int triangleCount_ = 0;
    float isoLevel_ = IsoLevel;
    std::vector<std::unique_ptr<Blob>> blobs_;
    std::vector<BlobSweepMemo> sweepMemos_;  // one per blob, kept from sweep to sweep
    std::vector<const LineBlobZ*> zLines_;   // per blob: itself if a line along z, else null
    int droppedTriangles_ = 0;
    Material ownMaterial_;
    // Scratch of polygonize: bit x of row y + N*z set when grid point (x, y, z)
    // is below the iso level; the vertex and normal of every cut grid edge;
    // for the edge up axis a from point p, its index there at 3*p + a (only
    // cut edges' entries are current).
    Buffer<uint32_t> belowRows_;
    Buffer<MeshVertex> cutEdges_;
    Buffer<int> edgeVertex_;
    BlobPointBatch batchPoints_;  // a batch of cut edges' vertices and their gradient sums
    BlobPointBatch batchSums_;
};
