// Tunnel flight against the recording GL and DevIL stand-ins, on a tiny
// model written byte by byte into a scratch data/ folder: what load reads and
// builds, the path in (x, y, z), camera, target and light along it, the shake
// on the last rows, the echo's rows, span and seven red layers, the streak
// drift and jitter, the dial, the breathing walls, and models that are
// missing or hold no mesh.
// Depends on: effects, geometry, render, gl_record, il_record, GoogleTest.
#include "effects/tunnel_flight_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "render/random.h"
#include "render/render_texture.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "tests/effects/recorded_quads.h"
#include "tests/effects/scratch_data.h"
#include "tests/geometry/naf_bytes.h"
#include "tests/support/effect_test_world.h"
#include "tests/support/vector_paths.h"
#include "tests/support/gl_record.h"
#include "tests/support/reference_random.h"
#include "tests/support/il_record.h"
#include "tests/support/plain_normals.h"
#include "tests/support/plain_scene_geometry.h"

namespace {

using nafbytes::NafBytes;

// The flight's control points in (x, y, z), as the scene lists them.
constexpr double FlightPoints[6][3] = {
    {2.1267, 4.6705, -47.8528},  {55.0683, 8.754, -37.1707},  {64.305, 4.9256, 18.705},
    {18.2897, 8.4971, 51.573},   {-38.4077, 3.395, 36.7824},  {-46.6247, 6.9622, -17.4498},
};

// Doubles keep the expected positions finer than the floats the effect works in, so the tolerances
// below measure the effect's error and not the reference's.
struct Point {
    double x, y, z;
};

// The open Catmull-Rom curve through FlightPoints, segment k covered for u in
// [k/6, (k+1)/6], written out again so the test does not trust Path.
Point referencePath(double u)
{
    constexpr int n = 6;
    u = std::clamp(u, 0.0, 1.0);
    // Six points make five segments, but u is divided by six, so the curve stops at u = 5/6 and
    // rests on the last point from there. For u = 0.3, n * u is 1.8: k = 1 and s = 0.8, which lies
    // between the second and third points. With the camera's u = 0.02 t the flight stands still
    // from about t = 41.7.
    const int k = static_cast<int>(n * u);
    if (k >= n - 1) return {FlightPoints[n - 1][0], FlightPoints[n - 1][1], FlightPoints[n - 1][2]};
    const double s = n * u - k;
    // Half the step between the two neighbours of point i. At either end the missing neighbour is
    // replaced by the point itself, so the tangent becomes half of the one leg that exists.
    auto tangent = [](int i, int c) {
        const int before = std::max(i - 1, 0), after = std::min(i + 1, n - 1);
        return 0.5 * (FlightPoints[after][c] - FlightPoints[before][c]);
    };
    // Cubic Hermite weights. At s = 0 only c0 is 1 and at s = 1 only c1 is 1, so the curve passes
    // exactly through its points; c2 and c3 weigh the tangents and vanish at both ends.
    const double c0 = 2 * s * s * s - 3 * s * s + 1, c1 = -2 * s * s * s + 3 * s * s;
    const double c2 = s * s * s - 2 * s * s + s, c3 = s * s * s - s * s;
    double out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = c0 * FlightPoints[k][c] + c1 * FlightPoints[k + 1][c] + c2 * tangent(k, c) + c3 * tangent(k + 1, c);
    return {out[0], out[1], out[2]};
}

// The wall: A, B and C lie on the plane x + y + z = 1, so they breathe by the
// same amount and triangle ABC only slides; their stored normals (0, 0, 1)
// are not the plane's, so recomputed normals show. D has its own phase.
const std::vector<MeshVertex> WallVertices = {
    {0.1f, 0.2f, 0, 0, 1, 1, 0, 0},
    {0.3f, 0.4f, 0, 0, 1, 0, 1, 0},
    {0.5f, 0.6f, 0, 0, 1, 0, 0, 1},
    {0.7f, 0.8f, 0.6f, 0.8f, 0, 2, 3, 4},
};

// Gives the model two children: the wall mesh, which is to breathe, and a second mesh that must
// stay as it is. Vertices 0 and 1 belong to both wall triangles, vertex 2 only to the first and
// vertex 3 only to the second, which the check on recomputed normals relies on.
NafBytes tinyTunnel()
{
    NafBytes naf;
    naf.header(0).mesh(WallVertices, {{0, 1, 2}, {0, 1, 3}}).triangleMesh(5);
    return naf;
}

class TunnelFlightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEffectTestWorld();
        tunnelFlightRunState = TunnelFlightRunState{};
    }
    void TearDown() override { releaseNafMaterials(); }

    // Loads the scene from `model` and returns what load wrote to stderr.
    std::string loadWith(const NafBytes& model)
    {
        // The file has to be in place first, because load reads it from the scratch folder.
        data.write(TunnelFlightEffect::ModelPath, model.bytes);
        return loadScene();
    }
    // Makes a new effect each time, so one test can load several models in turn. What load prints
    // to stdout is captured and dropped. The GL record is cleared at the end so that load's own
    // calls don't count in later checks, while the DevIL record is kept for the test that reads
    // it.
    std::string loadScene()
    {
        flight = std::make_unique<TunnelFlightEffect>();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        flight->load();
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        glrec::reset();
        return err;
    }

    // Clears the record first, so counts and searches afterwards cover this one frame. The run
    // state is left alone: echo and streak carry over from frame to frame unless the test resets
    // them.
    void frame(float t, int row)
    {
        glrec::reset();
        flight->setSync(3, row);
        flight->render(t);
    }

    ScratchData data{"tunnel_flight"};
    std::unique_ptr<TunnelFlightEffect> flight;
};

const glrec::Call& firstCall(const std::string& name)
{
    const long i = glrec::find(name);
    // EXPECT_GE notes the failure but doesn't leave the function, so a result of -1 is raised to 0
    // below; with an empty record, at() then throws instead of reading out of bounds. The
    // reference points into the record, so use it before the next frame clears it.
    EXPECT_GE(i, 0) << name;
    return glrec::calls().at(static_cast<size_t>(std::max(i, 0L)));
}

// The light position the frame sent to GL.
std::vector<double> lightPosition()
{
    // Other light parameters go through the same GL call, so the parameter name in the second
    // argument picks out the position. The four values are in data, not in args.
    for (const glrec::Call& c : glrec::calls())
        if (c.name == "glLightfv" && c.args.at(1) == GL_POSITION) return c.data;
    ADD_FAILURE() << "no light position";
    return {};
}

// Reads three doubles from got on, which lets callers point into the nine gluLookAt arguments: the
// eye starts at 0, the target at 3 and the up vector at 6.
void expectNear(const double* got, const Point& want, double tolerance, const std::string& what)
{
    EXPECT_NEAR(got[0], want.x, tolerance) << what;
    EXPECT_NEAR(got[1], want.y, tolerance) << what;
    EXPECT_NEAR(got[2], want.z, tolerance) << what;
}

// The quad batches drawn after the bind of `texture`.
std::vector<RecordedBatch> batchesAfterBindOf(const Texture& texture)
{
    // Takes the first bind of the texture and returns all quad batches after it, including those
    // drawn with textures bound later. In a frame with an echo, asking for the echo therefore
    // gives nine batches (seven layers, streak, dial), asking for the streak two, and asking for
    // the dial one. A texture that was not bound gives an empty list.
    long bind = -1;
    const auto& calls = glrec::calls();
    for (size_t i = 0; i < calls.size() && bind < 0; ++i)
        if (calls[i].is("glBindTexture", {GL_TEXTURE_2D, static_cast<double>(texture.glName)})) bind = long(i);
    std::vector<RecordedBatch> out;
    if (bind < 0) return out;
    for (const RecordedBatch& b : recordedQuadBatches())
        if (long(b.beginCall) > bind) out.push_back(b);
    return out;
}

// The glTranslatef calls of a frame, in order.
std::vector<std::vector<double>> translations()
{
    std::vector<std::vector<double>> out;
    for (const glrec::Call& c : glrec::calls())
        if (c.name == "glTranslatef") out.push_back(c.args);
    return out;
}

}  // namespace

TEST_F(TunnelFlightTest, LoadReadsItsFilesAndBuildsItsParts)
{
    // The names are handed out in load order, so the glName checks below also show which file went
    // to which texture.
    ilrec::scriptTextureNames({21, 22, 23});
    EXPECT_EQ(loadWith(tinyTunnel()), "");

    std::vector<std::string> loads;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilutGLLoadImage") loads.push_back(c.path);
    EXPECT_EQ(loads, (std::vector<std::string>{"data/opocean2.jpg", "data/angulometro.png", "data/rayas1.png"}));
    EXPECT_EQ(flight->environment->glName, 21);
    EXPECT_EQ(flight->environment->sphereMap, 1);
    EXPECT_EQ(flight->dial->glName, 22);
    EXPECT_EQ(flight->streak->glName, 23);
    EXPECT_EQ(flight->streak->sphereMap, 0);

    ASSERT_EQ(flight->model->children.size(), 2u);
    EXPECT_EQ(flight->wallMesh, flight->model->children[0]);
    // The live pointer is the mesh's own array, so what the breathing writes there is what gets
    // drawn; the rest copy must be separate memory, or each frame would displace the last one's
    // result.
    EXPECT_EQ(flight->liveVertices, flight->wallMesh->vertices());
    ASSERT_EQ(flight->restVertices.size(), WallVertices.size());
    EXPECT_NE(flight->restVertices.data(), flight->liveVertices) << "the rest copy is a copy";
    for (size_t i = 0; i < WallVertices.size(); ++i)
        EXPECT_EQ(std::memcmp(&flight->restVertices[i], &WallVertices[i], sizeof(MeshVertex)), 0) << "vertex " << i;

    EXPECT_EQ(flight->echo->captureWidth, 128);
    EXPECT_EQ(flight->echo->captureHeight, 128);
    EXPECT_EQ(flight->echo->x, 0);
    EXPECT_EQ(flight->echo->bits, 32);

    const Color ambient{0, 0, 0, 1}, diffuse{0.8f, 0.8f, 0.8f, 1}, specular{0.2f, 0.2f, 0.2f, 1};
    // Exact comparison works here because both sides come from the same float values with no
    // arithmetic in between.
    for (auto [got, want] : {std::pair{flight->light.ambient, ambient}, std::pair{flight->light.diffuse, diffuse},
                             std::pair{flight->light.specular, specular}}) {
        EXPECT_EQ(got.r, want.r);
        EXPECT_EQ(got.g, want.g);
        EXPECT_EQ(got.b, want.b);
        EXPECT_EQ(got.a, want.a);
    }
}

TEST_F(TunnelFlightTest, StartSetsLightingDepthFogAndBlending)
{
    loadWith(tinyTunnel());
    // Without this the depth test might already be on, and start could leave out the enable that
    // the list below expects.
    theRenderer->setDepthTest(false);  // as the scenes before leave it
    glrec::reset();
    flight->start();
    // Compares the whole record in order, so a missing, extra or moved state change fails as well
    // as a wrong value.
    EXPECT_EQ(glrec::texts(),
              (std::vector<std::string>{"glDisable(3553)", "glEnable(2896)", "glEnable(2929)", "glEnable(2912)",
                                        "glFogf(2915, 10)", "glFogf(2916, 30)", "glFogi(2917, 9729)",
                                        "glFogfv(2918)[0.772549, 0.823529, 0.882353, 0]", "glBlendFunc(770, 771)"}));
    EXPECT_EQ(glrec::count("glClearColor"), 0u) << "the clear colour stays as the previous scene left it";
}

TEST_F(TunnelFlightTest, PathRunsThroughTheControlPointsInXYZ)
{
    loadWith(tinyTunnel());
    ASSERT_EQ(flight->path.pointCount(), 6);
    const Vector3 first = flight->path.getPoint(0);
    EXPECT_EQ(first.x, 2.1267f);
    EXPECT_EQ(first.y, 4.6705f);
    EXPECT_EQ(first.z, -47.8528f);
    // k / 6 is rounded to float and can fall just beside the border between two segments, so these
    // points are compared with a tolerance, while the point at 0 must match exactly.
    for (int k = 1; k < 6; ++k) {
        const Vector3 p = flight->path.getPoint(float(k) / 6);
        const double got[3] = {p.x, p.y, p.z};
        expectNear(got, {FlightPoints[k][0], FlightPoints[k][1], FlightPoints[k][2]}, 2e-3,
                   "point " + std::to_string(k + 1));
    }
    // These fall inside the segments: 6 * 0.05 = 0.3 is in the first and 6 * 0.8 = 4.8 in the
    // last, where one tangent uses the end rule; 0.3 and 0.61 lie in between.
    for (double u : {0.05, 0.3, 0.61, 0.8}) {
        const Vector3 p = flight->path.getPoint(float(u));
        const double got[3] = {p.x, p.y, p.z};
        expectNear(got, referencePath(u), 1e-3, "u " + std::to_string(u));
    }
}

TEST_F(TunnelFlightTest, CameraAndLightFollowThePath)
{
    loadWith(tinyTunnel());
    flight->start();
    for (float t : {0.0f, 3.0f, 4.1666667f, 7.0f, 11.0f, 14.0f}) {
        frame(t, 50);  // a row without echo or shake
        const std::string at = "t " + std::to_string(t);
        // An echo frame calls gluLookAt twice, so a count of one also confirms that firstCall
        // below reads the frame's own camera.
        ASSERT_EQ(glrec::count("gluLookAt"), 1u) << at;
        const std::vector<double>& look = firstCall("gluLookAt").args;
        expectNear(&look[0], referencePath(0.02 * t), 1e-3, "eye at " + at);
        // The target is the path's position 0.2 time units ahead of the eye, so the camera looks
        // along the curve.
        expectNear(&look[3], referencePath(0.02 * (t + 0.2)), 1e-3, "target at " + at);
        // The up vector turns in the x-y plane and comes round once in 4 pi, about 12.6 time
        // units, so t = 14 is already in the second roll.
        expectNear(&look[6], {std::sin(t / 2), std::cos(t / 2), 0}, 1e-6, "up at " + at);
        const std::vector<double> light = lightPosition();
        ASSERT_EQ(light.size(), 4u);
        expectNear(light.data(), referencePath(0.02 * t), 1e-3, "light at " + at);
        EXPECT_EQ(light[3], 1) << "a positional light";
        EXPECT_EQ(firstCall("gluPerspective").args, (std::vector<double>{60, 1, 1, 1000})) << at;
    }
}

TEST_F(TunnelFlightTest, LookAtStaysDefinedOnceEyeAndTargetRestAtTheEnd)
{
    loadWith(tinyTunnel());
    frame(50.0f, 50);  // 0.02 t = 1: both sit on the last point
    const std::vector<double>& look = firstCall("gluLookAt").args;
    const Point end = referencePath(1);
    expectNear(&look[0], end, 1e-4, "eye");
    // Keeps looking the way the path arrived: from point 5 towards point 6.
    const double dx = look[3] - look[0], dz = look[5] - look[2];
    // If eye and target were equal, gluLookAt would have no direction to normalise. A positive dot
    // product in x and z means the view still points within 90 degrees of the last leg, which runs
    // by (-8.2, -54.2).
    EXPECT_GT(dx * (FlightPoints[5][0] - FlightPoints[4][0]) + dz * (FlightPoints[5][2] - FlightPoints[4][2]), 0);
}

TEST_F(TunnelFlightTest, EyeShakesFromRow120AndTheLightDoesNot)
{
    loadWith(tinyTunnel());
    struct Case {
        int row;
        bool shakes;
    };
    // Rows 119 and 120 sit on either side of the threshold. Row 127 also arms an echo, which draws
    // the scene twice, yet the expected draws stay the same: capture and frame share one shake.
    for (Case c : {Case{0, false}, Case{119, false}, Case{120, true}, Case{125, true}, Case{127, true}}) {
        tunnelFlightRunState = TunnelFlightRunState{};
        randomSeed(777);
        // Runs in step with the effect's generator from the same seed, so the expected values hold
        // only if the effect draws in the same order: x, y, z, then the jitter.
        ReferenceRandom ref{777};
        Point expected = referencePath(0.02 * 5.0);
        if (c.shakes) {
            // The remainder is 0 to 99, so each axis moves by 0 to 0.2475 and never backwards; a
            // remainder of 40 shifts the eye by 0.1.
            expected.x += (ref.next() % 100) * 0.0025;
            expected.y += (ref.next() % 100) * 0.0025;
            expected.z += (ref.next() % 100) * 0.0025;
        }
        frame(5.0f, c.row);
        const std::string at = "row " + std::to_string(c.row);
        expectNear(&firstCall("gluLookAt").args[0], expected, 1e-4, at);
        expectNear(lightPosition().data(), referencePath(0.02 * 5.0), 1e-4, "light at " + at);
        ref.next();  // the streak's jitter
        // Comparing the generator's state catches a draw too many or too few, even one whose value
        // is thrown away, such as a shake drawn on a row that doesn't shake.
        EXPECT_EQ(randomState(), ref.state) << "draws at " << at;
    }
}

TEST_F(TunnelFlightTest, EchoIsArmedOnItsRowsOnly)
{
    const std::vector<int> listed = {4,  12, 20, 26, 29, 36, 44,  52,  56,  59,  62,
                                     63, 68, 76, 84, 90, 93, 100, 108, 123, 126, 127};
    loadWith(tinyTunnel());
    for (int row = 0; row < 128; ++row) {
        // Time stands still at 2.0 in this loop, so an echo armed on one row would still be
        // running on the next and make an unlisted row look armed.
        tunnelFlightRunState = TunnelFlightRunState{};
        frame(2.0f, row);
        const bool armed = std::find(listed.begin(), listed.end(), row) != listed.end();
        EXPECT_EQ(tunnelFlightEchoRow(row), armed) << "row " << row;
        EXPECT_EQ(glrec::count("glCopyTexImage2D"), armed ? 1u : 0u) << "row " << row;
        EXPECT_EQ(tunnelFlightRunState.flashActive, armed) << "row " << row;
        if (armed) {
            EXPECT_EQ(tunnelFlightRunState.flashStart, 2.0f);
            // The first viewport of the frame belongs to the capture, which comes before the main
            // picture and uses the echo texture's size.
            EXPECT_EQ(firstCall("glViewport").args, (std::vector<double>{0, 0, 128, 128}));
            EXPECT_EQ(firstCall("glCopyTexImage2D").args,
                      (std::vector<double>{GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 128, 128, 0}));
            EXPECT_EQ(glrec::count("gluLookAt"), 2u) << "the capture and the frame";
        }
    }
}

TEST_F(TunnelFlightTest, EchoLastsItsSpanAndRearmsOnAListedRow)
{
    loadWith(tinyTunnel());
    struct Step {
        float t;
        int row;
        bool drawn;        // captured and laid back this frame
        bool activeAfter;  // still on for the next frame
    };
    const Step steps[] = {
        {1.00f, 4, true, true},   {1.28f, 5, true, true},   {1.35f, 5, true, false}, {1.40f, 5, false, false},
        {1.50f, 12, true, true},  {1.70f, 12, true, true},  {1.85f, 12, true, false},
        {1.90f, 12, true, true},  // the row still holds: a new echo within it
    };
    // The steps share one run state. The frame that finds the span over still draws the echo and
    // then clears it: 0.28 after the start it stays on, at 0.35 it is shown for the last time. A
    // listed row doesn't restart a running echo: at 1.70 the start remains 1.50, which is why the
    // echo ends at 1.85.
    for (const Step& s : steps) {
        frame(s.t, s.row);
        const std::string at = "t " + std::to_string(s.t);
        EXPECT_EQ(glrec::count("glCopyTexImage2D"), s.drawn ? 1u : 0u) << at;
        EXPECT_EQ(batchesAfterBindOf(*flight->echo).size(), s.drawn ? 9u : 0u) << at;  // 7 layers, streak, dial
        EXPECT_EQ(tunnelFlightRunState.flashActive, s.activeAfter) << at;
    }
    EXPECT_EQ(tunnelFlightRunState.flashStart, 1.90f);

    // From row 126 on every frame qualifies: a new echo as soon as one ends.
    tunnelFlightRunState = TunnelFlightRunState{};
    std::vector<float> starts;
    // Echoes start at i = 0, 5 and 10. The first begins at 3.00, is cleared at 3.32 (i = 4) and is
    // followed by a new one at 3.40, so starts lie five frames of 0.08 apart.
    for (int i = 0; i <= 12; ++i) {
        frame(3.0f + 0.08f * float(i), 126);
        if (starts.empty() || starts.back() != tunnelFlightRunState.flashStart)
            starts.push_back(tunnelFlightRunState.flashStart);
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[1] - starts[0], 0.4, 1e-5) << "cleared at +0.32, re-armed on the next frame";
    EXPECT_NEAR(starts[2] - starts[1], 0.4, 1e-5);
}

TEST_F(TunnelFlightTest, EchoIsSevenShrinkingRedLayers)
{
    loadWith(tinyTunnel());
    frame(1.0f, 4);
    const std::vector<RecordedBatch> batches = batchesAfterBindOf(*flight->echo);
    ASSERT_GE(batches.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        const RecordedBatch& b = batches[k];
        ASSERT_EQ(b.vertices.size(), 4u) << "layer " << k;
        // The quads all fill the screen; it is the texture range that grows and so shrinks the
        // picture. For k = 6, a is -0.12 and the range runs from -0.12 to 1.12, so the picture
        // takes up 1 / 1.24, about 81 %, of the width. Its alpha is 0.4 - 6 * 0.057142857 = 0.057.
        const double a = -0.02 * k, alpha = 0.4 - 0.057142857 * k;
        const double expected[4][4] = {{0, 0, a, 1 - a}, {0, 600, a, a}, {800, 600, 1 - a, a}, {800, 0, 1 - a, 1 - a}};
        for (int i = 0; i < 4; ++i) {
            const RecordedVertex& v = b.vertices[i];
            const std::string at = "layer " + std::to_string(k) + " vertex " + std::to_string(i);
            EXPECT_EQ(v.x, expected[i][0]) << at;
            EXPECT_EQ(v.y, expected[i][1]) << at;
            EXPECT_NEAR(v.s, expected[i][2], 1e-6) << at;
            EXPECT_NEAR(v.t, expected[i][3], 1e-6) << at;
            EXPECT_EQ(v.r, 1);
            EXPECT_EQ(v.g, 0);
            EXPECT_EQ(v.b, 0);
            EXPECT_NEAR(v.a, alpha, 1e-6) << at;
        }
    }
    EXPECT_NEAR(batches[6].vertices[0].a, 0.0571, 1e-4) << "the faintest layer";

    // Laid back unlit, blended, untested against depth, without sphere mapping.
    const long firstLayer = long(batches[0].beginCall);
    // Keeps the last disable before the first layer and wants it after the copy: the capture draws
    // the lit scene, so a state switched off before it would not count for the layers.
    for (unsigned cap : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_LIGHTING, GL_DEPTH_TEST}) {
        long off = -1;
        for (long i = 0; i < firstLayer; ++i)
            if (glrec::calls()[size_t(i)].is("glDisable", {double(cap)})) off = i;
        EXPECT_GT(off, glrec::find("glCopyTexImage2D")) << "cap " << cap;
    }
    EXPECT_TRUE(theRenderer->depthTest()) << "depth test back on afterwards";
}

TEST_F(TunnelFlightTest, StreakDriftsWithTheMusicAndJitters)
{
    loadWith(tinyTunnel());
    struct Step {
        float t;
        int row;
        double offset;
    };
    // First frame: no movement. Right between rows 21 and 79, left between
    // 81 and 119, still elsewhere; never reset.
    const Step steps[] = {
        {2.0f, 30, -190}, {2.5f, 30, -185},  {3.0f, 21, -180}, {3.5f, 20, -180},  {4.0f, 80, -180},
        {4.5f, 81, -185}, {5.5f, 119, -195}, {6.0f, 120, -195}, {6.5f, 10, -195}, {7.0f, 79, -190},
    };
    // The state is carried along by hand because the expected jitter has to be worked out before
    // the frame draws its own numbers.
    uint32_t state = randomState();
    for (const Step& s : steps) {
        ReferenceRandom ref{state};
        // The eye's shake takes three numbers before the streak takes its one, so they are skipped
        // here to reach the right draw.
        if (s.row >= 120)
            for (int i = 0; i < 3; ++i) ref.next();
        // The remainder, 0 to 511, goes into the sine as radians, so the jitter jumps about within
        // 12 pixels either way. The float argument selects the float sine.
        const double jitter = 12 * std::sin(float(ref.next() % 512));

        frame(s.t, s.row);
        state = randomState();
        const std::string at = "t " + std::to_string(s.t);
        // The drift is 10 units per time unit, scaled by the time since the last frame: from 4.5
        // to 5.5 on row 119 the offset goes from -185 to -195. The first frame has no earlier time
        // to measure from and stays at -190.
        EXPECT_NEAR(tunnelFlightRunState.streakOffset, s.offset, 1e-4) << at;
        const std::vector<RecordedBatch> batches = batchesAfterBindOf(*flight->streak);
        ASSERT_EQ(batches.size(), 2u) << at;  // the streak, then the dial
        const RecordedBatch& quad = batches[0];
        ASSERT_EQ(quad.vertices.size(), 4u);
        // The jitter moves both sides of the quad alike, so it stays 800 wide. The drift is not in
        // the vertices but in the translation looked for below.
        EXPECT_NEAR(quad.vertices[0].x, -jitter, 1e-4) << at;
        EXPECT_NEAR(quad.vertices[2].x, 800 - jitter, 1e-4) << at;
        EXPECT_EQ(quad.vertices[1].y, 600);
        EXPECT_EQ(quad.vertices[0].t, 1);
        EXPECT_NEAR(quad.vertices[0].a, 0.3, 1e-6);

        bool found = false;
        // A frame may translate for other things too, so any call with the right three values will
        // do.
        for (const auto& m : translations())
            if (std::abs(m[0] - s.offset) < 1e-4 && m[1] == 0 && m[2] == 1) found = true;
        EXPECT_TRUE(found) << "glTranslatef(offset, 0, 1) at " << at;
    }
}

TEST_F(TunnelFlightTest, DialTurnsAboutTheTopLeftCorner)
{
    loadWith(tinyTunnel());
    for (float t : {0.0f, 1.0f, 6.5f, 14.0f}) {
        frame(t, 50);
        const std::string at = "t " + std::to_string(t);
        long bind = -1;
        for (size_t i = 0; i < glrec::calls().size(); ++i)
            if (glrec::calls()[i].is("glBindTexture", {GL_TEXTURE_2D, double(flight->dial->glName)})) bind = long(i);
        ASSERT_GE(bind, 0) << at;
        // The search starts at the dial's bind, so a rotation made earlier in the frame can't be
        // mistaken for the dial's.
        const long rotate = glrec::find("glRotatef", size_t(bind));
        ASSERT_GE(rotate, 0) << at;
        const std::vector<double>& r = glrec::calls()[size_t(rotate)].args;
        // The angle is t / 2 radians turned into degrees: t = 1 gives about 28.65.
        EXPECT_NEAR(r[0], t / 2 * 57.295776, 1e-3) << at;
        EXPECT_EQ((std::vector<double>{r[1], r[2], r[3]}), (std::vector<double>{0, 0, 1})) << at;
        // GL applies the later matrix call to the vertices first. The shift by (-400, -300) brings
        // the middle of the 800 by 600 quad to the origin, and the rotation then turns it there;
        // in the opposite order the quad would swing round its corner.
        const glrec::Call& move = glrec::calls()[size_t(rotate + 1)];
        EXPECT_TRUE(move.is("glTranslatef", {-400, -300, 1})) << move.text();
        const std::vector<RecordedBatch> batches = batchesAfterBindOf(*flight->dial);
        ASSERT_EQ(batches.size(), 1u);
        const double expected[4][4] = {{0, 0, 0, 1}, {0, 600, 0, 0}, {800, 600, 1, 0}, {800, 0, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            const RecordedVertex& v = batches[0].vertices.at(size_t(i));
            EXPECT_EQ((std::vector<double>{v.x, v.y, v.s, v.t, v.a}),
                      (std::vector<double>{expected[i][0], expected[i][1], expected[i][2], expected[i][3], 1}))
                << at << " vertex " << i;
        }
    }
}

TEST_F(TunnelFlightTest, WallsBreatheAlongTheirRestNormals)
{
    loadWith(tinyTunnel());
    Mesh* rib = dynamic_cast<Mesh*>(flight->model->children.at(1));
    ASSERT_NE(rib, nullptr);
    const std::vector<MeshVertex> ribBefore(rib->vertices(), rib->vertices() + rib->vertexCount);

    // Displacement from the rest copy each frame, never on top of the last.
    for (float t : {0.4f, 1.3f, 1.3f, 9.75f}) {
        frame(t, 50);
        const std::string at = "t " + std::to_string(t);
        for (size_t i = 0; i < WallVertices.size(); ++i) {
            const MeshVertex& rest = WallVertices[i];
            const MeshVertex& live = flight->liveVertices[i];
            // At t = 0.4 vertex A (1, 0, 0) has the phase 2 + 0.5, so m = 0.8 * sin(2.5) = 0.479
            // and it moves to z = 0.479. D (2, 3, 4) has 2 + 4.5 and m = 0.172, which takes x to
            // 2.103 and y to 3.138. The coordinates are summed as floats before the doubles come
            // in, and the exact comparison below depends on that.
            const double m = 0.8 * std::sin(5.0 * t + 0.5 * (rest.x + rest.y + rest.z));
            EXPECT_NEAR(live.x, rest.x + m * rest.nx, 1e-5) << at << " vertex " << i;
            EXPECT_NEAR(live.y, rest.y + m * rest.ny, 1e-5) << at << " vertex " << i;
            EXPECT_NEAR(live.z, rest.z + m * rest.nz, 1e-5) << at << " vertex " << i;
            // Bit for bit the double arithmetic of the formula, rounded once.
            EXPECT_EQ(live.x, static_cast<float>(rest.x + m * rest.nx)) << at << " vertex " << i;
            EXPECT_EQ(live.y, static_cast<float>(rest.y + m * rest.ny)) << at << " vertex " << i;
            EXPECT_EQ(live.z, static_cast<float>(rest.z + m * rest.nz)) << at << " vertex " << i;
            EXPECT_EQ(live.u, rest.u);
            EXPECT_EQ(live.v, rest.v);
        }
        // The copy starts from the live vertices, so positions and texture coordinates agree from
        // the outset and the byte comparison comes down to the normals.
        std::vector<MeshVertex> plain(flight->liveVertices, flight->liveVertices + WallVertices.size());
        plainNormals(plain.data(), int(plain.size()), flight->wallMesh->triangles, flight->wallMesh->triangleCount);
        EXPECT_EQ(std::memcmp(plain.data(), flight->liveVertices, plain.size() * sizeof(MeshVertex)), 0)
            << at << ": the normals of the plain walk over the triangles";
        // C lies only in ABC, which slid without turning: its normal is the
        // plane's, not the (0, 0, 1) the file gave.
        const MeshVertex& c = flight->liveVertices[2];
        // The unit normal of x + y + z = 1 has three equal parts of 1 / sqrt(3), about 0.577.
        const double third = 1 / std::sqrt(3.0);
        EXPECT_NEAR(c.nx, third, 1e-5) << at;
        EXPECT_NEAR(c.ny, third, 1e-5) << at;
        EXPECT_NEAR(c.nz, third, 1e-5) << at;
        for (size_t i = 0; i < WallVertices.size(); ++i)
            EXPECT_EQ(std::memcmp(&flight->restVertices[i], &WallVertices[i], sizeof(MeshVertex)), 0);
    }
    EXPECT_EQ(std::memcmp(rib->vertices(), ribBefore.data(), ribBefore.size() * sizeof(MeshVertex)), 0)
        << "only the first mesh breathes";
}

TEST_F(TunnelFlightTest, BadModelsCostOneLineAndTheSceneStillDraws)
{
    struct Case {
        const char* name;
        bool write;
        NafBytes model;
    };
    NafBytes noMeshes;
    noMeshes.header(0);
    NafBytes badMeshOnly;
    // One vertex and a triangle that asks for number 7: the index is out of range, so the file can
    // be read but yields no usable mesh.
    badMeshOnly.header(0).mesh({NafBytes::vertex(0, 0, 0)}, {{0, 0, 7}});
    const Case cases[] = {{"missing", false, {}}, {"no meshes", true, noMeshes}, {"bad mesh", true, badMeshOnly}};
    for (const Case& c : cases) {
        // Takes away the file of the case before, or the missing case could find a model.
        data.remove(TunnelFlightEffect::ModelPath);
        if (c.write) data.write(TunnelFlightEffect::ModelPath, c.model.bytes);
        const std::string err = loadScene();
        const auto lines = nafbytes::lines(err);
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << err;
        EXPECT_NE(lines[0].find("data/tunelati.naf"), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(flight->wallMesh, nullptr) << c.name;
        EXPECT_TRUE(flight->restVertices.empty()) << c.name;

        flight->start();
        // The first frame arms the echo at t = 0. The counts below see the second frame alone,
        // where the span has run out but the echo is laid back one last time.
        for (float t : {0.0f, 1.0f}) frame(t, 4);
        EXPECT_EQ(glrec::count("glCopyTexImage2D"), 1u) << c.name;
        EXPECT_EQ(recordedQuadBatches().size(), 9u) << c.name << ": echo layers, streak and dial";
        EXPECT_EQ(glrec::count("glDrawElements"), 0u) << c.name;
    }
}

namespace {

// The breathing takes its sines a quicker way where the floats cannot tell
// the difference, and std::sin where they might: over a wall of the
// tunnel's size and reach, frame after frame, and far from t = 0 where the
// quick way is off, every float is the plain formula's: on a wall whose
// phases are all finite (the only kind that takes the quick way), and on
// walls with a not-a-number or an infinite coordinate or normal.
void expectEveryFloatIsThePlainFormulas()
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coord(-60, 60), direction(-1, 1);
    std::vector<MeshVertex> rest(20000);
    for (size_t i = 0; i < rest.size(); ++i) {
        MeshVertex& v = rest[i];
        v = {0.25f, 0.5f, direction(rng), direction(rng), direction(rng), coord(rng), coord(rng), coord(rng)};
        if (i % 97 == 0) v.x = std::round(v.x);  // on whole and half units: ties of the rounding
        if (i % 89 == 0) v.nx = 0, v.ny = 1, v.nz = 0;
        if (i % 83 == 0) v.y = 0, v.ny = 0;  // 0 whatever the sine, with floats both sides within the margin: in doubt
    }
    // Only a wall with every phase finite takes the quick way near t = 0.
    const std::vector<MeshVertex> finite = rest;
    rest[5].nx = INFINITY;
    rest[6].y = -INFINITY;
    struct Wall {
        const char* what;
        std::vector<MeshVertex> rest;
    };
    std::vector<MeshVertex> withNan = rest;
    withNan[3].z = NAN;
    const Wall walls[] = {
        {"all finite", finite}, {"an infinite phase", rest}, {"a phase not a number", withNan}};
    for (const Wall& wall : walls) {
        WallBreath breath;
        breath.fill(wall.rest.data(), wall.rest.size());
        std::vector<MeshVertex> live(wall.rest.size()), plain(wall.rest.size());
        for (int frame = 0; frame < 240; ++frame) {
            const float t = frame < 200 ? 0.0137f * float(frame) : 2000.0f + 3.7f * float(frame);
            breatheTunnelWall(wall.rest.data(), breath, live.data(), live.size(), t);
            plainBreath(wall.rest.data(), plain.data(), plain.size(), t);
            for (size_t i = 0; i < live.size(); ++i)
                ASSERT_EQ(std::memcmp(&live[i].x, &plain[i].x, 3 * sizeof(float)), 0)
                    << wall.what << ", t " << t << ", vertex " << i << ": " << live[i].x << " " << live[i].y << " "
                    << live[i].z << " instead of " << plain[i].x << " " << plain[i].y << " " << plain[i].z;
        }
    }
}

}  // namespace

TEST(TunnelWallBreath, EveryFloatIsThePlainFormulas) { expectEveryFloatIsThePlainFormulas(); }

// The same on the SSE2 fallback and on the wider path the processor takes.
TEST(TunnelWallBreath, EveryVectorPathGivesThePlainFormulasFloats)
{
    for (const VectorPath path : runnableVectorPaths()) {
        SCOPED_TRACE(vectorPathName(path));
        ForcedVectorPath forced(path);
        expectEveryFloatIsThePlainFormulas();
    }
}

// The floats come out the plain formula's only because the quick sine stays
// within its stated error wherever it is used: phases and times up to the
// limit, on whole, half and odd places.
TEST(TunnelWallBreath, TheQuickSineStaysWithinItsError)
{
    std::mt19937 rng(23);
    std::vector<MeshVertex> rest;
    // Three sizes of wall, from phases of at most 1.5 up to 4500 (half of three times 3000), so
    // the error is measured for small and large angles alike.
    for (float reach : {1.0f, 60.0f, 3000.0f}) {
        std::uniform_real_distribution<float> coord(-reach, reach);
        for (int i = 0; i < 3000; ++i)
            rest.push_back({0, 0, 0, 1, 0, i % 50 == 0 ? std::round(coord(rng)) : coord(rng), coord(rng), coord(rng)});
    }
    WallBreath breath;
    breath.fill(rest.data(), rest.size());
    ASSERT_LT(breath.widestPhase, 4600.0);
    double worst = 0;
    for (float t : {0.0f, 0.37f, 11.0f, 250.5f, 1079.0f}) {
        const double now = 5.0 * t;
        // The error bound is tested inside the limit only. The largest time gives 5 * 1079 = 5395,
        // which together with a widest phase of up to 4500 comes to 9895.
        ASSERT_LE(std::fabs(now) + breath.widestPhase, WallBreath::QuickLimit) << t;
        for (size_t i = 0; i < rest.size(); ++i) {
            const double plain = std::sin(now + 0.5 * (rest[i].x + rest[i].y + rest[i].z));
            // The quick sine gets the vertex's number and the frame's sine and cosine, not the
            // angle itself; the vertex's share has to come from what fill stored, so breath must
            // be filled from this same list.
            worst = std::max(worst, std::fabs(breath.quickSine(i, std::sin(now), std::cos(now)) - plain));
        }
    }
    // Asks for a quarter of the stated error, which leaves a margin of four for angles the random
    // samples don't hit.
    EXPECT_LE(worst, WallBreath::QuickError / 4);
    EXPECT_GT(worst, 0.0) << "the quick sine is no different: the test shows nothing";
}
