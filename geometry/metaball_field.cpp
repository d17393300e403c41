// MetaballField: grid sampling, marching cubes, vertex normals from the
// blobs' gradients and immediate-mode drawing. Depends on geometry (Mesh,
// Blob, the marching-cubes tables), render (Material) and GL.
#include "geometry/metaball_field.h"

#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/marching_cubes.h"
#include "render/material.h"

using namespace marching_cubes;

namespace {

// The cube corners as steps through the grid values (x fastest, then y, then z).
constexpr int gridStep(const GridOffset& o) {
    return o.x + MetaballField::GridSize * o.y + MetaballField::GridSize * MetaballField::GridSize * o.z;
}

// One step up x, y and z: the edges a grid point is the lower end of.
constexpr GridOffset AxisSteps[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Bits 0-30 of a row: the points that are the lowest corner of a cube.
constexpr uint32_t LastCubeMask = (1u << (MetaballField::GridSize - 1)) - 1;

// Edge e of a cube as (grid point, axis) of the grid's edges: its from corner
// and the axis it runs up, keyed 3 * point + axis from the cube's lowest point.
constexpr int edgeAxis(const CubeEdge& e) {
    const GridOffset& a = CornerOffsets[e.from];
    const GridOffset& b = CornerOffsets[e.to];
    for (int axis = 0; axis < 3; ++axis) {
        const GridOffset& s = AxisSteps[axis];
        if (b.x - a.x == s.x && b.y - a.y == s.y && b.z - a.z == s.z) return axis;
    }
    return -1;
}
constexpr int edgeKeyOffset(const CubeEdge& e) { return 3 * gridStep(CornerOffsets[e.from]) + edgeAxis(e); }
constexpr int EdgeKeyOffsets[12] = {
    edgeKeyOffset(CubeEdges[0]), edgeKeyOffset(CubeEdges[1]), edgeKeyOffset(CubeEdges[2]),  edgeKeyOffset(CubeEdges[3]),
    edgeKeyOffset(CubeEdges[4]), edgeKeyOffset(CubeEdges[5]), edgeKeyOffset(CubeEdges[6]),  edgeKeyOffset(CubeEdges[7]),
    edgeKeyOffset(CubeEdges[8]), edgeKeyOffset(CubeEdges[9]), edgeKeyOffset(CubeEdges[10]), edgeKeyOffset(CubeEdges[11])};

// Per cube index, its cut edges in order and its triangle count.
struct CubeCase {
    int8_t edgeCount = 0, triangleCount = 0;
    int8_t edges[12] = {};
    int16_t keys[12] = {};  // EdgeKeyOffsets of edges
};
struct CubeCaseTable {
    CubeCase cases[256];
    constexpr CubeCaseTable() {
        for (int index = 0; index < 256; ++index) {
            CubeCase& c = cases[index];
            for (int e = 0; e < 12; ++e)
                if (EdgeTable[index] & (1u << e)) {
                    c.keys[c.edgeCount] = static_cast<int16_t>(EdgeKeyOffsets[e]);
                    c.edges[c.edgeCount++] = static_cast<int8_t>(e);
                }
            while (TriangleTable[index][3 * c.triangleCount] != -1) ++c.triangleCount;
        }
    }
    constexpr const CubeCase& operator[](int index) const { return cases[index]; }
};
constexpr CubeCaseTable CubeCases;

// Sharing an edge's vertex between cubes relies on every edge being
// interpolated from its lower end one step up an axis.
constexpr bool edgesRunUpAnAxis() {
    for (const CubeEdge& e : CubeEdges)
        if (edgeAxis(e) < 0) return false;
    return true;
}
static_assert(edgesRunUpAnAxis(), "a cube edge does not run from its lower corner up one axis");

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

Vector3 unitOrFallback(const Vector3& sum) {
    const float lengthSquared = sum.x * sum.x + sum.y * sum.y + sum.z * sum.z;
    if (!(lengthSquared > 0) || !std::isfinite(lengthSquared)) return FallbackNormal;
    return sum * (1.0f / std::sqrt(lengthSquared));
}

// The point t of the way from p1 to p2; the polygoniser writes nothing else
// of a vertex but its normal.
void placeVertex(MeshVertex& v, const Vector3& p1, const Vector3& p2, float t) {
    v.x = p1.x + t * (p2.x - p1.x);
    v.y = p1.y + t * (p2.y - p1.y);
    v.z = p1.z + t * (p2.z - p1.z);
}

}  // namespace

namespace {

// A buffer zeroed as calloc gave it, its whole pages handed back to the
// system (private memory comes back as zeroes when next touched) and only
// the bits of pages at its ends written.
void zeroAndRelease(void* buffer, size_t bytes) {
    auto* begin = static_cast<unsigned char*>(buffer);
    unsigned char* end = begin + bytes;
#if defined(MADV_DONTNEED)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto* first = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1));
    auto* last = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(end) & ~(page - 1));
    if (last > first && madvise(first, static_cast<size_t>(last - first), MADV_DONTNEED) == 0) {
        std::fill(begin, first, 0);
        std::fill(last, end, 0);
        return;
    }
#endif
    std::fill(begin, end, 0);
}

}  // namespace

template <class T>
MetaballField::Buffer<T> MetaballField::zeroedBuffer(size_t count) {
    Buffer<T> buffer(static_cast<T*>(std::calloc(count, sizeof(T))));
    if (!buffer) throw std::bad_alloc();
    return buffer;
}

MetaballField::MetaballField()
    : values_(zeroedBuffer<float>(ValueCount)),
      vertices_(zeroedBuffer<MeshVertex>(VertexCapacity)),
      triangles_(zeroedBuffer<unsigned>(3 * static_cast<size_t>(TriangleCapacity))),
      belowRows_(zeroedBuffer<uint32_t>(GridSize * GridSize)),
      cutEdges_(zeroedBuffer<MeshVertex>(CutEdgeCapacity)),
      edgeVertex_(zeroedBuffer<int>(3 * static_cast<size_t>(ValueCount))) {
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

void MetaballField::releaseSurfaceMemory() {
    nextVertexSlot_ = 0;
    triangleCount_ = 0;
    droppedTriangles_ = 0;
    zeroAndRelease(vertices_.get(), sizeof(MeshVertex) * VertexCapacity);
    zeroAndRelease(triangles_.get(), sizeof(unsigned) * 3 * static_cast<size_t>(TriangleCapacity));
    zeroAndRelease(cutEdges_.get(), sizeof(MeshVertex) * CutEdgeCapacity);
    zeroAndRelease(edgeVertex_.get(), sizeof(int) * 3 * static_cast<size_t>(ValueCount));
}

void MetaballField::addBlob(Blob* blob) {
    if (!blob) return;
    blobs_.emplace_back(blob);
    sweepMemos_.emplace_back();
    zLines_.push_back(dynamic_cast<const LineBlobZ*>(blob));
}

void MetaballField::updateField() {
    // Slab by slab, and within a slab blob by blob rather than point by
    // point: each point still gets 0 plus the blobs' values in list order,
    // and the slab stays in the cache while every blob adds to it.
    constexpr int plane = GridSize * GridSize;
    for (int z = 0; z < GridSize; ++z) {
        float* slab = values_.get() + static_cast<size_t>(plane) * z;
        std::fill_n(slab, plane, 0.0f);
        for (size_t i = 0; i < blobs_.size();) {
            // Lines along z that follow one another go through the slab together.
            size_t end = i;
            while (end < blobs_.size() && zLines_[end]) ++end;
            if (end - i >= 2) {
                addLinesAlongZToSlab(zLines_.data() + i, sweepMemos_.data() + i, static_cast<int>(end - i), slab, GridSize, z);
                i = end;
            } else {
                blobs_[i]->addToSlab(slab, GridSize, z, sweepMemos_[i]);
                ++i;
            }
        }
    }
}

// Each grid edge is cut, placed and given its normal once; the cubes then
// copy the vertices of their cut edges into their own slots. An edge's
// vertex comes out the same whichever of its (up to four) cubes asks for
// it, since every cube edge runs from its lower grid point up one axis.
// Slab by slab, so that the edges a slab of cubes reads are still in the
// cache: the cubes between grid slabs z - 1 and z are walked as soon as the
// edges of slab z have their vertices and normals.
void MetaballField::polygonize() {
    nextVertexSlot_ = 0;
    triangleCount_ = 0;
    droppedTriangles_ = 0;
    markBelow();
    int placed = 0;
    for (int z = 0; z < GridSize; ++z) {
        const int first = placed;
        placed = placeCutEdges(z, placed);
        giveCutEdgesNormals(first, placed);
        if (z > 0) walkCubes(z - 1);
    }
}

void MetaballField::markBelow() {
    const float* value = values_.get();
    for (int row = 0; row < GridSize * GridSize; ++row, value += GridSize) {
        uint32_t bits = 0;
#if defined(__SSE2__)
        // Four comparisons at a time; the ordered compare leaves NaN not below, as < does.
        const __m128 level = _mm_set1_ps(isoLevel_);
        for (int x = 0; x < GridSize; x += 4)
            bits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(value + x), level))) << x;
#else
        for (int x = 0; x < GridSize; ++x) bits |= static_cast<uint32_t>(value[x] < isoLevel_) << x;
#endif
        belowRows_[row] = bits;
    }
}

namespace {

// Calls visit(i) for every set bit i of bits, lowest first.
template <typename Visit>
void forEachBit(uint32_t bits, Visit visit) {
    while (bits) {
        visit(std::countr_zero(bits));
        bits &= bits - 1;
    }
}

// The corners of a cube in pairs along x: corner pairs (0, 1), (3, 2), (4, 5)
// and (7, 6) lie in the rows of offset (y, z) = (0, 0), (0, 1), (1, 0) and
// (1, 1), the lower x first; two of the pairs go the other way round.
constexpr bool cornersPairAlongX() {
    constexpr int pairs[4][2] = {{0, 1}, {3, 2}, {4, 5}, {7, 6}};
    constexpr int rowOffsets[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 2; ++i) {
            const GridOffset& c = CornerOffsets[pairs[p][i]];
            if (c.x != i || c.y != rowOffsets[p][0] || c.z != rowOffsets[p][1]) return false;
        }
    return true;
}
static_assert(cornersPairAlongX());

// The cube index of the cube at x from the below-bits of its four rows of
// points, by corner offset y + 2z: bit k is corner k.
inline int cubeIndex(const uint32_t (&rows)[4], int x) {
    constexpr uint8_t swapped[4] = {0, 2, 1, 3};
    const uint32_t p00 = (rows[0] >> x) & 3, p10 = (rows[1] >> x) & 3;
    const uint32_t p01 = (rows[2] >> x) & 3, p11 = (rows[3] >> x) & 3;
    return static_cast<int>(p00 | swapped[p01] << 2 | p10 << 4 | swapped[p11] << 6);
}

// Set bits of bits, without a library call where the processor has no
// instruction for it.
constexpr int bitCount(uint32_t bits) {
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0fu;
    return static_cast<int>((bits * 0x01010101u) >> 24);
}
static_assert(bitCount(0) == 0 && bitCount(0x80000001u) == 2 && bitCount(0xffffffffu) == 32);

}  // namespace

int MetaballField::placeCutEdges(int z, int count) {
    constexpr int N = GridSize;
    const uint32_t* below = belowRows_.get();
    for (int y = 0; y < N; ++y) {
        const int row = y + N * z;
        // Per axis, bit x: the edge from (x, y, z) one step up is cut.
        const uint32_t cut[3] = {(below[row] ^ (below[row] >> 1)) & LastCubeMask,
                                 y + 1 < N ? below[row] ^ below[row + 1] : 0,
                                 z + 1 < N ? below[row] ^ below[row + N] : 0};
        // p1 + t (p2 - p1) with p2 - p1 one step up an axis: t in [0, 1]
        // moves that coordinate by exactly t and leaves the other two as
        // they are, since t * 0 is +0 and no grid coordinate is -0.
        const float py = static_cast<float>(y), pz = static_cast<float>(z);
        auto place = [&](int axis, int step, auto move) {
            forEachBit(cut[axis], [&](int x) {
                const int point = x + N * row;
                const float t = edgeCrossing(values_[point], values_[point + step]);
                MeshVertex& v = cutEdges_[count];
                v.x = static_cast<float>(x), v.y = py, v.z = pz;
                move(v, t);
                edgeVertex_[3 * point + axis] = count++;
            });
        };
        place(0, gridStep(AxisSteps[0]), [](MeshVertex& v, float t) { v.x = v.x + t; });
        place(1, gridStep(AxisSteps[1]), [](MeshVertex& v, float t) { v.y = v.y + t; });
        place(2, gridStep(AxisSteps[2]), [](MeshVertex& v, float t) { v.z = v.z + t; });
    }
    return count;
}

// normalAt for the cut edges [begin, count), a batch of them at a time, blob
// by blob: the same sums in the same order.
void MetaballField::giveCutEdgesNormals(int begin, int count) {
    BlobPointBatch& points = batchPoints_;
    BlobPointBatch& sums = batchSums_;
    for (int first = begin; first < count; first += BlobPointBatch::Capacity) {
        const int lanes = std::min(BlobPointBatch::Capacity, count - first);
        const MeshVertex* edge = cutEdges_.get() + first;
        for (int i = 0; i < lanes; ++i) {
            points.x[i] = edge[i].x;
            points.y[i] = edge[i].y;
            points.z[i] = edge[i].z;
        }
        sums = BlobPointBatch{};
        for (size_t b = 0; b < blobs_.size();) {
            size_t end = b;
            while (end < blobs_.size() && zLines_[end]) ++end;
            if (end - b >= 2) {
                addLinesAlongZGradients(zLines_.data() + b, static_cast<int>(end - b), points, sums, lanes);
                b = end;
            } else {
                blobs_[b++]->addGradients(points, sums, lanes);
            }
        }
        for (int i = 0; i < lanes; ++i) {
            const Vector3 n = unitOrFallback(Vector3(sums.x[i], sums.y[i], sums.z[i]));
            MeshVertex& v = cutEdges_[first + i];
            v.nx = n.x;
            v.ny = n.y;
            v.nz = n.z;
        }
    }
}

// The slab of cubes from grid slab z up, in grid order, x inner, a row of
// cubes at a time: those with no corner below the iso level take nothing,
// those with all eight below take their slots and nothing else, and only the
// rest are cut.
void MetaballField::walkCubes(int z) {
    constexpr int N = GridSize;
    const uint32_t* below = belowRows_.get();
    for (int y = 0; y + 1 < N; ++y) {
        const int row = y + N * z;
        // The four rows of grid points the cubes of this row touch, by
        // corner offset (y + 2z).
        const uint32_t rows[4] = {below[row], below[row + 1], below[row + N], below[row + 1 + N]};
        const uint32_t some = rows[0] | rows[1] | rows[2] | rows[3];
        const uint32_t every = rows[0] & rows[1] & rows[2] & rows[3];
        const uint32_t taken = (some | (some >> 1)) & LastCubeMask;
        const uint32_t full = every & (every >> 1) & LastCubeMask;
        const int rowBase = nextVertexSlot_;
        forEachBit(taken & ~full, [&](int x) {
            const int index = cubeIndex(rows, x);
            const int base = rowBase + 12 * bitCount(taken & ((1u << x) - 1));
            cutCube(index, x + N * row, base);
        });
        nextVertexSlot_ = rowBase + 12 * bitCount(taken);
    }
}

// The cube's cut edges into its slots from base on, and its triangles.
[[gnu::always_inline]] inline void MetaballField::cutCube(int index, int lowestPoint, int base) {
    const CubeCase& c = CubeCases[index];
    const int* edgeVertex = edgeVertex_.get() + 3 * lowestPoint;
    MeshVertex* slots = vertices_.get() + base;
    for (int i = 0; i < c.edgeCount; ++i) {
        const int e = c.edges[i];
        const MeshVertex& edge = cutEdges_[edgeVertex[c.keys[i]]];
        MeshVertex& v = slots[e];
        v.nx = edge.nx;
        v.ny = edge.ny;
        v.nz = edge.nz;
        v.x = edge.x;
        v.y = edge.y;
        v.z = edge.z;
    }
    // A full buffer drops the rest of the surface rather than overrun.
    const int8_t* row = TriangleTable[index];
    const int kept = std::min<int>(c.triangleCount, TriangleCapacity - triangleCount_);
    unsigned* triangle = triangles_.get() + 3 * static_cast<size_t>(triangleCount_);
#if defined(__SSE2__)
    // The whole table row at once where the buffer has room for it; the
    // entries past the cube's triangles are written over by the next cube or
    // lie past the surface's count.
    if (TriangleCapacity - triangleCount_ >= 6) {
        static_assert(sizeof TriangleTable[0] == 16);
        const __m128i zero = _mm_setzero_si128(), first = _mm_set1_epi32(base);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
        __m128i* out = reinterpret_cast<__m128i*>(triangle);
        _mm_storeu_si128(out, _mm_add_epi32(first, _mm_unpacklo_epi16(low, zero)));
        _mm_storeu_si128(out + 1, _mm_add_epi32(first, _mm_unpackhi_epi16(low, zero)));
        _mm_storeu_si128(out + 2, _mm_add_epi32(first, _mm_unpacklo_epi16(high, zero)));
        _mm_storeu_si128(out + 3, _mm_add_epi32(first, _mm_unpackhi_epi16(high, zero)));
    } else
#endif
        for (int i = 0; i < 3 * kept; ++i) triangle[i] = static_cast<unsigned>(base + row[i]);
    triangleCount_ += kept;
    droppedTriangles_ += c.triangleCount - kept;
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
