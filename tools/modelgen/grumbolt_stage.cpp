// Grumbolt's stage: lathes, swept tubes and superellipsoids placed where the
// room scene's cameras look. Depends on mesh_builder.h and flight_paths.h.
#include "tools/modelgen/grumbolt_stage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include "tools/modelgen/flight_paths.h"
#include "tools/modelgen/mesh_builder.h"

namespace {

constexpr float smoothCrease = 70;
constexpr float sharpCrease = 35;

constexpr float degrees = pi / 180;

// A flat round band about the y axis, centred on y = 0.
NafMesh band(float radius, float height, int sides)
{
    return lathe({{0, -height / 2}, {radius, -height / 2}, {radius, height / 2}, {0, height / 2}}, sides);
}

// A tube along curve(s), s in 0..1, its radius running from `from` to `to`.
NafMesh pipe(const std::function<Vector3(float)>& curve, float from, float to, int sides, int rings, bool loop,
             const Vector3& reference = {0, 1, 0})
{
    TubeOptions options;
    options.sides = sides;
    options.rings = rings;
    options.capRings = 2;
    options.loop = loop;
    options.reference = reference;
    return sweptTube(curve, [=](float s, float) { return from + (to - from) * s; }, options);
}

// A round dial facing the front (-z, then turned by `turn`) from `centre`:
// brass bezel, glowing face and dark hands at the given angles.
void buildDial(NafModel& model, const StageMaterials& m, const Vector3& centre, float radius, float depth,
               std::initializer_list<float> hands, const Rotation& turn = {})
{
    const Rotation facing = turn.after(Rotation::aboutX(-pi / 2));  // the lathe's axis to -z
    addPart(model, m.brass,
            placed(lathe({{0, 0}, {radius, 0}, {radius, depth}, {radius - 0.4f, depth + 0.3f}, {0, depth + 0.3f}}, 20),
                   centre, facing),
            sharpCrease);
    addPart(model, m.glow, placed(lathe({{0, 0}, {radius - 0.5f, 0}, {radius - 0.5f, depth + 0.4f}, {0, depth + 0.4f}}, 20), centre, facing),
            sharpCrease);
    float length = 0.6f * radius;
    for (float hand : hands) {
        const Vector3 middle{-0.5f * length * std::sin(hand), 0.5f * length * std::cos(hand), -(depth + 0.6f)};
        addPart(model, m.pupil,
                placed(box({0.25f, 0.5f * length, 0.2f}, 4), centre + turn.apply(middle), turn.after(Rotation::aboutZ(hand))),
                sharpCrease);
        length *= 0.7f;  // the next hand is shorter
    }
}

// A ring lying on the dais, half sunk into it.
NafMesh floorRing(float radius)
{
    return pipe([radius](float s) { return Vector3(radius * std::cos(2 * pi * s), stageTop, radius * std::sin(2 * pi * s)); },
                0.6f, 0.6f, 5, 64, true);
}

// The dais: a polished brass disc with a rolled rim, dark rings let into it
// and studs round its edge. The low orbit runs 5 units above it, so its top
// is the floor of those shots, and they see it at a graze: brass, so that it
// still catches the light.
void buildDais(NafModel& model, const StageMaterials& m)
{
    addPart(model, m.floor,
            lathe({{0, stageBottom}, {76.8f, stageBottom}, {77.5f, -50.4f}, {77.5f, -49.8f}, {76.6f, -49.2f},
                   {75, -49.1f}, {74.2f, -49.5f}, {74, stageTop}, {0, stageTop}},
                  72),
            sharpCrease);
    for (float radius : {24.0f, 36.0f, 48.0f, 58.0f, 66.0f}) addPart(model, m.metal, floorRing(radius), smoothCrease);
    for (int k = 0; k < 24; ++k) {
        const float angle = 2 * pi * (static_cast<float>(k) + 0.5f) / 24;
        addPart(model, m.brass, placed(ball(0.9f, 6), {71 * std::cos(angle), stageTop, 71 * std::sin(angle)}), 180);
    }
}

// The turtle sits on the low orbit's centre, so that shot always has it in
// the middle of the picture, whichever way it faces. The orbit circles it at
// 25 at eye height and the rise leaves that circle climbing forwards, so
// the turtle keeps low and narrows upwards (a shell, a key on top).
constexpr float turtleHeading = -30 * degrees;  // towards the front right
constexpr float turtleScale = 0.8f;             // of the sizes below, about its plastron's centre

void buildTurtle(NafModel& model, const StageMaterials& m)
{
    const Rotation turn = Rotation::aboutY(turtleHeading);
    const Vector3 at{lowOrbitCentre.x, 0, lowOrbitCentre.z};
    const auto add = [&](int material, NafMesh part, float crease) {
        for (NafVertex& v : part.vertices) {
            v.x *= turtleScale;
            v.y = stageTop + (v.y - stageTop) * turtleScale;
            v.z *= turtleScale;
        }
        movePart(part, turn, at);
        addPart(model, material, std::move(part), crease);
    };
    // Shell, flattened underneath into the plastron; the local front is -z.
    constexpr float plastron = -47.3f;
    const Vector3 shellRadii{10.5f, 6.8f, 12.5f};
    const Vector3 shellCentre{0, -46.3f, 0};
    NafMesh shell = placed(superellipsoid(shellRadii, 0.75f, 0.85f, 24, 12), shellCentre);
    for (NafVertex& v : shell.vertices) v.y = std::max(v.y, plastron);
    add(m.metal, std::move(shell), sharpCrease);
    add(m.brass,
        pipe([](float s) { return Vector3(10.6f * std::cos(2 * pi * s), -47.1f, 12.6f * std::sin(2 * pi * s)); }, 0.6f,
             0.6f, 6, 48, true),
        smoothCrease);
    // Brass studs on the plates of the shell, in two rings.
    for (int ring = 0; ring < 2; ++ring) {
        const int count = ring == 0 ? 10 : 6;
        const float latitude = ring == 0 ? 0.45f : 0.95f;
        for (int k = 0; k < count; ++k) {
            const float longitude = 2 * pi * (static_cast<float>(k) + 0.5f * static_cast<float>(ring)) / count;
            add(m.brass, placed(ball(0.8f, 6), superellipsoidPoint(shellRadii, 0.75f, 0.85f, latitude, longitude) + shellCentre),
                180);
        }
    }
    // Head on a short neck, glowing eyes.
    add(m.metal, capsule({0, -46.2f, -9.5f}, {0, -45.6f, -13.5f}, 2.3f, 2, 10, 3, {0, 1, 0}), smoothCrease);
    add(m.metal, placed(superellipsoid({3.3f, 2.8f, 4.2f}, 0.8f, 0.9f, 16, 8), {0, -45.3f, -15.5f}), smoothCrease);
    mirrored([&](float side) {
        add(m.glow, placed(ball(0.95f, 10), {1.9f * side, -44.6f, -17.4f}), smoothCrease);
        add(m.pupil, placed(ball(0.45f, 8), {2.05f * side, -44.5f, -18.2f}), smoothCrease);
        // Stubby legs, the soles just into the dais.
        for (float z : {-7.5f, 7.0f}) {
            add(m.metal, capsule({7.2f * side, -47.4f, z}, {9.6f * side, -49.5f, z * 1.25f}, 2.0f, 1.3f, 8, 3, {0, 0, 1}),
                smoothCrease);
        }
    });
    add(m.metal, capsule({0, -46.8f, 12.5f}, {0, -47.8f, 15.5f}, 1.2f, 0.4f, 6, 3, {0, 1, 0}), smoothCrease);
    // The winding key.
    add(m.brass, capsule({0, -39.9f, 0}, {0, -38.0f, 0}, 0.6f, 0.6f, 8, 2, {0, 0, 1}), smoothCrease);
    add(m.brass,
        pipe([](float s) { return Vector3(1.8f * std::cos(2 * pi * s), -36.8f + 1.2f * std::sin(2 * pi * s), 0); }, 0.4f,
             0.4f, 6, 24, true, {0, 0, 1}),
        smoothCrease);
}

// A lantern hanging from `hook`: a glowing glass in a cage under a cap.
void buildLantern(NafModel& model, const StageMaterials& m, const Vector3& hook)
{
    const Vector3 cap = hook - Vector3(0, 4.2f, 0);
    addPart(model, m.metal, capsule(hook + Vector3(0, 0.4f, 0), cap, 0.35f, 0.35f, 6, 2, {0, 0, 1}), smoothCrease);
    addPart(model, m.metal, placed(lathe({{0, -2.8f}, {4.2f, -2.8f}, {4.2f, -2.2f}, {1.0f, 0}, {0, 0}}, 16), cap),
            sharpCrease);
    const Vector3 glass = cap - Vector3(0, 7.0f, 0);
    addPart(model, m.glow, placed(superellipsoid({2.4f, 3.8f, 2.4f}, 0.8f, 1, 12, 8), glass), smoothCrease);
    for (int k = 0; k < 4; ++k) {
        const float angle = pi / 4 + pi / 2 * static_cast<float>(k);
        const Vector3 post = glass + Vector3(2.9f * std::cos(angle), 0, 2.9f * std::sin(angle));
        addPart(model, m.metal, capsule(post - Vector3(0, 4.2f, 0), post + Vector3(0, 4.4f, 0), 0.4f, 0.4f, 6, 2, {0, 0, 1}),
                smoothCrease);
    }
    addPart(model, m.brass, placed(band(3.4f, 1.3f, 16), glass - Vector3(0, 4.8f, 0)), sharpCrease);
    addPart(model, m.brass, placed(ball(0.8f, 8), glass - Vector3(0, 6.2f, 0)), smoothCrease);
}

// A lamp standard at each front corner of the dais, outside the rise's
// reach, its crook reaching outwards with a lantern hung from it. The dolly
// up Grumbolt's right side looks along x = 60 to 69 from 60 to 80 in front,
// so it climbs the right lamp's post, past its gauge, to the crook; the high
// cut at (85, 80, -90) looks down on the lantern.
constexpr Vector3 lampFoot{62, stageTop, -38};
constexpr float crookReach = 17, crookTop = 66, crookRadius = 5.5f;

void buildLamps(NafModel& model, const StageMaterials& m)
{
    mirrored([&](float side) {
        const Vector3 foot{lampFoot.x * side, lampFoot.y, lampFoot.z};
        addPart(model, m.metal,
                placed(lathe({{0, 0}, {5.5f, 0}, {5.5f, 1.5f}, {4.2f, 2.2f}, {3.2f, 4}, {2.2f, 5.5f}, {0, 5.5f}}, 16),
                       foot),
                sharpCrease);
        // The post, bending over into the crook, which runs out level.
        const Vector3 start = foot + Vector3(0, 2.5f, 0);  // its round end inside the base
        const float straight = crookTop - crookRadius - start.y;
        const float bend = 0.5f * pi * crookRadius, run = crookReach - crookRadius;
        const float length = straight + bend + run;
        const Vector3 centre = start + Vector3(crookRadius * side, straight, 0);
        addPart(model, m.metal,
                pipe(
                    [&](float s) {
                        const float l = s * length;
                        if (l < straight) return start + Vector3(0, l, 0);
                        if (l < straight + bend) {
                            const float a = (l - straight) / crookRadius;
                            return centre + Vector3(-crookRadius * std::cos(a) * side, crookRadius * std::sin(a), 0);
                        }
                        return centre + Vector3((l - straight - bend) * side, crookRadius, 0);
                    },
                    1.3f, 0.9f, 10, 48, false, {0, 0, 1}),
                smoothCrease);
        for (float y : {30.0f, 60.0f, 90.0f}) addPart(model, m.brass, placed(band(1.9f, 1.6f, 12), foot + Vector3(0, y, 0)), sharpCrease);
        buildDial(model, m, foot + Vector3(0, 75, -1.4f), 2.8f, 1.0f, {-0.5f * side});
        buildLantern(model, m, foot + Vector3(crookReach * side, crookTop - stageTop - 0.9f, 0));
    });
}

// Organ pipes on an arc behind Grumbolt: towering over his head behind his
// left shoulder, where the close-up of his head looks past it (they fill
// the top of that shot, which holds for a whole order), and low towards
// his right, where the high cuts look down at his back over them.
constexpr float organFrom = 58 * degrees, organTo = 168 * degrees;
constexpr int organPipes = 26;
constexpr float organRadius = 64.5f;  // of the wind chest the pipes stand in

float pipeTop(float angle)
{
    const float s = (angle - organFrom) / (organTo - organFrom);
    return -35 + 160 * std::pow(std::max(0.0f, std::sin(pi * s)), 0.8f);
}

// A point on the organ's arc at `angle`, height y.
Vector3 onOrganArc(float angle, float y) { return {organRadius * std::cos(angle), y, organRadius * std::sin(angle)}; }

void buildOrgan(NafModel& model, const StageMaterials& m)
{
    for (int k = 0; k < organPipes; ++k) {
        const float angle = organFrom + (organTo - organFrom) * static_cast<float>(k) / (organPipes - 1);
        const float reach = k % 2 ? 67.0f : 62.0f;
        const Vector3 foot{reach * std::cos(angle), 0, reach * std::sin(angle)};
        const float top = pipeTop(angle), height = top - stageTop;
        const float r = 1.6f + 0.012f * height;
        addPart(model, m.metal,
                placed(lathe({{0, stageTop}, {0.45f * r, stageTop}, {r, stageTop + 6}, {r, top - 0.6f}, {0.8f * r, top},
                              {0, top}},
                             12),
                       foot),
                smoothCrease);
        // The mouth, a third of the way up, and a band at the top.
        for (float y : {stageTop + 6 + 0.25f * height, top - 2.5f}) {
            addPart(model, m.brass, placed(band(r + 0.35f, 1.2f, 12), foot + Vector3(0, y, 0)), sharpCrease);
        }
    }
    // The wind chest they stand in.
    addPart(model, m.metal,
            pipe([](float s) { return onOrganArc(organFrom - 2 * degrees + (organTo - organFrom + 4 * degrees) * s, -46.5f); },
                 3.6f, 3.6f, 8, 40, false),
            smoothCrease);
}

// The boiler that blows the organ, beside Grumbolt's staff: the dolly up his
// right side and the high cut beside it look past the lamp at it, and the
// high cut behind him sees it just past the staff.
constexpr Vector3 boilerFoot{68, stageTop, 2};

void buildBoiler(NafModel& model, const StageMaterials& m)
{
    const Vector3 foot = boilerFoot;
    addPart(model, m.metal,
            placed(lathe({{0, 0}, {9, 0}, {9, 2}, {8, 3}, {8, 72}, {7.3f, 77}, {5.4f, 80.5f}, {3.0f, 82}, {0, 82}}, 24), foot),
            smoothCrease);
    for (float y : {10.0f, 40.0f, 68.0f}) addPart(model, m.brass, placed(band(8.5f, 1.8f, 24), foot + Vector3(0, y, 0)), sharpCrease);
    // The firebox door glowing at the front, a gauge above it, the chimney.
    buildDial(model, m, foot + Vector3(0, 20, -7.4f), 4.6f, 1.6f, {});
    buildDial(model, m, foot + Vector3(0, 54, -7.4f), 3.0f, 1.4f, {0.6f});
    addPart(model, m.metal,
            placed(lathe({{0, 80}, {3, 80}, {3, 114}, {4.2f, 119}, {4.4f, 122.3f}, {0, 122.3f}}, 16), foot), smoothCrease);
    addPart(model, m.brass, placed(band(3.5f, 1.4f, 16), foot + Vector3(0, 100, 0)), sharpCrease);
    // The steam pipe round to the organ's wind chest.
    const float from = std::atan2(foot.z, foot.x), to = organFrom - 2 * degrees;
    addPart(model, m.metal,
            pipe([&](float s) { return onOrganArc(from + (to - from) * s, -44.0f - 2.5f * s); }, 1.6f, 1.6f, 8, 24, false),
            smoothCrease);
}

// A long-case clock on the dais's right edge, turned towards the middle of
// the front: the dolly up Grumbolt's right side rises to its dial, the
// high cut at (85, 80, -90) looks down at its hood and level at its bell.
constexpr Vector3 clockFoot{74, stageTop, -14};
constexpr float clockTurn = -25 * degrees;

void buildClock(NafModel& model, const StageMaterials& m)
{
    const Rotation turn = Rotation::aboutY(clockTurn);
    const auto at = [&](const Vector3& local) { return clockFoot + turn.apply(local); };
    const auto block = [&](int material, const Vector3& half, const Vector3& centre) {
        addPart(model, material, placed(box(half, 6), at(centre), turn), sharpCrease);
    };
    block(m.metal, {6.5f, 4, 4.6f}, {0, 4, 0});
    block(m.metal, {5, 41, 3.6f}, {0, 49, 0});
    block(m.brass, {5.6f, 1, 4.2f}, {0, 8.6f, 0});
    block(m.metal, {6.6f, 11, 4.6f}, {0, 101, 0});
    block(m.brass, {7.2f, 1, 5.2f}, {0, 90.4f, 0});
    block(m.brass, {7.2f, 1, 5.2f}, {0, 112.6f, 0});
    // The crest over the hood, and on it a bell in an open cupola with a
    // spire: it stands into the dark over the stage that the high cuts see.
    addPart(model, m.metal, placed(superellipsoid({6, 6, 4}, 0.6f, 0.4f, 16, 8), at({0, 113, 0}), turn), sharpCrease);
    block(m.brass, {7, 0.8f, 5}, {0, 119.5f, 0});
    for (float x : {-5.6f, 5.6f}) {
        for (float z : {-3.6f, 3.6f}) {
            addPart(model, m.metal, capsule(at({x, 120, z}), at({x, 142, z}), 0.7f, 0.7f, 6, 2, {1, 0, 0}), smoothCrease);
        }
    }
    addPart(model, m.brass,
            placed(lathe({{0, 123}, {4.6f, 123}, {4.2f, 124.5f}, {3.2f, 129}, {2.8f, 134}, {1.6f, 136}, {0, 136.6f}}, 16),
                   at({0, 0, 0}), turn),
            smoothCrease);
    addPart(model, m.brass, capsule(at({0, 136, 0}), at({0, 141, 0}), 0.5f, 0.5f, 6, 2, {1, 0, 0}), smoothCrease);
    addPart(model, m.metal, placed(superellipsoid({7.4f, 3.2f, 5.4f}, 0.5f, 0.5f, 16, 8), at({0, 143, 0}), turn), sharpCrease);
    addPart(model, m.brass, placed(lathe({{0, 145}, {2.2f, 145}, {0.3f, 163}, {0, 163}}, 12), at({0, 0, 0}), turn),
            smoothCrease);
    addPart(model, m.brass, placed(ball(1.3f, 8), at({0, 164, 0})), smoothCrease);
    // Dial in the hood, glowing pendulum window in the case, brass bob.
    buildDial(model, m, at({0, 101, -4.6f}), 5.4f, 0.8f, {0.9f, -2.2f}, turn);
    block(m.glow, {2.4f, 16, 0.3f}, {0, 58, -3.7f});
    addPart(model, m.brass, placed(lathe({{0, 0}, {2.2f, 0}, {2.2f, 0.6f}, {0, 0.6f}}, 16), at({0, 46, -4.3f}),
                                   turn.after(Rotation::aboutX(-pi / 2))),
            sharpCrease);
}

// The engine the boiler drives, off the dais's back right on a bed of its
// own (the hall's pedestal carries it): the high cuts at (85, 80, -90) look
// level out past the lamp and the clock, and its flywheel, face on, fills
// the lower half of their view. It keeps clear of the dolly up his right
// side, which passes in front of it, and of the room flight above it.
constexpr Vector3 wheelCentre{122, 10, 62};
constexpr float wheelRadius = 54, toothDepth = 3;
constexpr int wheelTeeth = 40;

// A toothed disc about the y axis, `half` thick on each side: four lathe
// sides per tooth, two out and two in.
NafMesh gear(float radius, float depth, int teeth, float half)
{
    const int sides = 4 * teeth;
    return lathe({{0, -half}, {radius, -half}, {radius, half}, {0, half}}, sides, [=](float angle) {
        const int k = static_cast<int>(std::lround(angle * static_cast<float>(sides) / (2 * pi)));
        return k % 4 < 2 ? 1 + depth / radius : 1.0f;
    });
}

void buildEngine(NafModel& model, const StageMaterials& m)
{
    const Vector3& c = wheelCentre;
    const float bedTop = engineBedCentre.y + engineBedHalf.y;
    addPart(model, m.metal, placed(box(engineBedHalf, 16), engineBedCentre), sharpCrease);
    addPart(model, m.brass, placed(box(engineBedHalf + Vector3(1, -3.4f, 1), 16), {engineBedCentre.x, bedTop - 0.4f, engineBedCentre.z}),
            sharpCrease);
    // The flywheel: toothed brass disc, a rolled rim, six spokes and a hub.
    const Rotation faceOn = Rotation::aboutX(pi / 2);  // the lathe's axis along z
    addPart(model, m.brass, placed(gear(wheelRadius, toothDepth, wheelTeeth, 1.6f), c, faceOn), sharpCrease);
    addPart(model, m.metal,
            pipe([&](float s) { return c + Vector3(0.9f * wheelRadius * std::cos(2 * pi * s), 0.9f * wheelRadius * std::sin(2 * pi * s), 0); },
                 3.2f, 3.2f, 8, 96, true, {0, 0, 1}),
            smoothCrease);
    for (int k = 0; k < 6; ++k) {
        const float a = 2 * pi * (static_cast<float>(k) + 0.25f) / 6;
        const Vector3 out{std::cos(a), std::sin(a), 0};
        addPart(model, m.metal, capsule(c + out * 8.0f, c + out * (0.88f * wheelRadius), 3.0f, 2.2f, 8, 3, {0, 0, 1}),
                smoothCrease);
    }
    addPart(model, m.metal, placed(lathe({{0, -4}, {9, -4}, {9, 4}, {0, 4}}, 20), c, faceOn), smoothCrease);
    // Axle in two A-frame standards with brass bearings.
    addPart(model, m.metal, capsule(c - Vector3(0, 0, 18), c + Vector3(0, 0, 13), 2.6f, 2.6f, 10, 2, {0, 1, 0}),
            smoothCrease);
    for (float dz : {-8.0f, 8.0f}) {
        const Vector3 bearing = c + Vector3(0, 0, dz);
        for (float dx : {-30.0f, 30.0f}) {
            addPart(model, m.metal, capsule({c.x + dx, bedTop, bearing.z}, bearing - Vector3(0, 5, 0), 2.8f, 2.0f, 8, 3, {0, 0, 1}),
                    smoothCrease);
        }
        addPart(model, m.brass, placed(box({6, 5, 3}, 4), bearing), sharpCrease);
    }
    // Crank at the front end, the connecting rod to the cylinder's crosshead.
    const Vector3 crankPin = c + Vector3(-13, 6, -20);
    addPart(model, m.brass, capsule(c - Vector3(0, 0, 20), crankPin, 3.6f, 2.4f, 8, 2, {0, 0, 1}), sharpCrease);
    const Vector3 crosshead{c.x - 48, c.y - 2, c.z - 20};
    addPart(model, m.metal, capsule(crankPin, crosshead, 1.8f, 1.5f, 8, 6, {0, 1, 0}), smoothCrease);
    const Rotation alongX = Rotation::aboutZ(pi / 2);  // the lathe's axis along x
    const Vector3 cylinder = crosshead + Vector3(-14, 0, 0);
    addPart(model, m.metal,
            placed(lathe({{0, -12}, {7.5f, -12}, {7.5f, -10}, {6.5f, -9}, {6.5f, 9}, {7.5f, 10}, {7.5f, 12}, {0, 12}}, 20),
                   cylinder, alongX),
            sharpCrease);
    addPart(model, m.brass, capsule(crosshead - Vector3(4, 0, 0), crosshead, 1.2f, 1.2f, 6, 2, {0, 1, 0}), smoothCrease);
    // Its saddle stands on the dais.
    addPart(model, m.metal,
            placed(box({9, 0.5f * (cylinder.y - 7 - stageTop), 5}, 6), {cylinder.x, 0.5f * (cylinder.y - 7 + stageTop), cylinder.z}),
            sharpCrease);
    // Steam from the boiler's shoulder down to the cylinder's valve chest.
    const Vector3 from = boilerFoot + Vector3(7, 62, 3), to = cylinder + Vector3(0, 7, 0);
    addPart(model, m.brass,
            pipe([&](float s) { return lerpOf(lerpOf(from, from + Vector3(8, 0, 20), s), lerpOf(from + Vector3(8, 0, 20), to, s), s); },
                 1.5f, 1.5f, 8, 24, false),
            smoothCrease);
    buildDial(model, m, cylinder + Vector3(-12.5f, 0, 0), 3.2f, 1.0f, {0.4f}, Rotation::aboutY(pi / 2));
    // Two steam receivers behind it, their domes just over the wheel.
    for (const Vector3& foot : {Vector3(c.x - 22, bedTop, c.z + 40), Vector3(c.x + 40, bedTop, c.z + 34)}) {
        addPart(model, m.metal,
                placed(lathe({{0, 0}, {10, 0}, {10, 86}, {8.5f, 100}, {5, 106}, {0, 107.5f}}, 24), foot), smoothCrease);
        for (float y : {12.0f, 50.0f, 84.0f}) addPart(model, m.brass, placed(band(10.4f, 2, 24), foot + Vector3(0, y, 0)), sharpCrease);
    }
}

}  // namespace

void buildGrumboltStage(NafModel& model, const StageMaterials& materials)
{
    buildDais(model, materials);
    buildTurtle(model, materials);
    buildLamps(model, materials);
    buildOrgan(model, materials);
    buildBoiler(model, materials);
    buildClock(model, materials);
    buildEngine(model, materials);
}
