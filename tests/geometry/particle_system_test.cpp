// Particle systems against the recording GL stand-in: the shared sprite made
// once with its message, the triangles each particle draws and the state
// around them, the fountain's budget and respawn, the path streams' ageing,
// respawn and jitter, each checked against the generator replayed from a
// known state.
// Depends on: geometry (particle systems), render (Path, random), gl_record,
// GoogleTest.
#include "geometry/particle_system.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/path.h"
#include "render/random.h"
#include "tests/support/gl_record.h"

namespace {

// The shared generator replayed from a saved state, leaving the live one
// where it is: what the code under test should have drawn, in order.
struct Replay {
    uint32_t state;
    // Borrows the one global generator for a single draw: the live state is set aside, the
    // replay's own state goes in, and afterwards the live one is put back. Without the last step,
    // checking a draw would shift the numbers the code under test gets next.
    float unit()
    {
        const uint32_t live = randomState();
        randomSeed(state);
        const float value = randomUnit();
        state = randomState();
        randomSeed(live);
        return value;
    }
    // Passes over draws whose values don't matter, for tests that compare only how many were
    // taken.
    void skip(int n)
    {
        for (int i = 0; i < n; ++i) unit();
    }
};

// Colour and texture coordinate are copied into each vertex because GL keeps them current until
// they are set again, so one glColor4f can serve a whole triangle.
struct DrawnVertex {
    double x, y, z, s, t;
    double colour[4];
};

// The vertices between glBegin(GL_TRIANGLES) and glEnd, with the colour and
// texture coordinate current at each.
std::vector<DrawnVertex> drawnVertices()
{
    std::vector<DrawnVertex> out;
    // GL's own initial current colour and texture coordinate, for vertices that come before either
    // is set.
    double colour[4] = {1, 1, 1, 1}, tex[2] = {0, 0};
    bool open = false;
    for (const glrec::Call& c : glrec::calls()) {
        // A glBegin with another mode leaves open false, so the vertices of other primitives are
        // not collected.
        if (c.name == "glBegin") open = c.args.at(0) == GL_TRIANGLES;
        else if (c.name == "glEnd") open = false;
        else if (c.name == "glColor4f") for (int k = 0; k < 4; ++k) colour[k] = c.args.at(k);
        else if (c.name == "glTexCoord2f") tex[0] = c.args.at(0), tex[1] = c.args.at(1);
        else if (c.name == "glVertex3f" && open)
            out.push_back({c.args[0], c.args[1], c.args[2], tex[0], tex[1], {colour[0], colour[1], colour[2], colour[3]}});
    }
    return out;
}

// Small vector in double, so the checks add next to no rounding of their own to the float
// coordinates they measure.
struct V {
    double x, y, z;
    V operator-(const V& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V operator+(const V& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(const V& o) const { return x * o.x + y * o.y + z * o.z; }
    double length() const { return std::sqrt(dot(*this)); }
};
V at(const DrawnVertex& v) { return {v.x, v.y, v.z}; }

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glrec::reset();
        // The sprite is shared by all systems and outlives a test, so it is dropped here;
        // otherwise only the first test to run would see it made.
        forgetParticleSpriteForTests();
        randomSeed(12345);
    }

    // Constructs while capturing the output streams.
    template <typename Make>
    auto constructCaptured(Make make, std::string& out, std::string& err)
    {
        // GoogleTest allows one capture per stream at a time, so both are ended before returning.
        // The strings are overwritten, which lets a test pass the same pair again.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto system = make();
        err = testing::internal::GetCapturedStderr();
        out = testing::internal::GetCapturedStdout();
        return system;
    }

    // A closed path: the first and last points coincide.
    static Path loop()
    {
        Path p;
        for (const Vector3& v : {Vector3(0, 0, 0), Vector3(100, 50, 0), Vector3(100, 100, 100), Vector3(0, 0, 0)})
            p.addPoint(v);
        return p;
    }
};

void expectParticlesEqual(const std::vector<Particle>& a, const std::vector<Particle>& b)
{
    // ASSERT leaves this helper on a size mismatch, so the loop below never indexes past a shorter
    // b.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Reads the particle as a run of 13 floats starting at x, matching the fields used here:
        // position, velocity, life, t, size and four colour components. A change to the fields of
        // Particle has to be carried over to this count.
        const float* p = &a[i].x;
        const float* q = &b[i].x;
        for (int k = 0; k < 13; ++k) EXPECT_EQ(p[k], q[k]) << "particle " << i << " field " << k;
    }
}

}  // namespace

// --- The sprite ----------------------------------------------------------------

TEST_F(ParticleTest, FirstSystemMakesTheSpriteAndSaysSoOnce)
{
    std::string out, err;
    auto first = constructCaptured([] { return ParticleFountain(4); }, out, err);
    EXPECT_EQ(out, "Textura cargada...1\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(particleSpriteTexture(), 1u);

    // The whole call list is compared, so an extra call or a changed order during construction
    // fails too. The numbers are GL enum values in decimal, as the recorder writes them.
    const std::vector<std::string> want = {
        "glEnable(3553)",  "glPixelStorei(3317, 1)", "glGenTextures(1)", "glBindTexture(3553, 1)",
        "glTexParameteri(3553, 10240, 9729)", "glTexParameteri(3553, 10241, 9729)",
        "glTexImage2D(3553, 0, 6408, 64, 64, 0, 6408, 5121)", "glGetError()"};
    EXPECT_EQ(glrec::texts(), want);

    // The uploaded spot, from the formula written out again: white where it
    // shows, alpha min(255, floor(22.5 (16 - d))) within 16 pixels of (31, 19).
    const glrec::Call& upload = glrec::calls().at(6);
    const auto* pixels = static_cast<const unsigned char*>(upload.pointers.at(0));
    ASSERT_NE(pixels, nullptr);
    int mismatches = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double d = std::sqrt(double((x - 31) * (x - 31) + (y - 19) * (y - 19)));
            // At the centre 22.5 * 16 = 360 is clamped to 255, and alpha stays 255 out to about
            // 4.67 pixels. At pixel (46, 24), 15.81 away, 22.5 * 0.19 = 4.25 gives 4.
            const int alpha = d < 16 ? std::min(255, int(std::floor(22.5 * (16 - d)))) : 0;
            const int shade = alpha > 0 ? 255 : 0;
            const unsigned char* px = pixels + (y * 64 + x) * 4;
            // Alpha may differ by one, since rounding just beside a whole number can tip the floor
            // either way; the colour must match exactly. Mismatches are counted so that a wrong
            // formula gives one failure, not thousands.
            mismatches += px[0] != shade || px[1] != shade || px[2] != shade || std::abs(px[3] - alpha) > 1;
        }
    EXPECT_EQ(mismatches, 0);
    // The spot lies inside the part of the texture each triangle shows:
    // (0, 0), (0.5, 1), (1, 0).
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (pixels[(y * 64 + x) * 4 + 3] == 0) continue;
            // Texel centres, hence the half. The two conditions are the triangle's slanted edges:
            // pixel (31, 19) has s 0.492 and t 0.305, well under 2s = 0.984 and 2(1 - s) = 1.016.
            const double s = (x + 0.5) / 64, t = (y + 0.5) / 64;
            EXPECT_TRUE(t <= 2 * s && t <= 2 * (1 - s)) << "pixel " << x << ", " << y;
        }

    // Clears the recorded calls but not the sprite, so the counts below belong to the second
    // system alone.
    glrec::reset();
    auto second = constructCaptured([] { return PathParticles(nullptr, 4); }, out, err);
    EXPECT_EQ(out, "");
    EXPECT_EQ(glrec::count("glGenTextures"), 0u);
    EXPECT_EQ(glrec::count("glTexImage2D"), 0u);
    EXPECT_EQ(particleSpriteTexture(), 1u) << "every system shares the first one's sprite";
}

// --- Allocation and setters ----------------------------------------------------

TEST_F(ParticleTest, AllocationColourAndSize)
{
    ParticleFountain f(3);
    ASSERT_EQ(f.count, 3);
    for (const Particle& p : f.particles) {
        // Life -1 puts a new particle on the far side of both limits: not above 0, so it isn't
        // drawn, and below 0.1, so the fountain may respawn it.
        EXPECT_EQ(p.life, -1);
        EXPECT_EQ(p.t, 0);
        EXPECT_FLOAT_EQ(p.r, 0.7f);
        EXPECT_FLOAT_EQ(p.g, 0.4f);
        EXPECT_FLOAT_EQ(p.b, 0.2f);
        EXPECT_EQ(p.a, 1);
    }
    // Marks one particle so that growing to 5 shows the old ones are reset as well, not kept with
    // new ones added behind them.
    f.particles[1].t = 0.5f;
    f.allocate(5);
    ASSERT_EQ(f.count, 5);
    ASSERT_EQ(f.particles.size(), 5u);
    for (const Particle& p : f.particles) EXPECT_TRUE(p.life == -1 && p.t == 0);
    // A negative count is taken as zero and empties the list.
    f.allocate(-2);
    EXPECT_EQ(f.count, 0);
    EXPECT_TRUE(f.particles.empty());

    // The setters write into particles that already exist, so there must be some before they are
    // called.
    f.allocate(2);
    f.setColour(0.1f, 0.2f, 0.3f, 0.4f);
    f.setSize(7);
    EXPECT_EQ(f.sizeBase, 7);
    EXPECT_EQ(f.sizeSpread, 0);
    for (const Particle& p : f.particles) {
        EXPECT_EQ(p.size, 7);
        EXPECT_EQ(p.r, 0.1f);
        EXPECT_EQ(p.a, 0.4f);
    }
}

// --- Drawing -------------------------------------------------------------------

TEST_F(ParticleTest, FreshFountainDrawsNothingUntilAnUpdateRespawns)
{
    ParticleFountain f(10);
    // Drops the calls made by construction, leaving only those of draw.
    glrec::reset();
    f.draw(0, 0, 100);
    EXPECT_EQ(glrec::count("glBegin"), 1u);
    EXPECT_TRUE(drawnVertices().empty());

    const uint32_t before = randomState();
    const std::vector<Particle> untouched = f.particles;
    // A step of 0 has to be a complete standstill, whereas the smallest positive step tested,
    // 0.001, brings one particle back even on a budget of 0.
    f.update(0);
    expectParticlesEqual(f.particles, untouched);
    EXPECT_EQ(randomState(), before) << "dt 0 draws no random numbers";

    // The budget is 10 * 0.1 / 1.4 = 0.71, truncated to 0, so just the one guaranteed respawn
    // happens: one triangle, three vertices.
    f.update(0.1f);
    glrec::reset();
    f.draw(0, 0, 100);
    EXPECT_EQ(drawnVertices().size(), 3u) << "one particle came back";
}

TEST_F(ParticleTest, DrawIsOneAdditiveBatchWithoutDepthWrites)
{
    ParticleFountain f(3);
    for (Particle& p : f.particles) p.life = 0.5f;
    glrec::reset();
    f.draw(1, 2, 3);

    EXPECT_EQ(glrec::count("glBegin"), 1u);
    EXPECT_EQ(glrec::count("glEnd"), 1u);
    const long begin = glrec::find("glBegin"), end = glrec::find("glEnd");
    // Looks for an exact call anywhere ahead of glBegin; the order of the state calls among
    // themselves is left free.
    auto before = [&](const std::string& text) {
        for (long i = 0; i < begin; ++i)
            if (glrec::calls()[size_t(i)].text() == text) return true;
        return false;
    };
    for (const char* state : {"glEnable(2903)", "glEnable(3553)", "glBindTexture(3553, 1)", "glShadeModel(7425)",
                              "glEnable(2929)", "glEnable(3042)", "glBlendFunc(770, 1)", "glDepthMask(0)",
                              "glDisable(3168)", "glDisable(3169)", "glHint(3152, 4354)", "glHint(3153, 4354)"})
        EXPECT_TRUE(before(state)) << state;
    // Exactly one call may follow glEnd, the one that turns depth writes back on. The single
    // glGetError therefore has to come before the end of the batch.
    ASSERT_EQ(size_t(end + 2), glrec::calls().size());
    EXPECT_EQ(glrec::calls()[size_t(end + 1)].text(), "glDepthMask(1)");
    EXPECT_EQ(drawnVertices().size(), 9u);
    EXPECT_EQ(glrec::count("glGetError"), 1u);
}

// Life above 0 draws, however faint; alpha is (1 - t) * a * life.
TEST_F(ParticleTest, WhichParticlesDrawAndHowBright)
{
    struct Case {
        float life, t, a;
        bool drawn;
        double alpha;
    };
    // Third case: (1 - 0.5) * 0.8 * 0.5 = 0.2. The last one, 0.01 * 1e-6 = 1e-8, is far too faint
    // to see and is still drawn, while a life of exactly 0 is not.
    const Case cases[] = {
        {1, 0, 1, true, 1},      {0.05f, 0, 1, true, 0.05}, {0.5f, 0.5f, 0.8f, true, 0.2},
        {0, 0, 1, false, 0},     {-1, 0, 1, false, 0},      {1e-6f, 0.99f, 1, true, 1e-8},
    };
    for (const Case& c : cases) {
        ParticleFountain f(1);
        Particle& p = f.particles[0];
        p.life = c.life;
        p.t = c.t;
        p.r = 0.25f, p.g = 0.5f, p.b = 0.75f, p.a = c.a;
        p.size = 1;
        glrec::reset();
        f.draw(0, 0, 10);
        const auto v = drawnVertices();
        ASSERT_EQ(v.size(), c.drawn ? 3u : 0u) << "life " << c.life;
        if (!c.drawn) continue;
        EXPECT_FLOAT_EQ(v[0].colour[0], 0.25f);
        EXPECT_FLOAT_EQ(v[0].colour[1], 0.5f);
        EXPECT_FLOAT_EQ(v[0].colour[2], 0.75f);
        // The tolerance shrinks with the expected alpha; a flat 1e-6 would accept 0 where 1e-8 is
        // expected.
        EXPECT_NEAR(v[0].colour[3], c.alpha, 1e-6 * c.alpha + 1e-12) << "life " << c.life;
    }
}

// Apex at position + U, base at position - U + R and - U - R; R horizontal,
// both size long, at right angles to each other and to the view. An eye
// straight above or below (no horizontal direction) gets the flat triangle
// the view from just beyond +z would give.
TEST_F(ParticleTest, TrianglesFaceTheEye)
{
    const V position{3, -2, 5};
    // In order: level with the particle along +z, two general views, straight above, straight
    // below, at the particle itself, and a hair off vertical, where the horizontal part of the
    // view is only 0.0001 long.
    const V eyes[] = {{3, -2, 50}, {40, 10, -7}, {-20, -30, 5.5}, {3, 80, 5}, {3, -80, 5}, {3, -2, 5}, {3.0, 2, 5.0001}};
    for (const V& eye : eyes) {
        ParticleFountain f(1);
        Particle& p = f.particles[0];
        p.x = float(position.x), p.y = float(position.y), p.z = float(position.z);
        p.life = 1;
        p.size = 4;
        glrec::reset();
        f.draw(float(eye.x), float(eye.y), float(eye.z));
        const auto v = drawnVertices();
        ASSERT_EQ(v.size(), 3u);
        const std::string what = "eye " + std::to_string(eye.x) + ", " + std::to_string(eye.y) + ", " +
                                 std::to_string(eye.z);
        // An eye at the particle or on its vertical gives a zero-length direction, and normalising
        // that would show up here as NaN or infinity.
        for (const DrawnVertex& d : v) ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z)) << what;

        // The sprite test checks its spot against these same three corners, so the two must change
        // together.
        EXPECT_EQ(v[0].s, 0);
        EXPECT_EQ(v[0].t, 0);
        EXPECT_FLOAT_EQ(v[1].s, 0.5f);
        EXPECT_EQ(v[1].t, 1);
        EXPECT_EQ(v[2].s, 1);
        EXPECT_EQ(v[2].t, 0);

        // Undoes the construction: the apex is P + U and the middle of the base P - U, so half
        // their difference is U and half their sum is P. The base corners lie 2R apart. With size
        // 4 the triangle is 8 high and 8 wide.
        const V base = (at(v[1]) + at(v[2])) * 0.5;
        const V up = (at(v[0]) - base) * 0.5;
        const V right = (at(v[1]) - at(v[2])) * 0.5;
        const V centre = (at(v[0]) + base) * 0.5;
        EXPECT_NEAR((centre - position).length(), 0, 1e-5) << what;
        EXPECT_NEAR(up.length(), 4, 1e-5) << what;
        EXPECT_NEAR(right.length(), 4, 1e-5) << what;
        EXPECT_NEAR(right.y, 0, 1e-6) << what;
        EXPECT_NEAR(up.dot(right), 0, 1e-4) << what;
        const V view = eye - position;
        // With the eye at the particle there is no view direction to be at right angles to, so
        // only the shape is checked.
        if (view.length() > 1e-3) {
            EXPECT_NEAR(right.dot(view), 0, 1e-3) << what;
            EXPECT_NEAR(up.dot(view), 0, 1e-3 * view.length()) << what;
        }
        // Seen from the eye, the apex is up the screen: U leans toward +y
        // whenever the eye is not straight above or below.
        if (std::abs(view.x) + std::abs(view.z) > 1e-3) {
            EXPECT_GE(up.y, 0) << what;
        }
    }
}

TEST_F(ParticleTest, StraightAboveMatchesTheViewFromJustBeyondPlusZ)
{
    for (const float dy : {60.0f, -60.0f}) {
        std::vector<DrawnVertex> drawn[2];
        for (int k = 0; k < 2; ++k) {
            ParticleFountain f(1);
            f.particles[0].life = 1;
            f.particles[0].size = 2;
            glrec::reset();
            // The second eye is 0.001 toward +z, which tilts a triangle of size 2 by only about
            // 0.00003 at a distance of 60. A fallback facing another way would move the corners by
            // whole units.
            f.draw(0, dy, k == 0 ? 0.0f : 0.001f);
            drawn[k] = drawnVertices();
        }
        ASSERT_EQ(drawn[0].size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR((at(drawn[0][i]) - at(drawn[1][i])).length(), 0, 1e-3) << dy;
    }
}

// --- The fountain ---------------------------------------------------------------

// budget = count * dt / 1.4, truncated; the first particle found below life
// 0.1 is always respawned, then only while the count stays below the budget.
TEST_F(ParticleTest, FountainRespawnsWithinItsBudget)
{
    struct Case {
        int count;
        float dt;
        int respawned;
    };
    // The fifth case gives about 7.1e9, more than a 32-bit int holds, and must still end at ten
    // particles.
    const Case cases[] = {
        {500, 0.001f, 1},  // budget 0, yet one
        {100, 0.05f, 3},   // 3.57
        {20, 0.5f, 7},     // 7.14
        {10, 2.8f, 10},    // 20, held to the count: every particle
        {10, 1e9f, 10},    // far past the count
        {10, -0.5f, 1},    // negative: the first one still comes back
    };
    for (const Case& c : cases) {
        ParticleFountain f(c.count);
        // Taken after construction, so only the draws made by update are counted.
        const uint32_t seed = randomState();
        f.update(c.dt);
        int alive = 0;
        // Particles not respawned stay below 0 in every case, even at dt -0.5, which raises them
        // only from -1 to about -0.64. A positive life therefore marks a respawn.
        for (const Particle& p : f.particles) alive += p.life > 0;
        EXPECT_EQ(alive, c.respawned) << c.count << " at " << c.dt;
        Replay ref{seed};
        ref.skip(6 * c.respawned);
        EXPECT_EQ(randomState(), ref.state) << "six draws per respawn, " << c.count << " at " << c.dt;
    }
}

TEST_F(ParticleTest, RespawnDrawsSixNumbersInOrderAndDoesNotMove)
{
    // The budget is 500 * 0.001 / 1.4 = 0.36, truncated to 0, so only particle 0 respawns and
    // exactly one set of six numbers is drawn.
    ParticleFountain f(500);
    f.emitter = {1, 2, 3};
    f.radiusBase = 2;
    f.radiusSpread = 4;
    Replay ref{randomState()};
    f.update(0.001f);

    // Declarators are evaluated left to right, so r1 to r6 follow the order of the draws; as
    // arguments of one function call they would have no fixed order.
    const float r1 = ref.unit(), r2 = ref.unit(), r3 = ref.unit(), r4 = ref.unit(), r5 = ref.unit(), r6 = ref.unit();
    // Speed runs from 50 down to -50, so a particle can start on one side of the emitter and head
    // for the other. Both position and velocity use the same angle.
    const double angle = 2 * M_PI * r1, speed = 50 - 100.0 * r2, radius = 2 + 4.0 * r3;
    const Particle& p = f.particles[0];
    EXPECT_NEAR(p.vx, speed * std::cos(angle), 1e-3);
    EXPECT_NEAR(p.vz, speed * std::sin(angle), 1e-3);
    EXPECT_NEAR(p.x, 1 + radius * std::cos(angle), 1e-4);
    // The tight tolerance shows the new particle is not moved in the same update: at a vy of 50, a
    // step of 0.001 would already shift y by 0.05.
    EXPECT_NEAR(p.y, 2, 1e-6);
    EXPECT_NEAR(p.z, 3 + radius * std::sin(angle), 1e-4);
    EXPECT_NEAR(p.vy, 50 - 100.0 * r4, 1e-4);
    EXPECT_NEAR(p.life, (0.2 + 1.2 * r5) / 1.4, 1e-6);
    EXPECT_NEAR(p.size, 500 + 50.2 * r6, 1e-3);
    EXPECT_EQ(randomState(), ref.state);

    // The rest aged and fell: life -1 - dt/1.4, vy -dt * gravity, still in place.
    const Particle& q = f.particles[1];
    EXPECT_NEAR(q.life, -1 - 0.001 / 1.4, 1e-6);
    // Gravity is 10 here: 0.001 * 10 = 0.01.
    EXPECT_NEAR(q.vy, -0.01, 1e-7);
    EXPECT_EQ(q.x, 0);
}

TEST_F(ParticleTest, LivingFountainParticlesMoveAndFall)
{
    ParticleFountain f(2);
    for (Particle& p : f.particles) {
        p.life = 1;
        p.vx = 1, p.vy = 2, p.vz = 3;
        p.x = 10;
    }
    const uint32_t seed = randomState();
    f.update(0.5f);
    EXPECT_EQ(randomState(), seed) << "nobody was below life 0.1";
    for (const Particle& p : f.particles) {
        EXPECT_NEAR(p.life, 1 - 0.5 / 1.4, 1e-6);
        EXPECT_FLOAT_EQ(p.x, 10.5f);
        // The move uses the velocity from before the fall: 2 * 0.5 = 1, and only then does vy
        // become 2 - 10 * 0.5 = -3. Falling first would put y at -1.5.
        EXPECT_FLOAT_EQ(p.y, 1);
        EXPECT_FLOAT_EQ(p.z, 1.5f);
        EXPECT_FLOAT_EQ(p.vy, -3);
    }
}

// --- Path streams ------------------------------------------------------------------

TEST_F(ParticleTest, StreamStartsWithTwoDrawsPerParticle)
{
    const Path path = loop();
    // Saved before the constructor runs, because the constructor itself makes the draws being
    // checked.
    Replay ref{randomState()};
    PathParticles s(&path, 50);
    for (const Particle& p : s.particles) {
        // Each ref.unit() moves the replay on, so the order of these two assertions is part of the
        // check: life is drawn first, then the speed along the path, which is kept in vx.
        EXPECT_NEAR(p.life, ref.unit(), 1e-7);
        EXPECT_NEAR(p.vx, 0.08 + 0.12 * ref.unit(), 1e-6);
        EXPECT_EQ(p.t, 0);
        EXPECT_EQ(p.size, 10);
        EXPECT_FLOAT_EQ(p.r, 0.3f);
        EXPECT_FLOAT_EQ(p.g, 0.84f);
        EXPECT_FLOAT_EQ(p.b, 0.2f);
        EXPECT_EQ(p.a, 1);
    }
    EXPECT_EQ(randomState(), ref.state);
}

// Past t 0.98 or below life 0.1 (after ageing by 0.00006): reborn at a random
// place, exactly on the path; otherwise moved on by dt * speed and jittered
// by up to 10 in x and y.
TEST_F(ParticleTest, StreamMovesOnOrRespawns)
{
    const Path path = loop();
    struct Case {
        float t, life;
        bool reborn;
    };
    // The limit on t is strict and tested before the move: 0.98 stays, though it ends at 0.985.
    // Life is tested after ageing: 0.1 becomes 0.09994 and is reborn, 0.10007 becomes 0.10001 and
    // stays.
    const Case cases[] = {
        {0.98f, 0.5f, false},  {0.981f, 0.5f, true},  {0.2f, 0.1f, true},
        {0.2f, 0.10007f, false}, {0.2f, 0.09f, true}, {0.0f, 0.99f, false},
    };
    for (const Case& c : cases) {
        PathParticles s(&path, 1);
        Particle& p = s.particles[0];
        p.t = c.t;
        p.life = c.life;
        p.vx = 0.1f;
        Replay ref{randomState()};
        s.update(0.05f);
        const std::string what = "t " + std::to_string(c.t) + " life " + std::to_string(c.life);
        if (c.reborn) {
            // Three draws, in the order place, life, speed, and none for jitter. The speed starts
            // from 0.04 here, not from the 0.08 used at construction.
            const float t = ref.unit(), life = ref.unit(), speed = 0.04f + 0.12f * ref.unit();
            EXPECT_EQ(p.t, t) << what;
            const Vector3 on = path.getPoint(t);
            EXPECT_EQ(p.x, on.x) << what;
            EXPECT_EQ(p.y, on.y) << what;
            EXPECT_EQ(p.z, on.z) << what;
            EXPECT_EQ(p.life, life) << what;
            EXPECT_NEAR(p.vx, speed, 1e-6) << what;
        } else {
            const float t = c.t + 0.05f * 0.1f;
            EXPECT_FLOAT_EQ(p.t, t) << what;
            const Vector3 on = path.getPoint(t);
            // The x jitter is drawn before the y jitter, so these two assertions can't be swapped;
            // z takes no draw.
            EXPECT_NEAR(p.x, on.x + 10 * ref.unit(), 1e-3) << what;
            EXPECT_NEAR(p.y, on.y + 10 * ref.unit(), 1e-3) << what;
            EXPECT_EQ(p.z, on.z) << what;
            EXPECT_NEAR(p.life, c.life - 0.00006, 1e-7) << what;
            EXPECT_FLOAT_EQ(p.vx, 0.1f) << what;
        }
        EXPECT_EQ(randomState(), ref.state) << what;
    }
}

// Ageing is a fixed step per update; a frame of 0 s still ages and jitters.
TEST_F(ParticleTest, StreamAgesTheSameWhateverTheFrameTime)
{
    const Path path = loop();
    for (const float dt : {0.0f, 0.016f, 2.0f}) {
        PathParticles s(&path, 1);
        Particle& p = s.particles[0];
        // Life well above 0.1 and a slow speed keep the particle out of the respawn branch, so
        // each update takes just the two jitter draws.
        p.life = 0.6f;
        p.vx = 0.001f;
        const uint32_t seed = randomState();
        s.update(dt);
        EXPECT_NEAR(p.life, 0.6 - 0.00006, 1e-7) << dt;
        Replay ref{seed};
        ref.skip(2);
        EXPECT_EQ(randomState(), ref.state) << dt;
    }
}

TEST_F(ParticleTest, StreamWithoutAPathStaysAtTheOrigin)
{
    PathParticles s(nullptr, 3);
    s.update(0.1f);
    // The starting lives are random, so a particle may have been respawned, which puts it exactly
    // at the origin, or moved on, which adds up to 10 of jitter. The bounds admit both.
    for (const Particle& p : s.particles) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 10);
        EXPECT_TRUE(p.y >= 0 && p.y <= 10);
        EXPECT_EQ(p.z, 0);
    }
}
