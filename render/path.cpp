// Path: cubic Hermite curve with Catmull-Rom tangents, plus the cross product
// and normalisation used for mesh normals. No dependencies.
#include "render/path.h"

#include <cmath>

void cross(const Vector3& a, const Vector3& b, Vector3& out)
{
    // Through a temporary: out may be a or b.
    const Vector3 result(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    out = result;
}

void normalize(Vector3& v)
{
    // Short vectors collapse to zero instead of blowing up to unit length.
    const float lengthSquared = dot(v, v);
    if (lengthSquared <= 0.001f) {
        v = Vector3();
        return;
    }
    v = v * (1.0f / std::sqrt(lengthSquared));
}

void Path::addPoint(const Vector3& p)
{
    points_.push_back(p);
    if (autoTangents) computeTangents();
}

void Path::computeTangents()
{
    const size_t n = points_.size();
    if (n < 2) return;
    const std::vector<Vector3>& p = points_;
    // A loop repeats its first point at the end; its seam gets one tangent.
    const bool closed = p[0] == p[n - 1];
    tangents_.resize(n);
    tangents_[0] = (p[1] - (closed ? p[n - 2] : p[0])) * 0.5f;
    for (size_t i = 1; i + 1 < n; ++i) tangents_[i] = (p[i + 1] - p[i - 1]) * 0.5f;
    tangents_[n - 1] = closed ? tangents_[0] : (p[n - 1] - p[n - 2]) * 0.5f;
}

Vector3 Path::getPoint(float t) const
{
    const int n = pointCount();
    if (n == 0) return Vector3();
    if (!(t > 0)) t = 0;  // also catches NaN
    if (t > 1) t = 1;

    // Scaled by n, not n - 1: the path arrives at its last point at
    // t = (n - 1) / n and rests there; the scenes' timings count on it.
    const float scaled = static_cast<float>(n) * t;
    const int index = static_cast<int>(scaled);
    const float s = scaled - static_cast<float>(index);
    if (index >= n - 1) return points_[n - 1];
    if (s == 0) return points_[index];

    const float powers[4] = {s * s * s, s * s, s, 1};
    float c[4];
    for (int column = 0; column < 4; ++column) {
        c[column] = 0;
        for (int row = 0; row < 4; ++row) c[column] += powers[row] * basis_[row][column];
    }
    // Tangents are missing only if auto tangents was switched off and
    // computeTangents never ran; a zero tangent keeps the curve on its points.
    const auto tangent = [this](int i) { return i < static_cast<int>(tangents_.size()) ? tangents_[i] : Vector3(); };
    return points_[index] * c[0] + points_[index + 1] * c[1] + tangent(index) * c[2] + tangent(index + 1) * c[3];
}
