// Character room against the recording GL and DevIL stand-ins, on two tiny
// models written byte by byte into a scratch data/ folder: what load reads
// and builds, the paths in (x, y, z), the doors, the shot of every row of
// order 9 with its eye, target and light, the flight of order 10 with its
// inset rows, fade and particle sizes, the streams updated with the frame's
// elapsed seconds, and models that are missing or hold no mesh.
// Depends on: effects, geometry, render, gl_record, il_record, GoogleTest.
#include "effects/character_room_effect.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "render/random.h"
#include "tests/effects/recorded_quads.h"
#include "tests/effects/scratch_data.h"
#include "tests/geometry/naf_bytes.h"
#include "tests/support/effect_test_world.h"
#include "tests/support/gl_record.h"
#include "tests/support/il_record.h"

namespace {

using nafbytes::NafBytes;

// The control points as the scene lists them, in (x, y, z).
constexpr double CameraPoints[11][3] = {
    {-305.577, 0, -284.042},        {3.4744, 0, -407.663},     {374.336, 0, -271.68},
    {312.525, 70.7928, 198.077},    {-95.4219, -122.81, 432.956}, {454.689, 0, 488.585},
    {510.318, 0, 68.2759},          {-8.8876, 108.024, 148.629},  {-429.197, -100.471, 167.172},
    {-342.663, 0, -73.8875},        {-93.0451, -65.8002, -24.9876},
};
constexpr double Stream1Points[5][3] = {
    {53.0665, -234.596, -180.298}, {158.176, -151.642, -38.0914}, {65.4323, -80.856, 147.395},
    {-157.152, 45.8136, 60.8348},  {-101.506, 183.66, -143.201},
};
constexpr double Stream2Points[5][3] = {
    {-45.3345, -234.596, 119.127}, {-150.942, -151.642, -22.7103}, {-58.8499, -80.856, -208.521},
    {164.036, 45.8136, -122.742},  {109.107, 183.66, 81.4872},
};

constexpr const char* Pictures[] = {"data/grumbolt/bronce.png", "data/grumbolt/tras2.png",
                                    "data/puertas/puertaderecha.png", "data/puertas/puertaizquierda.png",
                                    "data/grumbolt/adornorecuadro.png"};
// The names the scripted image library hands out, in load order.
constexpr unsigned BronzeName = 31, RoomName = 32, RightDoorName = 33, LeftDoorName = 34, FrameName = 35;

struct Look {
    double eye[3], centre[3];
};

// Every gluLookAt of the frame, in order.
std::vector<Look> looks()
{
    std::vector<Look> out;
    for (const glrec::Call& c : glrec::calls())
        if (c.name == "gluLookAt") out.push_back({{c.args[0], c.args[1], c.args[2]}, {c.args[3], c.args[4], c.args[5]}});
    return out;
}

// Every light position the frame sent to GL, in order.
std::vector<std::vector<double>> lightPositions()
{
    std::vector<std::vector<double>> out;
    for (const glrec::Call& c : glrec::calls())
        if (c.name == "glLightfv" && c.args.at(1) == GL_POSITION) out.push_back(c.data);
    return out;
}

// Quad batches drawn after the bind of texture `name`, up to the next bind.
std::vector<RecordedBatch> quadsWithTexture(unsigned name)
{
    std::vector<RecordedBatch> out;
    const auto& calls = glrec::calls();
    for (const RecordedBatch& b : recordedQuadBatches()) {
        double bound = -1;
        for (size_t i = 0; i < b.beginCall; ++i)
            if (calls[i].name == "glBindTexture") bound = calls[i].args.at(1);
        if (bound == name) out.push_back(b);
    }
    return out;
}

// The corners (a, b) to (c, d) drawn by the upright inset-quad rule.
void expectInsetQuad(const RecordedBatch& q, double a, double b, double c, double d, const std::string& what)
{
    ASSERT_EQ(q.vertices.size(), 4u) << what;
    const double want[4][4] = {{a, b, 0, 1}, {a, d, 0, 0}, {c, d, 1, 0}, {c, b, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(q.vertices[k].x, want[k][0]) << what << " corner " << k;
        EXPECT_EQ(q.vertices[k].y, want[k][1]) << what << " corner " << k;
        EXPECT_EQ(q.vertices[k].s, want[k][2]) << what << " corner " << k;
        EXPECT_EQ(q.vertices[k].t, want[k][3]) << what << " corner " << k;
    }
}

void expectPoint(const double* got, double x, double y, double z, double tolerance, const std::string& what)
{
    EXPECT_NEAR(got[0], x, tolerance) << what;
    EXPECT_NEAR(got[1], y, tolerance) << what;
    EXPECT_NEAR(got[2], z, tolerance) << what;
}

class CharacterRoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEffectTestWorld();
        characterRoomRunState = CharacterRoomRunState{};
        forgetParticleSpriteForTests();
    }
    void TearDown() override
    {
        room.reset();
        releaseNafMaterials();
    }

    // The character's triangle has normals (0, 0, 1) in its file; the room two triangles.
    void writeModels()
    {
        NafBytes character, walls;
        character.header(0).triangleMesh(2);
        walls.header(0).triangleMesh(5).triangleMesh(6);
        data.write(CharacterRoomEffect::CharacterPath, character.bytes);
        data.write(CharacterRoomEffect::RoomPath, walls.bytes);
    }

    // Loads the scene and returns what load wrote to stderr.
    std::string loadScene()
    {
        ilrec::scriptTextureNames({BronzeName, RoomName, RightDoorName, LeftDoorName, FrameName});
        room = std::make_unique<CharacterRoomEffect>();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        room->load();
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        room->start();
        return err;
    }

    void frame(int order, int row, float t)
    {
        glrec::reset();
        room->setSync(order, row);
        room->render(t);
    }

    ScratchData data{"character_room"};
    std::unique_ptr<CharacterRoomEffect> room;
};

}  // namespace

// --- load and start ------------------------------------------------------------------

TEST_F(CharacterRoomTest, LoadReadsItsFilesAndBuildsItsParts)
{
    writeModels();
    const uint32_t seed = randomState();
    EXPECT_EQ(loadScene(), "");

    std::vector<std::string> loads;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilutGLLoadImage") loads.push_back(c.path);
    EXPECT_EQ(loads, std::vector<std::string>(std::begin(Pictures), std::end(Pictures)));
    EXPECT_EQ(room->bronze->glName, int(BronzeName));
    EXPECT_EQ(room->roomMap->glName, int(RoomName));
    EXPECT_EQ(room->bronze->sphereMap, 1);
    EXPECT_EQ(room->roomMap->sphereMap, 1);
    for (const Texture* flat : {room->rightDoor.get(), room->leftDoor.get(), room->frame.get()})
        EXPECT_EQ(flat->sphereMap, 0);
    EXPECT_EQ(room->frame->glName, int(FrameName));
    EXPECT_EQ(room->shot, -1);

    EXPECT_EQ(room->light.diffuse, (Color{1, 1, 1, 1}));
    EXPECT_EQ(room->light.specular, (Color{1, 1, 1, 1}));
    EXPECT_EQ(room->light.ambient, (Color{0.2f, 0.2f, 0.2f, 1})) << "the ambient keeps the light's default";

    EXPECT_EQ(room->inset->captureWidth, 512);
    EXPECT_EQ(room->inset->captureHeight, 512);
    EXPECT_EQ(room->inset->x, 0);
    EXPECT_EQ(room->inset->y, 0);
    EXPECT_EQ(room->inset->bits, 32);

    // Only the character's normals are flipped.
    ASSERT_EQ(room->character.children.size(), 1u);
    ASSERT_EQ(room->room.children.size(), 2u);
    const auto* body = dynamic_cast<Mesh*>(room->character.children[0]);
    const auto* wall = dynamic_cast<Mesh*>(room->room.children[0]);
    ASSERT_TRUE(body && wall);
    EXPECT_EQ(body->vertices()[0].nz, -1);
    EXPECT_EQ(wall->vertices()[0].nz, 1);

    // 500 particles each, two draws per particle, stream 1 first.
    ASSERT_EQ(room->stream1->count, 500);
    ASSERT_EQ(room->stream2->count, 500);
    EXPECT_EQ(room->stream1->path, &room->streamPath1);
    EXPECT_EQ(room->stream2->path, &room->streamPath2);
    randomSeed(seed);
    EXPECT_EQ(room->stream1->particles[0].life, randomUnit());
    for (int i = 0; i < 2 * 500 - 1; ++i) randomNext();
    EXPECT_EQ(room->stream2->particles[0].life, randomUnit());
    const Particle& a = room->stream1->particles[499];
    const Particle& b = room->stream2->particles[0];
    EXPECT_FLOAT_EQ(a.r, 0.3f);
    EXPECT_FLOAT_EQ(a.g, 0.84f);
    EXPECT_FLOAT_EQ(a.b, 0.2f);
    EXPECT_FLOAT_EQ(b.r, 0.606f);
    EXPECT_FLOAT_EQ(b.g, 0.639f);
    EXPECT_FLOAT_EQ(b.b, 0.306f);
    EXPECT_EQ(b.a, 1);
}

// The points reach the paths in (x, y, z); each stream closes on its first point.
TEST_F(CharacterRoomTest, PathsHoldTheControlPointsInOrder)
{
    writeModels();
    loadScene();
    struct Expected {
        const Path& path;
        const double (*points)[3];
        int count;
        bool closed;
    };
    const Expected paths[] = {{room->cameraPath, CameraPoints, 11, false},
                              {room->streamPath1, Stream1Points, 5, true},
                              {room->streamPath2, Stream2Points, 5, true}};
    for (const Expected& e : paths) {
        const int n = e.count + (e.closed ? 1 : 0);
        ASSERT_EQ(e.path.pointCount(), n);
        for (int k = 0; k < n; ++k) {
            // Point k is where the curve stands at k / n.
            const Vector3 p = e.path.getPoint(static_cast<float>(k) / static_cast<float>(n) + 1e-7f);
            const double* want = e.points[k % e.count];
            const double got[3] = {p.x, p.y, p.z};
            expectPoint(got, want[0], want[1], want[2], 0.05, "point " + std::to_string(k));
        }
    }
}

TEST_F(CharacterRoomTest, StartSetsTheSceneState)
{
    writeModels();
    loadScene();
    glrec::reset();
    *theRenderer = Renderer();
    theRenderer->setDepthTest(false);
    theRenderer->enableFog();
    glrec::reset();
    room->start();
    EXPECT_EQ(glrec::texts(), (std::vector<std::string>{"glEnable(2896)", "glClearColor(0, 0, 0, 1)", "glDisable(2912)",
                                                        "glEnable(2929)", "glEnable(3553)", "glEnable(2884)",
                                                        "glBlendFunc(770, 771)"}));
}

// --- shot selection --------------------------------------------------------------------

TEST_F(CharacterRoomTest, ShotRulesByOrderAndRow)
{
    struct Case {
        int order, row, shot;
    };
    const Case cases[] = {
        {8, 0, 0},   {8, 127, 0}, {9, 0, 1},    {9, 15, 1},   {9, 16, 2},   {9, 31, 2},  {9, 32, 3},
        {9, 63, 3},  {9, 64, 4},  {9, 95, 4},   {9, 96, 5},   {9, 111, 5},  {9, 112, -1}, {9, 113, 6},
        {9, 127, 6}, {10, 0, 7},  {10, 127, 7}, {7, 10, -1},  {11, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(characterRoomShotFor(c.order, c.row), c.shot) << c.order << ", " << c.row;
}

// Each change runs its extras once; row 112 holds the current shot.
TEST_F(CharacterRoomTest, ShotChangesRunTheirExtrasOnce)
{
    writeModels();
    loadScene();
    frame(8, 0, 0.5f);
    EXPECT_EQ(room->shot, 0);
    EXPECT_EQ(room->shotStart, 0.5f);
    EXPECT_TRUE(glrec::isEnabled(GL_BLEND));

    struct Step {
        int order, row;
        float t;
        int shot;
        float shotStart;
        const char* extra;  // the GL call the change makes, or null
    };
    const Step steps[] = {
        {8, 5, 1.0f, 0, 0.5f, nullptr},           {9, 0, 15.0f, 1, 15.0f, nullptr},
        {9, 1, 15.1f, 1, 15.0f, nullptr},         {9, 16, 17.0f, 2, 17.0f, nullptr},
        {9, 32, 19.0f, 3, 19.0f, nullptr},        {9, 64, 22.0f, 4, 22.0f, "glDisable(2884)"},
        {9, 65, 22.1f, 4, 22.0f, nullptr},        {9, 96, 26.0f, 5, 26.0f, "glEnable(2884)"},
        {9, 112, 28.0f, 5, 26.0f, nullptr},       {9, 113, 28.2f, 6, 28.2f, nullptr},
        {10, 0, 30.0f, 7, 30.0f, nullptr},        {10, 1, 30.2f, 7, 30.0f, nullptr},
    };
    for (const Step& s : steps) {
        frame(s.order, s.row, s.t);
        const std::string what = std::to_string(s.order) + ", " + std::to_string(s.row);
        EXPECT_EQ(room->shot, s.shot) << what;
        EXPECT_EQ(room->shotStart, s.shotStart) << what;
        for (const char* culling : {"glDisable(2884)", "glEnable(2884)"}) {
            const auto texts = glrec::texts();
            const bool made = std::find(texts.begin(), texts.end(), culling) != texts.end();
            EXPECT_EQ(made, s.extra && std::string(s.extra) == culling) << what << " " << culling;
        }
    }
}

TEST_F(CharacterRoomTest, OrderNineRelightsAndOrderTenFogsTheRoom)
{
    writeModels();
    loadScene();
    frame(8, 0, 0);
    EXPECT_FALSE(theRenderer->lighting()) << "the doors are drawn unlit";
    frame(9, 0, 15);
    EXPECT_TRUE(theRenderer->lighting());

    frame(10, 0, 30);
    EXPECT_TRUE(theRenderer->fog());
    const float grey[3] = {111 / 255.0f, 128 / 255.0f, 129 / 255.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(theRenderer->fogColor()[k], grey[k]);
        EXPECT_FLOAT_EQ(theRenderer->clearColor()[k], grey[k]);
    }
    EXPECT_EQ(theRenderer->fogStart(), 150);
    EXPECT_EQ(theRenderer->fogEnd(), 700);
    const long perspective = glrec::find("gluPerspective");
    ASSERT_GE(perspective, 0);
    const auto& p = glrec::calls()[size_t(perspective)].args;
    EXPECT_EQ(p, (std::vector<double>{60, 1, 0.1f, 2000}));
}

// --- order 8: the doors ------------------------------------------------------------------

TEST_F(CharacterRoomTest, DoorsSlideApartInOneSecond)
{
    writeModels();
    loadScene();
    // o = (d + 1) W/2: the right door from o to W + o, the left from W/2 - o
    // to W - o, truncated.
    struct Case {
        float d;
        int rightFrom, rightTo, leftFrom, leftTo;
    };
    const Case cases[] = {{0, 400, 1200, 0, 400},       {0.25f, 500, 1300, -100, 300}, {0.5f, 600, 1400, -200, 200},
                          {1, 800, 1600, -400, 0},      {0.3333f, 533, 1333, -133, 266}};
    for (const Case& c : cases) {
        characterRoomRunState = CharacterRoomRunState{};
        room->shot = -1;
        frame(8, 0, 2.0f);  // the shot starts here
        frame(8, 1, 2.0f + c.d);
        const std::string what = "d " + std::to_string(c.d);
        const auto right = quadsWithTexture(RightDoorName), left = quadsWithTexture(LeftDoorName);
        ASSERT_EQ(right.size(), 1u) << what;
        ASSERT_EQ(left.size(), 1u) << what;
        expectInsetQuad(right[0], c.rightFrom, 0, c.rightTo, 600, what);
        expectInsetQuad(left[0], c.leftFrom, 0, c.leftTo, 600, what);
        // No colour of their own: the vertices take whatever is current.
        EXPECT_EQ(glrec::count("glColor4f") + glrec::count("glColor3f"), 0u) << what;
        // Over the character, which was drawn first from (20, 62, -30).
        const auto l = looks();
        ASSERT_EQ(l.size(), 1u);
        expectPoint(l[0].eye, 20, 62, -30, 1e-6, what);
        expectPoint(l[0].centre, 0, 62, 0, 1e-6, what);
        EXPECT_LT(glrec::find("glDrawElements"), long(right[0].beginCall));
    }
    // The quads sit at depth 0.1 in the y-down window view.
    EXPECT_GE(glrec::find("gluOrtho2D"), 0);
    EXPECT_EQ(glrec::calls()[size_t(glrec::find("gluOrtho2D"))].args, (std::vector<double>{0, 800, 600, 0}));
    for (const glrec::Call& c : glrec::calls()) {
        if (c.name == "glVertex3f") {
            EXPECT_FLOAT_EQ(float(c.args[2]), 0.1f);
        }
    }
}

// --- order 9: the shots ----------------------------------------------------------------------

// One frame per row of interest, in playing order, each with the eye, target
// and light the row's shot gives at its time.
TEST_F(CharacterRoomTest, OrderNineShotsByRow)
{
    writeModels();
    loadScene();
    frame(8, 0, 0);

    struct Step {
        int row;
        float t;
        double eye[3], target[3], light[3];
    };
    // The eye of the last shot-4 frame, orbited from the t before it: where shot 5 rises from.
    const double s25 = 25 * std::sin(16.5), c25 = 25 * std::cos(16.5) - 25;
    const Step steps[] = {
        // shot 1: dolly back from (20, 62, -30)
        {0, 10, {20, 62, -30}, {0, 62, 0}, {20, 62, -30}},
        {8, 11, {10, 62, -35}, {0, 62, 0}, {10, 62, -35}},
        // shot 2: rise with the target
        {16, 12, {60, 15, -60}, {60, 15, 0}, {60, 15, -60}},
        {20, 13.5, {67.5, 47.499999, -75}, {67.5, 47.499999, 0}, {67.5, 47.499999, -75}},
        // shot 3: the first frame orbits from angle 0, later ones from the previous frame's t
        {32, 14, {0, 55, 25}, {0, 45, 0}, {0, 55, 25}},
        {33, 14.5, {40 * std::sin(14.0), 55, 40 * std::cos(14.0) - 15}, {0, 45, 0},
         {40 * std::sin(14.0), 55, 40 * std::cos(14.0) - 15}},
        // shot 4: lower and tighter, still one frame behind
        {64, 16.5, {25 * std::sin(14.5), -45, 25 * std::cos(14.5) - 25}, {0, -45, -25},
         {25 * std::sin(14.5), -45, 25 * std::cos(14.5) - 25}},
        {70, 17, {s25, -45, c25}, {0, -45, -25}, {s25, -45, c25}},
        // shot 5: rises from where shot 4 left the eye; the light leads
        {96, 18, {s25, -45, c25}, {0, -45, 0}, {0, -45, -25}},
        {100, 19.5, {s25 - 10, -45 + 23.5, c25 - 45}, {0, -15, 0}, {0, -15, -37.5}},
        // row 112 matches no rule: still shot 5
        {112, 20, {s25 - 13.333333, -45 + 31.333334, c25 - 60}, {0, -5, 0}, {0, -5, -41.666666}},
    };
    for (const Step& s : steps) {
        frame(9, s.row, s.t);
        const std::string what = "row " + std::to_string(s.row);
        const auto l = looks();
        const auto lights = lightPositions();
        ASSERT_EQ(l.size(), 1u) << what;
        ASSERT_EQ(lights.size(), 1u) << what;
        expectPoint(l[0].eye, s.eye[0], s.eye[1], s.eye[2], 1e-3, what + " eye");
        expectPoint(l[0].centre, s.target[0], s.target[1], s.target[2], 1e-3, what + " target");
        expectPoint(lights[0].data(), s.light[0], s.light[1], s.light[2], 1e-3, what + " light");
        EXPECT_EQ(lights[0][3], 1) << what;
        // Every shot draws the character with the bronze map, nothing else.
        EXPECT_EQ(glrec::count("glDrawElements"), 1u) << what;
        EXPECT_GE(glrec::find("glBindTexture"), 0) << what;
        EXPECT_EQ(glrec::calls()[size_t(glrec::find("glBindTexture"))].args.at(1), BronzeName) << what;
        EXPECT_EQ(glrec::count("glBegin"), 0u) << what;
    }
}

// The cuts: listed rows jump to their view, others hold the previous frame's.
TEST_F(CharacterRoomTest, OrderNineCutsOnSingleRows)
{
    writeModels();
    loadScene();
    frame(9, 100, 20);  // shot 5 from the camera's start, the origin
    const Look before = looks().at(0);

    struct Step {
        int row;
        double eye[3], target[3];
    };
    const Step steps[] = {
        {113, {before.eye[0], before.eye[1], before.eye[2]}, {before.centre[0], before.centre[1], before.centre[2]}},
        {114, {85, 80, -90}, {85, 80, 0}},      {115, {0, -45, 25}, {0, -45, -25}},
        {116, {25, -45, 0}, {0, -45, -25}},     {117, {25, -45, 0}, {0, -45, -25}},
        {118, {100, 100, 100}, {50, 50, 0}},    {119, {20, 62, -30}, {0, 47, 0}},
        {120, {20, 62, -30}, {0, 47, 0}},       {121, {-10, 62, -45}, {0, 62, 0}},
        {122, {-10, 62, -45}, {0, 62, 0}},      {123, {60, 15, -60}, {60, 15, 0}},
        {124, {85, 80, -90}, {85, 80, 0}},      {125, {0, -45, 25}, {0, -45, -25}},
        {126, {25, -45, 0}, {0, -45, -25}},     {127, {100, 100, 100}, {50, 50, 0}},
    };
    float t = 21;
    for (const Step& s : steps) {
        frame(9, s.row, t);
        const std::string what = "row " + std::to_string(s.row);
        ASSERT_EQ(room->shot, 6) << what;
        const auto l = looks();
        ASSERT_EQ(l.size(), 1u) << what;
        expectPoint(l[0].eye, s.eye[0], s.eye[1], s.eye[2], 1e-4, what + " eye");
        expectPoint(l[0].centre, s.target[0], s.target[1], s.target[2], 1e-4, what + " target");
        expectPoint(lightPositions().at(0).data(), s.eye[0], s.eye[1], s.eye[2], 1e-4, what + " light");
        EXPECT_EQ(characterRoomRunState.orbitAngle, t) << what;
        t += 0.1f;
    }
    // Row 112 is a cut too, once the scene is in shot 6.
    frame(9, 112, t);
    expectPoint(looks().at(0).eye, 60, 15, -60, 1e-4, "row 112");
}

// --- order 10: the flight ------------------------------------------------------------------------

TEST_F(CharacterRoomTest, InsetRowsRepeatEverySixteen)
{
    std::vector<int> listed;
    for (int row = 0; row < 128; ++row)
        if (characterRoomInsetRow(row)) listed.push_back(row);
    std::vector<int> want;
    for (int base = 0; base < 128; base += 16)
        for (int k : {0, 6, 8}) want.push_back(base + k);
    EXPECT_EQ(listed, want);
}

// On a listed row the reverse view is captured first: from path(1 - 0.05 d)
// back at the first control point, then the main view from path(0.05 d) at
// the last one.
TEST_F(CharacterRoomTest, FlightCapturesTheReverseViewOnListedRows)
{
    writeModels();
    loadScene();
    frame(8, 0, 0);
    frame(10, 1, 30);  // the shot starts, no capture on row 1
    ASSERT_EQ(looks().size(), 1u);
    expectPoint(looks()[0].centre, -93.0451, -65.8002, -24.9876, 1e-3, "main target");
    EXPECT_EQ(glrec::count("glCopyTexImage2D"), 0u);
    EXPECT_EQ(glrec::count("glDrawElements"), 3u) << "character and two room meshes";

    frame(10, 6, 34);  // d = 4
    const auto l = looks();
    ASSERT_EQ(l.size(), 2u);
    const Vector3 back = room->cameraPath.getPoint(1 - 0.05f * 4), ahead = room->cameraPath.getPoint(0.05f * 4);
    expectPoint(l[0].eye, back.x, back.y, back.z, 1e-3, "inset eye");
    expectPoint(l[0].centre, -305.577, 0, -284.042, 1e-3, "inset target");
    expectPoint(l[1].eye, ahead.x, ahead.y, ahead.z, 1e-3, "main eye");
    expectPoint(l[1].centre, -93.0451, -65.8002, -24.9876, 1e-3, "main target");
    const auto lights = lightPositions();
    ASSERT_EQ(lights.size(), 2u);
    expectPoint(lights[0].data(), back.x, back.y, back.z, 1e-3, "inset light");
    expectPoint(lights[1].data(), ahead.x, ahead.y, ahead.z, 1e-3, "main light");

    // The capture: the 512 square, both models, copied before the main view.
    const long viewport = glrec::find("glViewport"), copy = glrec::find("glCopyTexImage2D");
    ASSERT_GE(viewport, 0);
    EXPECT_EQ(glrec::calls()[size_t(viewport)].args, (std::vector<double>{0, 0, 512, 512}));
    ASSERT_GE(copy, 0);
    long drawsBeforeCopy = 0;
    for (long i = 0; i < copy; ++i) drawsBeforeCopy += glrec::calls()[size_t(i)].name == "glDrawElements";
    EXPECT_EQ(drawsBeforeCopy, 3);
    EXPECT_EQ(glrec::count("glDrawElements"), 6u);
    EXPECT_TRUE(characterRoomRunState.insetActive);
    EXPECT_EQ(characterRoomRunState.insetStart, 34);
}

// The inset and its ornament show at 1 - 5 (t - capture), the particles grow
// to 30 while they do; the frame whose alpha drops below 0.01 still draws.
TEST_F(CharacterRoomTest, InsetFadesInAFifthOfASecond)
{
    writeModels();
    loadScene();
    frame(8, 0, 0);
    frame(10, 0, 30);
    struct Step {
        int row;
        float t;
        bool drawn;
        double alpha;
        float size;
    };
    const Step steps[] = {
        {0, 30.05f, true, 1, 30},      // a listed row captures on every frame
        {1, 30.15f, true, 0.5, 30},
        {1, 30.24f, true, 0.05, 30},
        {2, 30.249f, true, 0.005, 30},  // below 0.01: the last frame that draws it
        {2, 30.3f, false, 0, 10},
        {6, 31, true, 1, 30},
    };
    for (const Step& s : steps) {
        frame(10, s.row, s.t);
        const std::string what = "t " + std::to_string(s.t);
        const auto insetQuads = quadsWithTexture(static_cast<unsigned>(room->inset->glName));
        const auto frameQuads = quadsWithTexture(FrameName);
        ASSERT_EQ(insetQuads.size(), s.drawn ? 1u : 0u) << what;
        ASSERT_EQ(frameQuads.size(), s.drawn ? 1u : 0u) << what;
        EXPECT_EQ(room->stream1->particles[7].size, s.size) << what;
        EXPECT_EQ(room->stream2->sizeBase, s.size) << what;
        if (!s.drawn) continue;
        expectInsetQuad(insetQuads[0], 70, 49, 388, 247, what);
        expectInsetQuad(frameQuads[0], 0, 0, 800, 600, what);
        EXPECT_NEAR(insetQuads[0].vertices[0].a, s.alpha, 2e-4) << what;
        EXPECT_NEAR(frameQuads[0].vertices[0].a, s.alpha, 2e-4) << what;
    }
}

// dt is the time since the previous update; the first one of the run reaches
// back to the scene's first frame. Stream 1 moves first, both before drawing,
// and the draw restores normal blending.
TEST_F(CharacterRoomTest, StreamsMoveByTheFrameTime)
{
    writeModels();
    loadScene();
    frame(8, 0, 0.5f);
    frame(9, 20, 12);

    PathParticles twin1(&room->streamPath1, 0), twin2(&room->streamPath2, 0);
    auto expectFrameMoves = [&](int row, float t, float dt) {
        twin1.particles = room->stream1->particles;
        twin2.particles = room->stream2->particles;
        const uint32_t before = randomState();
        frame(10, row, t);
        const uint32_t after = randomState();
        randomSeed(before);
        twin1.update(dt);
        twin2.update(dt);
        const std::string what = "t " + std::to_string(t);
        EXPECT_EQ(randomState(), after) << what;
        // Position, velocity, colour, life; the sizes were set for the frame.
        constexpr size_t moved = offsetof(Particle, size);
        int differ = 0;
        for (size_t i = 0; i < 500; ++i) {
            differ += std::memcmp(&twin1.particles[i], &room->stream1->particles[i], moved) != 0;
            differ += std::memcmp(&twin2.particles[i], &room->stream2->particles[i], moved) != 0;
            differ += twin1.particles[i].t != room->stream1->particles[i].t;
            differ += twin2.particles[i].t != room->stream2->particles[i].t;
        }
        EXPECT_EQ(differ, 0) << what;
    };
    expectFrameMoves(1, 30, 29.5f);
    expectFrameMoves(2, 30.25f, 0.25f);
    expectFrameMoves(2, 30.25f, 0);

    // Two triangle batches, drawn unlit, then the blend put back.
    frame(10, 3, 30.3f);
    EXPECT_EQ(glrec::count("glBegin"), 2u);
    const long firstBatch = glrec::find("glBegin");
    long lastEnd = -1;
    for (long i = 0; i < long(glrec::calls().size()); ++i)
        if (glrec::calls()[size_t(i)].name == "glEnd") lastEnd = i;
    const long unlit = [&] {
        for (long i = 0; i < long(glrec::calls().size()); ++i)
            if (glrec::calls()[size_t(i)].text() == "glDisable(2896)") return i;
        return -1L;
    }();
    EXPECT_GE(unlit, 0);
    EXPECT_LT(unlit, firstBatch);
    ASSERT_GE(lastEnd, 0);
    std::vector<std::string> after;
    for (size_t i = size_t(lastEnd) + 1; i < glrec::calls().size(); ++i) after.push_back(glrec::calls()[i].text());
    EXPECT_EQ(after, (std::vector<std::string>{"glDepthMask(1)", "glBlendFunc(770, 771)", "glDisable(2903)"}));
}

// --- bad models --------------------------------------------------------------------------------

TEST_F(CharacterRoomTest, MissingOrEmptyModelsLeaveAnEmptyScene)
{
    struct Case {
        const char* what;
        bool writeCharacter, writeRoom;
        std::vector<char> characterBytes;
        std::string wantErr;
    };
    NafBytes noMeshes;
    noMeshes.header(0);
    const Case cases[] = {
        {"both missing", false, false, {},
         std::string(CharacterRoomEffect::CharacterPath) + ": the model file cannot be opened\n" +
             CharacterRoomEffect::RoomPath + ": the model file cannot be opened\n"},
        {"character without meshes", true, true, noMeshes.bytes,
         std::string(CharacterRoomEffect::CharacterPath) + ": the model holds no mesh; the scene draws without it\n"},
    };
    for (const Case& c : cases) {
        ScratchData scratch("character_room");
        if (c.writeCharacter) scratch.write(CharacterRoomEffect::CharacterPath, c.characterBytes);
        if (c.writeRoom) {
            NafBytes walls;
            walls.header(0).triangleMesh(5);
            scratch.write(CharacterRoomEffect::RoomPath, walls.bytes);
        }
        characterRoomRunState = CharacterRoomRunState{};
        EXPECT_EQ(loadScene(), c.wantErr) << c.what;
        EXPECT_TRUE(room->character.children.empty()) << c.what;
        const std::pair<int, int> positions[] = {{8, 0}, {9, 0}, {9, 40}, {9, 70}, {9, 100}, {9, 114}, {10, 0}, {10, 1}};
        float t = 0;
        for (auto [order, row] : positions) frame(order, row, t += 1);
        EXPECT_EQ(room->shot, 7) << c.what;
        room->unload();
        room.reset();
    }
}
