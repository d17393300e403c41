// Grumbolt's hall: boxes, lathes and swept mouldings placed round the flight
// path of the room scene (the pillars stand where it leaves them room).
// Depends on mesh_builder.h.
#include "tools/modelgen/room_model.h"

#include <cmath>
#include <iterator>

#include "tools/modelgen/flight_paths.h"
#include "tools/modelgen/grumbolt_stage.h"
#include "tools/modelgen/mesh_builder.h"

namespace {

enum RoomMaterial { stone, lightTile, darkTile, ceiling, marble, bronze, door };

// Cool teal stone against the warm bronze of the character; the
// sphere-mapped room picture multiplies all of them.
// Ambient, diffuse, specular, shininess, in RoomMaterial order.
constexpr NafMaterial roomMaterials[] = {
    {{0.18f, 0.21f, 0.21f, 1}, {0.56f, 0.62f, 0.61f, 1}, {0.10f, 0.10f, 0.10f, 1}, 8},  // stone walls, skirting, cornice
    {{0.22f, 0.21f, 0.19f, 1}, {0.74f, 0.71f, 0.64f, 1}, {0.35f, 0.35f, 0.33f, 1}, 30},  // light floor tiles, polished
    {{0.08f, 0.10f, 0.11f, 1}, {0.26f, 0.31f, 0.33f, 1}, {0.35f, 0.35f, 0.33f, 1}, 30},  // dark floor tiles
    {{0.14f, 0.17f, 0.18f, 1}, {0.42f, 0.49f, 0.50f, 1}, {0.05f, 0.05f, 0.05f, 1}, 4},  // ceiling and beams
    {{0.25f, 0.25f, 0.24f, 1}, {0.84f, 0.83f, 0.78f, 1}, {0.50f, 0.50f, 0.48f, 1}, 40},  // marble pillars and plinth
    {{0.25f, 0.17f, 0.08f, 1}, {0.80f, 0.58f, 0.32f, 1}, {0.90f, 0.72f, 0.45f, 1}, 55},  // bronze trim
    {{0.05f, 0.07f, 0.08f, 1}, {0.16f, 0.23f, 0.25f, 1}, {0.20f, 0.22f, 0.22f, 1}, 16},  // door leaves, dark teal wood
};

constexpr float flatCrease = 35;
constexpr float roundCrease = 60;
constexpr float tileSize = 128;
constexpr float pillarRing = 250;                           // distance of the free pillars from the centre
constexpr float pillarAngles[] = {75, 165, 255, 345};       // degrees; clear of the flight
constexpr float pilasterOffsets[] = {-320, 320};            // along each wall
constexpr float beamOffsets[] = {-384, -128, 128, 384};
constexpr float cornerColumn = 600;

Vector3 absOf(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// A wall seen from the room: `along` runs left to right, `inward` into the room.
struct Wall {
    Vector3 centre, along, inward;

    // a along the wall, height y, d out from its face.
    Vector3 at(float a, float y, float d) const { return centre + along * a + Vector3(0, y, 0) + inward * d; }
    // Half extents of a box lying on the wall.
    Vector3 half(float a, float y, float d) const { return absOf(along) * a + Vector3(0, y, 0) + absOf(inward) * d; }
};

constexpr Wall walls[] = {
    {{0, 0, -roomHalfWidth}, {1, 0, 0}, {0, 0, 1}},
    {{roomHalfWidth, 0, 0}, {0, 0, 1}, {-1, 0, 0}},
    {{0, 0, roomHalfWidth}, {-1, 0, 0}, {0, 0, -1}},
    {{-roomHalfWidth, 0, 0}, {0, 0, -1}, {1, 0, 0}},
};

// Flat rectangle in a plane, gridded, facing `toward`.
NafMesh panel(const Vector3& corner, const Vector3& edgeA, const Vector3& edgeB, int na, int nb, const Vector3& toward)
{
    NafMesh part = gridSurface(na, nb, {}, [&](int i, int j) {
        return corner + edgeA * (static_cast<float>(i) / na) + edgeB * (static_cast<float>(j) / nb);
    });
    orientToward(part, toward);
    return part;
}

void buildShell(NafModel& model)
{
    const Vector3 centre{0, 0, 0};
    const float size = 2 * roomHalfWidth;
    const int tiles = static_cast<int>(size / tileSize);
    for (int i = 0; i < tiles; ++i) {
        for (int j = 0; j < tiles; ++j) {
            const Vector3 corner{-roomHalfWidth + tileSize * i, roomFloor, -roomHalfWidth + tileSize * j};
            addPart(model, (i + j) % 2 ? darkTile : lightTile,
                    panel(corner, {tileSize, 0, 0}, {0, 0, tileSize}, 2, 2, centre), flatCrease);
        }
    }
    addPart(model, ceiling,
            panel({-roomHalfWidth, roomCeiling, -roomHalfWidth}, {size, 0, 0}, {0, 0, size}, 20, 20, centre),
            flatCrease);
    for (const Wall& wall : walls) {
        const Vector3 corner = wall.at(-roomHalfWidth, roomFloor, 0);
        addPart(model, stone, panel(corner, wall.along * size, {0, roomCeiling - roomFloor, 0}, 20, 5, centre),
                flatCrease);
        // Skirting and cornice.
        addPart(model, stone, placed(box(wall.half(roomHalfWidth, 7, 4), 64), wall.at(0, roomFloor + 7, 4)), flatCrease);
        addPart(model, stone, placed(box(wall.half(roomHalfWidth, 9, 7), 64), wall.at(0, roomCeiling - 9, 7)),
                flatCrease);
    }
    for (float offset : beamOffsets) {
        addPart(model, ceiling, placed(box({roomHalfWidth, 7, 12}, 64), {0, roomCeiling - 7, offset}), flatCrease);
        addPart(model, ceiling, placed(box({12, 7, roomHalfWidth}, 64), {offset, roomCeiling - 7, 0}), flatCrease);
    }
}

// An arched double door with a round bronze moulding, keystone and knockers.
void buildDoor(NafModel& model, const Wall& wall)
{
    constexpr float halfWidth = 75, springing = 30;  // the arch starts at this height
    const float archTop = springing + halfWidth;
    const auto top = [&](float a) { return springing + std::sqrt(std::fmax(0.0f, halfWidth * halfWidth - a * a)); };

    NafMesh leaves = gridSurface(12, 16, {}, [&](int i, int j) {
        const float a = halfWidth * (2 * static_cast<float>(i) / 12 - 1);
        const float y = roomFloor + (top(a) - roomFloor) * static_cast<float>(j) / 16;
        return wall.at(a, y, 1.5f);
    });
    orientToward(leaves, Vector3());
    addPart(model, door, leaves, flatCrease);

    // The moulding's round ends rest on the floor, hidden in two foot blocks.
    constexpr float moulding = 6;
    const float foot = roomFloor + moulding;
    const float jamb = springing - foot, arc = pi * halfWidth;
    const float outline = 2 * jamb + arc;
    TubeOptions frame;
    frame.sides = 8;
    frame.rings = 56;
    frame.reference = wall.inward;
    addPart(model, bronze,
            sweptTube(
                [&](float s) {
                    const float l = s * outline;
                    if (l < jamb) return wall.at(-halfWidth, foot + l, 4);
                    if (l < jamb + arc) {
                        const float angle = pi - (l - jamb) / halfWidth;
                        return wall.at(halfWidth * std::cos(angle), springing + halfWidth * std::sin(angle), 4);
                    }
                    return wall.at(halfWidth, springing - (l - jamb - arc), 4);
                },
                [](float, float) { return moulding; }, frame),
            roundCrease);
    for (float a : {-halfWidth, halfWidth}) {
        addPart(model, bronze, placed(box(wall.half(10, 10, 9), 10), wall.at(a, roomFloor + 10, 7)), flatCrease);
    }
    addPart(model, bronze, placed(box(wall.half(9, 13, 7), 8), wall.at(0, archTop + 2, 5)), flatCrease);
    addPart(model, bronze, capsule(wall.at(0, roomFloor + 1.8f, 2.5f), wall.at(0, archTop - 2, 2.5f), 1.8f, 1.8f, 8, 24, wall.inward),
            roundCrease);
    for (float a : {-12.0f, 12.0f}) {
        TubeOptions ring;
        ring.sides = 8;
        ring.rings = 20;
        ring.loop = true;
        ring.reference = wall.inward;
        addPart(model, bronze,
                sweptTube([&](float s) { return wall.at(a + 6 * std::cos(2 * pi * s), -40 + 6 * std::sin(2 * pi * s), 5); },
                          [](float, float) { return 1.2f; }, ring),
                roundCrease);
    }
}

// A fluted column from floor to ceiling with bronze base and capital.
void buildPillar(NafModel& model, float x, float z)
{
    const Vector3 foot{x, 0, z};
    addPart(model, marble, placed(box({38, 8, 38}, 32), foot + Vector3(0, roomFloor + 8, 0)), flatCrease);
    addPart(model, bronze,
            placed(lathe({{0, -134}, {34, -134}, {34, -130}, {30, -126}, {28, -122}, {0, -122}}, 32), foot),
            roundCrease);
    std::vector<ProfilePoint> shaft{{0, -122}};
    constexpr int shaftPoints = 12;
    for (int k = 0; k <= shaftPoints; ++k) {
        const float s = static_cast<float>(k) / shaftPoints;
        const float bulge = 2 * s - 1;
        shaft.push_back({26 - 2.5f * bulge * bulge, -122 + 240 * s});
    }
    shaft.push_back({0, 118});
    addPart(model, marble,
            placed(lathe(shaft, 40, [](float angle) { return 1 + 0.04f * std::cos(10 * angle); }), foot), roundCrease);
    addPart(model, bronze,
            placed(lathe({{0, 118}, {28, 118}, {30, 122}, {34, 127}, {36, 132}, {0, 132}}, 32), foot), roundCrease);
    addPart(model, marble, placed(box({40, 9, 40}, 32), foot + Vector3(0, roomCeiling - 9, 0)), flatCrease);
}

void buildPilaster(NafModel& model, const Wall& wall, float a)
{
    addPart(model, marble, placed(box(wall.half(25, 150, 7), 50), wall.at(a, 0, 7)), flatCrease);
    addPart(model, bronze, placed(box(wall.half(30, 6, 10), 30), wall.at(a, roomCeiling - 24, 10)), flatCrease);
    addPart(model, bronze, placed(box(wall.half(30, 8, 10), 30), wall.at(a, roomFloor + 22, 10)), flatCrease);
}

// The stepped round plinth the character's dais (part of the character's
// model, 77.5 in radius) stands on, top at roomPlinthTop.
void buildPlinth(NafModel& model)
{
    constexpr float column = 58;
    addPart(model, marble, lathe({{0, -150}, {98, -150}, {98, -140}, {0, -140}}, 64), flatCrease);
    addPart(model, marble, lathe({{0, -140}, {86, -140}, {86, -130}, {0, -130}}, 64), flatCrease);
    addPart(model, bronze, lathe({{0, -130}, {74, -130}, {74, -126}, {0, -126}}, 64), flatCrease);
    addPart(model, marble,
            lathe({{0, -126}, {66, -126}, {62, -121}, {column, -112}, {column, -90}, {column, -68}, {62, -62}, {68, -59},
                   {72, -57}, {0, -57}},
                  64),
            roundCrease);
    addPart(model, bronze,
            lathe({{0, -57}, {74, -57}, {75, -56}, {75, -51.5f}, {74, roomPlinthTop}, {0, roomPlinthTop}}, 64),
            roundCrease);
    // Name plate facing the end of the room flight, which closes in on it.
    const Vector3& end = roomFlightPoints[std::size(roomFlightPoints) - 1];
    const float facing = std::atan2(end.x, end.z);
    const Rotation turn = Rotation::aboutY(facing);
    NafMesh plate = box({18, 9, 1.5f}, 6);
    movePart(plate, turn, turn.apply({0, 0, column + 0.3f}) + Vector3(0, -92, 0));
    addPart(model, bronze, plate, flatCrease);
    // The pedestal under the character's engine bed, from the floor up to the
    // bed's underside, with a bronze band under its top like the plinth's.
    const float bedBottom = engineBedCentre.y - engineBedHalf.y;
    const float height = bedBottom - roomFloor;
    const Vector3 foot{engineBedCentre.x, roomFloor, engineBedCentre.z};
    addPart(model, marble, placed(box({engineBedHalf.x - 2, 0.5f * height - 3, engineBedHalf.z - 2}, 32), foot + Vector3(0, 0.5f * height - 3, 0)),
            flatCrease);
    addPart(model, bronze, placed(box({engineBedHalf.x - 1, 3, engineBedHalf.z - 1}, 32), foot + Vector3(0, height - 3, 0)), flatCrease);
    addPart(model, marble, placed(box({engineBedHalf.x + 4, 4, engineBedHalf.z + 4}, 32), foot + Vector3(0, 4, 0)), flatCrease);
}

// A bronze ring hung from the ceiling above the plinth.
void buildRing(NafModel& model)
{
    constexpr float radius = 120, height = 128;
    TubeOptions ring;
    ring.sides = 10;
    ring.rings = 96;
    ring.loop = true;
    addPart(model, bronze,
            sweptTube([](float s) { return Vector3(radius * std::cos(2 * pi * s), height, radius * std::sin(2 * pi * s)); },
                      [](float, float) { return 3.5f; }, ring),
            roundCrease);
    for (int k = 0; k < 6; ++k) {
        const float angle = 2 * pi * static_cast<float>(k) / 6;
        const Vector3 at{radius * std::cos(angle), height, radius * std::sin(angle)};
        addPart(model, bronze, capsule(at, at + Vector3(0, roomCeiling - height - 1.2f, 0), 1.2f, 1.2f, 8, 4, {1, 0, 0}),
                roundCrease);
    }
}

}  // namespace

NafModel buildRoomModel()
{
    NafModel model;
    model.materials.assign(std::begin(roomMaterials), std::end(roomMaterials));
    buildShell(model);
    for (const Wall& wall : walls) {
        buildDoor(model, wall);
        for (float a : pilasterOffsets) buildPilaster(model, wall, a);
    }
    for (float degrees : pillarAngles) {
        const float angle = degrees * pi / 180;
        buildPillar(model, pillarRing * std::cos(angle), pillarRing * std::sin(angle));
    }
    for (float x : {-cornerColumn, cornerColumn}) {
        for (float z : {-cornerColumn, cornerColumn}) buildPillar(model, x, z);
    }
    buildPlinth(model);
    buildRing(model);
    return model;
}
