// Blob values and gradients, and the per-blob grid sweep the metaball field
// uses instead of one virtual call per sample. Depends on nothing but <cmath>.
#include "geometry/blob.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Closer than 0.1 to the centre or axis: a fixed cap instead of a huge quotient.
constexpr float NearSquared = 0.01f;
constexpr float NearFactor = 100;

// The grid width the fast sweep is built for (the metaball field's); other
// widths take the per-sample path of the base.
constexpr int SweepWidth = 32;

// d2 from the squared offsets along x, y and z, summed left to right over
// the axes the kind uses.
template <BlobAxis Along>
float squaredDistance(float qx, float qy, float qz) {
    if constexpr (Along == BlobAxis::none)
        return qx + qy + qz;
    else if constexpr (Along == BlobAxis::x)
        return qy + qz;
    else if constexpr (Along == BlobAxis::y)
        return qx + qz;
    else
        return qx + qy;
}

float falloff(float strength, float d2) { return d2 < NearSquared ? strength * NearFactor : strength / d2; }

// Grid indices 0..n-1 that the box test counts as inside [low, high]. They
// always form one run, since the test is a pair of comparisons.
struct IndexRun {
    int first = -1, last = -2;
    int count() const { return last - first + 1; }
};

IndexRun insideRun(float low, float high, int n) {
    IndexRun run;
    for (int i = 0; i < n; ++i) {
        const float p = static_cast<float>(i);
        if (p < low || p > high) continue;
        if (run.first < 0) run.first = i;
        run.last = i;
    }
    return run;
}

}  // namespace

void Blob::addToSlab(float* slab, int n, int z, BlobSweepMemo& /*memo*/) const {
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            slab[x + static_cast<size_t>(n) * y] += value(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void Blob::addGradients(const BlobPointBatch& points, BlobPointBatch& sums, int count) const {
    for (int i = 0; i < count; ++i) {
        Vector3 g;
        gradient(points.x[i], points.y[i], points.z[i], g);
        sums.x[i] += g.x;
        sums.y[i] += g.y;
        sums.z[i] += g.z;
    }
}

template <BlobAxis Along>
float DistanceBlob<Along>::value(float sx, float sy, float sz) const {
    if (outsideBox(sx, sy, sz)) return 0;
    const float dx = sx - x, dy = sy - y, dz = sz - z;
    return falloff(strength, squaredDistance<Along>(dx * dx, dy * dy, dz * dz));
}

// -(2 / d^3) (offset / d) written as -2 offset / d2^2: the same gradient
// of 1 / d2 with one division and no square root.
template <BlobAxis Along>
void DistanceBlob<Along>::gradient(float sx, float sy, float sz, Vector3& out) const {
    float dx = sx - x, dy = sy - y, dz = sz - z;
    if constexpr (Along == BlobAxis::x) dx = 0;
    if constexpr (Along == BlobAxis::y) dy = 0;
    if constexpr (Along == BlobAxis::z) dz = 0;
    const float d2 = squaredDistance<Along>(dx * dx, dy * dy, dz * dz);
    const float d4 = d2 * d2;
    if (!(d4 > 0)) {
        out = Vector3();
        return;
    }
    const float k = -(2.0f / d4);
    out = Vector3(k * dx, k * dy, k * dz);
    // Exactly +0 along the line, not the -0 that k * 0 gives.
    if constexpr (Along == BlobAxis::x) out.x = 0;
    if constexpr (Along == BlobAxis::y) out.y = 0;
    if constexpr (Along == BlobAxis::z) out.z = 0;
}

namespace {

// falloff() over a row, in two passes so that the compiler neither branches
// around the division nor gives up on vectorising it; zero outside the
// box's run [firstX, lastX].
template <BlobAxis Along>
void fillRow(const BlobSweepMemo& memo, float s, float rowQy, float rowQz, float* row) {
#if defined(__SSE2__)
    if constexpr (Along != BlobAxis::x) {
        // Four lanes at a time, the same operations.
        const __m128 qy = _mm_set1_ps(rowQy), qz = _mm_set1_ps(rowQz), strength = _mm_set1_ps(s);
        const __m128 capped = _mm_set1_ps(s * NearFactor), near = _mm_set1_ps(NearSquared);
        for (int k = 0; k < SweepWidth; k += 4) {
            const __m128 qx = _mm_loadu_ps(memo.qx + k);
            __m128 d2;
            if constexpr (Along == BlobAxis::none)
                d2 = _mm_add_ps(_mm_add_ps(qx, qy), qz);
            else if constexpr (Along == BlobAxis::y)
                d2 = _mm_add_ps(qx, qz);
            else
                d2 = _mm_add_ps(qx, qy);
            const __m128 isNear = _mm_cmplt_ps(d2, near);
            _mm_storeu_ps(row + k, _mm_or_ps(_mm_and_ps(isNear, capped), _mm_andnot_ps(isNear, _mm_div_ps(strength, d2))));
        }
        for (int k = 0; k < memo.firstX; ++k) row[k] = 0;
        for (int k = memo.lastX + 1; k < SweepWidth; ++k) row[k] = 0;
        return;
    }
#endif
    float d2[SweepWidth];
    for (int k = 0; k < SweepWidth; ++k) {
        d2[k] = squaredDistance<Along>(memo.qx[k], rowQy, rowQz);
        row[k] = s / d2[k];
    }
    const float capped = s * NearFactor;
    for (int k = 0; k < SweepWidth; ++k) row[k] = d2[k] < NearSquared ? capped : row[k];
    for (int k = 0; k < memo.firstX; ++k) row[k] = 0;
    for (int k = memo.lastX + 1; k < SweepWidth; ++k) row[k] = 0;
}

#if defined(__SSE2__)
// fillRow and addRow at once for a point whose box spans the whole row: the
// same operations lane by lane, four lanes at a time, without the passes
// through memory.
void addPointRow(const BlobSweepMemo& memo, float s, float rowQy, float rowQz, float* target) {
    const __m128 qy = _mm_set1_ps(rowQy), qz = _mm_set1_ps(rowQz), strength = _mm_set1_ps(s);
    const __m128 capped = _mm_set1_ps(s * NearFactor), near = _mm_set1_ps(NearSquared);
    for (int k = 0; k < SweepWidth; k += 4) {
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(memo.qx + k), qy), qz);
        const __m128 isNear = _mm_cmplt_ps(d2, near);
        const __m128 v = _mm_or_ps(_mm_and_ps(isNear, capped), _mm_andnot_ps(isNear, _mm_div_ps(strength, d2)));
        _mm_storeu_ps(target + k, _mm_add_ps(_mm_loadu_ps(target + k), v));
    }
}
#endif

// The row never overlaps the target: restrict lets the loop vectorise.
void addRow(float* __restrict target, const float* __restrict row) {
    for (int k = 0; k < SweepWidth; ++k) target[k] += row[k];
}

}  // namespace

static_assert(BlobSweepMemo::GridWidth == SweepWidth);

template <BlobAxis Along>
void DistanceBlob<Along>::prepareSweep(BlobSweepMemo& memo) const {
    const IndexRun rx = insideRun(boxMinX, boxMaxX, SweepWidth);
    const IndexRun ry = insideRun(boxMinY, boxMaxY, SweepWidth);
    const IndexRun rz = insideRun(boxMinZ, boxMaxZ, SweepWidth);
    memo.firstX = rx.first, memo.lastX = rx.last;
    memo.firstY = ry.first, memo.lastY = ry.last;
    memo.firstZ = rz.first, memo.lastZ = rz.last;
    // Strength 0 adds +0 everywhere unless a NaN position makes d2 NaN.
    memo.silent = rx.count() <= 0 || ry.count() <= 0 || rz.count() <= 0 ||
                  (strength == 0 && !std::isnan(x) && !std::isnan(y) && !std::isnan(z));
    if (memo.silent) return;
    for (int i = 0; i < SweepWidth; ++i) {
        const float p = static_cast<float>(i);
        const float dx = p - x, dy = p - y, dz = p - z;
        memo.qx[i] = dx * dx;
        memo.qy[i] = dy * dy;
        memo.qz[i] = dz * dz;
    }
    if constexpr (Along == BlobAxis::z)
        for (int y = memo.firstY; y <= memo.lastY; ++y) fillRow<Along>(memo, strength, memo.qy[y], 0, memo.slab + SweepWidth * y);
}

// The same float operations as value() in the same order, per blob and slab
// instead of per point: the squared offsets are computed once per grid line,
// the box becomes a range of indices, values that do not change along the
// blob's line are computed once, and whole rows of a fixed width vectorise.
// Points outside the box get +0 added or nothing at all, which is what
// value()'s +0 does to a sum (a sum of blob values is never -0).
template <BlobAxis Along>
void DistanceBlob<Along>::addToSlab(float* slab, int n, int z, BlobSweepMemo& memo) const {
    if (n != SweepWidth) {
        Blob::addToSlab(slab, n, z, memo);
        return;
    }
    if (z == 0) prepareSweep(memo);
    if (memo.silent || z < memo.firstZ || z > memo.lastZ) return;
    const float s = strength;
    float row[SweepWidth];
    if constexpr (Along == BlobAxis::z) {
        for (int y = memo.firstY; y <= memo.lastY; ++y) addRow(slab + SweepWidth * y, memo.slab + SweepWidth * y);
    } else if constexpr (Along == BlobAxis::y) {
        fillRow<Along>(memo, s, 0, memo.qz[z], row);
        for (int y = memo.firstY; y <= memo.lastY; ++y) addRow(slab + SweepWidth * y, row);
    } else if constexpr (Along == BlobAxis::x) {
        // The same value all along a row of the box: whole rows at full width.
        const bool wholeRows = memo.firstX == 0 && memo.lastX == SweepWidth - 1;
        for (int y = memo.firstY; y <= memo.lastY; ++y) {
            const float v = falloff(s, squaredDistance<Along>(0, memo.qy[y], memo.qz[z]));
            float* target = slab + SweepWidth * y;
            if (wholeRows) {
                for (int k = 0; k < SweepWidth; ++k) target[k] += v;
            } else {
                for (int k = 0; k < SweepWidth; ++k) row[k] = k < memo.firstX || k > memo.lastX ? 0.0f : v;
                addRow(target, row);
            }
        }
    } else {
#if defined(__SSE2__)
        if (memo.firstX == 0 && memo.lastX == SweepWidth - 1) {
            for (int y = memo.firstY; y <= memo.lastY; ++y) addPointRow(memo, s, memo.qy[y], memo.qz[z], slab + SweepWidth * y);
            return;
        }
#endif
        for (int y = memo.firstY; y <= memo.lastY; ++y) {
            fillRow<Along>(memo, s, memo.qy[y], memo.qz[z], row);
            addRow(slab + SweepWidth * y, row);
        }
    }
}

void addLinesAlongZToSlab(const LineBlobZ* const* lines, BlobSweepMemo* memos, int count, float* slab, int n, int z) {
    if (n != SweepWidth) {
        for (int i = 0; i < count; ++i) lines[i]->addToSlab(slab, n, z, memos[i]);
        return;
    }
    if (z == 0)
        for (int i = 0; i < count; ++i) lines[i]->prepareSweep(memos[i]);
    // The lines that add to this slab at all, and whether every one of them
    // adds to every row of it.
    constexpr int Run = 32;
    if (count > Run) {
        addLinesAlongZToSlab(lines, memos, Run, slab, n, z);
        addLinesAlongZToSlab(lines + Run, memos + Run, count - Run, slab, n, z);
        return;
    }
    const BlobSweepMemo* active[Run];
    int activeCount = 0;
    bool everyRow = true;
    for (int i = 0; i < count; ++i) {
        const BlobSweepMemo& m = memos[i];
        if (m.silent || z < m.firstZ || z > m.lastZ) continue;
        active[activeCount++] = &m;
        everyRow = everyRow && m.firstY == 0 && m.lastY == SweepWidth - 1;
    }
    for (int y = 0; y < SweepWidth; ++y) {
        float* target = slab + SweepWidth * y;
        // Lines that add nothing to this row are left out, as addToSlab leaves them.
        auto adds = [&](const BlobSweepMemo& m) { return everyRow || (y >= m.firstY && y <= m.lastY); };
#if defined(__SSE2__)
        // Eight named sums, so that the row stays in registers throughout.
        static_assert(SweepWidth == 32);
        __m128 s0 = _mm_loadu_ps(target), s1 = _mm_loadu_ps(target + 4), s2 = _mm_loadu_ps(target + 8),
               s3 = _mm_loadu_ps(target + 12), s4 = _mm_loadu_ps(target + 16), s5 = _mm_loadu_ps(target + 20),
               s6 = _mm_loadu_ps(target + 24), s7 = _mm_loadu_ps(target + 28);
        for (int i = 0; i < activeCount; ++i) {
            if (!adds(*active[i])) continue;
            const float* row = active[i]->slab + SweepWidth * y;
            s0 = _mm_add_ps(s0, _mm_loadu_ps(row)), s1 = _mm_add_ps(s1, _mm_loadu_ps(row + 4));
            s2 = _mm_add_ps(s2, _mm_loadu_ps(row + 8)), s3 = _mm_add_ps(s3, _mm_loadu_ps(row + 12));
            s4 = _mm_add_ps(s4, _mm_loadu_ps(row + 16)), s5 = _mm_add_ps(s5, _mm_loadu_ps(row + 20));
            s6 = _mm_add_ps(s6, _mm_loadu_ps(row + 24)), s7 = _mm_add_ps(s7, _mm_loadu_ps(row + 28));
        }
        _mm_storeu_ps(target, s0), _mm_storeu_ps(target + 4, s1), _mm_storeu_ps(target + 8, s2);
        _mm_storeu_ps(target + 12, s3), _mm_storeu_ps(target + 16, s4), _mm_storeu_ps(target + 20, s5);
        _mm_storeu_ps(target + 24, s6), _mm_storeu_ps(target + 28, s7);
#else
        for (int i = 0; i < activeCount; ++i)
            if (adds(*active[i])) addRow(target, active[i]->slab + SweepWidth * y);
#endif
    }
}

// gradient() over a whole batch: the same operations lane by lane, all of
// them computed and the zero-distance lanes masked out after, so that they
// run four lanes at a time. A zero lane adds +0, as adding gradient()'s zero
// vector does.
#if defined(__SSE2__)
static_assert(BlobPointBatch::Capacity % 4 == 0);

template <BlobAxis Along>
void DistanceBlob<Along>::addGradients(const BlobPointBatch& points, BlobPointBatch& sums, int count) const {
    const __m128 px = _mm_set1_ps(x), py = _mm_set1_ps(y), pz = _mm_set1_ps(z);
    const __m128 two = _mm_set1_ps(2.0f), signBit = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps();
    // Up to the next four lanes past count: a short batch costs what it holds.
    const int lanes = std::min(count, BlobPointBatch::Capacity);
    for (int i = 0; i < lanes; i += 4) {
        const __m128 dx = Along == BlobAxis::x ? zero : _mm_sub_ps(_mm_loadu_ps(points.x + i), px);
        const __m128 dy = Along == BlobAxis::y ? zero : _mm_sub_ps(_mm_loadu_ps(points.y + i), py);
        const __m128 dz = Along == BlobAxis::z ? zero : _mm_sub_ps(_mm_loadu_ps(points.z + i), pz);
        const __m128 qx = _mm_mul_ps(dx, dx), qy = _mm_mul_ps(dy, dy), qz = _mm_mul_ps(dz, dz);
        __m128 d2;
        if constexpr (Along == BlobAxis::none)
            d2 = _mm_add_ps(_mm_add_ps(qx, qy), qz);
        else if constexpr (Along == BlobAxis::x)
            d2 = _mm_add_ps(qy, qz);
        else if constexpr (Along == BlobAxis::y)
            d2 = _mm_add_ps(qx, qz);
        else
            d2 = _mm_add_ps(qx, qy);
        const __m128 d4 = _mm_mul_ps(d2, d2);
        // -(2 / d4): the negation only flips the sign bit. Lanes where d4 > 0
        // fails (0 or NaN) are masked to +0.
        const __m128 k = _mm_xor_ps(_mm_div_ps(two, d4), signBit);
        const __m128 live = _mm_cmpgt_ps(d4, zero);
        if constexpr (Along != BlobAxis::x)
            _mm_storeu_ps(sums.x + i, _mm_add_ps(_mm_loadu_ps(sums.x + i), _mm_and_ps(live, _mm_mul_ps(k, dx))));
        if constexpr (Along != BlobAxis::y)
            _mm_storeu_ps(sums.y + i, _mm_add_ps(_mm_loadu_ps(sums.y + i), _mm_and_ps(live, _mm_mul_ps(k, dy))));
        if constexpr (Along != BlobAxis::z)
            _mm_storeu_ps(sums.z + i, _mm_add_ps(_mm_loadu_ps(sums.z + i), _mm_and_ps(live, _mm_mul_ps(k, dz))));
    }
}

void addLinesAlongZGradients(const LineBlobZ* const* lines, int count, const BlobPointBatch& points, BlobPointBatch& sums,
                             int lanes) {
    // The lines' places, four lanes wide, once for the batch.
    constexpr int Run = 32;
    __m128 at[2 * Run];
    const int placed = std::min(count, Run);
    for (int l = 0; l < placed; ++l) at[2 * l] = _mm_set1_ps(lines[l]->x), at[2 * l + 1] = _mm_set1_ps(lines[l]->y);
    const __m128 two = _mm_set1_ps(2.0f), signBit = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps();
    lanes = std::min(lanes, BlobPointBatch::Capacity);
    for (int i = 0; i < lanes; i += 4) {
        const __m128 px = _mm_loadu_ps(points.x + i), py = _mm_loadu_ps(points.y + i);
        __m128 sx = _mm_loadu_ps(sums.x + i), sy = _mm_loadu_ps(sums.y + i);
        for (int l = 0; l < placed; ++l) {
            const __m128 dx = _mm_sub_ps(px, at[2 * l]), dy = _mm_sub_ps(py, at[2 * l + 1]);
            const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            const __m128 d4 = _mm_mul_ps(d2, d2);
            const __m128 k = _mm_xor_ps(_mm_div_ps(two, d4), signBit);
            const __m128 live = _mm_cmpgt_ps(d4, zero);
            sx = _mm_add_ps(sx, _mm_and_ps(live, _mm_mul_ps(k, dx)));
            sy = _mm_add_ps(sy, _mm_and_ps(live, _mm_mul_ps(k, dy)));
        }
        _mm_storeu_ps(sums.x + i, sx);
        _mm_storeu_ps(sums.y + i, sy);
    }
    if (count > placed) addLinesAlongZGradients(lines + placed, count - placed, points, sums, lanes);
}
#else
void addLinesAlongZGradients(const LineBlobZ* const* lines, int count, const BlobPointBatch& points, BlobPointBatch& sums,
                             int lanes) {
    for (int l = 0; l < count; ++l) lines[l]->addGradients(points, sums, lanes);
}

template <BlobAxis Along>
void DistanceBlob<Along>::addGradients(const BlobPointBatch& points, BlobPointBatch& sums, int /*count*/) const {
    constexpr int lanes = BlobPointBatch::Capacity;
    float gx[lanes], gy[lanes], gz[lanes], d4[lanes];
    for (int i = 0; i < lanes; ++i) {
        const float dx = Along == BlobAxis::x ? 0.0f : points.x[i] - x;
        const float dy = Along == BlobAxis::y ? 0.0f : points.y[i] - y;
        const float dz = Along == BlobAxis::z ? 0.0f : points.z[i] - z;
        const float d2 = squaredDistance<Along>(dx * dx, dy * dy, dz * dz);
        d4[i] = d2 * d2;
        const float k = -(2.0f / d4[i]);
        gx[i] = k * dx;
        gy[i] = k * dy;
        gz[i] = k * dz;
    }
    for (int i = 0; i < lanes; ++i) {
        const bool zero = !(d4[i] > 0);
        gx[i] = zero ? 0.0f : gx[i];
        gy[i] = zero ? 0.0f : gy[i];
        gz[i] = zero ? 0.0f : gz[i];
    }
    for (int i = 0; i < lanes; ++i) {
        if constexpr (Along != BlobAxis::x) sums.x[i] += gx[i];
        if constexpr (Along != BlobAxis::y) sums.y[i] += gy[i];
        if constexpr (Along != BlobAxis::z) sums.z[i] += gz[i];
    }
}
#endif

template class DistanceBlob<BlobAxis::none>;
template class DistanceBlob<BlobAxis::x>;
template class DistanceBlob<BlobAxis::y>;
template class DistanceBlob<BlobAxis::z>;
