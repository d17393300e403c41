// Grumbolt: superellipsoids, capsules and lathes assembled by hand, one mesh
// per material. Depends on mesh_builder.h.
#include "tools/modelgen/grumbolt_model.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "tools/modelgen/grumbolt_stage.h"
#include "tools/modelgen/mesh_builder.h"

namespace {

enum GrumboltMaterial { body, metal, eye, pupil, brass };

// Ambient, diffuse, specular, shininess, in GrumboltMaterial order.
constexpr NafMaterial grumboltMaterials[] = {
    // Warm bronze: the sphere-mapped bronze picture multiplies it.
    {{0.35f, 0.25f, 0.15f, 1}, {0.90f, 0.68f, 0.42f, 1}, {0.95f, 0.80f, 0.55f, 1}, 40},
    // Darkened, patinated metal for joints, boots and plates.
    {{0.12f, 0.13f, 0.12f, 1}, {0.42f, 0.45f, 0.40f, 1}, {0.55f, 0.60f, 0.55f, 1}, 25},
    // Eyes glow: strong warm ambient, so they stay bright away from the
    // light. The diffuse is pure white because the eyes are drawn last (see
    // meshOrder).
    {{0.95f, 0.85f, 0.45f, 1}, {1.00f, 1.00f, 1.00f, 1}, {1.00f, 1.00f, 1.00f, 1}, 90},
    {{0.02f, 0.02f, 0.02f, 1}, {0.06f, 0.05f, 0.05f, 1}, {0.80f, 0.80f, 0.80f, 1}, 100},
    // Polished brass for bolts, rivets, claws and the staff's nut.
    {{0.40f, 0.30f, 0.10f, 1}, {0.95f, 0.78f, 0.35f, 1}, {1.00f, 0.92f, 0.65f, 1}, 70},
};

// The meshes in drawing order. Drawn unlit, each mesh makes its diffuse the
// current colour, and the room scene draws its door pictures straight after
// the character without setting one: the last mesh must leave white.
constexpr GrumboltMaterial meshOrder[] = {metal, body, brass, pupil, eye};

constexpr float smoothCrease = 70;  // creases only where parts are meant to be sharp
constexpr float sharpCrease = 35;

// The room scene's low orbit circles (0, -45, -25) at radius 25, at ankle
// height, and comes round to (0, -45, 0) between the feet; its cuts look
// from (25, -45, 0) and (0, -45, 25). So the legs stand wide and slim, and
// all that rises above the flat toe plates (ankles, heel blocks) sits
// behind z = 2.5, outside that circle; the plates and claws stay low enough
// for the eye to pass over them.
void buildLegs(NafModel& model)
{
    mirrored([&](float side) {
        const float x = 14 * side;
        // Flat toe plate with three brass claws splayed forwards.
        addPart(model, metal, placed(superellipsoid({6.4f, 1.15f, 9.5f}, 0.3f, 0.6f, 16, 6), {x, -48.85f, -2}),
                sharpCrease);
        for (int k = -1; k <= 1; ++k) {
            const float spread = static_cast<float>(k) * 3.6f;
            addPart(model, brass,
                    capsule({x + spread, -48.85f, -9}, {x + 1.5f * spread, -48.85f, -14.5f}, 1.15f, 0.7f, 8, 3,
                            {0, 1, 0}),
                    smoothCrease);
        }
        // Heel block carrying the ankle, behind the orbit.
        addPart(model, metal, placed(superellipsoid({5.2f, 5.5f, 5.3f}, 0.45f, 0.55f, 16, 8), {x, -44.5f, 8.6f}),
                smoothCrease);
        addPart(model, metal, placed(ball(3.8f), {x, -39, 6.8f}), smoothCrease);
        addPart(model, body, capsule({x, -38, 6.5f}, {13.5f * side, -25, 2}, 3.4f, 4.4f, 10, 4, {0, 0, 1}),
                smoothCrease);
        addPart(model, metal, placed(ball(5), {13.5f * side, -24, 1.5f}), smoothCrease);
        addPart(model, body, capsule({13.5f * side, -23, 1.5f}, {10.5f * side, -7, 0}, 4.8f, 6.3f, 10, 4, {0, 0, 1}),
                smoothCrease);
    });
    addPart(model, metal, placed(superellipsoid({16, 7.5f, 11}, 0.6f, 0.8f, 16, 8), {0, -4, 0}), smoothCrease);
}

void buildTorso(NafModel& model)
{
    const Vector3 torsoRadii{20, 19, 15};
    const Vector3 torsoCentre{0, 17, 1};
    const float e1 = 0.75f, e2 = 0.85f;
    addPart(model, body, placed(superellipsoid(torsoRadii, e1, e2, 24, 12), torsoCentre), smoothCrease);
    addPart(model, body, placed(superellipsoid({15, 12, 10}, 0.9f, 0.9f, 16, 8), {0, 9, -4.5f}), smoothCrease);

    // Belt over the hips.
    TubeOptions belt;
    belt.sides = 6;
    belt.rings = 28;
    belt.loop = true;
    addPart(model, metal,
            sweptTube([](float s) { return Vector3(14.5f * std::cos(2 * pi * s), 1.5f, -2 + 12.5f * std::sin(2 * pi * s)); },
                      [](float, float) { return 1.8f; }, belt),
            smoothCrease);

    // Chest plate with a bolt in each corner.
    addPart(model, metal, placed(superellipsoid({10, 7, 2.5f}, 0.3f, 0.3f, 16, 8), {0, 22, -13.4f}), sharpCrease);
    for (float dy : {-5.0f, 5.0f}) {
        mirrored([&](float side) { addPart(model, brass, placed(ball(1.2f, 6), {8 * side, 22 + dy, -15.8f}), 180); });
    }

    // Rivets round the boiler, on its surface.
    const float rivetLatitude = std::asin(13.0f / 19.0f);
    for (int k = 0; k < 14; ++k) {
        const float phi = 2 * pi * static_cast<float>(k) / 14 - pi;
        const Vector3 at = superellipsoidPoint(torsoRadii, e1, e2, rivetLatitude, phi) + torsoCentre;
        addPart(model, brass, placed(ball(1.1f, 6), at), 180);
    }

    // Exhaust pipes on the back, and the neck.
    mirrored([&](float side) {
        addPart(model, metal, capsule({7 * side, 22, 14}, {8 * side, 44, 17}, 2.6f, 2.2f, 10, 4, {0, 0, 1}),
                smoothCrease);
        addPart(model, brass, placed(lathe({{0, 0}, {3.2f, 0}, {3.2f, 1.6f}, {0, 1.6f}}, 12), {8 * side, 42, 16.9f},
                                     Rotation::aboutX(0.13f)),
                sharpCrease);
    });
    addPart(model, metal, capsule({0, 35, 0}, {0, 43, 0}, 6.5f, 6.5f, 12, 2, {0, 0, 1}), smoothCrease);
}

void buildArms(NafModel& model)
{
    mirrored([&](float side) {
        addPart(model, metal, placed(ball(7.5f), {22 * side, 30, 1}), smoothCrease);
        addPart(model, body, placed(superellipsoid({9, 4.5f, 9}, 0.6f, 0.9f, 16, 8), {23 * side, 35, 1}),
                smoothCrease);
    });

    // Left arm hangs, its three-clawed hand loose by the hip.
    const Vector3 leftShoulder{-24, 28, 1}, leftElbow{-29.5f, 12, -1.5f}, leftWrist{-31, -4, -6};
    addPart(model, body, capsule(leftShoulder, leftElbow, 4.5f, 4, 10, 4, {0, 0, 1}), smoothCrease);
    addPart(model, metal, placed(ball(4.8f), leftElbow), smoothCrease);
    addPart(model, body, capsule(leftElbow, leftWrist, 4.2f, 5.5f, 10, 4, {0, 0, 1}), smoothCrease);
    addPart(model, metal, placed(superellipsoid({5, 6, 5}, 0.8f, 0.8f, 12, 6), {-31.5f, -9, -6.5f}), smoothCrease);
    for (int k = 0; k < 3; ++k) {
        const float angle = 2 * pi * static_cast<float>(k) / 3 + 0.5f;
        const Vector3 root{-31.5f + 3 * std::cos(angle), -13, -6.5f + 3 * std::sin(angle)};
        const Vector3 tip{-31.5f + 3.8f * std::cos(angle), -18.5f, -6.5f + 3.8f * std::sin(angle)};
        addPart(model, brass, capsule(root, tip, 1.5f, 0.8f, 6, 3, {0, 0, 1}), smoothCrease);
    }

    // Right arm reaches out to the staff.
    const Vector3 rightShoulder{24, 28, 1}, rightElbow{34, 15, -2.5f}, rightWrist{45, 8, -7.5f};
    addPart(model, body, capsule(rightShoulder, rightElbow, 4.5f, 4, 10, 4, {0, 0, 1}), smoothCrease);
    addPart(model, metal, placed(ball(4.8f), rightElbow), smoothCrease);
    addPart(model, body, capsule(rightElbow, rightWrist, 4.2f, 5.5f, 10, 4, {0, 0, 1}), smoothCrease);
    addPart(model, metal, placed(superellipsoid({5.5f, 5, 5}, 0.8f, 0.8f, 12, 6), {48.5f, 8.5f, -7}), smoothCrease);
    for (float y : {5.5f, 8.5f, 11.5f}) {
        addPart(model, brass, capsule({47.5f, y, -10.8f}, {54.5f, y, -10}, 1.3f, 1.1f, 6, 3, {0, 1, 0}), smoothCrease);
    }
}

void buildStaff(NafModel& model)
{
    const float x = 52, z = -8;
    addPart(model, metal, capsule({x, -48.4f, z}, {x, 58, z}, 1.6f, 1.6f, 10, 6, {0, 0, 1}), smoothCrease);
    for (float y : {-30.0f, 30.0f}) {
        addPart(model, brass, placed(lathe({{0, -1}, {2.3f, -1}, {2.3f, 1}, {0, 1}}, 12), {x, y, z}), sharpCrease);
    }
    addPart(model, brass, placed(hexNut(7, 0, 7), {x, 58, z}), sharpCrease);
    addPart(model, brass, capsule({x, 65, z}, {x, 67.6f, z}, 2.6f, 2.6f, 12, 2, {0, 0, 1}), smoothCrease);
}

void buildHead(NafModel& model)
{
    addPart(model, body, placed(superellipsoid({14, 11.5f, 12}, 0.7f, 0.65f, 24, 12), {0, 55, -1}), smoothCrease);
    // Heavy underbite with two tusks.
    addPart(model, body, placed(superellipsoid({12.5f, 4.5f, 10}, 0.6f, 0.8f, 16, 8), {0, 45.5f, -4}),
            smoothCrease);
    mirrored([&](float side) {
        addPart(model, brass, capsule({7 * side, 47, -12.5f}, {7.8f * side, 51.5f, -13.6f}, 1.5f, 0.6f, 8, 3, {0, 0, 1}),
                smoothCrease);
        addPart(model, eye, placed(ball(3.6f), {5.2f * side, 57.5f, -11.3f}), smoothCrease);
        addPart(model, pupil, placed(ball(1.5f, 10), {5.2f * side, 57.5f, -14.5f}), smoothCrease);
        // Brows slope down towards the nose: the grumpy look.
        addPart(model, metal,
                placed(superellipsoid({5.5f, 1.4f, 2.2f}, 0.4f, 0.4f, 12, 6), {5.8f * side, 62.4f, -12.2f},
                       Rotation::aboutZ(0.35f * side)),
                sharpCrease);
        // Bolts through the neck, Grumbolt's namesake.
        addPart(model, metal, capsule({12.5f * side, 52, -1}, {17 * side, 52, -1}, 2.2f, 2.2f, 10, 2, {0, 1, 0}),
                smoothCrease);
        addPart(model, brass,
                placed(hexNut(2.8f, -0.9f, 0.9f), {17.5f * side, 52, -1}, Rotation::aboutZ(pi / 2)), sharpCrease);
    });
    addPart(model, metal, capsule({0, 65.5f, 2}, {3, 68.6f, 4}, 0.7f, 0.6f, 6, 3, {0, 0, 1}), smoothCrease);
    addPart(model, eye, placed(ball(1.5f, 10), {3.3f, 69.2f, 4.2f}), smoothCrease);
    // A boiler's steam funnel leaning off the top of the head: the close-up
    // looks level past the head, and this is what stands above it.
    const Vector3 funnel{-5.5f, 63.2f, 3};
    const Rotation lean = Rotation::aboutZ(0.22f).after(Rotation::aboutX(0.15f));
    addPart(model, metal,
            placed(lathe({{0, -2}, {2.6f, -2}, {2.4f, 4.5f}, {2.7f, 6.2f}, {3.7f, 7.8f}, {3.9f, 8.6f}, {3.3f, 8.9f}, {0, 8.9f}}, 16),
                   funnel, lean),
            smoothCrease);
    addPart(model, brass, placed(lathe({{0, -0.5f}, {2.9f, -0.5f}, {2.9f, 0.5f}, {0, 0.5f}}, 16), funnel, lean), sharpCrease);
}

}  // namespace

NafModel buildGrumboltModel()
{
    NafModel model;
    model.materials.assign(std::begin(grumboltMaterials), std::end(grumboltMaterials));
    for (GrumboltMaterial material : meshOrder) {
        NafMesh empty;
        empty.material = material;
        model.meshes.push_back(std::move(empty));
    }
    buildLegs(model);
    buildTorso(model);
    buildArms(model);
    buildStaff(model);
    buildHead(model);
    buildGrumboltStage(model, {brass, metal, brass, eye, pupil});
    // Stored inside out: the scene flips every normal after loading.
    for (NafMesh& mesh : model.meshes) negateNormals(mesh);
    return model;
}
