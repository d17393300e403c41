// Building blocks of the generated models: parametric grids, orientation,
// smooth normals with crease splitting, and the parametric shapes the models
// are made of (superellipsoids, lathes, swept tubes). A part is a NafMesh
// whose material is chosen when it is appended to a model's mesh.
// Depends on nafwriter and model_math.h.
#pragma once

#include <functional>
#include <vector>

#include "tools/modelgen/model_math.h"
#include "tools/nafwriter/naf_writer.h"

struct GridOptions {
    bool wrapU = false;  // column nu is column 0 again (vertices shared)
    bool wrapV = false;  // row nv is row 0 again
    // Texture repeats over the grid. Along a wrapped direction the coordinate
    // runs forth and back (0..1..0) so the shared seam needs no duplicate.
    float uRepeat = 1;
    float vRepeat = 1;
};

// Position of grid vertex (i, j), i in 0..nu, j in 0..nv.
using GridFunction = std::function<Vector3(int i, int j)>;

// (nu x nv) quads, two triangles each; normals are left zero.
NafMesh gridSurface(int nu, int nv, const GridOptions& options, const GridFunction& at);

void flipWinding(NafMesh& part);
double signedVolume(const NafMesh& part);
// Closed surfaces: counter-clockwise faces end up facing outwards.
void orientClosedOutward(NafMesh& part);
// Open surfaces: the faces end up facing `point` on the whole.
void orientToward(NafMesh& part, const Vector3& point);

// Smooth vertex normals from the counter-clockwise face normals, every face
// weighing the same. Vertices at the same position (poles, seams) share
// their faces; faces meeting at more than `creaseDegrees` keep separate
// normals, splitting the vertex. Drops triangles of zero area.
void finishNormals(NafMesh& part, float creaseDegrees);

void negateNormals(NafMesh& part);
// Finishes the part's normals and appends it to the model's mesh of that
// material (created at the end of the mesh list on first use).
void addPart(NafModel& model, int material, NafMesh part, float creaseDegrees);
void movePart(NafMesh& part, const Rotation& rotation, const Vector3& offset);
// The part turned by `rotation`, then moved by `at`.
NafMesh placed(NafMesh part, const Vector3& at, const Rotation& rotation = {});
void appendPart(NafMesh& target, const NafMesh& part);

// Superellipsoid centred at the origin: e1 shapes the north-south profile,
// e2 the east-west one (1 round, towards 0 boxy, 2 diamond).
NafMesh superellipsoid(const Vector3& radii, float e1, float e2, int sides, int rings);
// Its surface point at latitude theta (-pi/2..pi/2) and longitude phi.
Vector3 superellipsoidPoint(const Vector3& radii, float e1, float e2, float theta, float phi);
NafMesh ball(float radius, int sides = 10);

// Surface of revolution about the y axis through profile points (r, y) from
// bottom to top; a profile starting and ending at r = 0 is closed. `shape`
// scales the radius by angle (fluting, polygons).
struct ProfilePoint {
    float r, y;
};
NafMesh lathe(const std::vector<ProfilePoint>& profile, int sides,
              const std::function<float(float angle)>& shape = {});

// A flat hexagonal nut about the y axis from `bottom` to `top`, across-flats
// width 2 * inner, its edges bevelled.
NafMesh hexNut(float inner, float bottom, float top);

// Tube swept along curve(s), s in 0..1, radius(s, angle). A loop is periodic
// in s; an open tube gets round caps at both ends. The cross-section frame
// keeps `reference` as close to its "up" as the tangent allows.
struct TubeOptions {
    int sides = 12;
    int rings = 16;
    int capRings = 4;
    bool loop = false;
    Vector3 reference{0, 1, 0};
};
NafMesh sweptTube(const std::function<Vector3(float s)>& curve,
                  const std::function<float(float s, float angle)>& radius, const TubeOptions& options);

// Straight capsule from a to b with the radius blending from ra to rb.
NafMesh capsule(const Vector3& a, const Vector3& b, float ra, float rb, int sides, int rings,
                const Vector3& reference);

// Box centred at the origin with half extents `half`, each face a grid of
// cells no larger than `cell`, faces sharp.
NafMesh box(const Vector3& half, float cell);

// Builds a part on both sides of x = 0: side is +1 for +x, -1 for -x.
void mirrored(const std::function<void(float side)>& build);

// Axis-aligned bounds of a set of meshes.
struct Bounds {
    Vector3 low{1e30f, 1e30f, 1e30f};
    Vector3 high{-1e30f, -1e30f, -1e30f};
    void add(const Vector3& p);
};
Bounds boundsOf(const std::vector<NafMesh>& meshes);
