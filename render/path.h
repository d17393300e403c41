// Path: a Catmull-Rom (cubic Hermite) curve through control points, sampled
// with a parameter from 0 to 1. Plus the vector helpers of the mesh code.
#pragma once

#include <vector>

#include "render/vector3.h"

void cross(const Vector3& a, const Vector3& b, Vector3& out);
// Zero vector when the squared length is at most 0.001.
void normalize(Vector3& v);

class Path {
public:
    bool autoTangents = true;

    void addPoint(const Vector3& p);
    void computeTangents();
    // Segment k is covered for t in [k/n, (k+1)/n]: the scale is n, not n-1.
    Vector3 getPoint(float t) const;
    int pointCount() const { return static_cast<int>(points_.size()); }
    const std::vector<Vector3>& tangents() const { return tangents_; }

private:
    std::vector<Vector3> points_;
    std::vector<Vector3> tangents_;
    static constexpr float basis_[4][4] = {{2, -2, 1, 1}, {-3, 3, -2, -1}, {0, 0, 1, 0}, {1, 0, 0, 0}};
};
