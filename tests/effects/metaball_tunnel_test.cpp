// Metaball tunnel against the recording GL and DevIL stand-ins, driven the
// way the driver does it (setSync, then render): what load builds, the
// phases and what moves them, the balls' depth, the crossbars' table, the
// negative flash on music rows, one frame's GL calls, and unload.
// Depends on: effects, geometry, render, gl_record, il_record, GoogleTest.
#include "effects/metaball_tunnel_effect.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/effect_test_world.h"
#include "tests/support/gl_record.h"
#include "tests/support/il_record.h"
#include "tests/support/metaball_reference.h"

namespace {

// Gives each test a tunnel that is loaded and started but has not yet drawn a frame. The tests
// drive it through frame() and then compare its public members, the global metaballTunnelRunState
// and the recorded GL calls with values worked out by hand.
class MetaballTunnelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the world is reset first, the texture name is scripted before load
        // asks for one, and the run state is cleared because it is a global that outlives any one
        // effect. The GL record is emptied last, so counts in a test cover only its own frames.
        // The DevIL record is left alone, which lets the load test read it.
        resetEffectTestWorld();
        ilrec::scriptTextureNames({7});
        metaballTunnelRunState = MetaballTunnelRunState{};
        tunnel = std::make_unique<MetaballTunnelEffect>();
        tunnel->load();
        tunnel->start();
        glrec::reset();
    }

    // Plays one frame at time t. The order and row go in first because render decides phase
    // changes and flashes from them, comparing them with those of the frame before. What a call
    // does therefore depends on the calls made earlier in the test.
    void frame(float t, int order, int row)
    {
        tunnel->setSync(order, row);
        tunnel->render(t);
    }

    // Phase 0 to 2: balls from t > 5, crossbars on the change to order 2.
    void reachCrossbars()
    {
        // Two frames are needed: the first, past 5 s, brings phase 1 and leaves order 1
        // remembered, and the second then shows the change from 1 to 2. Neither row 10 nor the
        // next frame's row 0 is checked here, but row 0 does flip the negative flash on.
        frame(6, 1, 10);
        frame(6.1f, 2, 0);
        ASSERT_EQ(tunnel->phase, MetaballTunnelEffect::PhaseCrossbars);
    }

    // Lends a blob by its index in the field: 0 to 2 are the balls, 3 to 18 the two rings, 19 to
    // 22 the crossbars. The field owns it, so the pointer must not be kept past unload, and the
    // call needs a loaded tunnel.
    Blob* blob(size_t i) const { return tunnel->field->blobs()[i].get(); }

    std::unique_ptr<MetaballTunnelEffect> tunnel;
};

// Compares with a few float steps of tolerance, so callers should narrow their double results to
// float as the last step. It also requires w to be exactly 1.
void expectPosition(const Blob* b, float x, float y, float z, const char* what)
{
    EXPECT_FLOAT_EQ(b->x, x) << what;
    EXPECT_FLOAT_EQ(b->y, y) << what;
    EXPECT_FLOAT_EQ(b->z, z) << what;
    EXPECT_EQ(b->w, 1) << what;
}

// The flash quad of a negative frame, straight after the tube is drawn.
const std::vector<std::string> FlashCalls = {
    "glDisable(2929)",       "glEnable(3058)",     "glLogicOp(5386)", "glMatrixMode(5889)", "glPushMatrix()",
    "glLoadIdentity()",      "gluOrtho2D(0, 1, 0, 1)", "glMatrixMode(5888)", "glPushMatrix()", "glLoadIdentity()",
    "glDisable(2896)",       "glColor3f(1, 1, 1)", "glRectf(0, 0, 1, 1)", "glPopMatrix()",   "glMatrixMode(5889)",
    "glPopMatrix()",         "glMatrixMode(5888)", "glDisable(3058)", "glEnable(2929)"};

// Finds the end of the surface by walking back to the last glEnd, so it needs a record holding a
// single frame; with several frames it would report only on the last. An empty result means that
// nothing followed the two matrix pops.
std::vector<std::string> callsAfterTube()
{
    const auto& calls = glrec::calls();
    size_t end = calls.size();
    while (end > 0 && calls[end - 1].name != "glEnd") --end;
    // The field's glEnd, then its glPopMatrix and the root's.
    std::vector<std::string> out;
    // Here end is already one past the glEnd, so adding 2 steps over both pops. With glEnd at
    // index 100, end is 101, the pops are 101 and 102, and copying starts at 103.
    for (size_t i = end + 2; i < calls.size(); ++i) out.push_back(calls[i].text());
    return out;
}

}  // namespace

// Checks the state load leaves behind, before any frame has moved it. The blob order is part of
// the check, since other tests reach blobs by index.
TEST_F(MetaballTunnelTest, LoadBuildsTheTubeAndItsMovingBlobs)
{
    std::vector<std::string> loads;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilutGLLoadImage") loads.push_back(c.path);
    EXPECT_EQ(loads, (std::vector<std::string>{"data/metatunel.jpg"}));
    const MetaballTunnelEffect& fresh = *tunnel;
    EXPECT_EQ(fresh.texture->glName, 7);

    ASSERT_TRUE(fresh.sceneRoot && fresh.field);
    EXPECT_EQ(fresh.sceneRoot->texture, fresh.texture.get());
    EXPECT_EQ(fresh.sceneRoot->children, (std::vector<SceneObject*>{fresh.field.get()}));
    EXPECT_EQ(fresh.sceneRoot->x, 0);
    EXPECT_EQ(fresh.sceneRoot->w, 1);
    EXPECT_EQ(fresh.sceneRoot->rotation, Vector3(0, 0, 0));
    EXPECT_EQ(fresh.phase, MetaballTunnelEffect::PhaseWaiting);
    EXPECT_GT(fresh.field->surfaceTriangleCount(), 1000) << "a surface before the first frame";

    const auto& blobs = fresh.field->blobs();
    // 3 balls, 8 pairs of ring lines and 4 crossbars make 23.
    ASSERT_EQ(blobs.size(), 23u);
    const Blob* balls[] = {fresh.blobs.ball1, fresh.blobs.ball2, fresh.blobs.ball3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(blobs[i].get(), balls[i]);
        EXPECT_NE(dynamic_cast<const PointBlob*>(blobs[i].get()), nullptr);
        expectPosition(blobs[i].get(), 5, 5, 5, "ball");
        EXPECT_EQ(blobs[i]->strength, 0);
    }
    // The rings are stored interleaved, inner then outer, so pair i sits at 3 + 2i and 4 + 2i; the
    // last pair, i = 7, is at 17 and 18. Both circle the point (16, 16), the inner with radius 14,
    // the outer with radius 16 and turned 1.2779552 radians ahead. For i = 0 the inner line is at
    // (30, 16) and the outer near (20.62, 31.32).
    for (int i = 0; i < 8; ++i) {
        const double a = 0.785 * i;
        const Blob* inner = blobs[3 + 2 * i].get();
        const Blob* outer = blobs[4 + 2 * i].get();
        SCOPED_TRACE(i);
        EXPECT_NE(dynamic_cast<const LineBlobZ*>(inner), nullptr);
        EXPECT_NE(dynamic_cast<const LineBlobZ*>(outer), nullptr);
        expectPosition(inner, float(16 + 14 * std::cos(a)), float(16 + 14 * std::sin(a)), 0, "inner ring");
        expectPosition(outer, float((std::cos(a + 1.2779552) + 1) * 16), float((std::sin(a + 1.2779552) + 1) * 16), 0,
                       "outer ring");
        EXPECT_EQ(inner->strength, 4.0f);
        EXPECT_EQ(outer->strength, 4.0f);
    }
    EXPECT_EQ(blobs[19].get(), fresh.blobs.crossbar1);
    EXPECT_EQ(blobs[20].get(), fresh.blobs.crossbar2);
    EXPECT_EQ(blobs[21].get(), fresh.blobs.crossbar3);
    EXPECT_EQ(blobs[22].get(), fresh.blobs.crossbar4);
    for (int i = 19; i < 23; ++i) EXPECT_EQ(blobs[i]->strength, 0) << i;
}

// A failed picture load must not stop the scene: the texture keeps the name -1, nothing is bound,
// and the surface is still drawn. A second effect is built because the fixture's has already
// loaded its picture.
TEST_F(MetaballTunnelTest, AMissingPictureLeavesTheTubeUntextured)
{
    ilrec::reset();
    ilrec::failPath("data/metatunel.jpg");
    MetaballTunnelEffect bare;
    bare.load();
    EXPECT_EQ(bare.texture->glName, -1);
    glrec::reset();
    bare.setSync(1, 0);
    bare.render(1);
    EXPECT_EQ(glrec::count("glBindTexture"), 0u);
    EXPECT_GT(glrec::count("glVertex3fv"), 0u);
}

TEST_F(MetaballTunnelTest, StartSetsUpTheLight)
{
    EXPECT_TRUE(tunnel->light.enabled);
    EXPECT_EQ(tunnel->light.diffuse, Color(1, 1, 1, 1));
    EXPECT_EQ(tunnel->light.ambient, Color(0, 0, 0, 1));
    EXPECT_EQ(tunnel->light.specular, Color(0.5f, 0.5f, 0.5f, 1));
}

// The steps are one continuous run, so their order counts: each expected phase builds on the
// frames before it. The limit is strict, so t = 5.0 still waits and 5.01 brings the balls in.
TEST_F(MetaballTunnelTest, BallsComeInAfterFiveSeconds)
{
    struct Step {
        float t;
        int order;
        int phase;
        float ballStrength;
        // The depth the balls swing around by up to 2. It rests at 12 in phase 0, falls as 32 - 2
        // * (t - 5) in phase 1, which gives 26 at t = 8, and is back at 12 for all of phase 2,
        // however late: at t = 40 the falling formula would give -38.
        float depth;  // zb
    };
    const Step steps[] = {
        {0, 1, 0, 0, 12},       {4.9f, 1, 0, 0, 12},      {5.0f, 1, 0, 0, 12},
        {5.01f, 1, 1, 2.25f, 32 - 2 * (5.01f - 5)},       {8, 1, 1, 2.25f, 26},
        {9, 2, 2, 2.25f, 12},   {40, 2, 2, 2.25f, 12},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        frame(s.t, s.order, 3);
        EXPECT_EQ(tunnel->phase, s.phase);
        for (const PointBlob* ball : {tunnel->blobs.ball1, tunnel->blobs.ball2, tunnel->blobs.ball3})
            EXPECT_EQ(ball->strength, s.ballStrength);
        const double t = s.t;
        expectPosition(tunnel->blobs.ball1, float(16 + 12 * std::sin(t)), float(16 + 12 * std::cos(2 * t)),
                       float(s.depth + 2 * std::sin(t)), "ball 1");
        expectPosition(tunnel->blobs.ball2, float(16 + 12 * std::sin(2 * t)), float(16 + 12 * std::cos(t)),
                       float(s.depth + 2 * std::sin(t + 1)), "ball 2");
        expectPosition(tunnel->blobs.ball3, float(16 + 12 * std::sin(1.5 * t)), float(16 + 12 * std::cos(0.5 * t)),
                       float(s.depth + 2 * std::sin(t + 2)), "ball 3");
    }
}

// The change counts only between two successive frames, the first in order 1 and the next in order
// 2, while the phase is 1. Going 1, 3, 2 fails because the frame before order 2 had order 3; the
// later 1, 2 succeeds.
TEST_F(MetaballTunnelTest, CrossbarsNeedTheChangeFromOrderOneToTwo)
{
    frame(6, 1, 0);
    frame(7, 1, 5);
    EXPECT_EQ(tunnel->phase, 1) << "order 1 alone changes nothing";
    frame(8, 3, 0);
    frame(9, 2, 0);
    EXPECT_EQ(tunnel->phase, 1) << "from order 3 to 2 is not the change";
    frame(10, 1, 0);
    frame(11, 2, 0);
    EXPECT_EQ(tunnel->phase, 2);
    frame(12, 1, 0);
    EXPECT_EQ(tunnel->phase, 2) << "there is no way back";
}

// The music reaches order 2 before the balls came in: the change from 1 to 2
// happened in phase 0, so phase 2 never begins and the balls fly on through.
TEST_F(MetaballTunnelTest, OrderTwoBeforeFiveSecondsMeansNoCrossbars)
{
    frame(1, 1, 60);
    frame(2, 2, 0);
    EXPECT_EQ(tunnel->phase, 0);
    // By t = 6 the remembered order is already 2, so no later frame can show a change from 1 to 2
    // and the phase stays 1. At t = 30 the depth is 32 - 50 = -18, and the swing of about -1.98
    // puts ball 1 near -19.98.
    for (float t : {6.0f, 10.0f, 21.0f, 30.0f}) {
        frame(t, 2, int(t) % 64);
        EXPECT_EQ(tunnel->phase, 1) << t;
    }
    EXPECT_FLOAT_EQ(tunnel->blobs.ball1->z, float(32 - 2 * (30 - 5) + 2 * std::sin(30.0)))
        << "zb keeps falling, below 0 from 21 s on";
    EXPECT_EQ(tunnel->blobs.crossbar1->strength, 0);
    EXPECT_EQ(glrec::count("glLogicOp"), 0u);
    EXPECT_FALSE(metaballTunnelRunState.inverted);
}

// Each bar moves 4 units a second down z and re-enters at 32, so the pattern repeats every 8
// seconds. The leads of 8, 16, 24 and 32 keep the four bars 8 apart.
TEST_F(MetaballTunnelTest, CrossbarsStreamTowardsTheViewerAndWrap)
{
    reachCrossbars();
    for (float t : {6.1f, 10.0f, 13.7f, 20.25f, 33.9f}) {
        SCOPED_TRACE(t);
        frame(t, 2, 5);
        const float u = 4 * t;
        struct Expected {
            const Blob* bar;
            float x, y, lead;
        };
        const Expected table[] = {{tunnel->blobs.crossbar1, 14, 16, 8},
                                  {tunnel->blobs.crossbar2, 16, 14, 16},
                                  {tunnel->blobs.crossbar3, 18, 16, 24},
                                  {tunnel->blobs.crossbar4, 16, 18, 32}};
        const double swell = 0.75 + 0.25 * std::sin(double(t));
        for (const Expected& e : table) {
            // At t = 10, u is 40, and the bars stand at z = 16, 8, 32 and 24. The third shows the
            // edge: 40 + 24 = 64 leaves remainder 0, which gives 32 and not 0, hence the range
            // above 0 and up to 32.
            expectPosition(e.bar, e.x, e.y, 32 - std::fmod(u + e.lead, 32.0f), "crossbar");
            EXPECT_GT(e.bar->z, 0);
            EXPECT_LE(e.bar->z, 32);
            // The swell runs from 0.5 to 1, so its square keeps the strength between 0.25 and 1:
            // once in their phase, the bars pulse but never vanish.
            EXPECT_FLOAT_EQ(e.bar->strength, float(swell * swell));
        }
    }
    // Going through Blob first makes the cast ask for the object's real type; from a pointer
    // already declared as the line type it could not fail.
    EXPECT_NE(dynamic_cast<const LineBlobY*>(static_cast<const Blob*>(tunnel->blobs.crossbar1)), nullptr);
    EXPECT_NE(dynamic_cast<const LineBlobX*>(static_cast<const Blob*>(tunnel->blobs.crossbar2)), nullptr);
}

TEST_F(MetaballTunnelTest, CrossbarsAddNothingBeforeTheirPhase)
{
    // One frame in phase 0 and one in phase 1, since the crossbars must stay out of both.
    frame(2, 1, 0);
    frame(7, 1, 1);
    for (const Blob* bar : {static_cast<const Blob*>(tunnel->blobs.crossbar1), static_cast<const Blob*>(tunnel->blobs.crossbar2),
                            static_cast<const Blob*>(tunnel->blobs.crossbar3), static_cast<const Blob*>(tunnel->blobs.crossbar4)}) {
        EXPECT_EQ(bar->strength, 0);
        // Parked far off, so their gradients do not bend the tube's normals.
        Vector3 g;
        bar->gradient(16, 16, 16, g);
        EXPECT_LT(std::fabs(g.x) + std::fabs(g.y) + std::fabs(g.z), 1e-6);
    }
}

// One frame per row: the flag flips on rows 0, 17, 33 and 49 and nowhere else.
TEST_F(MetaballTunnelTest, NegativeFlashFlipsOnItsRowsInPhaseTwo)
{
    // Both lead-in frames use row 63, which is not a flash row, so phase 2 starts with the flag
    // off and row 0 is a fresh row when the loop begins.
    frame(6, 1, 63);
    frame(6.1f, 2, 63);
    ASSERT_EQ(tunnel->phase, 2);
    bool expected = false;
    for (int row = 0; row < 64; ++row) {
        // The flag is therefore on for rows 0 to 16, off for 17 to 32, on for 33 to 48 and off
        // again from 49.
        if (row == 0 || row == 17 || row == 33 || row == 49) expected = !expected;
        // Empties the record for each row, so that callsAfterTube sees this frame alone.
        glrec::reset();
        frame(6.2f + row * 0.125f, 2, row);
        ASSERT_EQ(metaballTunnelRunState.inverted, expected) << "row " << row;
        if (expected)
            EXPECT_EQ(callsAfterTube(), FlashCalls) << "row " << row;
        else
            EXPECT_TRUE(callsAfterTube().empty()) << "row " << row;
    }
}

TEST_F(MetaballTunnelTest, NegativeFlashEdgeCases)
{
    struct Case {
        const char* what;
        std::vector<int> rows;  // one frame each, in phase 2
        std::vector<bool> inverted;
    };
    // The flag flips when a frame shows a flash row that differs from the row of the frame before.
    // In the last case 49 turns it on, 0 turns it off and 17 turns it on again, while 48, 63 and
    // 16 leave it as it was.
    const Case cases[] = {
        {"row 1 does not undo row 0", {0, 1, 2}, {true, true, true}},
        {"a row held over frames toggles once", {17, 17, 17, 18}, {true, true, true, true}},
        {"an unseen row causes no toggle", {15, 16, 18, 32, 34}, {false, false, false, false, false}},
        {"row 0 of the next pattern", {48, 49, 63, 0, 16, 17}, {false, true, true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds a new tunnel and clears the global run state, so each case starts in phase 0 with
        // the flag off. Without it, a case ending inverted would turn the next one's expectations
        // around.
        SetUp();
        frame(6, 1, 40);
        frame(6.1f, 2, 40);
        ASSERT_EQ(tunnel->phase, 2);
        float t = 6.2f;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            frame(t += 0.1f, 2, c.rows[i]);
            EXPECT_EQ(metaballTunnelRunState.inverted, c.inverted[i]) << "frame " << i << ", row " << c.rows[i];
        }
    }
}

// Remembering the row in every phase matters at the moment phase 2 begins, because the first check
// there already compares with the row of the frame before.
TEST_F(MetaballTunnelTest, NoFlashBeforePhaseTwoButTheRowIsStillRemembered)
{
    for (int row : {0, 17, 33, 49}) {
        frame(1, 1, row);
        EXPECT_EQ(metaballTunnelRunState.lastRow, row);
        EXPECT_EQ(metaballTunnelRunState.lastOrder, 1);
    }
    // Both frames are in phase 1 and land on new flash rows, yet neither flips the flag.
    frame(7, 1, 0);
    frame(8, 1, 17);
    EXPECT_FALSE(metaballTunnelRunState.inverted);
    EXPECT_EQ(glrec::count("glLogicOp"), 0u);
    // The frame that enters phase 2 already checks its row.
    frame(9, 2, 33);
    EXPECT_TRUE(metaballTunnelRunState.inverted);
    EXPECT_EQ(metaballTunnelRunState.lastOrder, 2);
    EXPECT_EQ(metaballTunnelRunState.lastRow, 33);
}

TEST_F(MetaballTunnelTest, AFrameSetsTheStateMovesTheViewAndDrawsTheNewSurface)
{
    const float t = 3.25f;
    frame(t, 1, 4);
    const std::vector<std::string> texts = glrec::texts();
    // Gives the index of the first call with exactly this text, so the order of two calls can be
    // compared. A call that was never made fails the test and gives -1, which the comparisons
    // after it would otherwise take for an early position.
    auto at = [&](const std::string& text) {
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == text) return long(i);
        ADD_FAILURE() << "no " << text;
        return -1L;
    };

    // Fog, colours and lighting through the Renderer; culling and depth directly.
    EXPECT_TRUE(theRenderer->fog());
    EXPECT_TRUE(theRenderer->lighting());
    EXPECT_FLOAT_EQ(theRenderer->fogColor()[0], 197 / 255.0f);
    EXPECT_FLOAT_EQ(theRenderer->clearColor()[2], 225 / 255.0f);
    EXPECT_EQ(theRenderer->fogStart(), 16);
    EXPECT_EQ(theRenderer->fogEnd(), 48);
    const long cull = at("glDisable(2884)"), depth = at("glEnable(2929)"), clear = at("glClear(17664)");
    EXPECT_LT(cull, depth);
    EXPECT_LT(depth, clear);

    const double d = t;
    const glrec::Call& look = glrec::calls()[glrec::find("gluLookAt")];
    // The eye sways around (0, 16, -24) and looks at (0, 16, 0), while the up vector turns 0.2
    // radians a second, which rolls the view. At t = 3.25 the eye is near (-3.70, 15.78, -24) and
    // up is near (0.80, 0.61, 0).
    const std::vector<double> eye = {float(4 * std::sin(1.33 * d)), float(16 + 4 * std::cos(0.5 * d)), -24};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(look.args[i], eye[i], 1e-5) << i;
    EXPECT_NEAR(look.args[3], 0, 1e-5);
    EXPECT_NEAR(look.args[4], 16, 1e-5);
    EXPECT_NEAR(look.args[5], 0, 1e-5);
    EXPECT_NEAR(look.args[6], std::cos(0.2 * d), 1e-6);
    EXPECT_NEAR(look.args[7], std::sin(0.2 * d), 1e-6);
    EXPECT_EQ(look.args[8], 0);
    EXPECT_TRUE(glrec::calls()[glrec::find("gluPerspective")].is("gluPerspective", {60, 1, 1, 1000}));
    EXPECT_GT(glrec::find("gluLookAt"), clear);

    // The light after the camera, at its place in the world.
    const long position = glrec::find("glLightfv");
    // GL transforms a light's position by the modelview matrix in force when glLightfv is called.
    // Sent before gluLookAt, the light would move with the camera.
    ASSERT_GT(position, glrec::find("gluLookAt"));
    const std::vector<double> light = {float(10 * std::sin(d)), float(10 * std::cos(2 * d)), float(12 + 2 * std::sin(d)), 1};
    EXPECT_EQ(glrec::calls()[position].args[1], GL_POSITION);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(glrec::calls()[position].data[i], light[i], 1e-5) << i;

    // Stretched along z, then the root with its texture, then the surface.
    const long scale = at("glScalef(1, 1, 2)");
    EXPECT_GT(scale, position);
    EXPECT_LT(scale, at("glBindTexture(3553, 7)"));
    EXPECT_LT(at("glBindTexture(3553, 7)"), at("glTranslatef(-16, 0, -16)"));
    EXPECT_EQ(glrec::count("glVertex3fv"), 3u * unsigned(tunnel->field->surfaceTriangleCount()));

    // The next frame cuts a new surface from the moved balls.
    std::vector<float> before(tunnel->field->values(), tunnel->field->values() + MetaballField::ValueCount);
    frame(7, 1, 5);
    EXPECT_NE(before, std::vector<float>(tunnel->field->values(), tunnel->field->values() + MetaballField::ValueCount));
}

// Through all three phases, from the surface made at load on: the field's
// values and surfaces are, bit for bit, those of the plain point-by-point
// sum and cube-by-cube walk.
TEST_F(MetaballTunnelTest, EveryPhaseGivesThePlainWalksFieldAndSurface)
{
    const MetaballField& field = *tunnel->field;
    metaball_reference::Surface ref;
    // An ASSERT inside a lambda leaves only the lambda, so the loop below has to ask for
    // HasFatalFailure itself to stop at the first bad frame. The values are compared before the
    // surface, as a surface cut from wrong values would tell little.
    auto expectThePlainWalk = [&] {
        ASSERT_EQ(metaball_reference::firstValueDifference(field), "");
        metaball_reference::polygonize(field, ref);
        ASSERT_EQ(metaball_reference::firstDifference(field, ref), "");
    };
    // Checks the surface load made, before any frame.
    expectThePlainWalk();
    int row = 0;
    // The 0.29 s steps give 48 frames: waiting up to 5 s, balls up to 8 s, and order 2 from about
    // 8.22 s, which brings the crossbars for the rest.
    for (float t = 0.1f; t < 14; t += 0.29f) {
        SCOPED_TRACE(t);
        frame(t, t < 8 ? 1 : 2, row++ % 64);
        glrec::reset();
        expectThePlainWalk();
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(tunnel->phase, MetaballTunnelEffect::PhaseCrossbars);
}

// Stopped, the scene lets its surface go; started again, its next frame
// cuts the plain walk's surface from zeroed buffers.
TEST_F(MetaballTunnelTest, StopReleasesTheSurfaceAndTheNextFrameCutsItAgain)
{
    frame(6.5f, 1, 4);
    ASSERT_GT(tunnel->field->surfaceTriangleCount(), 0);
    tunnel->stop();
    EXPECT_EQ(tunnel->field->surfaceTriangleCount(), 0);
    EXPECT_EQ(tunnel->field->nextVertexSlot(), 0);

    tunnel->start();
    glrec::reset();
    frame(6.75f, 1, 6);
    metaball_reference::Surface fresh;
    EXPECT_EQ(metaball_reference::firstValueDifference(*tunnel->field), "");
    metaball_reference::polygonize(*tunnel->field, fresh);
    EXPECT_EQ(metaball_reference::firstDifference(*tunnel->field, fresh), "");
    EXPECT_EQ(glrec::count("glVertex3fv"), 3u * unsigned(tunnel->field->surfaceTriangleCount()));
}

// The show started over (the scene rewound, its run state with it):
// the scene's second run is its first, call for call, although the first
// left crossbars, strong balls and the flash behind.
TEST_F(MetaballTunnelTest, ARewoundSceneRunsAsItsFirstRunDid)
{
    // Plays 17 frames, rows 50 to 66 counted on through the pattern's end. The balls come in at t
    // = 5.5, and at t = 7.5 the count reaches 64, which is order 2, row 0: that one frame starts
    // phase 2 and turns the flash on, and rows 1 and 2 leave it on.
    auto run = [&] {
        glrec::reset();
        int row = 50;
        for (float t = 0.5f; t < 9; t += 0.5f, ++row) frame(t, row < 64 ? 1 : 2, row % 64);
        return glrec::texts();
    };
    const std::vector<std::string> first = run();
    ASSERT_EQ(tunnel->phase, MetaballTunnelEffect::PhaseCrossbars);
    ASSERT_TRUE(metaballTunnelRunState.inverted);
    tunnel->stop();

    tunnel->rewind();
    EXPECT_FALSE(metaballTunnelRunState.inverted);
    // -1 is no order of the song, so the first frame after a rewind cannot pass for a change from
    // order 1 to 2.
    EXPECT_EQ(metaballTunnelRunState.lastOrder, -1);
    EXPECT_EQ(tunnel->phase, MetaballTunnelEffect::PhaseWaiting);
    // Balls and crossbars only; the ring lines at 3 to 18 are left out, because their strength is
    // not 0 in a fresh tunnel either.
    for (size_t i : {0u, 1u, 2u, 19u, 20u, 21u, 22u}) EXPECT_EQ(blob(i)->strength, 0) << i;
    expectPosition(tunnel->blobs.ball2, 5, 5, 5, "ball");
    expectPosition(tunnel->blobs.crossbar3, 18, 16, -1000, "crossbar");
    *theRenderer = Renderer();  // its cache follows the GL, which a rewind leaves as it is
    tunnel->start();
    const std::vector<std::string> second = run();
    // Stops at the first differing call, which is the useful one to see. The shorter length bounds
    // the loop, and the size check after it catches a run that merely ended early.
    for (size_t i = 0; i < std::min(first.size(), second.size()); ++i) ASSERT_EQ(first[i], second[i]) << "call " << i;
    EXPECT_EQ(first.size(), second.size());
}

// The blob pointers point into the field, so they must be cleared with it, and the root must drop
// its child, or a later frame would follow dangling pointers. Rendering after unload is allowed
// and makes no GL call at all.
TEST_F(MetaballTunnelTest, UnloadReleasesTheFieldAndItsBlobs)
{
    tunnel->unload();
    EXPECT_EQ(tunnel->field, nullptr);
    EXPECT_EQ(tunnel->blobs.ball1, nullptr);
    EXPECT_EQ(tunnel->blobs.crossbar4, nullptr);
    EXPECT_TRUE(tunnel->sceneRoot->children.empty());
    glrec::reset();
    frame(1, 1, 0);
    EXPECT_TRUE(glrec::calls().empty()) << "nothing left to draw";
}
