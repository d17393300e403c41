// Boy's surface scene against the recording GL and DevIL stand-ins: what load
// reads and builds, the sheared index grid, the Boy map and the normals sent
// through it again, the phase edges on the first frame of their rows, the
// fill and wire ramps, the bar and logo slides, the jolts on the accent rows
// with their random draws, the slogans, the inset's corners and fades, the
// layer order of each phase and pictures that fail to load.
// Depends on: effects, geometry, render, gl_record, il_record, GoogleTest.
#include "effects/boy_surface_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "render/random.h"
#include "render/render_texture.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "tests/effects/recorded_quads.h"
#include "tests/support/effect_test_world.h"
#include "tests/support/gl_record.h"
#include "tests/support/reference_random.h"
#include "tests/support/il_record.h"

namespace {

// Elements 1 and 2 of the scene's shape array. poleAtTime passes them to boyMap as y and z, so of
// the three inputs at the pole only x, sin(t / 2), moves with time.
constexpr double P1 = 0.577295, P2 = 0.57746;  // never changed after load
// The second line of the list is the first plus 64 (4 and 68, 63 and 127), so the accents repeat
// every half pattern. The list is separate from the scene's own boyAccentRow, and the shake test
// compares the scene with it on rows 0 to 127.
constexpr int AccentRows[] = {4,  12, 20, 26, 29, 36,  44,  52,  56,  59,  62,  63,
                              68, 76, 84, 90, 93, 100, 108, 116, 120, 123, 126, 127};

bool accent(int row)
{
    for (int r : AccentRows)
        if (r == row) return true;
    return false;
}

// Normals pass through boyMap again and again without being normalised, so they can grow past the
// float range and end as NaN. NaN is unequal to itself, so a plain comparison would fail even
// where both sides agree.
bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Holds one started scene and reads its drawing back from the recorder's call list. The finders
// return an index into that list, or -1 when nothing matches, so the tests prove drawing order by
// comparing indices. frame() empties the list, which makes an index valid only until the next
// frame.
class BoySurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { restart(800, 600); }

    // A fresh scene as the driver leaves it at order 4: loaded and started.
    void restart(int width, int height)
    {
        resetEffectTestWorld(width, height);
        // The run state is a global that outlives the scene object: without this line a new scene
        // would start with the phase and the bar and logo offsets the previous test left.
        boySurfaceRunState = BoySurfaceRunState{};
        boy = std::make_unique<BoySurfaceEffect>();
        boy->load();
        boy->start();
        // Drops the calls made by load and start, so that a test finds only what its own frames
        // draw.
        glrec::reset();
    }

    // One frame, with only its own calls recorded.
    void frame(int order, int row, float t)
    {
        glrec::reset();
        // The row has to be set before render, because the phase edges, the ramps and the jolts
        // all depend on the order and row of the frame being drawn.
        boy->setSync(order, row);
        boy->render(t);
    }

    // A texture can be bound twice in a frame: the inset target is bound for its capture and again
    // when it is drawn. `from` lets a caller skip the first of these.
    long bindOf(const Texture& texture, size_t from = 0) const
    {
        const auto& calls = glrec::calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].is("glBindTexture", {GL_TEXTURE_2D, double(texture.glName)})) return long(i);
        return -1;
    }

    // The quad batch drawn next after a call index.
    static std::optional<RecordedBatch> quadAfter(long call)
    {
        // Takes the first batch whose glBegin comes after `call`; a `call` of -1 therefore gives
        // the first quad of the frame.
        for (const RecordedBatch& b : recordedQuadBatches())
            if (long(b.beginCall) > call) return b;
        return std::nullopt;
    }

    // The first glColor4fv (a material applied unlit) with this colour.
    static long colourCall(double r, double g, double b, size_t from = 0)
    {
        // The colours were floats before they were recorded as doubles (0.3f is about 0.30000001),
        // hence the tolerance. Alpha is left out of the match because it is what changes from
        // frame to frame; callers read it with colourAlpha.
        const auto& calls = glrec::calls();
        for (size_t i = from; i < calls.size(); ++i) {
            const auto& d = calls[i].data;
            if (calls[i].name == "glColor4fv" && std::abs(d[0] - r) < 1e-6 && std::abs(d[1] - g) < 1e-6 &&
                std::abs(d[2] - b) < 1e-6)
                return long(i);
        }
        return -1;
    }

    // Both lookups use at(), so the -1 of a failed search, turned into a huge size_t, throws
    // instead of reading outside the list.
    static double colourAlpha(long call) { return glrec::calls().at(size_t(call)).data.at(3); }

    // The first corner of line loop number `loop` after a call: the mesh's
    // triangle of that number in a wireframe.
    static Vector3 loopCorner(long from, int loop)
    {
        const auto& calls = glrec::calls();
        // Starts at -1 so that the first GL_LINE_LOOP met becomes number 0, like the triangle it
        // outlines.
        int seen = -1;
        for (size_t i = size_t(from); i < calls.size(); ++i) {
            if (calls[i].is("glBegin", {GL_LINE_LOOP})) ++seen;
            if (seen == loop && calls[i].name == "glVertex3fv") {
                const auto& d = calls[i].data;
                return {float(d[0]), float(d[1]), float(d[2])};
            }
        }
        // ADD_FAILURE records the failure and carries on. The fatal assertions return without a
        // value, so they cannot be used in a function that returns a Vector3.
        ADD_FAILURE() << "no line loop " << loop;
        return {};
    }

    // Vertex 0 of the blue wireframe: triangle 646 is (0, 36, 1).
    static Vector3 blueVertexZero()
    {
        // Triangles are stored from band row 8 and segment 35 downwards, 72 to a row, so the cell
        // at row 0, segment 0 starts at 8 * 72 + 35 * 2 = 646. Its first corner is vertex 0.
        const long blue = colourCall(0, 0.3, 0.7);
        EXPECT_GE(blue, 0) << "no blue wireframe in this frame";
        return blue < 0 ? Vector3{} : loopCorner(blue, 646);
    }

    // Vertex 0 sits at the pole, so the shape point there is (p0, p1, p2).
    static Vector3 poleAtTime(float t) { return boyMap({std::sin(t / 2), float(P1), float(P2)}); }

    // The glTranslatef nearest before (or, with after, next after) a call.
    static std::vector<double> translateNear(long call, bool after)
    {
        // Both directions are needed because the bars are moved before their first picture is
        // bound, while the logo and the inset are moved after their bind.
        const auto& calls = glrec::calls();
        if (after) {
            for (size_t i = size_t(call); i < calls.size(); ++i)
                if (calls[i].name == "glTranslatef") return calls[i].args;
        } else {
            for (long i = call; i >= 0; --i)
                if (calls[size_t(i)].name == "glTranslatef") return calls[size_t(i)].args;
        }
        // Also the result for a `call` of -1, since neither loop then runs. Callers notice it by
        // checking for three arguments or by comparing with a full vector.
        return {};
    }

    // Through order 4 row 50 into the surface phase.
    void enterSurface(float t = 6)
    {
        // Plays row 49 first, still in the slogan phase, so that row 50 arrives as a change of
        // row. The frame at `t` is the one in which the edge fires; later frames should use later
        // times.
        frame(4, 49, t - 1);
        frame(4, 50, t);
    }

    std::unique_ptr<BoySurfaceEffect> boy;
};

void expectVector(const Vector3& got, double x, double y, double z, double tolerance, const std::string& what)
{
    EXPECT_NEAR(got.x, x, tolerance) << what;
    EXPECT_NEAR(got.y, y, tolerance) << what;
    EXPECT_NEAR(got.z, z, tolerance) << what;
}

}  // namespace

// --- load -------------------------------------------------------------------

TEST_F(BoySurfaceTest, LoadReadsThePicturesInOrderAndMakesTheInsetTarget)
{
    // The fixture has already loaded a scene, so its DevIL calls are cleared first. The scripted
    // names are handed out in load order, which lets a texture's name tell which load produced it:
    // 11 is the first picture and 18 the last.
    ilrec::reset();
    ilrec::scriptTextureNames({11, 12, 13, 14, 15, 16, 17, 18});
    BoySurfaceEffect e;
    e.load();

    std::vector<std::string> loads;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilutGLLoadImage") loads.push_back(c.path);
    EXPECT_EQ(loads, (std::vector<std::string>{"data/boy/fondoBoy.jpg", "data/opocean2.jpg", "data/boy/barra1.png",
                                               "data/boy/barra2.png", "data/boy/barra3.png", "data/boy/bwk.png",
                                               "data/boy/nogamers.png", "data/boy/wehave.png"}));
    const Texture* inOrder[] = {e.background.get(), e.environment.get(), e.bar1.get(),    e.bar2.get(),
                                e.bar3.get(),       e.logo.get(),        e.slogan1.get(), e.slogan2.get()};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(inOrder[i]->glName, 11 + i) << loads[size_t(i)];
        // Only the second picture, the environment, is sphere-mapped; the fill of the surface
        // takes its texture coordinates from that.
        EXPECT_EQ(inOrder[i]->sphereMap, i == 1 ? 1 : 0) << loads[size_t(i)];
    }

    ASSERT_TRUE(e.insetTarget);
    EXPECT_EQ(e.insetTarget->x, 0);
    EXPECT_EQ(e.insetTarget->y, 0);
    EXPECT_EQ(e.insetTarget->captureWidth, 128);
    EXPECT_EQ(e.insetTarget->captureHeight, 128);
    EXPECT_EQ(e.insetTarget->bits, 32);
    EXPECT_EQ(e.insetTarget->sphereMap, 0);
}

// The numbers follow from the grid: 10 rings of 37 vertices make 370, and 9 bands of 36 segments
// with two triangles each make 648. The vertex array is as long as the triangle count, so just its
// first 370 entries are in use.
TEST_F(BoySurfaceTest, LoadBuildsTheMeshMaterialAndIndicesOnce)
{
    BoySurfaceEffect e;
    e.load();
    ASSERT_TRUE(e.mesh);
    EXPECT_EQ(e.mesh->vertexCount, 370);
    EXPECT_EQ(e.vertexCount, 370);
    EXPECT_EQ(e.vertices.size(), 648u) << "room for ring segments x bands x 2";
    EXPECT_EQ(e.mesh->vertices(), e.vertices.data());
    EXPECT_EQ(e.mesh->triangleCount, 648);

    EXPECT_EQ(e.mesh->material, &e.material);
    // The mesh counts as the one user of the material. The same check after the second load shows
    // that loading again does not count it twice.
    EXPECT_EQ(e.material.useCount, 1);
    EXPECT_EQ(e.material.diffuse, (Color{1, 1, 1, 0.7f}));
    EXPECT_EQ(e.material.ambient, (Color{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(e.material.specular, (Color{0, 0, 0, 1}));
    EXPECT_EQ(e.material.shininess, 0);
    EXPECT_EQ(e.material.texture, nullptr);

    // The next generation takes the parameters of time 0.
    EXPECT_EQ(e.shape[0], 0);
    // Elements 0, 3 and 7 no longer hold the values the grid was built from (0.577295, 0.577295
    // and 0.333365), while 1 and 6 still do. The vertices and the shape array thus describe
    // different moments after load.
    EXPECT_EQ(e.shape[3], 1);
    EXPECT_EQ(e.shape[7], 0);
    EXPECT_FLOAT_EQ(e.shape[1], 0.577295f);
    EXPECT_FLOAT_EQ(e.shape[6], 0.395043f);

    const unsigned* indices = e.mesh->triangles;
    e.load();
    EXPECT_EQ(e.mesh->triangles, indices) << "a second load keeps the index array";
    EXPECT_EQ(e.material.useCount, 1);
}

// Load places the plain shape point, a linear mix of the sphere coordinates c, d and s, without
// boyMap. The map first comes in with the generation that start runs.
TEST_F(BoySurfaceTest, LoadLaysTheGridOnTheShapeWithAnglesSummedInFloats)
{
    // Parameters 0, 3 and 6 make x, 1, 4 and 7 make y, and 2 and 5 make z, which has no term in d.
    constexpr float Load[8] = {0.577295f, 0.577295f, 0.57746f, 0.577295f, 0.577295f, 0.728199f, 0.395043f, 0.333365f};
    BoySurfaceEffect e;
    e.load();
    // Both angles are summed step by step in floats, since b * 0.17f would round differently from
    // the running sum. The bands end at phi = 9 * 0.17 = 1.53, just short of a right angle, so the
    // grid covers about half a sphere.
    float phi = 0;
    for (int b = 0; b < 10; ++b, phi += 0.17f) {
        float theta = 0;
        for (int k = 0; k < 37; ++k, theta += 0.17f) {
            const double c = std::cos(phi), d = std::sin(phi) * std::cos(theta), s = std::sin(phi) * std::sin(theta);
            const MeshVertex& v = e.vertices[size_t(b * 37 + k)];
            const std::string where = "band " + std::to_string(b) + " vertex " + std::to_string(k);
            expectVector({v.x, v.y, v.z}, Load[0] * c - Load[3] * d - Load[6] * s, Load[1] * c + Load[4] * d - Load[7] * s,
                         Load[2] * c + Load[5] * s, 2e-6, where);
            EXPECT_EQ(v.u, 0);
            EXPECT_EQ(v.v, 0);
        }
    }
    // The ring stays open: its last vertex is at 6.12 rad, short of 2 pi.
    const MeshVertex& last = e.vertices[9 * 37 + 36];
    const MeshVertex& first = e.vertices[9 * 37];
    // The gap is 2 pi - 6.12, about 0.16 rad. A ring closed by mistake would bring the two
    // vertices together and fail here.
    EXPECT_GT(std::hypot(last.x - first.x, last.y - first.y, last.z - first.z), 0.05);

    // Normals once, from the shape as loaded, by the mesh's own rule; the
    // nine vertices the sheared grid never reaches keep none.
    std::vector<MeshVertex> reference = e.vertices;
    // A second mesh over a copy of the vertices, with the same triangles, recomputes the normals.
    // Both sides run the same float arithmetic on the same input, so the comparison below can be
    // exact.
    Mesh check;
    check.setFrame(reference.data(), 370, 0);
    check.setTriangles(new unsigned[3 * 648], 648);
    std::copy(e.mesh->triangles, e.mesh->triangles + 3 * 648, check.triangles);
    check.computeNormals();
    int withNormal = 0;
    for (int i = 0; i < 370; ++i) {
        const MeshVertex& v = e.vertices[size_t(i)];
        const MeshVertex& r = reference[size_t(i)];
        EXPECT_EQ(v.nx, r.nx) << "vertex " << i;
        EXPECT_EQ(v.ny, r.ny) << "vertex " << i;
        EXPECT_EQ(v.nz, r.nz) << "vertex " << i;
        // Index 360 is the highest the triangles use, which leaves vertices 361 to 369 without a
        // face to take a normal from.
        if (i > 360) {
            EXPECT_TRUE(v.nx == 0 && v.ny == 0 && v.nz == 0) << "vertex " << i;
        }
        withNormal += v.nx != 0 || v.ny != 0 || v.nz != 0;
    }
    // Without this, the comparisons above would also pass if every normal were zero on both sides.
    EXPECT_GT(withNormal, 0);
}

// --- the index grid ---------------------------------------------------------

TEST_F(BoySurfaceTest, IndexRowsStepByThirtySixSoTheGridIsSheared)
{
    const unsigned* tri = boy->mesh->triangles;
    ASSERT_TRUE(tri);
    ASSERT_EQ(boy->mesh->triangleCount, 648);

    // Band row j from 8 down, segment i from 35 down, two triangles each.
    struct Cell {
        int j, i;
        unsigned first[3], second[3];
    };
    // A cell's first triangle is (36j + i, 36(j + 1) + i, 36j + i + 1). For j = 4, i = 17 that is
    // 161, 197, 162. A ring has 37 vertices but the rows step by 36, so each row starts one vertex
    // further back in its ring than the row below it.
    const Cell cells[] = {
        {8, 35, {323, 359, 324}, {324, 359, 360}},  // the highest index of all: 360
        {8, 0, {288, 324, 289}, {289, 324, 325}},
        {4, 17, {161, 197, 162}, {162, 197, 198}},
        {1, 35, {71, 107, 72}, {72, 107, 108}},     // m = 36 reaches into the next ring
        {0, 0, {0, 36, 1}, {1, 36, 37}},            // the ring's last vertex, not the next ring's first
    };
    for (const Cell& c : cells) {
        // Turns a cell into its place in the array, where rows and segments both run downwards.
        // Row 4, segment 17 gives 4 * 72 + 18 * 2 = triangle 324.
        const size_t t = size_t((8 - c.j) * 72 + (35 - c.i) * 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(tri[3 * t + k], c.first[k]) << "row " << c.j << " segment " << c.i;
            EXPECT_EQ(tri[3 * t + 3 + k], c.second[k]) << "row " << c.j << " segment " << c.i;
        }
    }

    std::set<unsigned> used(tri, tri + 3 * 648);
    EXPECT_EQ(*used.begin(), 0u);
    EXPECT_EQ(*used.rbegin(), 360u) << "below the 370 vertices generated and the 648 allocated";
    EXPECT_EQ(used.size(), 361u) << "every vertex up to 360 is reached";
    EXPECT_EQ(boy->mesh->firstBadTriangle(), -1);

    // What GL is handed: 1944 indices into the 370 vertices.
    enterSurface();
    // The filled surface is what goes through glDrawElements; the wireframes are drawn as line
    // loops. The 1944 indices are the 648 triangles times three corners.
    const long draw = glrec::find("glDrawElements");
    ASSERT_GE(draw, 0);
    const glrec::Call& c = glrec::calls()[size_t(draw)];
    EXPECT_EQ(c.args, (std::vector<double>{GL_TRIANGLES, 1944, GL_UNSIGNED_INT}));
    ASSERT_EQ(c.data.size(), 1944u);
    for (double index : c.data) ASSERT_LT(index, 370);
    const long arrays = glrec::find("glInterleavedArrays");
    ASSERT_GE(arrays, 0);
    // This format tells GL to read two texture coordinates, three normal components and three
    // position components per vertex, tightly packed. MeshVertex has to keep that order and size,
    // or GL would take one field for another.
    EXPECT_EQ(glrec::calls()[size_t(arrays)].args.at(0), GL_T2F_N3F_V3F);
    EXPECT_EQ(glrec::calls()[size_t(arrays)].pointers.at(0), boy->vertices.data());
}

// --- the Boy map ------------------------------------------------------------

TEST_F(BoySurfaceTest, BoyMapOnKnownPoints)
{
    struct Case {
        Vector3 in;
        double x, y, z;
    };
    // The three unit axes land a third of a turn apart around z at the same height of 0.125, and
    // the diagonal (1, 1, 1) lands on the z axis. These cases check the symmetry; (1, 2, 3) breaks
    // it.
    const Case cases[] = {
        {{1, 0, 0}, 0, 1, 0.125},
        {{0, 1, 0}, std::sqrt(3.0) / 2, -0.5, 0.125},
        {{0, 0, 1}, -std::sqrt(3.0) / 2, -0.5, 0.125},
        {{1, 1, 1}, 0, 0, 10.125},
        {{1, 2, 3}, -20 * std::sqrt(3.0), -116, 156},  // every term of every coordinate counts
        {{0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string what = "(" + std::to_string(c.in.x) + ", " + std::to_string(c.in.y) + ", " +
                                 std::to_string(c.in.z) + ")";
        // The tolerance grows with the size of the result, as float rounding does: it is about
        // 0.0157 for z = 156 and 0.0001 at the origin.
        expectVector(boyMap(c.in), c.x, c.y, c.z, 1e-4 * (1 + std::abs(c.z)), what);
    }
}

// Shows that a generation rewrites the normals in place from their previous values, so they depend
// on how many generations have run. Adding or removing a call to the generator changes the
// lighting data even when the positions stay the same.
TEST_F(BoySurfaceTest, EachGenerationSendsTheNormalsThroughTheMapAgain)
{
    BoySurfaceEffect e;
    e.load();
    // A copy is needed because start overwrites the vertices in place.
    const std::vector<MeshVertex> loaded = e.vertices;

    e.start();  // the first generation with the map
    int stretched = 0;
    for (int i = 0; i < 370; ++i) {
        const MeshVertex& before = loaded[size_t(i)];
        const MeshVertex& v = e.vertices[size_t(i)];
        const Vector3 n = boyMap({before.nx, before.ny, before.nz});
        EXPECT_EQ(v.nx, n.x) << "vertex " << i;
        EXPECT_EQ(v.ny, n.y) << "vertex " << i;
        EXPECT_EQ(v.nz, n.z) << "vertex " << i;
        // Not brought back to length 1.
        const double length = std::sqrt(double(v.nx) * v.nx + double(v.ny) * v.ny + double(v.nz) * v.nz);
        // Zero normals are skipped: the map leaves zero at zero, so the vertices without a face
        // would count as changed in length although nothing stretched them.
        if (before.nx != 0 || before.ny != 0 || before.nz != 0) stretched += std::abs(length - 1) > 1e-3;
    }
    EXPECT_GT(stretched, 0);
    // Positions: the map of the shape with the parameters load left, those
    // of time 0; at the pole the shape point is (p0, p1, p2) = (0, p1, p2).
    const Vector3 pole = boyMap({0, float(P1), float(P2)});
    // Ring 0 has phi = 0, so the d and s terms vanish and its 37 vertices fall on one point,
    // whatever their theta.
    for (int k = 0; k < 37; ++k) expectVector({e.vertices[size_t(k)].x, e.vertices[size_t(k)].y, e.vertices[size_t(k)].z},
                                              pole.x, pole.y, pole.z, 1e-6, "pole vertex " + std::to_string(k));

    // Entering the surface generates three more times: the edge, then the
    // surface step before and after drawing.
    std::vector<MeshVertex> expected = e.vertices;
    // The normals depend neither on time nor on the positions, so three more passes of the map
    // over the present ones predict them exactly.
    for (MeshVertex& v : expected)
        for (int k = 0; k < 3; ++k) {
            const Vector3 n = boyMap({v.nx, v.ny, v.nz});
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
        }
    e.setSync(4, 50);
    e.render(6);
    for (int i = 0; i < 370; ++i) {
        // The later passes may have overflowed, so NaN has to match NaN here. An ASSERT stops at
        // the first wrong vertex instead of reporting hundreds.
        ASSERT_TRUE(sameFloat(e.vertices[size_t(i)].nx, expected[size_t(i)].nx)) << "vertex " << i;
        ASSERT_TRUE(sameFloat(e.vertices[size_t(i)].ny, expected[size_t(i)].ny)) << "vertex " << i;
        ASSERT_TRUE(sameFloat(e.vertices[size_t(i)].nz, expected[size_t(i)].nz)) << "vertex " << i;
    }
}

// --- phases -----------------------------------------------------------------

TEST_F(BoySurfaceTest, PhasesChangeOnTheFirstFrameOfTheirRowsOnly)
{
    // Before order 4 row 50: slogans, no surface, no inset.
    for (int row = 0; row < 50; ++row) {
        frame(4, row, 0.1f * float(row));
        ASSERT_EQ(boySurfaceRunState.phase, 0) << "row " << row;
        ASSERT_EQ(glrec::count("glDrawElements"), 0u) << "row " << row;
        // Either slogan will do, because the rows run over 4.9 seconds and the second slogan takes
        // over from the first within that time.
        ASSERT_TRUE(bindOf(*boy->slogan1) >= 0 || bindOf(*boy->slogan2) >= 0) << "row " << row;
    }

    // Each surface frame shows the parameters of the generation before it:
    // the surface step's own, or the edge's when it fired this frame.
    struct Step {
        int order, row;
        float t;
        int phase;
        float shownTime;  // time whose parameters the blue wireframe shows
        bool inset;
    };
    const Step steps[] = {
        {4, 50, 6, 1, 6, false},    // edge: the surface shows this frame's parameters
        {4, 50, 7, 1, 6, false},    // same row again: no second edge
        {4, 51, 8, 1, 7, false},
        {4, 127, 9, 1, 8, false},
        {5, 0, 10, 1, 9, false},
        {5, 1, 11, 2, 11, true},    // the inset arrives
        {5, 1, 12, 2, 11, true},
        {5, 2, 13, 2, 12, true},
        {5, 50, 14, 3, 14, true},   // phase 3
        {5, 50, 15, 3, 14, true},
        {5, 51, 16, 3, 15, true},
        {5, 127, 17, 3, 16, true},
    };
    // At order 5 row 1 the edge fires at t = 11 and the wires show time 11. The next frame, at t =
    // 12 on the same row, has no edge and still shows 11, and the frame at 13 shows 12.
    for (const Step& s : steps) {
        frame(s.order, s.row, s.t);
        const std::string at = "order " + std::to_string(s.order) + " row " + std::to_string(s.row) + " t " +
                               std::to_string(s.t);
        EXPECT_EQ(boySurfaceRunState.phase, s.phase) << at;
        // Still one with the inset on, because the inset's own view of the surface is drawn with
        // wires alone.
        EXPECT_EQ(glrec::count("glDrawElements"), 1u) << at;
        EXPECT_EQ(glrec::count("glCopyTexImage2D"), s.inset ? 1u : 0u) << at;
        EXPECT_EQ(bindOf(*boy->slogan1), -1) << at;
        EXPECT_EQ(bindOf(*boy->slogan2), -1) << at;
        const Vector3 shown = poleAtTime(s.shownTime);
        expectVector(blueVertexZero(), shown.x, shown.y, shown.z, 1e-5, at);
    }
}

// Entering phase 3 changes the parameters shown on that one frame, but the phase number by itself
// draws nothing different. Both passes start from a fresh scene, so texture names and state match
// and the recorded calls can be compared as text.
TEST_F(BoySurfaceTest, PhaseThreeDrawsExactlyWhatPhaseTwoDraws)
{
    std::vector<std::string> drawn[2];
    for (int k = 0; k < 2; ++k) {
        restart(800, 600);
        boySurfaceRunState.phase = 2 + k;
        // Makes row 30 look like the next row in sequence. The phase is set by hand and stays, as
        // row 30 is not one of the rows where it changes.
        boy->lastRow = 29;
        frame(5, 30, 20);
        drawn[k] = glrec::texts();
    }
    // Two empty recordings would also be equal, so the frame must have drawn something.
    ASSERT_FALSE(drawn[0].empty());
    EXPECT_EQ(drawn[0], drawn[1]);
}

TEST_F(BoySurfaceTest, EachPhaseDrawsItsLayersInOrderInTheDeepOverlay)
{
    struct Case {
        int order, row, phase;
        std::vector<const Texture*> binds;  // in the order of the frame
    };
    // The rows are chosen away from the phase edges, so the phase forced below holds for the
    // frame. In the inset case the target appears twice: it is filled before the background is
    // drawn, then shown over the surface.
    const Case cases[] = {
        {4, 10, 0, {boy->background.get(), boy->bar1.get(), boy->bar2.get(), boy->bar3.get(), boy->logo.get(),
                    boy->slogan1.get()}},
        {4, 70, 1, {boy->background.get(), boy->environment.get(), boy->bar1.get(), boy->bar2.get(), boy->bar3.get(),
                    boy->logo.get()}},
        {5, 30, 2, {boy->insetTarget.get(), boy->background.get(), boy->environment.get(), boy->insetTarget.get(),
                    boy->bar1.get(), boy->bar2.get(), boy->bar3.get(), boy->logo.get()}},
    };
    for (const Case& c : cases) {
        boySurfaceRunState.phase = c.phase;
        frame(c.order, c.row, 3);
        const std::string at = "phase " + std::to_string(c.phase);
        std::vector<double> binds, expected;
        for (const glrec::Call& call : glrec::calls())
            if (call.name == "glBindTexture") binds.push_back(call.args.at(1));
        for (const Texture* t : c.binds) expected.push_back(t->glName);
        EXPECT_EQ(binds, expected) << at;

        // Every overlay is the scene's own, -5 to 1 deep, and undone.
        size_t orthos = 0;
        for (const glrec::Call& call : glrec::calls())
            if (call.name == "glOrtho") {
                ++orthos;
                EXPECT_EQ(call.args, (std::vector<double>{0, 800, 600, 0, -5, 1})) << at;
            }
        // Phase 1 has one overlay fewer than phase 0, as the slogan is gone, and the inset phase
        // adds two to that.
        EXPECT_EQ(orthos, c.phase == 0 ? 4u : c.phase == 1 ? 3u : 5u) << at;
        EXPECT_EQ(glrec::count("glPushMatrix"), glrec::count("glPopMatrix")) << at;
        // Each overlay saves two matrices, and nothing else in the frame pushes any. A new push
        // outside the overlays would fail here even if it were popped properly.
        EXPECT_EQ(glrec::count("glPushMatrix"), 2 * orthos) << at;
    }
}

// --- the surface ------------------------------------------------------------

TEST_F(BoySurfaceTest, FillAndWireAlphasClimbOncePerRowThenHold)
{
    struct Step {
        int order, row;
        double fill, wire;
    };
    // Each new row from 50 adds 0.07 to the fill and 0.09 to the wires, so row 59, the tenth,
    // reaches 0.70 and 0.90. The repeated rows show that a second frame adds nothing, and order 5
    // row 55 that the ramp does not run again in the next order.
    const Step steps[] = {
        {4, 50, 0.07, 0.09}, {4, 50, 0.07, 0.09}, {4, 51, 0.14, 0.18}, {4, 51, 0.14, 0.18},
        {4, 52, 0.21, 0.27}, {4, 53, 0.28, 0.36}, {4, 54, 0.35, 0.45}, {4, 55, 0.42, 0.54},
        {4, 56, 0.49, 0.63}, {4, 57, 0.56, 0.72}, {4, 58, 0.63, 0.81}, {4, 59, 0.70, 0.90},
        {4, 59, 0.70, 0.90}, {4, 60, 0.70, 0.90}, {4, 100, 0.70, 0.90}, {5, 0, 0.70, 0.90},
        {5, 55, 0.70, 0.90},
    };
    float t = 6;
    for (const Step& s : steps) {
        frame(s.order, s.row, t += 0.05f);
        const std::string at = "order " + std::to_string(s.order) + " row " + std::to_string(s.row);
        const long fill = colourCall(1, 1, 1);
        const long wire = colourCall(0, 0.3, 0.7);
        ASSERT_GE(fill, 0) << at;
        ASSERT_GE(wire, 0) << at;
        EXPECT_NEAR(colourAlpha(fill), s.fill, 1e-6) << at;
        EXPECT_NEAR(colourAlpha(wire), s.wire, 1e-6) << at;
        // The colour has to be set before the surface is drawn, or the fill would use the alpha of
        // whatever was drawn before it.
        EXPECT_LT(fill, glrec::find("glDrawElements")) << at;
    }

    // Rows skipped by a slow frame rate: fewer steps, but full from row 60.
    restart(800, 600);
    frame(4, 50, 6);
    frame(4, 55, 7);
    // Two frames have met the ramp, on rows 50 and 55, so there have been two steps: 2 * 0.07 =
    // 0.14. The next frame comes after row 59 and goes straight to the full values.
    EXPECT_NEAR(colourAlpha(colourCall(1, 1, 1)), 0.14, 1e-6);
    frame(4, 61, 8);
    EXPECT_NEAR(colourAlpha(colourCall(1, 1, 1)), 0.7, 1e-6);
    EXPECT_NEAR(colourAlpha(colourCall(0, 0.3, 0.7)), 0.9, 1e-6);
}

TEST_F(BoySurfaceTest, SurfaceFrameSetsItsStateAndPulsesTheCage)
{
    // Each frame ends with depth testing on.
    auto lastDepthToggle = [](long before) {
        // Walks back from `before` to the nearest call that switches depth testing, and gives an
        // empty string when the frame has none so far.
        const auto& calls = glrec::calls();
        for (long i = before - 1; i >= 0; --i)
            if (calls[size_t(i)].args.size() == 1 && calls[size_t(i)].args[0] == GL_DEPTH_TEST &&
                (calls[size_t(i)].name == "glEnable" || calls[size_t(i)].name == "glDisable"))
                return calls[size_t(i)].name;
        return std::string();
    };
    enterSurface(6);
    // The next frame relies on this: it does not switch depth testing on before the fill, so the
    // state has to be left on by the frame before. That is why the later check expects an empty
    // string.
    EXPECT_EQ(lastDepthToggle(long(glrec::calls().size())), "glEnable");
    frame(4, 70, 6.5f);
    const auto& calls = glrec::calls();

    // Seen from the previous frame's time, 3 up, 3 out.
    const long look = glrec::find("gluLookAt");
    ASSERT_GE(look, 0);
    const std::vector<double>& eye = calls[size_t(look)].args;
    EXPECT_NEAR(eye[0], 3 * std::cos(6.0), 1e-5);
    EXPECT_NEAR(eye[1], 3, 1e-6);
    EXPECT_NEAR(eye[2], 3 * std::sin(6.0), 1e-5);
    EXPECT_NEAR(eye[3], 0, 1e-6);
    EXPECT_NEAR(eye[5], 0, 1e-6);

    // The filled surface is depth-tested (nothing before it in the frame
    // turns that off), sphere-mapped and textured; the blue wires draw over
    // everything.
    const long draw = glrec::find("glDrawElements");
    ASSERT_GE(draw, 0);
    EXPECT_EQ(lastDepthToggle(draw), "");
    bool textured = false;
    for (long i = bindOf(*boy->background); i < draw; ++i) textured |= calls[size_t(i)].is("glEnable", {GL_TEXTURE_GEN_S});
    EXPECT_TRUE(textured) << "sphere-map generation on for the fill";
    EXPECT_GT(bindOf(*boy->environment), look);
    EXPECT_LT(bindOf(*boy->environment), draw);
    const long blue = colourCall(0, 0.3, 0.7);
    long depthOff = -1;
    // Keeps the last match, so any switch-off between the fill and the blue wires is enough.
    for (long i = draw; i < blue; ++i)
        if (calls[size_t(i)].is("glDisable", {GL_DEPTH_TEST})) depthOff = i;
    EXPECT_GE(depthOff, 0);

    // The cage: scaled by 1.5, pale, its alpha |0.5 sin t| of this frame.
    const long cage = colourCall(0.5, 0.6, 0.7);
    ASSERT_GT(cage, blue);
    // The absolute value keeps the alpha from going negative in the half of the cycle where the
    // sine does. At t = 6.5 the sine is about 0.215 and the alpha about 0.108.
    EXPECT_NEAR(colourAlpha(cage), std::abs(0.5 * std::sin(6.5)), 1e-6);
    const long scale = glrec::find("glScalef", size_t(blue));
    ASSERT_GE(scale, 0);
    EXPECT_LT(scale, cage);
    EXPECT_EQ(calls[size_t(scale)].args, (std::vector<double>{1.5, 1.5, 1.5}));
    // The cage is drawn with the surface's own material and leaves its alpha there. The fill
    // therefore has to set its alpha again in each frame, even after the ramp has ended.
    EXPECT_EQ(boy->material.diffuse.a, float(colourAlpha(cage)));
}

TEST_F(BoySurfaceTest, BackgroundShowsThePictureWholeThenWarps)
{
    for (int n = 0; n < 3; ++n) {
        frame(4, 10, 0.1f * float(n));
        const auto quad = quadAfter(bindOf(*boy->background));
        ASSERT_TRUE(quad);
        ASSERT_EQ(quad->vertices.size(), 4u);
        // The angle grows by 0.001 a frame, summed in floats, and is 0 on the first frame. There u
        // = 0 and v = 1, which gives the corners of the whole picture; later u grows and v
        // shrinks, and the picture skews.
        float angle = 0;
        for (int k = 0; k < n; ++k) angle += 0.001f;
        const double u = std::abs(std::sin(angle)), v = std::abs(std::cos(angle));
        const double expected[4][4] = {{0, 0, u, v}, {0, 600, u, u}, {800, 600, v, u}, {800, 0, v, v}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(quad->vertices[i].x, expected[i][0]);
            EXPECT_EQ(quad->vertices[i].y, expected[i][1]);
            EXPECT_NEAR(quad->vertices[i].s, expected[i][2], 1e-6) << "frame " << n;
            EXPECT_NEAR(quad->vertices[i].t, expected[i][3], 1e-6) << "frame " << n;
            EXPECT_EQ(quad->vertices[i].r, 1);
        }
    }
}

// --- bars and logo ----------------------------------------------------------

TEST_F(BoySurfaceTest, BarsAndLogoSlideUpToTheirLimitsInRowsFiftyFiveToSixtyThree)
{
    struct Size {
        int w, h;
    };
    // Two screen sizes show that speed and limits follow the height: the bars stop at -450 for 600
    // lines and at -330 for 480, the logo at -300 and -240.
    for (Size size : {Size{800, 600}, Size{640, 480}}) {
        restart(size.w, size.h);
        const double h = size.h, barLimit = 150 - h, logoLimit = -(size.h / 2);
        enterSurface();
        float t = 7;
        int frames = 0;
        // Row 54 does not move them; rows 55 to 63 do, every frame.
        for (int row = 54; row <= 64; ++row) {
            for (int repeat = 0; repeat < 2; ++repeat) {
                frame(5, row, t += 0.01f);
                // The slide moves per frame, not per row, so a repeated row counts twice. At 600
                // lines a step is 60, which brings the logo to its limit in 5 frames and the bars
                // to theirs in 8, well within the 18 frames played.
                if (row > 54 && row < 64) ++frames;
                const std::string at = std::to_string(size.h) + " row " + std::to_string(row);
                const std::vector<double> bars = translateNear(bindOf(*boy->bar1), false);
                const std::vector<double> logo = translateNear(bindOf(*boy->logo), true);
                ASSERT_EQ(bars.size(), 3u) << at;
                ASSERT_EQ(logo.size(), 3u) << at;
                EXPECT_NEAR(bars[0], 0, 1e-9) << at;
                EXPECT_NEAR(bars[1], std::max(-0.1 * h * frames, barLimit), 1e-3) << at;
                EXPECT_NEAR(logo[0], 0, 1e-9) << at;
                EXPECT_NEAR(logo[1], std::max(-0.1 * h * frames, logoLimit), 1e-3) << at;
            }
        }
        // Compared exactly: the offsets are clamped to the limit, not left wherever the last step
        // ended.
        EXPECT_EQ(boySurfaceRunState.barOffset, float(barLimit));
        EXPECT_EQ(boySurfaceRunState.logoOffsetY, float(logoLimit));
    }
}

// A reference generator starts each frame from the scene's random state and makes the expected
// draws: one for the bars on every row, one for the logo on accent rows, then one for the slogan.
// The values show the order of the draws and the final state shows their number, so adding or
// moving a draw fails the test.
TEST_F(BoySurfaceTest, BarsShakeAndTheLogoJoltsOnlyOnAccentRowsWithDrawsInOrder)
{
    float t = 0;
    for (int row = 0; row < 128; ++row) {
        const uint32_t before = randomState();
        ReferenceRandom ref{before};
        const float j = 2 * ref.sine();
        const float k = accent(row) ? 12 * ref.sine() : 0;
        // The first slogan shakes vertically on the accent rows but 116 and 120.
        const bool sloganShakes = row < 50 && accent(row) && row != 116 && row != 120;
        const float sloganY = sloganShakes ? 6 * ref.sine() : 0;

        // The steps are short enough that the first slogan is still showing at row 49, about half
        // a second in.
        frame(4, row, t += 0.01f);
        const std::string at = "row " + std::to_string(row);
        ASSERT_EQ(randomState(), ref.state) << at;

        const auto bar1 = quadAfter(bindOf(*boy->bar1));
        const auto bar2 = quadAfter(bindOf(*boy->bar2));
        const auto logo = quadAfter(bindOf(*boy->logo));
        ASSERT_TRUE(bar1 && bar2 && logo) << at;
        // The same draw moves the bars differently: the first bar's lower edge goes to 600 - j
        // while the second's goes to 600 + j.
        EXPECT_FLOAT_EQ(float(bar1->vertices[0].y), j) << at;
        EXPECT_FLOAT_EQ(float(bar1->vertices[1].y), 600 - j) << at;
        EXPECT_FLOAT_EQ(float(bar2->vertices[1].y), 600 + j) << at;
        EXPECT_EQ(bar1->vertices[0].t, 1);
        EXPECT_EQ(bar1->vertices[2].s, 1);
        EXPECT_FLOAT_EQ(float(logo->vertices[0].y), -k) << at;
        EXPECT_FLOAT_EQ(float(logo->vertices[1].y), 600 - k) << at;
        EXPECT_EQ(logo->vertices[0].r, 1) << "white, whatever was drawn before";
        EXPECT_EQ(bar1->vertices[0].a, 1) << "white, whatever was drawn before";
        if (sloganShakes) {
            const auto slogan = quadAfter(bindOf(*boy->slogan1));
            ASSERT_TRUE(slogan);
            EXPECT_FLOAT_EQ(float(slogan->vertices[0].y), -sloganY) << at;
        }
    }
    EXPECT_EQ(boyAccentRow(116), true);
    EXPECT_EQ(boySloganAccentRow(116), false);
    EXPECT_EQ(boySloganAccentRow(120), false);
    EXPECT_EQ(boySloganAccentRow(123), true);
}

TEST_F(BoySurfaceTest, LogoHopsOnTheFirstFrameOfItsLastRows)
{
    enterSurface();
    frame(5, 1, 7);
    struct Step {
        int row;
        bool hops;
    };
    // Rows 120, 121, 122, 125, 126 and 127 hop, each on its first frame only. Row 123 is an accent
    // without a hop and row 121 a hop without an accent, so the two effects are tested apart.
    const Step steps[] = {{119, false}, {120, true}, {120, false}, {121, true}, {122, true}, {123, false},
                          {124, false}, {125, true}, {125, false}, {126, true}, {127, true}, {127, false}};
    float t = 8;
    // Starts at zero because this test skips rows 55 to 63, where the logo would have slid up.
    // Between hops the logo stays at its last place, so the value is carried from step to step.
    std::vector<double> place = {0, 0, 0};
    for (const Step& s : steps) {
        ReferenceRandom ref{randomState()};
        ref.next();                                    // the bars
        const float k = accent(s.row) ? 12 * ref.sine() : 0;
        if (s.hops) {
            // The draws come in this order: bars, jolt, x, y. The logo moves right by 0 to 399 and
            // up by 0 to 299, which is up to half of the 800 x 600 screen.
            const int x = ref.next() % 400;
            const int y = ref.next() % 300;
            place = {double(x), double(-y), 0};
        }
        frame(5, s.row, t += 0.01f);
        const std::string at = "row " + std::to_string(s.row);
        EXPECT_EQ(randomState(), ref.state) << at;
        const long bind = bindOf(*boy->logo);
        EXPECT_EQ(translateNear(bind, true), place) << at;
        const auto logo = quadAfter(bind);
        ASSERT_TRUE(logo);
        EXPECT_FLOAT_EQ(float(logo->vertices[0].y), -k) << at;
    }
}

// --- slogans ----------------------------------------------------------------

TEST_F(BoySurfaceTest, FirstSloganSlidesRightAndFadesThenTheSecondRises)
{
    struct Step {
        float t;
        bool second;
        double x0, y0, alpha;
    };
    // The slogans' clock starts on their first frame, half a second in.
    const Step steps[] = {
        {0.5f, false, -100, 0, 1},
        {1.25f, false, -50, 0, 0.75},
        {2.0f, false, 0, 0, 0.5},
        {4.0f, false, 133.33333, 0, -0.16666667},  // faded out (drawn below zero)
        {4.5f, true, 0, 350, 0.83333333},          // the second: 300 higher, rising
        {5.5f, true, 0, 450, 0.5},
        {6.9f, true, 0, 590, 0.03333333},
        {8.0f, true, 0, 700, -0.33333333},
        {8.5f, true, 0, 350, -0.16666667},          // both shown: stays invisible
        {9.0f, true, 0, 350, -0.16666667},
    };
    // An accent row would add a random vertical shake to the slogan and spoil the expected
    // corners. There is one row for each of the ten steps.
    constexpr int PlainRows[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};  // no accent among them
    const int* row = PlainRows;
    for (const Step& s : steps) {
        frame(4, *row++, s.t);
        const std::string at = "t " + std::to_string(s.t);
        const Texture& picture = s.second ? *boy->slogan2 : *boy->slogan1;
        const long bind = bindOf(picture);
        ASSERT_GE(bind, 0) << at;
        EXPECT_EQ(bindOf(s.second ? *boy->slogan1 : *boy->slogan2), -1) << at;
        const auto quad = quadAfter(bind);
        ASSERT_TRUE(quad);
        const double corners[4][4] = {{s.x0, -s.y0, 0, 1},
                                      {s.x0, 600 - s.y0, 0, 0},
                                      {800 + s.x0, 600 - s.y0, 1, 0},
                                      {800 + s.x0, -s.y0, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(quad->vertices[i].x, corners[i][0], 1e-3) << at << " corner " << i;
            EXPECT_NEAR(quad->vertices[i].y, corners[i][1], 1e-3) << at << " corner " << i;
            EXPECT_EQ(quad->vertices[i].s, corners[i][2]);
            EXPECT_EQ(quad->vertices[i].t, corners[i][3]);
            EXPECT_NEAR(quad->vertices[i].a, s.alpha, 1e-5) << at;
        }
    }
}

// --- the inset --------------------------------------------------------------

TEST_F(BoySurfaceTest, InsetCapturesTheSurfaceFromAFixedCamera)
{
    enterSurface();
    frame(5, 1, 7);
    const auto& calls = glrec::calls();
    const long viewport = glrec::find("glViewport");
    ASSERT_GE(viewport, 0);
    // The first viewport of the frame is the capture's, as large as the target's 128 x 128, so the
    // search for its camera starts from here.
    EXPECT_EQ(calls[size_t(viewport)].args, (std::vector<double>{0, 0, 128, 128}));
    const long look = glrec::find("gluLookAt", size_t(viewport));
    EXPECT_EQ(calls[size_t(look)].args, (std::vector<double>{3, 3, 3, 0, 0, 0, 0, 1, 0}));
    // Violet ground, then orange wires, copied before the real frame.
    const long violet = glrec::find("glColor3f", size_t(look));
    ASSERT_GE(violet, 0);
    EXPECT_NEAR(calls[size_t(violet)].args[0], 0.1, 1e-6);
    EXPECT_EQ(calls[size_t(violet)].args[2], float(0.8f));
    const long orange = colourCall(1, 0.5, 0);
    EXPECT_GT(orange, violet);
    const long copy = glrec::find("glCopyTexImage2D");
    EXPECT_GT(copy, orange);
    EXPECT_EQ(calls[size_t(copy)].args, (std::vector<double>{GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 128, 128, 0}));
    // The capture copies pixels from the frame buffer, so it must be finished before the real
    // frame draws over them. With the order reversed, the inset would hold part of the main
    // picture.
    EXPECT_LT(copy, bindOf(*boy->background));
    EXPECT_LT(copy, glrec::find("glDrawElements"));
}

TEST_F(BoySurfaceTest, InsetHopsClockwiseThroughTheCornersAndFades)
{
    enterSurface();
    struct Check {
        int row;
        double x, y, alpha;
    };
    // Checked after the first frame of each listed row.
    const Check checks[] = {
        {1, 10, 10, 0.1},    {5, 10, 10, 0.5},    {9, 10, 10, 0.9},    {14, 10, 10, 0.9},
        {15, 10, 10, 0.8},   {23, 10, 10, 0},     {32, 10, 10, 0},     {33, 590, 10, 0.1},
        {41, 590, 10, 0.9},  {47, 590, 10, 0.8},  {55, 590, 10, 0},    {65, 590, 440, 0.1},
        {73, 590, 440, 0.9}, {87, 590, 440, 0},   {97, 10, 440, 0.1},  {105, 10, 440, 0.9},
        {111, 10, 440, 0.8}, {119, 10, 440, 0},   {127, 10, 440, 0},
    };
    size_t next = 0;
    float t = 7;
    // Every row is played, not just the checked ones, because the fade moves one step per row met
    // and skipped rows would leave it behind.
    for (int row = 0; row < 128 && next < std::size(checks); ++row) {
        for (int repeat = 0; repeat < 2; ++repeat) {  // a second frame of the row changes nothing
            frame(5, row, t += 0.01f);
            if (row == 0 || row != checks[next].row) continue;
            const Check& c = checks[next];
            const std::string at = "row " + std::to_string(row) + " frame " + std::to_string(repeat);
            // Searching from the drawn surface passes over the bind that belongs to the capture,
            // which comes earlier in the frame.
            const long bind = bindOf(*boy->insetTarget, size_t(glrec::find("glDrawElements")));
            ASSERT_GE(bind, 0) << at;
            EXPECT_EQ(translateNear(bind, true), (std::vector<double>{c.x, c.y, 0})) << at;
            const auto quad = quadAfter(bind);
            ASSERT_TRUE(quad);
            EXPECT_NEAR(quad->vertices[0].a, c.alpha, 1e-5) << at;
            EXPECT_EQ(quad->vertices[2].x, 200);
            EXPECT_EQ(quad->vertices[2].y, 150);
            // The red frame around it, in front of the picture.
            const long loop = glrec::find("glBegin", quad->endCall);
            ASSERT_TRUE(glrec::calls()[size_t(loop)].is("glBegin", {GL_LINE_LOOP})) << at;
            EXPECT_EQ(glrec::calls()[size_t(loop - 1)].name, "glColor4f");
            EXPECT_NEAR(glrec::calls()[size_t(loop - 1)].args[3], c.alpha, 1e-5) << at;
            // The greater z lies nearer the viewer, so the frame covers the edge of the picture.
            // The overlay's range of -5 to 1 shows z from -1 to 5; a range of -1 to 1 would clip a
            // line at 1.1.
            EXPECT_NEAR(glrec::calls()[size_t(loop + 1)].args[2], 1.1, 1e-6);
            if (repeat == 1) ++next;
        }
    }
    // Shows that the loop reached the last check and did not run out of rows first.
    EXPECT_EQ(next, std::size(checks));
}

// --- bad pictures -----------------------------------------------------------

TEST_F(BoySurfaceTest, MissingPicturesLeaveEveryLayerDrawnUntextured)
{
    // The failures have to be in place before load, and the fixture's scene already has its
    // pictures, so a new scene is made here and takes its place.
    ilrec::reset();
    for (const char* path : {"data/boy/fondoBoy.jpg", "data/opocean2.jpg", "data/boy/barra1.png",
                             "data/boy/barra2.png", "data/boy/barra3.png", "data/boy/bwk.png",
                             "data/boy/nogamers.png", "data/boy/wehave.png"})
        ilrec::failPath(path);
    boySurfaceRunState = BoySurfaceRunState{};
    boy = std::make_unique<BoySurfaceEffect>();
    boy->load();
    boy->start();
    // A picture that fails to load keeps the name -1, and the layers using it then draw without
    // binding a texture, as the counts below show.
    EXPECT_EQ(boy->logo->glName, -1);

    frame(4, 10, 1);
    EXPECT_EQ(glrec::count("glBindTexture"), 0u);
    EXPECT_EQ(recordedQuadBatches().size(), 6u) << "background, three bars, logo and slogan";
    frame(4, 50, 2);
    EXPECT_EQ(glrec::count("glDrawElements"), 1u);
    frame(5, 1, 3);
    // The inset target is captured from the screen and not read from a file, so it still has a
    // real texture when every picture is missing.
    EXPECT_EQ(glrec::count("glBindTexture"), 2u) << "only the inset target, captured and drawn";
}
