// Shadow volume walls of a triangle mesh, in immediate mode.
// Depends on render (normalize, cross) and GL.
#include "geometry/mesh_shadow_volume.h"

#include <GL/gl.h>

#include "geometry/mesh_triangles.h"
#include "render/path.h"

namespace {

// How far each wall reaches out from its edge, along the rays.
constexpr float shadowExtrusion = 20;

}  // namespace

void drawShadowVolumeWalls(const MeshVertex* v, int vertexCount, const unsigned* triangles, int triangleCount,
                           const Vector3& light) {
    auto extruded = [&light](const Vector3& p) {
        Vector3 away = p - light;
        normalize(away);
        return p + away * shadowExtrusion;
    };
    auto wall = [&extruded](const Vector3& a, const Vector3& b) {
        const Vector3 a2 = extruded(a), b2 = extruded(b);
        glVertex3f(a.x, a.y, a.z);
        glVertex3f(a2.x, a2.y, a2.z);
        glVertex3f(b2.x, b2.y, b2.z);
        glVertex3f(b.x, b.y, b.z);
    };
    glBegin(GL_QUADS);
    forEachTriangle(v, vertexCount, triangles, triangleCount,
                    [&](const MeshVertex& v0, const MeshVertex& v1, const MeshVertex& v2) {
                        const Vector3 p0 = positionOf(v0), p1 = positionOf(v1), p2 = positionOf(v2);
                        Vector3 n;
                        cross(p0 - p1, p0 - p2, n);
                        // Only triangles whose counter-clockwise side faces the light.
                        if (dot(n, p0 - light) >= 0) return;
                        wall(p0, p1);
                        wall(p1, p2);
                        wall(p2, p0);
                    });
    glEnd();
}
