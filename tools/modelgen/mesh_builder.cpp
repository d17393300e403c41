// Grids, orientation, crease-aware smooth normals and parametric shapes for
// the model generator. Depends on nafwriter and model_math.h.
#include "tools/modelgen/mesh_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <utility>

namespace {

// Builds indexed triangle meshes from formulas and readies them for a model. gridSurface samples a
// position function into quads, and the round shapes and the box are such grids with different
// functions. A grid's winding depends on how its function runs, so the shapes then correct it by
// signed volume or by a point to face. Normals come last: addPart has finishNormals derive them
// from the winding, then merges the part into the mesh of its material. The winding must therefore
// be right before addPart. No state is kept between calls.
Vector3 positionOf(const NafVertex& v) { return {v.x, v.y, v.z}; }

// 0..1..0 over one period of 2: continuous at every integer multiple of 2.
float fold(float x)
{
    const float m = std::fmod(x, 2.0f);
    return 1 - std::fabs(1 - m);
}

// A wrapped grid joins its last quad to column 0, so the coordinate has to return to its start:
// with n = 8 and repeat 1, i = 4 gives 1, i = 6 gives 0.5 and i = 8 would give 0. Whole repeats
// close this way.
float gridCoordinate(int i, int n, bool wrap, float repeat)
{
    const float s = static_cast<float>(i) / static_cast<float>(n);
    return wrap ? fold(2 * repeat * s) : repeat * s;
}

// Cosine of the angle, snapped so that poles land exactly on the axis.
float snappedCos(float angle)
{
    // In float, cos(pi / 2) is about -4e-8, not 0. signedPower with exponent 0.5 would raise that
    // to about 2e-4, more than a step of weldKey, and a pole could split into separate points.
    const float c = std::cos(angle);
    return std::fabs(c) < 1e-6f ? 0.0f : c;
}

float snappedSin(float angle)
{
    const float s = std::sin(angle);
    return std::fabs(s) < 1e-6f ? 0.0f : s;
}

float signedPower(float value, float exponent)
{
    if (value == 0) return 0;
    // pow of a negative base with a fractional exponent is NaN, so the magnitude is raised and the
    // sign put back: -0.25 with exponent 0.5 gives -0.5.
    return std::copysign(std::pow(std::fabs(value), exponent), value);
}

// Rounds to a lattice so that the map can compare keys exactly: 1.00002 and 1.00004 both give
// 10000, 1.00006 gives 10001.
std::array<int64_t, 3> weldKey(const Vector3& p)
{
    constexpr double quantum = 1e4;  // positions closer than 0.1 thousandths are one point
    return {std::llround(p.x * quantum), std::llround(p.y * quantum), std::llround(p.z * quantum)};
}

// Left unnormalized: its length is twice the triangle's area, which finishNormals uses to spot
// empty triangles and orientToward uses as a weight.
Vector3 faceNormalOf(const NafMesh& part, size_t triangle)
{
    const Vector3 p0 = positionOf(part.vertices[part.indices[3 * triangle]]);
    const Vector3 p1 = positionOf(part.vertices[part.indices[3 * triangle + 1]]);
    const Vector3 p2 = positionOf(part.vertices[part.indices[3 * triangle + 2]]);
    return crossOf(p1 - p0, p2 - p0);
}

// A frame perpendicular to `tangent`, its up as close to `reference` as possible.
void frameOf(const Vector3& tangent, const Vector3& reference, Vector3& side, Vector3& up)
{
    side = unitOf(crossOf(tangent, reference));
    // unitOf gives length 1, or 0 for a tangent parallel to the reference, and 0.5 tells them
    // apart. With both at (0, 1, 0), the x axis steps in: side is (0, 0, -1) and up (1, 0, 0).
    if (lengthOf(side) < 0.5f) side = unitOf(crossOf(tangent, Vector3(1, 0, 0)));
    if (lengthOf(side) < 0.5f) side = unitOf(crossOf(tangent, Vector3(0, 0, 1)));
    up = crossOf(side, tangent);
}

}  // namespace

NafMesh gridSurface(int nu, int nv, const GridOptions& options, const GridFunction& at)
{
    NafMesh part;
    // A wrapped direction stores one line of vertices fewer, and `at` is not called for the
    // closing one. A 4 x 1 grid wrapped in u has 4 x 2 = 8 vertices.
    const int columns = options.wrapU ? nu : nu + 1;
    const int rows = options.wrapV ? nv : nv + 1;
    part.vertices.reserve(static_cast<size_t>(columns) * rows);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const Vector3 p = at(i, j);
            NafVertex v;
            v.u = gridCoordinate(i, nu, options.wrapU, options.uRepeat);
            v.v = gridCoordinate(j, nv, options.wrapV, options.vRepeat);
            v.x = p.x;
            v.y = p.y;
            v.z = p.z;
            part.vertices.push_back(v);
        }
    }
    const auto index = [&](int i, int j) {
        return static_cast<uint32_t>((j % rows) * columns + (i % columns));
    };
    part.indices.reserve(static_cast<size_t>(nu) * nv * 6);
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const uint32_t a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
            part.indices.insert(part.indices.end(), {a, b, c, a, c, d});
        }
    }
    return part;
}

void flipWinding(NafMesh& part)
{
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3) std::swap(part.indices[t + 1], part.indices[t + 2]);
}

double signedVolume(const NafMesh& part)
{
    double volume = 0;
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const Vector3 p0 = positionOf(part.vertices[part.indices[t]]);
        const Vector3 p1 = positionOf(part.vertices[part.indices[t + 1]]);
        const Vector3 p2 = positionOf(part.vertices[part.indices[t + 2]]);
        // Signed volume of the tetrahedron from the origin to the triangle: (1,0,0), (0,1,0),
        // (0,0,1) gives 1/6. On a closed surface the excess cancels wherever the origin lies; on
        // an open one the sum depends on the origin.
        volume += static_cast<double>(dot(p0, crossOf(p1, p2))) / 6.0;
    }
    return volume;
}

void orientClosedOutward(NafMesh& part)
{
    // Flips the whole mesh or nothing, so the triangles must already wind consistently, as
    // gridSurface leaves them.
    if (signedVolume(part) < 0) flipWinding(part);
}

void orientToward(NafMesh& part, const Vector3& point)
{
    double facing = 0;
    for (size_t t = 0; t < part.indices.size() / 3; ++t) {
        const Vector3 p0 = positionOf(part.vertices[part.indices[3 * t]]);
        facing += static_cast<double>(dot(faceNormalOf(part, t), point - p0));
    }
    if (facing < 0) flipWinding(part);
}

void finishNormals(NafMesh& part, float creaseDegrees)
{
    const size_t triangleCount = part.indices.size() / 3;
    std::vector<Vector3> faces;
    std::vector<size_t> kept;
    for (size_t t = 0; t < triangleCount; ++t) {
        const Vector3 f = faceNormalOf(part, t);
        // At a pole two corners coincide and the face has no direction to average. The squared
        // length is compared, so the limit is a length of 1e-6.
        if (dot(f, f) <= 1e-12f) continue;
        faces.push_back(unitOf(f));
        kept.push_back(t);
    }

    // Corners grouped by welded position, in triangle order.
    std::map<std::array<int64_t, 3>, std::vector<size_t>> groups;
    // These pointers stay valid while groups are still being added, because std::map does not move
    // its elements.
    std::vector<std::vector<size_t>*> groupOfCorner(3 * kept.size());
    for (size_t k = 0; k < kept.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            const NafVertex& v = part.vertices[part.indices[3 * kept[k] + c]];
            std::vector<size_t>& group = groups[weldKey(positionOf(v))];
            group.push_back(k);
            groupOfCorner[3 * k + c] = &group;
        }
    }

    const float cosCrease = std::cos(creaseDegrees * pi / 180.0f);
    NafMesh out;
    out.material = part.material;
    std::map<std::pair<uint32_t, std::array<uint32_t, 3>>, uint32_t> emitted;
    for (size_t k = 0; k < kept.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            Vector3 sum;
            for (size_t other : *groupOfCorner[3 * k + c]) {
                // With a crease of 40 degrees the limit is 0.766: a face tilted by 30 degrees
                // (0.866) joins the sum, one at 90 degrees (0) does not. Corners at one position
                // can thus get different normals.
                if (dot(faces[other], faces[k]) >= cosCrease) sum = sum + faces[other];
            }
            const Vector3 n = unitOf(sum);
            const uint32_t source = part.indices[3 * kept[k] + c];
            // Comparing the normal's bits finds repeats because groups list faces in triangle
            // order: equal sets of faces are added in the same order and give equal sums. The
            // source index keeps vertices with other texture coordinates apart even where the
            // normals agree.
            const auto key = std::make_pair(
                source, std::array<uint32_t, 3>{std::bit_cast<uint32_t>(n.x), std::bit_cast<uint32_t>(n.y),
                                                std::bit_cast<uint32_t>(n.z)});
            auto found = emitted.find(key);
            if (found == emitted.end()) {
                NafVertex v = part.vertices[source];
                v.nx = n.x;
                v.ny = n.y;
                v.nz = n.z;
                found = emitted.emplace(key, static_cast<uint32_t>(out.vertices.size())).first;
                out.vertices.push_back(v);
            }
            out.indices.push_back(found->second);
        }
    }
    part = std::move(out);
}

// The winding stays as it is, so a later finishNormals or addPart computes the normals anew and
// undoes this.
void negateNormals(NafMesh& part)
{
    for (NafVertex& v : part.vertices) {
        v.nx = -v.nx;
        v.ny = -v.ny;
        v.nz = -v.nz;
    }
}

void addPart(NafModel& model, int material, NafMesh part, float creaseDegrees)
{
    // Done before merging, so that faces of touching parts do not smooth into one another.
    finishNormals(part, creaseDegrees);
    for (NafMesh& mesh : model.meshes) {
        if (mesh.material == material) {
            appendPart(mesh, part);
            return;
        }
    }
    part.material = material;
    model.meshes.push_back(std::move(part));
}

void movePart(NafMesh& part, const Rotation& rotation, const Vector3& offset)
{
    for (NafVertex& v : part.vertices) {
        const Vector3 p = rotation.apply(positionOf(v)) + offset;
        const Vector3 n = rotation.apply(Vector3(v.nx, v.ny, v.nz));
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
    }
}

NafMesh placed(NafMesh part, const Vector3& at, const Rotation& rotation)
{
    movePart(part, rotation, at);
    return part;
}

void appendPart(NafMesh& target, const NafMesh& part)
{
    // Taken before the insert: with 8 vertices already in target, the part's index 2 becomes 10.
    // The two must be different meshes.
    const uint32_t base = static_cast<uint32_t>(target.vertices.size());
    target.vertices.insert(target.vertices.end(), part.vertices.begin(), part.vertices.end());
    for (uint32_t index : part.indices) target.indices.push_back(base + index);
}

Vector3 superellipsoidPoint(const Vector3& radii, float e1, float e2, float theta, float phi)
{
    // Exponents below 1 push the surface outwards: at phi = 45 degrees, e2 = 0.5 turns the factor
    // 0.707 into 0.841 for both x and z.
    const float ct = signedPower(snappedCos(theta), e1), st = signedPower(snappedSin(theta), e1);
    const float cp = signedPower(snappedCos(phi), e2), sp = signedPower(snappedSin(phi), e2);
    return {radii.x * ct * cp, radii.y * st, radii.z * ct * sp};
}

NafMesh superellipsoid(const Vector3& radii, float e1, float e2, int sides, int rings)
{
    GridOptions options;
    options.wrapU = true;
    NafMesh part = gridSurface(sides, rings, options, [&](int i, int j) {
        const float phi = 2 * pi * static_cast<float>(i) / static_cast<float>(sides) - pi;
        const float theta = -pi / 2 + pi * static_cast<float>(j) / static_cast<float>(rings);
        return superellipsoidPoint(radii, e1, e2, theta, phi);
    });
    orientClosedOutward(part);
    return part;
}

// Half as many rings as sides gives equal angular steps: 10 sides of 36 degrees, 5 rings of 36.
NafMesh ball(float radius, int sides) { return superellipsoid({radius, radius, radius}, 1, 1, sides, sides / 2); }

NafMesh lathe(const std::vector<ProfilePoint>& profile, int sides, const std::function<float(float)>& shape)
{
    const int segments = static_cast<int>(profile.size()) - 1;
    GridOptions options;
    options.wrapU = true;
    NafMesh part = gridSurface(sides, segments, options, [&](int i, int j) {
        const float angle = 2 * pi * static_cast<float>(i) / static_cast<float>(sides);
        const float r = profile[j].r * (shape ? shape(angle) : 1.0f);
        return Vector3(r * snappedCos(angle), profile[j].y, r * snappedSin(angle));
    });
    if (profile.front().r == 0 && profile.back().r == 0) {
        orientClosedOutward(part);
    } else {
        // An open band faces away from its axis.
        const float middle = 0.5f * (profile.front().y + profile.back().y);
        // orientToward turns the band to its axis whichever way it was wound, and the last flip
        // turns it away. A flat ring lies in the plane of `middle` and sums to 0, so the two flips
        // cancel and the grid's winding stays.
        flipWinding(part);
        orientToward(part, Vector3(0, middle, 0));
        flipWinding(part);
    }
    return part;
}

NafMesh hexNut(float inner, float bottom, float top)
{
    const float bevel = 0.6f;
    const auto hexagon = [](float angle) {
        const float sector = pi / 3;
        // Angle from the middle of the flat, -30 to 30 degrees. The six sides sample the corners,
        // where 1 / cos(30 degrees) is 1.155: inner = 5 puts them at 5.77 and leaves the flats 5
        // from the axis.
        const float local = angle - sector * std::floor(angle / sector) - sector / 2;
        return 1.0f / std::cos(local);
    };
    return lathe({{0, bottom}, {inner - bevel, bottom}, {inner, bottom + bevel}, {inner, top - bevel},
                  {inner - bevel, top}, {0, top}},
                 6, hexagon);  // one side per flat: the radius function puts the corners
}

NafMesh sweptTube(const std::function<Vector3(float)>& curve, const std::function<float(float, float)>& radius,
                  const TubeOptions& options)
{
    constexpr float step = 1e-3f;
    const auto tangentAt = [&](float s) {
        // A loop samples slightly past 0 and 1, so its curve must accept such s. An open curve is
        // held to 0..1, making the difference one-sided at the ends.
        const float a = options.loop ? s - step : std::max(0.0f, s - step);
        const float b = options.loop ? s + step : std::min(1.0f, s + step);
        return unitOf(curve(b) - curve(a));
    };
    const auto ringPoint = [&](float s, float angle, float scale, const Vector3& offset) {
        Vector3 side, up;
        // The frame comes from the tangent at s, not from the ring before, so no twist builds up
        // and a loop's last ring meets its first.
        frameOf(tangentAt(s), options.reference, side, up);
        const float r = radius(s, angle) * scale;
        return curve(s) + offset + (side * std::cos(angle) + up * std::sin(angle)) * r;
    };

    GridOptions grid;
    grid.wrapU = true;
    if (options.loop) {
        grid.wrapV = true;
        NafMesh part = gridSurface(options.sides, options.rings, grid, [&](int i, int j) {
            const float angle = 2 * pi * static_cast<float>(i) / static_cast<float>(options.sides);
            return ringPoint(static_cast<float>(j) / static_cast<float>(options.rings), angle, 1, Vector3());
        });
        orientClosedOutward(part);
        return part;
    }

    // Rows: end cap from its tip, the body, the other cap to its tip.
    const int caps = std::max(1, options.capRings);
    // With 4 cap rings and 16 body rings, rows 0 to 3 are the first cap, 4 to 20 the body with
    // both rims, and 21 to 24 the second cap.
    const int rows = 2 * caps + options.rings;
    NafMesh part = gridSurface(options.sides, rows, grid, [&](int i, int j) {
        const float angle = 2 * pi * static_cast<float>(i) / static_cast<float>(options.sides);
        if (j < caps || j > caps + options.rings) {
            const bool start = j < caps;
            const int k = start ? j : rows - j;
            const float alpha = 0.5f * pi * static_cast<float>(k) / static_cast<float>(caps);
            const float s = start ? 0.0f : 1.0f;
            const Vector3 axis = tangentAt(s) * (start ? -1.0f : 1.0f);
            const float r = radius(s, angle);
            // Traces a quarter circle: with r = 2 and alpha = 45 degrees the ring has radius 1.41
            // and sits 1.41 beyond the end of the curve.
            return ringPoint(s, angle, snappedSin(alpha), axis * (r * snappedCos(alpha)));
        }
        const float s = static_cast<float>(j - caps) / static_cast<float>(options.rings);
        return ringPoint(s, angle, 1, Vector3());
    });
    orientClosedOutward(part);
    return part;
}

NafMesh capsule(const Vector3& a, const Vector3& b, float ra, float rb, int sides, int rings,
                const Vector3& reference)
{
    TubeOptions options;
    options.sides = sides;
    options.rings = rings;
    // Matches the step round the tube: 12 sides of 30 degrees give 3 cap rings of 30 degrees.
    options.capRings = std::max(2, sides / 4);
    options.reference = reference;
    return sweptTube([&](float s) { return lerpOf(a, b, s); },
                     [&](float s, float) { return ra + (rb - ra) * s; }, options);
}

NafMesh box(const Vector3& half, float cell)
{
    // An extent of 5 with cell 3 gives 10 / 3, rounded up to 4 cells of 2.5. The minimum of 1
    // prevents a division by 0 for a zero extent.
    const auto cells = [cell](float extent) { return std::max(1, static_cast<int>(std::ceil(2 * extent / cell))); };
    NafMesh part;
    // Each face spans two axes (a, b) at +-half along the third.
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            const auto component = [&](const Vector3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); };
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            const int na = cells(component(half, a)), nb = cells(component(half, b));
            NafMesh face = gridSurface(na, nb, {}, [&](int i, int j) {
                float c[3];
                c[axis] = sign * component(half, axis);
                // Both ends come out at exactly -half and +half, so neighbouring faces meet.
                // finishNormals welds them by position, and a crease below 90 degrees is what
                // keeps the edges sharp.
                c[a] = component(half, a) * (2 * static_cast<float>(i) / static_cast<float>(na) - 1);
                c[b] = component(half, b) * (2 * static_cast<float>(j) / static_cast<float>(nb) - 1);
                return Vector3(c[0], c[1], c[2]);
            });
            // Face the centre, then turn round: outwards.
            orientToward(face, Vector3());
            flipWinding(face);
            appendPart(part, face);
        }
    }
    return part;
}

void mirrored(const std::function<void(float side)>& build)
{
    build(1);
    build(-1);
}

void Bounds::add(const Vector3& p)
{
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
}

Bounds boundsOf(const std::vector<NafMesh>& meshes)
{
    // Without vertices the bounds stay inverted, low above high.
    Bounds bounds;
    for (const NafMesh& mesh : meshes) {
        for (const NafVertex& v : mesh.vertices) bounds.add(positionOf(v));
    }
    return bounds;
}
