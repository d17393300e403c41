// Blob: a source of metaball field strength, placed in the field's grid
// units. A blob's value falls off as strength / d2 with the squared distance
// d2 to its centre (a point) or its axis (a line along x, y or z), inside an
// axis-aligned box. Depends on render/positioned_object.h.
#pragma once

#include "render/positioned_object.h"

// Up to GradientBatch points, or the gradient sums at them, by component.
struct BlobPointBatch {
    static constexpr int Capacity = 64;
    float x[Capacity] = {}, y[Capacity] = {}, z[Capacity] = {};
};

// What a blob works out once per sweep of a GridWidth-wide grid and uses again
// for every slab of it: the grid indices inside its box along each axis, the
// squared offsets of the grid lines, and for a line along z its values over
// one slab, which every slab of the box shares. The caller owns one per blob.
struct BlobSweepMemo {
    static constexpr int GridWidth = 32;
    int firstX = 0, lastX = -1, firstY = 0, lastY = -1, firstZ = 0, lastZ = -1;
    bool silent = true;  // adds +0 everywhere
    float qx[GridWidth] = {}, qy[GridWidth] = {}, qz[GridWidth] = {};
    float slab[GridWidth * GridWidth] = {};
};

class Blob : public PositionedObject {
public:
    // Samples outside the box get nothing; the bounds themselves are inside.
    float boxMinX = -1000, boxMinY = -1000, boxMinZ = -1000;
    float boxMaxX = 1000, boxMaxY = 1000, boxMaxZ = 1000;
    float strength = 0;

    // The base is a silent source: value 0, gradient left untouched.
    virtual float value(float /*x*/, float /*y*/, float /*z*/) const { return 0; }
    virtual void gradient(float /*x*/, float /*y*/, float /*z*/, Vector3& /*out*/) const {}

    // Adds value(x, y, z) to slab[x + n*y] for every grid point 0 <= x, y < n
    // of the slab at z. The float results are exactly those of calling value
    // once per point; the kinds below just get there without a call per
    // sample. A sweep calls this for z = 0, 1, ... n - 1 in turn, with the
    // same memo; the call for z = 0 fills it.
    virtual void addToSlab(float* slab, int n, int z, BlobSweepMemo& memo) const;
    // Adds gradient(points[i]) to sums[i], component by component, for
    // i < count, with exactly the floats a gradient call gives. Lanes from
    // count on may be computed as well but their sums are not to be read.
    virtual void addGradients(const BlobPointBatch& points, BlobPointBatch& sums, int count) const;

    bool outsideBox(float x, float y, float z) const {
        return x < boxMinX || x > boxMaxX || y < boxMinY || y > boxMaxY || z < boxMinZ || z > boxMaxZ;
    }
};

// The axis a blob's distance leaves out: none for a point, the line's
// direction for a line.
enum class BlobAxis { none, x, y, z };

template <BlobAxis Along>
class DistanceBlob : public Blob {
public:
    float value(float sx, float sy, float sz) const override;
    // The gradient of 1 / d2, whatever the strength and the box; zero on the
    // centre or axis itself, where it has no direction.
    void gradient(float sx, float sy, float sz, Vector3& out) const override;
    void addToSlab(float* slab, int n, int z, BlobSweepMemo& memo) const override;
    void addGradients(const BlobPointBatch& points, BlobPointBatch& sums, int count) const override;
    // What addToSlab works out at z = 0.
    void prepareSweep(BlobSweepMemo& memo) const;
};

class PointBlob : public DistanceBlob<BlobAxis::none> {};
class LineBlobX : public DistanceBlob<BlobAxis::x> {};
class LineBlobY : public DistanceBlob<BlobAxis::y> {};
class LineBlobZ : public DistanceBlob<BlobAxis::z> {};

// addToSlab of count lines along z that follow one another in a sum, in that
// order, each with its memo: the same floats, with the slab's rows loaded and
// stored once for all of them rather than once a line.
void addLinesAlongZToSlab(const LineBlobZ* const* lines, BlobSweepMemo* memos, int count, float* slab, int n, int z);

// addGradients of count lines along z that follow one another in a sum, in
// that order: the same floats, with the sums kept in registers between lines.
void addLinesAlongZGradients(const LineBlobZ* const* lines, int count, const BlobPointBatch& points, BlobPointBatch& sums,
                             int lanes);

extern template class DistanceBlob<BlobAxis::none>;
extern template class DistanceBlob<BlobAxis::x>;
extern template class DistanceBlob<BlobAxis::y>;
extern template class DistanceBlob<BlobAxis::z>;
