// Blob values and gradients, and the per-blob grid sweep the metaball field
// uses instead of one virtual call per sample. Depends on nothing but <cmath>.
#include "geometry/blob.h"

#include <cmath>
#include <cstddef>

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

void Blob::addToGrid(float* values, int n) const {
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float& sum = values[x + static_cast<size_t>(n) * y + static_cast<size_t>(n) * n * z];
                sum += value(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
            }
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

// The same float operations as value() in the same order, per blob instead
// of per point: the squared offsets are computed once per grid line, the box
// becomes a range of indices, and whole rows of a fixed width vectorise.
// Points outside the box get +0 added or nothing at all, which is what
// value()'s +0 does to a sum (a sum of blob values is never -0).
template <BlobAxis Along>
void DistanceBlob<Along>::addToGrid(float* values, int n) const {
    if (n != SweepWidth) {
        Blob::addToGrid(values, n);
        return;
    }
    const IndexRun rx = insideRun(boxMinX, boxMaxX, n);
    const IndexRun ry = insideRun(boxMinY, boxMaxY, n);
    const IndexRun rz = insideRun(boxMinZ, boxMaxZ, n);
    if (rx.count() <= 0 || ry.count() <= 0 || rz.count() <= 0) return;
    // Strength 0 adds +0 everywhere unless a NaN position makes d2 NaN.
    if (strength == 0 && !std::isnan(x) && !std::isnan(y) && !std::isnan(z)) return;

    float qx[SweepWidth], qy[SweepWidth], qz[SweepWidth];
    for (int i = 0; i < SweepWidth; ++i) {
        const float p = static_cast<float>(i);
        const float dx = p - x, dy = p - y, dz = p - z;
        qx[i] = dx * dx;
        qy[i] = dy * dy;
        qz[i] = dz * dz;
    }
    const float s = strength;
    const float capped = s * NearFactor;
    const int firstX = rx.first, lastX = rx.last;
    float row[SweepWidth], d2[SweepWidth];
    // falloff() in two passes, so that the compiler neither branches around
    // the division nor gives up on vectorising it.
    auto fillRow = [&](float rowQy, float rowQz) {
        for (int k = 0; k < SweepWidth; ++k) {
            d2[k] = squaredDistance<Along>(qx[k], rowQy, rowQz);
            row[k] = s / d2[k];
        }
        for (int k = 0; k < SweepWidth; ++k) row[k] = d2[k] < NearSquared ? capped : row[k];
        for (int k = 0; k < firstX; ++k) row[k] = 0;
        for (int k = lastX + 1; k < SweepWidth; ++k) row[k] = 0;
    };
    auto addRow = [&](float* target) {
        for (int k = 0; k < SweepWidth; ++k) target[k] += row[k];
    };
    constexpr size_t plane = static_cast<size_t>(SweepWidth) * SweepWidth;
    if constexpr (Along == BlobAxis::z) {
        // A line along z has the same row in every slice of its box.
        for (int y = ry.first; y <= ry.last; ++y) {
            fillRow(qy[y], 0);
            for (int z = rz.first; z <= rz.last; ++z) addRow(values + plane * z + SweepWidth * y);
        }
    } else {
        for (int z = rz.first; z <= rz.last; ++z)
            for (int y = ry.first; y <= ry.last; ++y) {
                fillRow(qy[y], qz[z]);
                addRow(values + plane * z + SweepWidth * y);
            }
    }
}

// gradient() over a whole batch: the same operations lane by lane, all of
// them computed first and the zero-distance lanes masked out after, so the
// loops vectorise. A zero lane adds +0, as adding gradient()'s zero vector
// does.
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

template class DistanceBlob<BlobAxis::none>;
template class DistanceBlob<BlobAxis::x>;
template class DistanceBlob<BlobAxis::y>;
template class DistanceBlob<BlobAxis::z>;
