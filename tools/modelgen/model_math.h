// Small vector and rotation helpers for the model generator and its viewer,
// on top of the demo's Vector3. Depends on render/vector3.h.
#pragma once

#include <cmath>
#include <numbers>

#include "render/vector3.h"

constexpr float pi = std::numbers::pi_v<float>;

inline Vector3 crossOf(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float lengthOf(const Vector3& v) { return std::sqrt(dot(v, v)); }

// Unit vector; the zero vector stays zero.
inline Vector3 unitOf(const Vector3& v)
{
    const float length = lengthOf(v);
    return length > 0 ? v * (1.0f / length) : Vector3();
}

inline Vector3 lerpOf(const Vector3& a, const Vector3& b, float s) { return a + (b - a) * s; }

// Rotation matrix, rows applied to column vectors.
struct Rotation {
    Vector3 row[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    Vector3 apply(const Vector3& v) const { return {dot(row[0], v), dot(row[1], v), dot(row[2], v)}; }

    // This rotation after `first`.
    Rotation after(const Rotation& first) const
    {
        Rotation out;
        for (int r = 0; r < 3; ++r) {
            const Vector3 columnX(first.row[0].x, first.row[1].x, first.row[2].x);
            const Vector3 columnY(first.row[0].y, first.row[1].y, first.row[2].y);
            const Vector3 columnZ(first.row[0].z, first.row[1].z, first.row[2].z);
            out.row[r] = {dot(row[r], columnX), dot(row[r], columnY), dot(row[r], columnZ)};
        }
        return out;
    }

    static Rotation aboutX(float angle)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        Rotation r;
        r.row[1] = {0, c, -s};
        r.row[2] = {0, s, c};
        return r;
    }
    static Rotation aboutY(float angle)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        Rotation r;
        r.row[0] = {c, 0, s};
        r.row[2] = {-s, 0, c};
        return r;
    }
    static Rotation aboutZ(float angle)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        Rotation r;
        r.row[0] = {c, -s, 0};
        r.row[1] = {s, c, 0};
        return r;
    }
};
