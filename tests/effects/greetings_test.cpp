// Greetings finale against the recording GL and DevIL stand-ins: what load
// reads and builds, the sphere's triangles, waves, poles and normals, the
// backdrop grid and the order of a frame, the camera target sliding in during
// order 11 and resting from order 12, the halo's layers and pulse, the one
// light slot, the greetings strip and the picture of order 12, the final image
// from row 64 of order 13, and missing pictures.
// Depends on: effects, geometry, render, gl_record, il_record, GoogleTest.
#include "effects/greetings_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "render/camera.h"
#include "render/material.h"
#include "render/render_texture.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "tests/effects/recorded_quads.h"
#include "tests/support/effect_test_world.h"
#include "tests/support/gl_record.h"
#include "tests/support/il_record.h"
#include "tests/support/plain_normals.h"
#include "tests/support/plain_scene_geometry.h"

namespace {

// Runs the greetings scene frame by frame and judges it by the GL and DevIL calls it leaves in the
// record. A test calls loadScene first, then frame or play; frame clears the record before it
// renders, so the helpers that search the record see the latest frame alone. quadsOf and
// translationOf tie a drawn quad to its texture by the last bind. Times are passed in as seconds,
// so slides and fades can be compared with plain formulas, while greetingsRunState carries their
// progress from frame to frame.
constexpr double Pi = 3.14159265358979;
// 50 segments need 51 rings, both ends included, and likewise 51 columns, since column 50 closes
// the turn at column 0's position. That gives 51 * 51 = 2601 vertices.
constexpr int Rings = 51;
constexpr float FrameStep = 1.0f / 30;

// Vertex 51 k + j of the ball at time t, written out again in double.
struct Point {
    double x, y, z;
};
Point referenceVertex(int k, int j, double t)
{
    // a1 runs from pole to pole and a2 once round the axis. The two sines move the radius between
    // 2 * (5 - 2) = 6 and 2 * (5 + 2) = 14. For k = 0, j = 0, t = 0 it is 10 and the vertex is (0,
    // 10, 0).
    const double a1 = k * Pi / 50, a2 = j * 2 * Pi / 50;
    const double r = 2 * (std::sin(5 * a2 + t) + 5 + std::sin(10 * (a1 + t)));
    return {r * std::sin(a1) * std::cos(a2), r * std::cos(a1), r * std::sin(a1) * std::sin(a2)};
}

double length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// Gives each test a reset world, an 800 x 600 renderer and a fresh run state. The scene itself is
// not made here, so that a test can script texture names or failing paths before it loads.
class GreetingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEffectTestWorld();
        theRenderer->init(800, 600, 32, 0);
        // The run state lives outside the scene object, so a new scene alone would not clear the
        // slide and fade progress of an earlier test.
        greetingsRunState = GreetingsRunState{};
    }

    // Loads the scene and returns what load wrote to stderr.
    std::string loadScene()
    {
        scene = std::make_unique<GreetingsEffect>();
        testing::internal::CaptureStderr();
        scene->load();
        const std::string err = testing::internal::GetCapturedStderr();
        // Drops the GL calls made while loading, so the record starts empty for the first frame.
        glrec::reset();
        return err;
    }

    // Draws one frame at a song position and an absolute time in seconds. The position is set
    // before the render, and the record afterwards holds this frame only, so anything needed from
    // an earlier frame must be copied out before the next call.
    void frame(int order, int row, float t)
    {
        glrec::reset();
        scene->setSync(order, row);
        scene->render(t);
    }

    // Frames at 30 per second from `from` up to `until`, all at one position.
    void play(int order, int row, float from, float until)
    {
        // The time is a running float sum, so rounding decides whether a frame lands on `until`
        // itself. Callers that go on afterwards start their next phase at least one step later.
        for (float t = from; t <= until; t += FrameStep) frame(order, row, t);
    }

    std::unique_ptr<GreetingsEffect> scene;
};

// x of the camera target this frame: the look-at centre.
double targetX()
{
    const long i = glrec::find("gluLookAt");
    EXPECT_GE(i, 0);
    // gluLookAt takes the eye in arguments 0 to 2 and the centre in 3 to 5. Without such a call
    // the NAN makes any EXPECT_NEAR on the result fail, instead of reading outside the record.
    return i < 0 ? NAN : glrec::calls()[size_t(i)].args[3];
}

// The quad batches drawn after the last bind of `texture`, up to the next
// bind of any texture.
std::vector<RecordedBatch> quadsOf(const Texture& texture)
{
    const auto& calls = glrec::calls();
    long bind = -1, next = long(calls.size());
    // Keeps overwriting, so the last bind wins. The halo texture is bound twice in a frame, once
    // for the copy and once for the layers, and the layers are the ones wanted.
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == "glBindTexture" && calls[i].args.at(1) == texture.glName) bind = long(i);
    // With no bind found the loop does not run. If no other texture is bound later, `next` stays
    // at the end of the record and the rest of the frame counts.
    for (size_t i = size_t(bind + 1); bind >= 0 && i < calls.size(); ++i)
        if (calls[i].name == "glBindTexture") {
            next = long(i);
            break;
        }
    std::vector<RecordedBatch> out;
    if (bind < 0) return out;
    for (const RecordedBatch& b : recordedQuadBatches())
        if (long(b.beginCall) > bind && long(b.beginCall) < next) out.push_back(b);
    return out;
}

// The glTranslatef made between the bind of `texture` and its quad, if any.
std::optional<std::vector<double>> translationOf(const Texture& texture)
{
    const std::vector<RecordedBatch> quads = quadsOf(texture);
    if (quads.empty()) return std::nullopt;
    // Walks back from the quad's glBegin and stops at the nearest bind, so a move made for an
    // earlier texture is not picked up. An empty result therefore means either no quad or a quad
    // without a move.
    for (long i = long(quads[0].beginCall); i >= 0; --i) {
        const glrec::Call& c = glrec::calls()[size_t(i)];
        if (c.name == "glTranslatef") return c.args;
        if (c.name == "glBindTexture") break;
    }
    return std::nullopt;
}

// Compares position and texture coordinates exactly, in drawing order, which works because the
// expected corners are whole numbers. A wrong vertex count ends this helper only; the calling test
// goes on.
void expectCorners(const RecordedBatch& quad, const std::vector<std::vector<double>>& xyst, const std::string& what)
{
    ASSERT_EQ(quad.vertices.size(), xyst.size()) << what;
    for (size_t i = 0; i < xyst.size(); ++i) {
        const RecordedVertex& v = quad.vertices[i];
        EXPECT_EQ((std::vector<double>{v.x, v.y, v.s, v.t}), xyst[i]) << what << ", corner " << i;
    }
}

}  // namespace

TEST_F(GreetingsTest, LoadReadsItsPicturesAndBuildsTheBall)
{
    // Must come before the load. The names are handed out in load order, so the name checks below
    // also show which picture went to which member.
    ilrec::scriptTextureNames({31, 32, 33, 34});
    EXPECT_EQ(loadScene(), "");

    std::vector<std::string> loads;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilutGLLoadImage") loads.push_back(c.path);
    EXPECT_EQ(loads, (std::vector<std::string>{"data/greetings.png", "data/ilvane2.png", "data/metatunel.jpg",
                                               "data/final.png"}));
    EXPECT_EQ(scene->greetingsStrip->glName, 31);
    EXPECT_EQ(scene->picture->glName, 32);
    EXPECT_EQ(scene->environment->glName, 33);
    EXPECT_EQ(scene->finalImage->glName, 34);
    EXPECT_EQ(scene->environment->sphereMap, 1);
    for (const Texture* flat : {scene->greetingsStrip.get(), scene->picture.get(), scene->finalImage.get()})
        EXPECT_EQ(flat->sphereMap, 0);

    EXPECT_EQ(scene->segments, 50.0f);
    EXPECT_EQ(scene->groupNode->texture, scene->environment.get());
    EXPECT_EQ(scene->groupNode->children, (std::vector<SceneObject*>{scene->sphereMesh.get()}));
    EXPECT_EQ((std::vector<float>{scene->groupNode->x, scene->groupNode->y, scene->groupNode->z, scene->groupNode->w}),
              (std::vector<float>{0, 0, 0, 1}));

    const Mesh& mesh = *scene->sphereMesh;
    // 51 * 51 vertices, and two triangles for each of the 50 * 50 cells between neighbouring rings
    // and columns.
    EXPECT_EQ(mesh.vertexCount, 2601);
    EXPECT_EQ(mesh.triangleCount, 5000);
    // The mesh points into the scene's own array, so rewriting that array each frame is enough to
    // move the ball.
    EXPECT_EQ(mesh.vertices(), scene->sphereVertices.data());
    EXPECT_EQ(scene->sphereVertices.size(), 2601u);
    ASSERT_NE(mesh.material, nullptr);
    EXPECT_EQ(mesh.material->useCount, 1);
    EXPECT_EQ(mesh.material->texture, nullptr);
    EXPECT_EQ(mesh.material->diffuse.r, 0.8f);
    EXPECT_EQ(mesh.material->ambient.r, 0.2f);
    EXPECT_EQ(mesh.material->specular.r, 0.0f);
    EXPECT_EQ(mesh.material->shininess, 0.0f);

    const RenderTexture& halo = *scene->haloCapture;
    // The capture is a 512 x 512 square at the window's lower left corner, which fits the 800 x
    // 600 window. It is drawn flat over the screen, hence no sphere map.
    EXPECT_EQ((std::vector<int>{halo.x, halo.y, halo.captureWidth, halo.captureHeight, halo.bits, halo.sphereMap}),
              (std::vector<int>{0, 0, 512, 512, 32, 0}));
    EXPECT_FALSE(scene->scrollFinished);
}

TEST_F(GreetingsTest, TrianglesStitchNeighbouringRingsWithIndicesInRange)
{
    loadScene();
    const Mesh& mesh = *scene->sphereMesh;
    ASSERT_EQ(mesh.firstBadTriangle(), -1);
    const unsigned* tri = mesh.triangles;
    unsigned highest = 0;
    std::set<unsigned> used;
    for (int i = 0; i < 3 * 5000; ++i) {
        ASSERT_LT(tri[i], 2601u) << "index " << i;
        highest = std::max(highest, tri[i]);
        used.insert(tri[i]);
    }
    EXPECT_EQ(highest, 2600u);
    // As the loop has shown each index to be below 2601, 2601 different values leave no vertex
    // out. A vertex without a triangle would get no normal.
    EXPECT_EQ(used.size(), 2601u) << "every vertex belongs to a triangle";

    // Cell (r, c) holds triangles 2 (50 r + c) and the next one.
    struct Cell {
        unsigned r, c;
    };
    // The four corner cells and one inside. Cell (17, 23) has v = 51 * 17 + 23 = 890 and its
    // indices start at 6 * (50 * 17 + 23) = 5238; they read 890, 891, 941 and 891, 942, 941.
    for (Cell cell : {Cell{0, 0}, Cell{0, 49}, Cell{17, 23}, Cell{49, 0}, Cell{49, 49}}) {
        const unsigned v = 51 * cell.r + cell.c;
        const unsigned* t = tri + 6 * (50 * cell.r + cell.c);
        EXPECT_EQ((std::vector<unsigned>(t, t + 6)), (std::vector<unsigned>{v, v + 1, v + 51, v + 1, v + 52, v + 51}))
            << "cell " << cell.r << ", " << cell.c;
    }

    // Every triangle spans one cell: two neighbouring rings and columns.
    for (int i = 0; i < 5000; ++i) {
        // Dividing an index by 51 gives its ring and the remainder its column. Triangle 890, 891,
        // 941 gives rings 17 and 18, columns 23 and 24. The seam needs no exception, because its
        // cells end in column 50 and do not wrap to column 0.
        std::set<unsigned> rings, columns;
        for (int k = 0; k < 3; ++k) {
            rings.insert(tri[3 * i + k] / 51);
            columns.insert(tri[3 * i + k] % 51);
        }
        ASSERT_EQ(rings.size(), 2u) << "triangle " << i;
        ASSERT_EQ(*rings.rbegin() - *rings.begin(), 1u) << "triangle " << i;
        ASSERT_EQ(columns.size(), 2u) << "triangle " << i;
        ASSERT_EQ(*columns.rbegin() - *columns.begin(), 1u) << "triangle " << i;
    }

    // The index list the frame hands to GL is the same, drawn twice.
    frame(11, 0, 0.5f);
    std::vector<const glrec::Call*> draws;
    for (const glrec::Call& c : glrec::calls())
        if (c.name == "glDrawElements") draws.push_back(&c);
    ASSERT_EQ(draws.size(), 2u) << "the capture and the screen";
    for (const glrec::Call* d : draws) {
        // 5000 triangles of three indices make 15000.
        EXPECT_EQ(d->args, (std::vector<double>{GL_TRIANGLES, 15000, GL_UNSIGNED_INT}));
        EXPECT_EQ(*std::max_element(d->data.begin(), d->data.end()), 2600);
    }
}

TEST_F(GreetingsTest, BallFollowsItsTwoWavesWithOutwardNormals)
{
    loadScene();
    for (float t : {0.0f, 1.3f, 7.7f, 41.0f}) {
        frame(11, 5, t);
        const std::string at = "t " + std::to_string(t);
        for (int k = 0; k < Rings; ++k)
            for (int j = 0; j < Rings; ++j) {
                const MeshVertex& v = scene->sphereVertices[size_t(51 * k + j)];
                const Point want = referenceVertex(k, j, t);
                // The reference is worked out in double and the mesh holds floats, so the
                // tolerance leaves room for rounding at distances of up to 14.
                ASSERT_NEAR(v.x, want.x, 2e-4) << at << ", ring " << k << ", column " << j;
                ASSERT_NEAR(v.y, want.y, 2e-4) << at << ", ring " << k << ", column " << j;
                ASSERT_NEAR(v.z, want.z, 2e-4) << at << ", ring " << k << ", column " << j;
                const double d = length(v.x, v.y, v.z);
                // The limits are the extremes of the radius, 2 * (5 - 2) and 2 * (5 + 2), each
                // widened by a little for rounding.
                ASSERT_GE(d, 6 - 1e-4) << at;
                ASSERT_LE(d, 14 + 1e-4) << at;
                // Recomputed this frame: unit length, pointing away from the
                // centre. A pole vertex can sit on the axis edge of a sliver
                // triangle only, whose normal is horizontal.
                ASSERT_NEAR(length(v.nx, v.ny, v.nz), 1, 1e-5) << at << ", ring " << k << ", column " << j;
                // The pole rings are left out because a horizontal normal against a position on
                // the vertical axis gives a product of about 0, whose sign says nothing.
                if (k > 0 && k < 50) {
                    ASSERT_GT(v.nx * v.x + v.ny * v.y + v.nz * v.z, 0) << at << ", ring " << k << ", column " << j;
                }
            }
        // Both draws take this very array.
        for (const glrec::Call& c : glrec::calls())
            if (c.name == "glInterleavedArrays") {
                // This format reads each vertex as two texture coordinates, three normal
                // components and three position components, so the vertex struct must keep that
                // order without gaps.
                EXPECT_EQ(c.args[0], GL_T2F_N3F_V3F);
                EXPECT_EQ(c.pointers.at(0), static_cast<const void*>(scene->sphereVertices.data()));
            }
        EXPECT_EQ(glrec::count("glInterleavedArrays"), 2u);
    }
}

// The ball bit for bit as the formulas give it in floats, vertex by vertex,
// with the colour call before each vertex and the normals of the plain walk
// over its triangles.
TEST_F(GreetingsTest, BallIsBitForBitItsFloatFormulaWithThePlainNormals)
{
    loadScene();
    for (float t : {0.0f, 0.35f, 7.7f, 41.0f, 123.456f}) {
        frame(11, 5, t);
        const std::string at = "t " + std::to_string(t);
        // Starts from zeroed vertices and fills in positions only, so the normals compared below
        // owe nothing to the scene's own array.
        std::vector<MeshVertex> plain(scene->sphereVertices.size(), MeshVertex{});
        std::vector<std::vector<double>> colours;
        for (int k = 0; k < Rings; ++k)
            for (int j = 0; j < Rings; ++j) {
                const PlainSphereVertex p = plainSphereVertex(k, j, t);
                MeshVertex& v = plain[size_t(51 * k + j)];
                v.x = p.x, v.y = p.y, v.z = p.z;
                colours.push_back({p.red, p.green, p.blue});
            }
        // Runs after the whole grid is filled: a normal depends on the corners of the triangles
        // around its vertex, and those reach into the next ring.
        plainNormals(plain.data(), int(plain.size()), scene->sphereMesh->triangles, scene->sphereMesh->triangleCount);
        // Six floats from nx on are the normal and the position, which lie next to each other in
        // the vertex; the texture coordinates before them are not compared. Comparing bytes leaves
        // no tolerance and even tells 0 from -0.
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(std::memcmp(&plain[i].nx, &scene->sphereVertices[i].nx, 6 * sizeof(float)), 0)
                << at << ", vertex " << i;
        std::vector<std::vector<double>> calls;
        for (const glrec::Call& c : glrec::calls())
            if (c.name == "glColor3f") calls.push_back(c.args);
        // Compares the whole list, so a missing, extra or reordered glColor3f anywhere in the
        // frame fails too. One frame has 2601 of them, ring by ring.
        EXPECT_EQ(calls, colours) << at;
    }
}

TEST_F(GreetingsTest, PolesLieOnTheVerticalAxisAtDistancesThatVaryRoundThem)
{
    loadScene();
    frame(11, 0, 2.0f);
    struct Pole {
        int ring;
        double side;  // +1 top, -1 bottom
    };
    for (Pole pole : {Pole{0, 1}, Pole{50, -1}}) {
        // Both start outside the radius range of 6 to 14, so the first column replaces them. Round
        // a pole only the 5 * a2 wave varies, by 4 from crest to trough. With ten columns to a
        // wave, the sampled spread is at least 4 * cos(18 degrees), about 3.8, which leaves room
        // above the 3.5 asked for.
        double nearest = 100, farthest = 0;
        for (int j = 0; j < Rings; ++j) {
            const MeshVertex& v = scene->sphereVertices[size_t(51 * pole.ring + j)];
            EXPECT_NEAR(v.x, 0, 1e-5) << "ring " << pole.ring << ", column " << j;
            EXPECT_NEAR(v.z, 0, 1e-5) << "ring " << pole.ring << ", column " << j;
            EXPECT_GT(v.y * pole.side, 0) << "ring " << pole.ring << ", column " << j;
            nearest = std::min(nearest, std::abs(double(v.y)));
            farthest = std::max(farthest, std::abs(double(v.y)));
        }
        // 2 (sin(5 a2 + t) + 5 + sin(10 (a1 + t))) sweeps a full sine round the pole.
        EXPECT_GT(farthest - nearest, 3.5) << "ring " << pole.ring;
    }
}

TEST_F(GreetingsTest, FrameDrawsGridCaptureBallHaloInThatOrder)
{
    loadScene();
    theRenderer->enableLighting();  // as a previous scene may leave it
    frame(11, 0, 0.25f);
    const auto& calls = glrec::calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().text(), "glClear(17664)");
    EXPECT_EQ(calls.back().text(), "glDisable(3042)") << "blending is left off";

    // The grid, plain yellow whatever the last frame left bound, kept to the
    // halo capture's 512 x 512 corner: the rest of the screen is cleared by
    // the capture before anything reads it. Lines one pixel apart leave the
    // corner all yellow, so it is cleared to yellow, the clear colour and
    // the scissor put back after.
    const long grid = glrec::find("gluOrtho2D");
    ASSERT_GE(grid, 0);
    std::vector<std::string> texts;
    for (size_t k = size_t(grid); k < size_t(grid) + 12 && k < calls.size(); ++k) texts.push_back(calls[k].text());
    EXPECT_EQ(texts, (std::vector<std::string>{"gluOrtho2D(0, 800, 600, 0)", "glDisable(3553)", "glDisable(2896)",
                                               "glColor4f(1, 1, 0, 1)", "glIsEnabled(2929)", "glPushAttrib(16384)",
                                               "glEnable(3089)", "glScissor(0, 0, 512, 512)",
                                               "glClearColor(1, 1, 0, 1)", "glClear(16384)", "glDisable(3089)",
                                               "glPopAttrib()"}));
    EXPECT_EQ(glrec::count("glBegin"), 11u + 0) << "no lines: the halo's eleven quads alone";
    EXPECT_GT(glrec::find("glCopyTexImage2D"), grid) << "the capture, which then clears the screen, comes after";

    // The grid's corner, camera, then the ball into the 512 x 512 corner,
    // copied and cleared, then the ball on screen, then the halo.
    std::vector<std::string> steps;
    for (const glrec::Call& c : calls) {
        const std::string text = c.text();
        if (c.name == "gluLookAt" || c.name == "glViewport" || c.name == "glCopyTexImage2D" ||
            c.name == "glDrawElements" || (c.name == "glClear" && &c != &calls.front()) ||
            c.name == "gluOrtho2D" || text == "glEnable(2929)" || text == "glDisable(2929)" ||
            c.name == "glPolygonMode")
            steps.push_back(c.name == "glDrawElements" || c.name == "gluLookAt" ? c.name : text);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"gluOrtho2D(0, 800, 600, 0)", "glClear(16384)", "gluLookAt",
                                               "glPolygonMode(1032, 6913)",
                                               "glEnable(2929)", "glViewport(0, 0, 512, 512)",
                                               "glPolygonMode(1032, 6914)", "glDrawElements",
                                               "glCopyTexImage2D(3553, 0, 6408, 0, 0, 512, 512, 0)", "glClear(17664)",
                                               "glViewport(0, 0, 800, 600)", "glDrawElements",
                                               "gluOrtho2D(0, 800, 600, 0)", "glDisable(2929)"}));
    // Filled, lit and sphere-mapped when drawn.
    EXPECT_FALSE(theRenderer->wireframe());
    const long draw = glrec::find("glDrawElements");
    ASSERT_GE(draw, 0);
    bool lit = false, sphereMapped = false;
    for (long k = 0; k < draw; ++k) {
        const std::string text = calls[size_t(k)].text();
        if (text == "glEnable(2896)") lit = true;
        if (text == "glDisable(2896)") lit = false;
        if (text == "glEnable(3168)") sphereMapped = true;
    }
    EXPECT_TRUE(lit);
    EXPECT_TRUE(sphereMapped);
    EXPECT_EQ(glrec::count("glRotatef"), 0u);
}

// Lines that test depth also write it, which a clear would not: with depth
// testing left on (by the scene before, on the first frame), the grid is
// drawn as lines, every pixel column then every pixel row, cut to the corner.
TEST_F(GreetingsTest, GridIsLinesWhileDepthTestingIsOn)
{
    loadScene();
    glrec::reset();
    glEnable(GL_DEPTH_TEST);
    scene->setSync(11, 0);
    scene->render(0.25f);
    const auto& calls = glrec::calls();
    const long lines = glrec::find("glBegin");
    ASSERT_GE(lines, 3);
    EXPECT_EQ(calls[size_t(lines)].args.at(0), GL_LINES);
    EXPECT_EQ(glrec::count("glClearColor"), 0u);
    std::vector<std::string> before;
    for (long k = lines - 3; k < lines; ++k) before.push_back(calls[size_t(k)].text());
    EXPECT_EQ(before, (std::vector<std::string>{"glIsEnabled(2929)", "glEnable(3089)", "glScissor(0, 0, 512, 512)"}));
    std::vector<std::vector<double>> ends;
    size_t i = size_t(lines) + 1;
    for (; calls[i].name == "glVertex3f"; ++i) ends.push_back(calls[i].args);
    EXPECT_EQ(calls[i].name, "glEnd");
    EXPECT_EQ(calls[i + 1].text(), "glDisable(3089)") << "nothing after the grid is cut";
    ASSERT_EQ(ends.size(), 2u * 1400);
    for (int x = 0; x < 800; ++x) {
        ASSERT_EQ(ends[2 * x], (std::vector<double>{double(x), 0, 0})) << "column " << x;
        ASSERT_EQ(ends[2 * x + 1], (std::vector<double>{double(x), 600, 0})) << "column " << x;
    }
    for (int y = 0; y < 600; ++y) {
        ASSERT_EQ(ends[1600 + 2 * y], (std::vector<double>{0, double(y), 0})) << "row " << y;
        ASSERT_EQ(ends[1600 + 2 * y + 1], (std::vector<double>{800, double(y), 0})) << "row " << y;
    }
}

TEST_F(GreetingsTest, TargetSlidesFrom30To5DuringOrder11)
{
    loadScene();
    frame(11, 0, 0.0f);
    EXPECT_NEAR(targetX(), 30, 1e-4);
    EXPECT_EQ(glrec::calls()[size_t(glrec::find("gluPerspective"))].args, (std::vector<double>{60, 1, 1, 1000}));

    std::optional<float> stopped;  // time of the first frame at or below 5
    double previous = 30, atStop = 0;
    float zoomAtStop = 0;
    int frames = 0;
    // The frame at time 0 has already been drawn above, so this run starts one step later.
    for (float t = FrameStep; t <= 16.0f; t += FrameStep, ++frames) {
        frame(11, frames % 128, t);
        const double x = targetX();
        const std::string at = "t " + std::to_string(t);
        const std::vector<double>& look = glrec::calls()[size_t(glrec::find("gluLookAt"))].args;
        // The eye circles on its own, from the time alone; only the centre's x is tied to the
        // slide. Checking the eye in each frame shows that stopping the slide does not stop the
        // camera.
        ASSERT_NEAR(look[0], 20 + 10 * std::sin(t), 1e-4) << at;
        ASSERT_NEAR(look[1], 20 + 10 * std::cos(0.66 * t), 1e-4) << at;
        ASSERT_NEAR(look[2], 20, 1e-4) << at;
        ASSERT_NEAR(look[4], 0, 1e-4) << at;
        ASSERT_NEAR(look[5], 0, 1e-4) << at;
        if (!stopped) {
            // Drawn with the zoom of the previous frame: 30 - 2 (t - 1/30).
            ASSERT_NEAR(x, 30 - 2 * (t - FrameStep), 2e-3) << at;
            // Frames after this one take the other branch, where the target is held against the
            // value drawn here.
            if (x <= 5) {
                stopped = t;
                atStop = x;
            }
        } else {
            ASSERT_NEAR(x, atStop, 1e-5) << "the target stays once at 5, " << at;
            // Exact equality, because a stopped slide must add nothing at all, not even a small
            // step.
            ASSERT_EQ(greetingsRunState.zoom, zoomAtStop) << at;
        }
        // Read after this frame has run, so it holds the zoom that the next frame will draw with.
        if (stopped && *stopped == t) zoomAtStop = greetingsRunState.zoom;
        ASSERT_LE(x, previous + 1e-5) << at;
        previous = x;
    }
    ASSERT_TRUE(stopped);
    // With the lag of one frame, 30 - 2 * (t - 1/30) reaches 5 at t = 12.53.
    EXPECT_NEAR(*stopped, 12.5, 0.1);
    EXPECT_LE(atStop, 5.0);
    // A frame slides by 2/30, about 0.067, so the target can rest no lower than about 4.93.
    EXPECT_GT(atStop, 5.0 - 2 * FrameStep - 1e-3) << "just below 5, by at most one frame's slide";
}

TEST_F(GreetingsTest, Order12PutsTheTargetAt5WhereverTheSlideHadGot)
{
    struct Case {
        float slideUntil;  // seconds of order 11 before order 12
    };
    // Order 12 begins with the target still at 30, then near 24, near 8, and finally after the
    // slide has already stopped.
    for (Case c : {Case{0.0f}, Case{3.0f}, Case{11.0f}, Case{14.0f}}) {
        // SetUp runs once for the whole test, so each case has to clear the slide of the one
        // before.
        greetingsRunState = GreetingsRunState{};
        loadScene();
        // The first case plays no frame of order 11, which makes order 12 the first thing the
        // scene draws.
        if (c.slideUntil > 0) play(11, 0, 0, c.slideUntil);
        const std::string at = "after " + std::to_string(c.slideUntil) + " s";
        const float t12 = c.slideUntil + FrameStep;
        for (float t : {t12, t12 + 1, t12 + 10}) {
            frame(12, 0, t);
            EXPECT_NEAR(targetX(), 5, 1e-4) << at;
            EXPECT_EQ(greetingsRunState.zoom, 5.0f) << at;
        }
        frame(13, 0, t12 + 20);
        EXPECT_NEAR(targetX(), 5, 1e-4) << at << ", order 13";
    }
}

TEST_F(GreetingsTest, HaloLaysElevenGrowingCopiesWithAPulsingAlpha)
{
    loadScene();
    struct Case {
        float t;
        double alpha;
    };
    const float quarter = float(Pi / 10);  // 5t = pi / 2
    for (Case c : {Case{3 * quarter, 0.0}, Case{quarter, 0.15}, Case{0.0f, 0.075}, Case{7 * quarter, 0.0},
                   Case{5 * quarter, 0.15}}) {
        frame(11, 0, c.t);
        const std::string at = "t " + std::to_string(c.t);
        // Once, or again on the sample tile where the ball leaves room.
        const std::vector<RecordedBatch> quads = quadsOf(*scene->haloCapture);
        ASSERT_EQ(quads.size(), scene->halo.whole ? 11u : 22u) << at;
        for (int i = 0; i < int(quads.size()); ++i) {
            const double s = 5.0 * (i % 11);
            expectCorners(quads[size_t(i)], {{-s, -s, 0, 1}, {800 + s, -s, 1, 1}, {800 + s, 600 + s, 1, 0},
                                             {-s, 600 + s, 0, 0}},
                          at + ", layer " + std::to_string(i));
            for (const RecordedVertex& v : quads[size_t(i)].vertices) {
                EXPECT_EQ((std::vector<double>{v.r, v.g, v.b}), (std::vector<double>{1, 1, 1})) << at;
                EXPECT_NEAR(v.a, c.alpha, 1e-6) << at;
            }
        }
        // Blended over the ball, unlit, without depth test, and not sphere-mapped.
        const long bind = glrec::find("glCopyTexImage2D");
        ASSERT_GE(bind, 0);
        std::vector<std::string> texts;
        for (size_t k = size_t(bind); k < quads[0].beginCall; ++k) texts.push_back(glrec::calls()[k].text());
        for (const char* want :
             {"glDisable(2929)", "glEnable(3042)", "glBlendFunc(770, 771)", "glDisable(3168)", "glDisable(3169)"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want << ", " << at;
        EXPECT_FALSE(theRenderer->lighting()) << at;
    }
}

// Where the ball leaves every layer alike, the layers are drawn in full
// inside the cut and on one tile outside it, that tile's colour is read
// back and cleared into the four strips round the cut, and the scissor and
// clear colour go back as they were.
TEST_F(GreetingsTest, HaloIsDrawnInFullOnlyInsideItsCutAndOnOneTileBeside)
{
    loadScene();
    // The first frame of order 12, a quarter second apart, whose ball leaves room.
    for (float t = 0; t < 20 && (t == 0 || scene->halo.whole); t += 0.25f) frame(12, 0, t);
    const auto& calls = glrec::calls();
    const std::vector<RecordedBatch> quads = quadsOf(*scene->haloCapture);
    ASSERT_EQ(quads.size(), 22u) << "the layers inside the cut, then on the tile";
    const HaloCut& cut = scene->halo;
    ASSERT_FALSE(cut.whole);
    auto scissorBefore = [&](size_t call) {
        for (long k = long(call); k >= 0; --k)
            if (calls[size_t(k)].name == "glScissor") return calls[size_t(k)].args;
        return std::vector<double>{};
    };
    EXPECT_EQ(scissorBefore(quads[0].beginCall),
              (std::vector<double>{double(cut.x0), double(cut.y0), double(cut.x1 - cut.x0), double(cut.y1 - cut.y0)}));
    EXPECT_EQ(scissorBefore(quads[11].beginCall),
              (std::vector<double>{double(cut.sampleX), double(cut.sampleY), 64, 64}));
    EXPECT_EQ(scissorBefore(quads[10].beginCall), scissorBefore(quads[0].beginCall));
    std::vector<std::string> after;
    for (size_t k = quads[21].beginCall; k < calls.size(); ++k)
        if (calls[k].name != "glTexCoord2f" && calls[k].name != "glVertex2f") after.push_back(calls[k].text());
    ASSERT_GE(after.size(), 6u);
    EXPECT_EQ(after[2], "glReadPixels(" + std::to_string(cut.sampleX) + ", " + std::to_string(cut.sampleY) +
                            ", 1, 1, 6408, 5121)");
    EXPECT_EQ(after[3], "glClearColor(0, 0, 0, 0)") << "the colour read back";
    // Below, above, left and right of the cut, each cleared where it is not empty.
    const int strips[4][4] = {{0, 0, 800, cut.y0},
                              {0, cut.y1, 800, 600 - cut.y1},
                              {0, cut.y0, cut.x0, cut.y1 - cut.y0},
                              {cut.x1, cut.y0, 800 - cut.x1, cut.y1 - cut.y0}};
    std::vector<std::string> clears, want;
    size_t k = 4;
    for (; k + 1 < after.size() && after[k].rfind("glScissor", 0) == 0; k += 2) {
        clears.push_back(after[k]);
        EXPECT_EQ(after[k + 1], "glClear(16384)");
    }
    for (const auto& r : strips)
        if (r[2] > 0 && r[3] > 0)
            want.push_back("glScissor(" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " +
                           std::to_string(r[2]) + ", " + std::to_string(r[3]) + ")");
    EXPECT_EQ(clears, want);
    EXPECT_FALSE(want.empty());
    ASSERT_LE(k + 2, after.size());
    EXPECT_EQ(std::vector<std::string>(after.begin() + long(k), after.begin() + long(k) + 2),
              (std::vector<std::string>{"glDisable(3089)", "glPopAttrib()"}))
        << "the scissor off and the clear colour put back";
}

// The ball's box through the camera, as GL would project its points.
TEST(GreetingsHalo, ProjectedBoxIsWhereTheCameraPutsThePoints)
{
    Camera camera;
    camera.setPosition(0, 0, 10);
    camera.setTarget(0, 0, 0);
    camera.setFieldOfView(90);
    struct Case {
        const char* what;
        std::vector<MeshVertex> points;
        bool seen;
        ViewBox box;
    };
    auto at = [](float x, float y, float z) {
        MeshVertex v{};
        v.x = x, v.y = y, v.z = z;
        return v;
    };
    const Case cases[] = {
        {"the centre", {at(0, 0, 0)}, true, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"to the edges at the target's depth", {at(-10, 0, 0), at(10, 5, 0)}, true, {0, 0.5f, 1, 0.75f}},
        {"nearer, larger", {at(2, -2, 8)}, true, {1, 0, 1, 0}},
        {"behind the near plane", {at(0, 0, 0), at(0, 0, 9.5f)}, false, {}},
        {"none", {}, false, {}},
    };
    for (const Case& c : cases) {
        ViewBox box;
        ASSERT_EQ(projectedBox(camera, c.points.data(), int(c.points.size()), box), c.seen) << c.what;
        if (!c.seen) continue;
        EXPECT_NEAR(box.left, c.box.left, 1e-6) << c.what;
        EXPECT_NEAR(box.bottom, c.box.bottom, 1e-6) << c.what;
        EXPECT_NEAR(box.right, c.box.right, 1e-6) << c.what;
        EXPECT_NEAR(box.top, c.box.top, 1e-6) << c.what;
    }
}

// For balls anywhere, no pixel outside the cut has a layer read a texel the
// ball may have drawn, nor lies on the ball on screen; the cut keeps to
// whole tiles and the sample tile lies outside it, in the window.
TEST(GreetingsHalo, NothingOutsideTheCutSeesTheBall)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> corner(-0.2f, 1.2f);
    int cut = 0;
    for (int round = 0; round < 400; ++round) {
        float l = corner(rng), r = corner(rng), b = corner(rng), t = corner(rng);
        if (l > r) std::swap(l, r);
        if (b > t) std::swap(b, t);
        const HaloCut c = haloCut({l, b, r, t}, 800, 600);
        if (c.whole) continue;
        ++cut;
        EXPECT_EQ(c.x0 % 64 + c.y0 % 64, 0) << "round " << round;
        EXPECT_TRUE(c.x1 % 64 == 0 || c.x1 == 800) << "round " << round;
        EXPECT_TRUE(c.y1 % 64 == 0 || c.y1 == 600) << "round " << round;
        EXPECT_TRUE(c.sampleX + 64 <= c.x0 || c.sampleX >= c.x1 || c.sampleY + 64 <= c.y0 || c.sampleY >= c.y1);
        EXPECT_TRUE(c.sampleX >= 0 && c.sampleY >= 0 && c.sampleX + 64 <= 800 && c.sampleY + 64 <= 600);
        // Along each axis: the ball's capture texels (every pixel whose
        // centre its box could hold, one more each side), and its pixels.
        auto clear = [](int from, int to, int size, float low, float high) {
            const int first = int(std::floor(low * 512)) - 1, last = int(std::ceil(high * 512));
            for (int p = 0; p < size; ++p) {
                if (p >= from && p < to) continue;
                const double centre = p + 0.5;
                if (centre >= low * size - 1 && centre <= high * size + 1) return false;
                for (int i = 0; i < 11; ++i) {
                    const double s = 5.0 * i, u = (centre + s) / (size + 2 * s);
                    const long base = long(std::floor(u * 512 - 0.5));
                    for (long texel : {base, base + 1}) {
                        const long wrapped = ((texel % 512) + 512) % 512;
                        if (wrapped >= first && wrapped <= last) return false;
                    }
                }
            }
            return true;
        };
        EXPECT_TRUE(clear(c.x0, c.x1, 800, l, r)) << "round " << round << ", across";
        EXPECT_TRUE(clear(c.y0, c.y1, 600, b, t)) << "round " << round << ", up";
    }
    EXPECT_GT(cut, 40);
}

TEST_F(GreetingsTest, OneLightSlotServesTheWholeRun)
{
    loadScene();
    for (int n = 0; n < 20; ++n) {
        // Frames 0 to 7 play in order 11, 8 to 15 in order 12 and 16 to 19 in order 13. Twenty
        // frames are more than the eight GL lights, so a scene that took a new slot in each frame
        // would run out.
        frame(11 + n / 8, n % 128, 0.5f * float(n));
        std::vector<std::string> lights;
        for (const glrec::Call& c : glrec::calls())
            if (c.name == "glLightfv" || (c.name == "glEnable" && c.args[0] >= GL_LIGHT0 && c.args[0] <= GL_LIGHT7))
                lights.push_back(c.name == "glEnable" ? c.text() : c.name + "(" + std::to_string(int(c.args[0])) + ")");
        // 16384 is GL_LIGHT0. A second light, or a later slot, would show up as a different number
        // here.
        ASSERT_EQ(lights, (std::vector<std::string>{"glEnable(16384)", "glLightfv(16384)", "glLightfv(16384)",
                                                    "glLightfv(16384)", "glLightfv(16384)"}))
            << "frame " << n;
        const long position = glrec::find("glLightfv");
        // 4611 is GL_POSITION. The last component, 1, makes it a light at a point and not a
        // direction, and GL transforms that point by the matrix current at the call.
        EXPECT_EQ(glrec::calls()[size_t(position)].text(), "glLightfv(16384, 4611)[0, 20, 20, 1]") << "frame " << n;
        // After the camera, so the light stays put in the world.
        EXPECT_GT(position, glrec::find("gluLookAt")) << "frame " << n;
    }
    EXPECT_EQ(scene->light.glIndex, 0);
    EXPECT_EQ(theRenderer->findFreeLightSlot(), 1) << "the other seven slots stay free";
}

TEST_F(GreetingsTest, StripRisesThenThePictureFadesIn)
{
    loadScene();
    play(11, 0, 0, 15.0f);
    // The first frame of order 12. Its time becomes the strip's start, and the same float is
    // expected back below.
    const float start = 15.0f + FrameStep;
    struct Expect {
        float after;  // seconds into order 12
        double y;
    };
    // The strip rises 60 pixels a second from 590: 590 - 60 * 5 = 290 and 590 - 60 * 9 = 50.
    const Expect marks[] = {{0.0f, 590}, {5.0f, 290}, {9.0f, 50}};
    for (const Expect& m : marks) {
        frame(12, 0, start + m.after);
        const std::string at = std::to_string(m.after) + " s into order 12";
        const auto move = translationOf(*scene->greetingsStrip);
        ASSERT_TRUE(move) << at;
        EXPECT_NEAR((*move)[0], 675, 1e-9) << at;
        EXPECT_NEAR((*move)[1], m.y, 1e-3) << at;
        EXPECT_EQ((*move)[2], 0) << at;
        const std::vector<RecordedBatch> strip = quadsOf(*scene->greetingsStrip);
        ASSERT_EQ(strip.size(), 1u) << at;
        expectCorners(strip[0], {{0, 0, 0, 1}, {125, 0, 1, 1}, {125, 600, 1, 0}, {0, 600, 0, 0}}, at);
        EXPECT_EQ(strip[0].vertices[0].a, 1) << at;
        EXPECT_TRUE(quadsOf(*scene->picture).empty()) << "no picture before the strip is up, " << at;
        EXPECT_FALSE(scene->scrollFinished) << at;
    }
    EXPECT_EQ(*greetingsRunState.scrollStart, start);

    // The rest at 30 frames per second: up at 590 / 60 = 9.83 s, the picture
    // coming in that very frame.
    std::optional<float> arrived;
    for (float after = 9.0f + FrameStep; after <= 22.0f; after += FrameStep) {
        const float t = start + after;
        frame(12, int(after * 8.53f) % 128, t);
        const std::string at = std::to_string(after) + " s into order 12";
        const double y = (*translationOf(*scene->greetingsStrip))[1];
        const std::vector<RecordedBatch> picture = quadsOf(*scene->picture);
        // Until the strip is up, each frame checks its height and goes on to the next. The arrival
        // frame falls through, so the checks for a resting strip and a visible picture apply to it
        // as well.
        if (!arrived) {
            if (y > 0) {
                ASSERT_NEAR(y, 590 - 60 * (t - start), 2e-3) << at;
                ASSERT_TRUE(picture.empty()) << at;
                continue;
            }
            arrived = after;
            EXPECT_TRUE(scene->scrollFinished);
        }
        // Exactly 0, so the strip is held at the top: a frame later than 9.83 s would otherwise
        // put it above the screen.
        ASSERT_EQ(y, 0) << at;
        ASSERT_EQ(picture.size(), 1u) << at;
        expectCorners(picture[0], {{0, 0, 0, 1}, {251, 0, 1, 1}, {251, 89, 1, 0}, {0, 89, 0, 0}}, at);
        EXPECT_EQ((*translationOf(*scene->picture)), (std::vector<double>{0, 510, 0})) << at;
        // Drawn with the alpha gathered up to the previous frame.
        const double alpha = picture[0].vertices[0].a;
        // The picture gains 0.1 a second. The maximum matters for the arrival frame only, where
        // the formula gives minus one step.
        ASSERT_NEAR(alpha, std::max(0.0, 0.1 * (after - *arrived - FrameStep)), 1e-4) << at;
        if (after == *arrived) {
            ASSERT_EQ(alpha, 0) << "starts at 0";
        }
    }
    ASSERT_TRUE(arrived);
    EXPECT_GT(*arrived, 590.0f / 60);
    // Frame 25 after the 9 s mark falls on 9 + 25/30 = 9.833 s, the very moment of arrival, so
    // rounding decides whether it or the next frame arrives. The limit of one and a half steps
    // admits both.
    EXPECT_LT(*arrived, 590.0f / 60 + 1.5 * FrameStep);
    // About 1.2, since the gathered alpha is not held at 1.
    EXPECT_NEAR(greetingsRunState.pictureAlpha, 0.1 * (22.0 - *arrived), 5e-3);
}

TEST_F(GreetingsTest, StripAndPictureOnlyInOrder12)
{
    loadScene();
    frame(11, 100, 1.0f);
    EXPECT_TRUE(quadsOf(*scene->greetingsStrip).empty());
    EXPECT_FALSE(greetingsRunState.scrollStart) << "the strip's clock starts with order 12";
    // Twelve seconds are more than the 9.83 the strip needs, so the picture is showing when the
    // later positions are tried.
    play(12, 0, 2.0f, 14.0f);
    ASSERT_EQ(quadsOf(*scene->picture).size(), 1u);
    for (auto [order, row] : {std::pair{13, 0}, std::pair{13, 64}, std::pair{14, 10}, std::pair{20, 127}}) {
        frame(order, row, 15.0f);
        EXPECT_TRUE(quadsOf(*scene->greetingsStrip).empty()) << order << ":" << row;
        EXPECT_TRUE(quadsOf(*scene->picture).empty()) << order << ":" << row;
    }
    const float alpha = greetingsRunState.pictureAlpha;
    // A jump of 15 seconds would add 1.5 to the alpha if the fade still ran.
    frame(13, 0, 30.0f);
    EXPECT_EQ(greetingsRunState.pictureAlpha, alpha) << "the picture fades only while it is drawn";
}

TEST_F(GreetingsTest, FinalImageFadesInFromRow64OfOrder13AndKeepsItsAlpha)
{
    loadScene();
    frame(12, 0, 40.0f);
    EXPECT_TRUE(quadsOf(*scene->finalImage).empty());
    for (int row = 0; row < 64; ++row) {
        frame(13, row, 50.0f + 0.1f * float(row));
        ASSERT_TRUE(quadsOf(*scene->finalImage).empty()) << "row " << row;
    }
    EXPECT_FALSE(greetingsRunState.finalStart);

    struct Step {
        int order, row;
        float t;
        std::optional<double> alpha;  // empty: not drawn
    };
    // Alpha is the time since 60.0 divided by 7: 3.5 / 7 = 0.5 and 14 / 7 = 2. The image also goes
    // away in rows 0 to 63 of the later orders, while its clock runs on, so it returns brighter
    // and does not start again at 0.
    const Step steps[] = {
        {13, 64, 60.0f, 0.0},       {13, 80, 63.5f, 0.5},  {13, 127, 67.0f, 1.0},
        {14, 0, 68.0f, {}},         {14, 63, 70.0f, {}},   {14, 64, 71.0f, 11.0 / 7},
        {15, 30, 72.0f, {}},        {15, 100, 74.0f, 2.0},
    };
    for (const Step& s : steps) {
        frame(s.order, s.row, s.t);
        const std::string at = std::to_string(s.order) + ":" + std::to_string(s.row);
        const std::vector<RecordedBatch> quads = quadsOf(*scene->finalImage);
        // No alpha means no quad at all, unlike 0.0, where the quad is drawn but cannot be seen.
        if (!s.alpha) {
            EXPECT_TRUE(quads.empty()) << at;
            continue;
        }
        ASSERT_EQ(quads.size(), 1u) << at;
        // These corners go down the left side first, unlike those of the strip and the halo, which
        // go along the top.
        expectCorners(quads[0], {{0, 0, 0, 1}, {0, 600, 0, 0}, {800, 600, 1, 0}, {800, 0, 1, 1}}, at);
        EXPECT_NEAR(quads[0].vertices[0].a, *s.alpha, 1e-5) << at;
        EXPECT_EQ(quads[0].vertices[0].r, 1) << at;
        // Over everything: after the halo, in a fresh 2D view, at z = 0.1.
        EXPECT_GT(quads[0].beginCall, quadsOf(*scene->haloCapture).back().endCall) << at;
        // Looks at the raw vertex calls because the corner check above compares only x, y and the
        // texture coordinates. The tolerance is there as 0.1 in float differs slightly from 0.1 in
        // double.
        for (size_t k = quads[0].beginCall + 1; k < quads[0].endCall; ++k)
            if (glrec::calls()[k].name == "glVertex3f") {
                EXPECT_NEAR(glrec::calls()[k].args[2], 0.1, 1e-7) << at;
            }
        long ortho = -1;
        // Keeps the last gluOrtho2D before the quad; the grid and the halo make earlier ones,
        // which must not count.
        for (size_t k = 0; k < quads[0].beginCall; ++k)
            if (glrec::calls()[k].name == "gluOrtho2D") ortho = long(k);
        EXPECT_GT(ortho, long(quadsOf(*scene->haloCapture).back().endCall)) << at;
    }
    // The start time is set once and survives the gaps in which the image is not drawn.
    EXPECT_EQ(*greetingsRunState.finalStart, 60.0f);
}

TEST_F(GreetingsTest, MissingPicturesLeaveTheSceneRunningUntextured)
{
    for (const char* path : {"data/greetings.png", "data/ilvane2.png", "data/metatunel.jpg", "data/final.png"})
        ilrec::failPath(path);
    const std::string err = loadScene();
    for (const char* path : {"data/greetings.png", "data/ilvane2.png", "data/metatunel.jpg", "data/final.png"})
        EXPECT_NE(err.find(path), std::string::npos) << path;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;

    for (const Texture* t : {scene->greetingsStrip.get(), scene->picture.get(), scene->environment.get(),
                             scene->finalImage.get()})
        EXPECT_EQ(t->glName, -1);
    frame(11, 0, 1.0f);
    EXPECT_EQ(glrec::count("glDrawElements"), 2u);
    play(12, 0, 2.0f, 13.0f);
    EXPECT_TRUE(scene->scrollFinished);
    frame(13, 64, 14.0f);
    // Every layer still drawn (again on the sample tile where the ball
    // leaves room), and the final image; only the halo has a texture to bind.
    EXPECT_EQ(recordedQuadBatches().size(), (scene->halo.whole ? 11u : 22u) + 1u);
    EXPECT_EQ(glrec::count("glBindTexture"), 2u) << "the halo's copy and its layers";
}
