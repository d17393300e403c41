// The smooth normal kernels: face normals a batch at a time with the
// arithmetic of cross and normalize on four lanes (SSE2) or eight (AVX2),
// scattered to the corners or gathered per vertex. Every path does the
// scalar helpers' float operations in the same order, so all give the same
// bits. Depends on render (cross, normalize, VectorPath, the AVX2 helpers).
#include "geometry/mesh_normals.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/mesh_triangles.h"
#include "render/avx2_lanes.h"
#include "render/path.h"
#include "render/vector_path.h"

static_assert(offsetof(MeshVertex, x) == offsetof(MeshVertex, nx) + 3 * sizeof(float),
              "the normal sums take the position's x along in their fourth lane");

namespace {

// Up to Batch triangles' or vertices' vectors, by component, for the normal
// passes below: the arithmetic of cross and normalize runs four lanes at a
// time over them, with exactly the float operations of the scalar helpers.
constexpr int Batch = 64;
struct VectorBatch {
    float x[Batch], y[Batch], z[Batch];
};

// v = normalize(v) lane by lane for lanes [0, count): the squared length
// summed x, y, z, the lanes at most 0.001 zeroed, the rest scaled by
// 1 / sqrt of it.
void normalizeBatch(VectorBatch& v, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 shortest = _mm_set1_ps(0.001f), one = _mm_set1_ps(1.0f);
    for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_loadu_ps(v.x + i), y = _mm_loadu_ps(v.y + i), z = _mm_loadu_ps(v.z + i);
        const __m128 lengthSquared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
        const __m128 scale = _mm_div_ps(one, _mm_sqrt_ps(lengthSquared));
        // NaN compares false and is scaled like any other length, as normalize does.
        const __m128 keep = _mm_andnot_ps(_mm_cmple_ps(lengthSquared, shortest), _mm_castsi128_ps(_mm_set1_epi32(-1)));
        _mm_storeu_ps(v.x + i, _mm_and_ps(keep, _mm_mul_ps(x, scale)));
        _mm_storeu_ps(v.y + i, _mm_and_ps(keep, _mm_mul_ps(y, scale)));
        _mm_storeu_ps(v.z + i, _mm_and_ps(keep, _mm_mul_ps(z, scale)));
    }
#endif
    for (; i < count; ++i) {
        Vector3 n{v.x[i], v.y[i], v.z[i]};
        normalize(n);
        v.x[i] = n.x;
        v.y[i] = n.y;
        v.z[i] = n.z;
    }
}

// The unit normals of triangles (p0, p1, p2) given by corner positions:
// cross(p0 - p1, p0 - p2), normalised, for lanes [0, count).
void faceNormals(const VectorBatch (&corners)[3], VectorBatch& face, int count) {
    const VectorBatch &p0 = corners[0], &p1 = corners[1], &p2 = corners[2];
    // All lanes, so that the loop has a fixed length and vectorises.
    for (int i = 0; i < Batch; ++i) {
        const float ax = p0.x[i] - p1.x[i], ay = p0.y[i] - p1.y[i], az = p0.z[i] - p1.z[i];
        const float bx = p0.x[i] - p2.x[i], by = p0.y[i] - p2.y[i], bz = p0.z[i] - p2.z[i];
        face.x[i] = ay * bz - az * by;
        face.y[i] = az * bx - ax * bz;
        face.z[i] = ax * by - ay * bx;
    }
    normalizeBatch(face, count);
}

// Each face of the batch added to the normals of its three corners, in
// triangle order.
void addFacesToCorners(VectorBatch& face, const unsigned* const* triangles, int count, MeshVertex* v) {
    int t = 0;
#if defined(__SSE2__)
    // The normal and the position's x are neighbours: one four-float add
    // takes (face, -0), which leaves x as it was (x + -0 is x, -0 included;
    // only a signalling NaN would come back quiet).
    for (; t + 4 <= count; t += 4) {
        __m128 a = _mm_loadu_ps(face.x + t), b = _mm_loadu_ps(face.y + t), c = _mm_loadu_ps(face.z + t);
        __m128 d = _mm_set1_ps(-0.0f);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        const __m128 faces[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) {
                float* n = &v[triangles[t + i][k]].nx;
                _mm_storeu_ps(n, _mm_add_ps(_mm_loadu_ps(n), faces[i]));
            }
    }
#endif
    for (; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            MeshVertex& corner = v[triangles[t][k]];
            corner.nx += face.x[t];
            corner.ny += face.y[t];
            corner.nz += face.z[t];
        }
}

#if defined(__SSE2__)
// A face's (x, y, z, -0) record.
[[gnu::always_inline]] inline __m128 faceRecord(const float* normals, unsigned face) {
    return _mm_loadu_ps(normals + 4 * static_cast<size_t>(face));
}

// The faces of one vertex, added to its four-lane sum.
struct OneVertexFaces {
    const unsigned* faces;
    const float* normals;
    [[gnu::always_inline]] void add(unsigned i, __m128& sum) const { sum = _mm_add_ps(sum, faceRecord(normals, faces[i])); }
};

#if defined(__x86_64__)
// The faces of two vertices that meet as many, side by side in an
// eight-lane sum: half the additions. GCC's vector operators, so that it
// compiles as AVX2 inside the AVX2 path.
struct TwoVertexFaces {
    const unsigned *low, *high;
    const float* normals;
    [[gnu::always_inline]] void add(unsigned i, __m256& sum) const {
        sum += __builtin_shufflevector(faceRecord(normals, low[i]), faceRecord(normals, high[i]), 0, 1, 2, 3, 4, 5, 6, 7);
    }
};
#endif

template <typename Faces, typename Sum, int... D>
[[gnu::always_inline]] inline void stridedSum(const Faces& faces, Sum& sum, std::integer_sequence<int, D...>) {
    (faces.add(D, sum), ...);
}

// sum becomes the sum of faces 0 .. d - 1 from +0 in order; unrolled for
// the usual counts.
template <typename Faces, typename Sum>
[[gnu::always_inline]] inline void faceSum(const Faces& faces, unsigned d, Sum& sum) {
    sum = Sum{};
    switch (d) {
    case 3: return stridedSum(faces, sum, std::make_integer_sequence<int, 3>{});
    case 4: return stridedSum(faces, sum, std::make_integer_sequence<int, 4>{});
    case 5: return stridedSum(faces, sum, std::make_integer_sequence<int, 5>{});
    case 6: return stridedSum(faces, sum, std::make_integer_sequence<int, 6>{});
    case 7: return stridedSum(faces, sum, std::make_integer_sequence<int, 7>{});
    case 8: return stridedSum(faces, sum, std::make_integer_sequence<int, 8>{});
    default:
        for (unsigned i = 0; i < d; ++i) faces.add(i, sum);
    }
}

// Positions of four vertices by component: each vertex's (nz, x, y, z) is one
// load from inside its record, transposed.
[[gnu::always_inline]] inline void loadPositions(const MeshVertex* v, const unsigned* corners, int k, __m128& x, __m128& y, __m128& z) {
    __m128 a = _mm_loadu_ps(&v[corners[k]].nz), b = _mm_loadu_ps(&v[corners[3 + k]].nz);
    __m128 c = _mm_loadu_ps(&v[corners[6 + k]].nz), d = _mm_loadu_ps(&v[corners[9 + k]].nz);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    x = b, y = c, z = d;
}
#endif

// cross(p0 - p1, p0 - p2) lane by lane, from corners k = 0, 1, 2 by
// component: the scalar cross's operations, on four or eight lanes alike
// (GCC's vector operators).
template <typename Lanes>
[[gnu::always_inline]] inline void crossOfCorners(const Lanes (&x)[3], const Lanes (&y)[3], const Lanes (&z)[3], Lanes& nx,
                                                  Lanes& ny, Lanes& nz) {
    const Lanes ax = x[0] - x[1], ay = y[0] - y[1], az = z[0] - z[1];
    const Lanes bx = x[0] - x[2], by = y[0] - y[2], bz = z[0] - z[2];
    nx = ay * bz - az * by;
    ny = az * bx - ax * bz;
    nz = ax * by - ay * bx;
}

// Face normals [0, faceCount) of the kept triangles into 4 floats each
// (x, y, z, -0), a batch at a time, so that the square roots and divisions
// of a batch follow one another without waiting on each other.
void faceNormalsInBatches(const MeshVertex* v, const unsigned* corners, int faceCount, float* normals) {
    VectorBatch batch;
    for (int firstFace = 0; firstFace < faceCount; firstFace += Batch) {
        const int count = std::min(Batch, faceCount - firstFace);
        const unsigned* batchCorners = corners + 3 * static_cast<size_t>(firstFace);
        int t = 0;
#if defined(__SSE2__)
        for (; t + 4 <= count; t += 4) {
            const unsigned* c = batchCorners + 3 * t;
            __m128 x[3], y[3], z[3], nx, ny, nz;
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) loadPositions(v, c, k, x[k], y[k], z[k]);
            crossOfCorners(x, y, z, nx, ny, nz);
            _mm_storeu_ps(batch.x + t, nx);
            _mm_storeu_ps(batch.y + t, ny);
            _mm_storeu_ps(batch.z + t, nz);
        }
#endif
        for (; t < count; ++t) {
            const unsigned* c = batchCorners + 3 * t;
            const Vector3 p0 = positionOf(v[c[0]]), p1 = positionOf(v[c[1]]), p2 = positionOf(v[c[2]]);
            Vector3 n;
            cross(p0 - p1, p0 - p2, n);
            batch.x[t] = n.x, batch.y[t] = n.y, batch.z[t] = n.z;
        }
        normalizeBatch(batch, count);
        float* out = normals + 4 * static_cast<size_t>(firstFace);
        t = 0;
#if defined(__SSE2__)
        for (; t + 4 <= count; t += 4) {
            __m128 a = _mm_loadu_ps(batch.x + t), b = _mm_loadu_ps(batch.y + t), c = _mm_loadu_ps(batch.z + t);
            __m128 d = _mm_set1_ps(-0.0f);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_storeu_ps(out + 4 * t, a);
            _mm_storeu_ps(out + 4 * t + 4, b);
            _mm_storeu_ps(out + 4 * t + 8, c);
            _mm_storeu_ps(out + 4 * t + 12, d);
        }
#endif
        for (; t < count; ++t) {
            float* face = out + 4 * t;
            face[0] = batch.x[t], face[1] = batch.y[t], face[2] = batch.z[t], face[3] = -0.0f;
        }
    }
}

// The normals of vertices [firstVertex, vertexCount): each the sum of its
// faces from +0 in triangle order, normalised, a batch at a time.
void vertexNormalsInBatches(MeshVertex* v, int firstVertex, int vertexCount, const unsigned* first,
                            const unsigned* faces, const float* normals) {
    VectorBatch batch;
    for (; firstVertex < vertexCount; firstVertex += Batch) {
        const int count = std::min(Batch, vertexCount - firstVertex);
        int j = 0;
#if defined(__SSE2__)
        for (; j + 4 <= count; j += 4) {
            __m128 sum[4];
            for (int l = 0; l < 4; ++l) {
                const int i = firstVertex + j + l;
                faceSum(OneVertexFaces{faces + first[i], normals}, first[i + 1] - first[i], sum[l]);
            }
            _MM_TRANSPOSE4_PS(sum[0], sum[1], sum[2], sum[3]);
            _mm_storeu_ps(batch.x + j, sum[0]);
            _mm_storeu_ps(batch.y + j, sum[1]);
            _mm_storeu_ps(batch.z + j, sum[2]);
        }
#endif
        for (; j < count; ++j) {
            const int i = firstVertex + j;
            Vector3 n;
            for (unsigned f = first[i]; f < first[i + 1]; ++f) {
                const float* face = normals + 4 * static_cast<size_t>(faces[f]);
                n.x += face[0];
                n.y += face[1];
                n.z += face[2];
            }
            batch.x[j] = n.x, batch.y[j] = n.y, batch.z[j] = n.z;
        }
        normalizeBatch(batch, count);
        for (j = 0; j < count; ++j) {
            MeshVertex& out = v[firstVertex + j];
            out.nx = batch.x[j], out.ny = batch.y[j], out.nz = batch.z[j];
        }
    }
}

#if defined(__x86_64__)
// The AVX2 path: eight faces or vertices a lane each, normalised while still
// in registers instead of through a batch in memory. Square root and
// division take as long on eight lanes as on four, so this halves the
// slowest part; every operation is the SSE2 path's (no FMA: the target
// leaves it out, so nothing is contracted), so the floats are the same.

// normalize on eight lanes: the SSE2 batch's operations, NaN lengths kept.
AVX2_INLINE void normalizeLanes(__m256& x, __m256& y, __m256& z) {
    const __m256 lengthSquared = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)), _mm256_mul_ps(z, z));
    const __m256 scale = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(lengthSquared));
    const __m256 keep = _mm256_cmp_ps(lengthSquared, _mm256_set1_ps(0.001f), _CMP_NLE_UQ);
    x = _mm256_and_ps(keep, _mm256_mul_ps(x, scale));
    y = _mm256_and_ps(keep, _mm256_mul_ps(y, scale));
    z = _mm256_and_ps(keep, _mm256_mul_ps(z, scale));
}

// Positions of corner k of eight triangles by component: each vertex's
// (nz, x, y, z) one load, triangles 0-3 in the low halves, 4-7 in the high.
AVX2_INLINE void loadPositions8(const MeshVertex* v, const unsigned* c, int k, __m256& x, __m256& y, __m256& z) {
    __m256 r[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) r[j] = _mm256_loadu2_m128(&v[c[3 * (j + 4) + k]].nz, &v[c[3 * j + k]].nz);
    transposeHalves(r[0], r[1], r[2], r[3]);
    x = r[1], y = r[2], z = r[3];
}

// faceNormalsInBatches eight faces at a time; the last few go to it.
[[gnu::target("avx2")]] void faceNormalsAvx2(const MeshVertex* v, const unsigned* corners, int faceCount, float* normals) {
    int t = 0;
    for (; t + 8 <= faceCount; t += 8) {
        const unsigned* c = corners + 3 * static_cast<size_t>(t);
        __m256 x[3], y[3], z[3], nx, ny, nz;
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) loadPositions8(v, c, k, x[k], y[k], z[k]);
        crossOfCorners(x, y, z, nx, ny, nz);
        normalizeLanes(nx, ny, nz);
        // Back to (x, y, z, -0) records: the halves hold faces j and j + 4,
        // regrouped so that each store writes two neighbours.
        __m256 w = _mm256_set1_ps(-0.0f);
        transposeHalves(nx, ny, nz, w);
        float* out = normals + 4 * static_cast<size_t>(t);
        _mm256_storeu_ps(out, _mm256_permute2f128_ps(nx, ny, 0x20));
        _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(nz, w, 0x20));
        _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(nx, ny, 0x31));
        _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(nz, w, 0x31));
    }
    faceNormalsInBatches(v, corners + 3 * static_cast<size_t>(t), faceCount - t, normals + 4 * static_cast<size_t>(t));
}

// Whether the eight vertices from first on each meet six faces, the
// valence of a regular triangle grid and about the mean of a large closed
// mesh: one check for the group instead of a count per vertex.
AVX2_INLINE bool sixFacesEach(const unsigned* first) {
    const __m256i begin = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    const __m256i end = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 1));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_sub_epi32(end, begin), _mm256_set1_epi32(6))) == -1;
}

// The face sums of eight vertices from first on: vertex j's in the low half
// of r[j], j + 4's in the high, two at a time where they meet as many faces.
AVX2_INLINE void groupSums(const unsigned* first, const unsigned* faces, const float* normals, __m256 (&r)[4]) {
    if (sixFacesEach(first)) {
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            r[j] = __m256{};
            stridedSum(TwoVertexFaces{faces + first[j], faces + first[j + 4], normals}, r[j], std::make_integer_sequence<int, 6>{});
        }
        return;
    }
    for (int j = 0; j < 4; ++j) {
        const unsigned lowCount = first[j + 1] - first[j], highCount = first[j + 5] - first[j + 4];
        if (lowCount == highCount) {
            faceSum(TwoVertexFaces{faces + first[j], faces + first[j + 4], normals}, lowCount, r[j]);
            continue;
        }
        __m128 low, high;
        faceSum(OneVertexFaces{faces + first[j], normals}, lowCount, low);
        faceSum(OneVertexFaces{faces + first[j + 4], normals}, highCount, high);
        r[j] = _mm256_set_m128(high, low);
    }
}

// vertexNormalsInBatches eight vertices at a time; the last few go to it.
[[gnu::target("avx2")]] void vertexNormalsAvx2(MeshVertex* v, int vertexCount, const unsigned* first, const unsigned* faces,
                                               const float* normals) {
    int i = 0;
    for (; i + 8 <= vertexCount; i += 8) {
        __m256 r[4];
        groupSums(first + i, faces, normals, r);
        transposeHalves(r[0], r[1], r[2], r[3]);
        normalizeLanes(r[0], r[1], r[2]);
        transposeHalves(r[0], r[1], r[2], r[3]);
        // Each vertex's (nx, ny, nz) written with its own x, which follows them.
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const __m128 halves[2] = {_mm256_castps256_ps128(r[j]), _mm256_extractf128_ps(r[j], 1)};
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
                float* n = &v[i + j + 4 * h].nx;
                _mm_storeu_ps(n, _mm_blend_ps(halves[h], _mm_loadu_ps(n), 0x8));
            }
        }
    }
    vertexNormalsInBatches(v, i, vertexCount, first, faces, normals);
}
#endif

}  // namespace

// Triangles a batch at a time: their unit face normals are worked out
// together, then added to their corners in triangle order, so every vertex
// sums its faces in the same order as one triangle after the other would.
void scatterNormals(MeshVertex* v, int vertexCount, const unsigned* triangles, int triangleCount) {
    for (int i = 0; i < vertexCount; ++i) v[i].nx = v[i].ny = v[i].nz = 0;

    VectorBatch corners[3] = {}, face = {};
    const unsigned* batch[Batch];
    int count = 0;
    auto flush = [&] {
        faceNormals(corners, face, count);
        addFacesToCorners(face, batch, count, v);
        count = 0;
    };
    forEachTriangleIndex(vertexCount, triangles, triangleCount, [&](const unsigned* tri) {
        batch[count] = tri;
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& p = v[tri[k]];
            corners[k].x[count] = p.x;
            corners[k].y[count] = p.y;
            corners[k].z[count] = p.z;
        }
        if (++count == Batch) flush();
    });
    if (count > 0) flush();

    for (int first = 0; first < vertexCount; first += Batch) {
        const int n = std::min(Batch, vertexCount - first);
        for (int i = 0; i < n; ++i) {
            face.x[i] = v[first + i].nx;
            face.y[i] = v[first + i].ny;
            face.z[i] = v[first + i].nz;
        }
        normalizeBatch(face, n);
        for (int i = 0; i < n; ++i) {
            v[first + i].nx = face.x[i];
            v[first + i].ny = face.y[i];
            v[first + i].nz = face.z[i];
        }
    }
}

NormalTopology buildNormalTopology(const unsigned* triangles, int triangleCount, int vertexCount) {
    NormalTopology k;
    k.triangles = triangles;
    k.triangleCount = triangleCount;
    k.vertexCount = vertexCount;
    forEachTriangleIndex(vertexCount, triangles, triangleCount,
                         [&](const unsigned* tri) { k.corners.insert(k.corners.end(), tri, tri + 3); });
    // Counted, then placed: each vertex's faces stay in triangle order, a
    // triangle naming a vertex twice counting twice, as the scatter adds it.
    k.firstFace.assign(static_cast<size_t>(vertexCount) + 1, 0);
    for (unsigned corner : k.corners) ++k.firstFace[corner + 1];
    for (int i = 0; i < vertexCount; ++i) k.firstFace[i + 1] += k.firstFace[i];
    std::vector<unsigned> next(k.firstFace.begin(), k.firstFace.end() - 1);
    k.faces.resize(k.corners.size());
    for (size_t c = 0; c < k.corners.size(); ++c) k.faces[next[k.corners[c]]++] = static_cast<unsigned>(c / 3);
    k.faceNormals.assign(4 * (k.corners.size() / 3), -0.0f);
    return k;
}

// Every face normal once, then every vertex the sum of its faces from +0 in
// triangle order, normalised: the scatter's floats without its stores.
void gatherNormals(MeshVertex* v, NormalTopology& k) {
    const int faceCount = static_cast<int>(k.corners.size() / 3);
    const int vertexCount = k.vertexCount;
    float* normals = k.faceNormals.data();
#if defined(__x86_64__)
    if (vectorPath() == VectorPath::avx2) {
        faceNormalsAvx2(v, k.corners.data(), faceCount, normals);
        vertexNormalsAvx2(v, vertexCount, k.firstFace.data(), k.faces.data(), normals);
        return;
    }
#endif
    faceNormalsInBatches(v, k.corners.data(), faceCount, normals);
    vertexNormalsInBatches(v, 0, vertexCount, k.firstFace.data(), k.faces.data(), normals);
}
