// Tunnel model: the camera path's Hermite curve, closed by one more Hermite
// segment from its last point back to its first, resampled by arc length;
// a lumpy tube around it with normals facing the axis, its vertices laid
// out after the wave the scene breathes it with. Depends on
// flight_paths.h, mesh_builder.h.
#include "tools/modelgen/tunnel_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "tools/modelgen/flight_paths.h"
#include "tools/modelgen/mesh_builder.h"

namespace {

constexpr int samplesPerSegment = 400;
constexpr float ringSpacing = 1.0f;  // of the centreline, which the ribs and cables follow
// The breathing wall: its vertices lie at most wallPhaseStep radians of the
// breathing wave apart where the wave changes fastest (it is about 7 units
// long), and never further apart than a centreline ring or wallArcStep.
constexpr int wallSides = 64;
constexpr float wallPhaseStep = 0.45f;
constexpr float maxRingStep = 1.0f;
constexpr float wallArcStep = 2 * pi / 40;
constexpr float wallMeanRadius = 5.6f;
constexpr float ribSpacing = 12.0f;
constexpr int ribSides = 6;
constexpr int ribRings = 40;
constexpr int cableSides = 6;
constexpr int cableCount = 3;

enum TunnelMaterial { wallMaterial, ribMaterial, cableMaterial };

// Ambient, diffuse, specular, shininess: pale blue-white walls under the
// ocean picture, bronze ribs, dark glossy cables.
constexpr NafMaterial tunnelMaterials[] = {
    {{0.30f, 0.34f, 0.40f, 1}, {0.78f, 0.85f, 0.92f, 1}, {0.35f, 0.38f, 0.42f, 1}, 24},
    {{0.30f, 0.20f, 0.10f, 1}, {0.86f, 0.62f, 0.36f, 1}, {0.90f, 0.75f, 0.50f, 1}, 60},
    {{0.08f, 0.10f, 0.12f, 1}, {0.25f, 0.32f, 0.38f, 1}, {0.60f, 0.65f, 0.70f, 1}, 80},
};

struct Ring {
    Vector3 centre, tangent, side, up;
};

Vector3 hermite(const Vector3& p0, const Vector3& p1, const Vector3& t0, const Vector3& t1, float s)
{
    const float s2 = s * s, s3 = s2 * s;
    return p0 * (2 * s3 - 3 * s2 + 1) + p1 * (-2 * s3 + 3 * s2) + t0 * (s3 - 2 * s2 + s) + t1 * (s3 - s2);
}

// The flight path sampled as the scene samples it, then a closing segment
// leaving and joining it along its end tangents. The path's own end tangents
// are short for the long gap back to the start (the loop would kink tighter
// than the tube is wide), so the closing segment stretches them.
constexpr float closingTangentScale = 1.3f;  // times the gap

std::vector<Vector3> loopSamples()
{
    const Path path = tunnelFlightPath();
    const int n = path.pointCount();
    std::vector<Vector3> samples;
    for (int k = 0; k + 1 < n; ++k) {
        for (int i = 0; i < samplesPerSegment; ++i) {
            const float s = static_cast<float>(i) / samplesPerSegment;
            samples.push_back(path.getPoint((static_cast<float>(k) + s) / static_cast<float>(n)));
        }
    }
    const Vector3& last = tunnelFlightPoints[n - 1];
    const Vector3& first = tunnelFlightPoints[0];
    const float reach = closingTangentScale * lengthOf(first - last);
    const Vector3 leave = unitOf(path.tangents()[n - 1]) * reach;
    const Vector3 join = unitOf(path.tangents()[0]) * reach;
    for (int i = 0; i < samplesPerSegment; ++i) {
        const float s = static_cast<float>(i) / samplesPerSegment;
        samples.push_back(hermite(last, first, leave, join, s));
    }
    return samples;
}

std::vector<Ring> resampleRings(const std::vector<Vector3>& samples)
{
    const size_t count = samples.size();
    std::vector<float> arc(count + 1, 0);
    for (size_t i = 0; i < count; ++i) arc[i + 1] = arc[i] + lengthOf(samples[(i + 1) % count] - samples[i]);
    const float total = arc[count];
    const int ringCount = static_cast<int>(std::lround(total / ringSpacing));

    std::vector<Ring> rings(ringCount);
    size_t segment = 0;
    for (int j = 0; j < ringCount; ++j) {
        const float target = total * static_cast<float>(j) / static_cast<float>(ringCount);
        while (segment + 1 < count && arc[segment + 1] < target) ++segment;
        const float span = arc[segment + 1] - arc[segment];
        const float s = span > 0 ? (target - arc[segment]) / span : 0;
        rings[j].centre = lerpOf(samples[segment], samples[(segment + 1) % count], s);
    }
    for (int j = 0; j < ringCount; ++j) {
        Ring& ring = rings[j];
        ring.tangent = unitOf(rings[(j + 1) % ringCount].centre - rings[(j + ringCount - 1) % ringCount].centre);
        // The loop stays nearly level, so world up gives a frame without twist.
        ring.side = unitOf(crossOf(ring.tangent, Vector3(0, 1, 0)));
        ring.up = crossOf(ring.side, ring.tangent);
    }
    return rings;
}

// Wall radius along the loop (s in 0..1) and around it: slow swells and a
// twisting three-lobed bulge. Whole periods only, so the loop closes.
float wallRadius(float s, float angle)
{
    const float turn = 2 * pi * s;
    return 5.6f + 0.7f * std::sin(5 * turn) + 0.3f * std::sin(11 * turn + 1.0f) +
           0.25f * std::cos(3 * angle - 7 * turn);
}

Vector3 wallPoint(const Ring& ring, float s, float angle, float inset)
{
    const float r = wallRadius(s, angle) - inset;
    return ring.centre + (ring.side * std::cos(angle) + ring.up * std::sin(angle)) * r;
}

// The centreline ring at a fractional position, wrapping round the loop.
Ring ringAt(const std::vector<Ring>& rings, float position)
{
    const float count = static_cast<float>(rings.size());
    const float wrapped = position - count * std::floor(position / count);
    const int j = std::min(static_cast<int>(wrapped), static_cast<int>(rings.size()) - 1);
    const float blend = wrapped - static_cast<float>(j);
    const Ring& a = rings[j];
    const Ring& b = rings[(j + 1) % rings.size()];
    return {lerpOf(a.centre, b.centre, blend), unitOf(lerpOf(a.tangent, b.tangent, blend)),
            unitOf(lerpOf(a.side, b.side, blend)), unitOf(lerpOf(a.up, b.up, blend))};
}

Vector3 wallPointAt(const std::vector<Ring>& rings, float position, float angle)
{
    const float count = static_cast<float>(rings.size());
    const float along = position / count;
    return wallPoint(ringAt(rings, position), along - std::floor(along), angle, 0);
}

float breathPhase(const Vector3& p) { return tunnelBreathWave * (p.x + p.y + p.z); }

// `count` points from 0 on, spaced so that each holds an equal share of
// `density`, given in equal steps of `step`.
std::vector<float> equalShares(const std::vector<float>& density, float step, int count)
{
    std::vector<float> cumulative(density.size() + 1, 0);
    for (size_t k = 0; k < density.size(); ++k) cumulative[k + 1] = cumulative[k] + density[k];
    std::vector<float> points(count);
    size_t k = 0;
    for (int j = 0; j < count; ++j) {
        const float target = cumulative.back() * static_cast<float>(j) / static_cast<float>(count);
        while (k + 1 < density.size() && cumulative[k + 1] < target) ++k;
        const float share = density[k] > 0 ? (target - cumulative[k]) / density[k] : 0;
        points[j] = step * (static_cast<float>(k) + share);
    }
    return points;
}

// Ring positions (in centreline rings) spaced so that the breathing's phase
// moves by about wallPhaseStep from one ring to the next wherever it moves
// fastest round the wall, and never more than maxRingStep apart: dense where
// the wave runs along the tunnel, sparse where it runs across.
std::vector<float> wallRingPositions(const std::vector<Ring>& rings)
{
    constexpr float probe = 0.05f;  // finite difference along the tunnel
    constexpr float step = 0.25f;
    constexpr int probeAngles = 64;
    const int steps = static_cast<int>(static_cast<float>(rings.size()) / step);
    std::vector<float> density(steps);
    for (int k = 0; k < steps; ++k) {
        const float at = step * (static_cast<float>(k) + 0.5f);
        float rate = 0;
        for (int i = 0; i < probeAngles; ++i) {
            const float angle = 2 * pi * static_cast<float>(i) / probeAngles;
            const float change = breathPhase(wallPointAt(rings, at + probe, angle)) -
                                 breathPhase(wallPointAt(rings, at - probe, angle));
            rate = std::max(rate, std::fabs(change) / (2 * probe));
        }
        density[k] = std::max(1 / maxRingStep, rate / wallPhaseStep) * step;
    }
    float total = 0;
    for (float d : density) total += d;
    // Equal shares all round: the loop closes without a short last gap.
    return equalShares(density, step, static_cast<int>(std::ceil(total)));
}

// The wall's angles on the ring at `position`. Round a ring the phase swings
// as a sine of the angle, so the angles crowd where it is steep and spread
// (up to wallArcStep apart) where it is flat.
std::vector<float> wallAngles(const std::vector<Ring>& rings, float position)
{
    const Ring ring = ringAt(rings, position);
    const Vector3 wave = Vector3(1, 1, 1) * tunnelBreathWave;
    const float across = dot(wave, ring.side), up = dot(wave, ring.up);
    const float swing = wallMeanRadius * std::sqrt(across * across + up * up);
    const float crest = std::atan2(up, across);
    constexpr int steps = 1440;
    constexpr float step = 2 * pi / steps;
    std::vector<float> density(steps);
    for (int k = 0; k < steps; ++k) {
        const float angle = step * (static_cast<float>(k) + 0.5f);
        density[k] = std::max(1 / wallArcStep, swing * std::fabs(std::sin(angle - crest)) / wallPhaseStep);
    }
    return equalShares(density, step, wallSides);
}

// Each quad splits along the diagonal whose ends are closer in phase, so the
// wave's crests run along edges rather than zigzag across them.
void splitAlongTheWave(NafMesh& part)
{
    const auto phase = [&](uint32_t i) {
        const NafVertex& v = part.vertices[i];
        return breathPhase({v.x, v.y, v.z});
    };
    for (size_t q = 0; q + 5 < part.indices.size(); q += 6) {
        // gridSurface lays each quad a, b, c, d out as (a, b, c), (a, c, d).
        const uint32_t a = part.indices[q], b = part.indices[q + 1], c = part.indices[q + 2], d = part.indices[q + 5];
        if (std::fabs(phase(a) - phase(c)) <= std::fabs(phase(b) - phase(d))) continue;
        const uint32_t split[] = {a, b, d, b, c, d};
        std::copy(std::begin(split), std::end(split), part.indices.begin() + static_cast<long>(q));
    }
}

// The wall: every vertex shared (no seams), since the scene recomputes its
// normals from the triangles every frame, and rings, angles and diagonals
// laid out after the breathing wave, so that those normals stay smooth.
NafMesh breathingWall(const std::vector<Ring>& rings)
{
    const std::vector<float> positions = wallRingPositions(rings);
    std::vector<std::vector<float>> angles;
    for (float position : positions) angles.push_back(wallAngles(rings, position));
    GridOptions options;
    options.wrapU = true;
    options.wrapV = true;
    options.vRepeat = std::round(static_cast<float>(rings.size()) * ringSpacing / 24.0f);
    NafMesh wall = gridSurface(wallSides, static_cast<int>(positions.size()), options,
                               [&](int i, int j) { return wallPointAt(rings, positions[j], angles[j][i]); });
    splitAlongTheWave(wall);
    orientClosedOutward(wall);
    flipWinding(wall);  // seen from inside
    finishNormals(wall, 180);
    return wall;
}

}  // namespace

NafModel buildTunnelModel()
{
    const std::vector<Ring> rings = resampleRings(loopSamples());
    const int ringCount = static_cast<int>(rings.size());
    const auto along = [&](int j) { return static_cast<float>(j) / static_cast<float>(ringCount); };

    NafModel model;
    model.materials.assign(std::begin(tunnelMaterials), std::end(tunnelMaterials));

    NafMesh wall = breathingWall(rings);
    wall.material = wallMaterial;
    model.meshes.push_back(std::move(wall));

    // Ribs half sunk into the wall: the breathing wall swallows and shows them.
    NafMesh ribs;
    ribs.material = ribMaterial;
    const int ribCount = static_cast<int>(std::lround(static_cast<float>(ringCount) * ringSpacing / ribSpacing));
    for (int k = 0; k < ribCount; ++k) {
        const int j = k * ringCount / ribCount;
        TubeOptions tube;
        tube.sides = ribSides;
        tube.rings = ribRings;
        tube.loop = true;
        tube.reference = rings[j].tangent;
        NafMesh rib = sweptTube([&](float s) { return wallPoint(rings[j], along(j), 2 * pi * s, 0.3f); },
                                [](float, float) { return 0.5f; }, tube);
        finishNormals(rib, 180);
        appendPart(ribs, rib);
    }
    model.meshes.push_back(std::move(ribs));

    // Cables spiralling twice round the wall over the loop.
    NafMesh cables;
    cables.material = cableMaterial;
    for (int c = 0; c < cableCount; ++c) {
        const float phase = 2 * pi * static_cast<float>(c) / cableCount + 0.4f;
        const auto cablePoint = [&](float s) {
            s -= std::floor(s);  // the sweep's tangent probes step past both ends
            const float position = s * static_cast<float>(ringCount);
            const int j = static_cast<int>(std::floor(position)) % ringCount;
            const float blend = position - std::floor(position);
            const float angle = phase + 4 * pi * s;
            const Vector3 a = wallPoint(rings[j], along(j), angle, 0.35f);
            const Vector3 b = wallPoint(rings[(j + 1) % ringCount], along(j + 1), angle, 0.35f);
            return lerpOf(a, b, blend);
        };
        TubeOptions tube;
        tube.sides = cableSides;
        tube.rings = ringCount;
        tube.loop = true;
        NafMesh cable = sweptTube(cablePoint, [](float, float) { return 0.35f; }, tube);
        finishNormals(cable, 180);
        appendPart(cables, cable);
    }
    model.meshes.push_back(std::move(cables));
    return model;
}
