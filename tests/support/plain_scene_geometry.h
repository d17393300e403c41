// The per-frame geometry of two scenes written straight from their
// formulas, one vertex at a time, to check the scenes' shortcuts against
// bit for bit and to time them by: the tunnel flight's breathing walls and
// the greetings ball. Depends on geometry (MeshVertex).
#pragma once

#include <cmath>
#include <cstddef>

#include "geometry/mesh_vertex.h"

// Each live position: rest + m * rest normal, m = 0.8 sin(5t + 0.5 (x0 + y0 + z0)).
inline void plainBreath(const MeshVertex* rest, MeshVertex* live, size_t count, float t)
{
    for (size_t i = 0; i < count; ++i) {
        const MeshVertex& r = rest[i];
        const double m = 0.8 * std::sin(5.0 * t + 0.5 * (r.x + r.y + r.z));
        live[i].x = static_cast<float>(r.x + m * r.nx);
        live[i].y = static_cast<float>(r.y + m * r.ny);
        live[i].z = static_cast<float>(r.z + m * r.nz);
    }
}

// The greetings ball's vertex of ring k and column j at time t, in floats,
// and the colour the scene sets before it.
struct PlainSphereVertex {
    float x, y, z;
    float red, green, blue;
};
inline PlainSphereVertex plainSphereVertex(int k, int j, float t, float segments = 50)
{
    const float pi = 3.14159265f;
    const float a1 = static_cast<float>(k) * pi / segments;
    const float a2 = static_cast<float>(j) * 2 * pi / segments;
    const float r = 2 * (std::sin(5 * a2 + t) + 5 + std::sin(10 * (a1 + t)));
    return {r * std::sin(a1) * std::cos(a2), r * std::cos(a1), r * std::sin(a1) * std::sin(a2),
            a2 / (2 * pi), a1 / pi, (a1 / pi) * (a2 / (2 * pi))};
}
