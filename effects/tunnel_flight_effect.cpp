// TunnelFlightEffect: path flight, breathing walls, red echo, streak and dial
// overlays. Depends on: GL, render (Camera, Light, Path, Texture,
// RenderTexture, overlay, Renderer, random), geometry (GroupNode, Mesh, NAF
// reader), platform/window_size.h for the window size.
#include "effects/tunnel_flight_effect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/tunnel_flight_sync.h"
#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "geometry/naf_loader.h"
#include "platform/window_size.h"
#include "render/avx2_lanes.h"
#include "render/random.h"
#include "render/render_texture.h"
#include "render/step_mark.h"
#include "render/texture.h"
#include "render/vector_path.h"

TunnelFlightRunState tunnelFlightRunState;

namespace {

// Control points of the flight, stored as (x, z, y) and swapped as they are
// added: the points circle the origin at a height of 3.4 to 8.8.
constexpr float FlightPointsXZY[][3] = {
    {2.1267f, -47.8528f, 4.6705f},   {55.0683f, -37.1707f, 8.754f},  {64.305f, 18.705f, 4.9256f},
    {18.2897f, 51.573f, 8.4971f},    {-38.4077f, 36.7824f, 3.395f},  {-46.6247f, -17.4498f, 6.9622f},
};

using namespace tunnelFlightSync;

constexpr float EchoSpan = 0.3f;  // seconds an echo stays on
constexpr int EchoSize = 128;     // pixels of the captured square
constexpr int EchoLayers = 7;
constexpr float EchoLayerSpread = 0.02f;       // texture overshoot added per layer
constexpr float EchoFirstAlpha = 0.4f;
constexpr float EchoAlphaStep = 0.057142857f;  // 0.4 / 7

// The flight: path(FlightRate t) for the eye, LookAhead seconds later for
// the target; the view rolls at half a radian per second.
constexpr float FlightRate = 0.02f;
constexpr float LookAhead = 0.2f;
constexpr float RollRate = 0.5f;

// From ShakeRow on, each eye axis gets (r mod 100) * ShakeStep.
constexpr float ShakeStep = 0.0025f;

// The walls move up to BreathDepth along their rest normals.
constexpr double BreathDepth = 0.8;
constexpr double BreathRate = 5.0;
constexpr double BreathWave = 0.5;

// Streak picture: sideways jitter of up to StreakJitter pixels, drifting
// right between the first two rows and back left between the last two.
constexpr float StreakJitter = 12.0f;
constexpr int StreakJitterRange = 512;
constexpr float StreakDrift = 10.0f;  // pixels per second
constexpr int StreakRightFrom = 20, StreakRightUntil = 80, StreakLeftUntil = 120;
constexpr float StreakAlpha = 0.3f;

constexpr float DialRate = 0.5f;  // radians per second
constexpr float DegreesPerRadian = 57.295776f;

// A window-sized textured quad with the picture upright in the y-down overlay.
void drawScreenQuad(float left, float right)
{
    const float h = static_cast<float>(appHeight);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(left, 0, 0);
    glTexCoord2f(0, 0);
    glVertex3f(left, h, 0);
    glTexCoord2f(1, 0);
    glVertex3f(right, h, 0);
    glTexCoord2f(1, 1);
    glVertex3f(right, 0, 0);
    glEnd();
}

// Overlay state shared by the streak and the dial: unlit, textured, blended,
// over everything.
void beginPictureOverlay(Texture& picture)
{
    beginOverlay();
    theRenderer->disableLighting();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    picture.bind();
}

void endPictureOverlay()
{
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glDisable(GL_BLEND);
    endOverlay();
    theRenderer->enableLighting();
}

}  // namespace

double tunnelWallPhase(const MeshVertex& rest) { return BreathWave * (rest.x + rest.y + rest.z); }

namespace {

// How far from p + m n a float may lie and still be in doubt when m comes
// from the quick sine (see settledFloat), in double as the vector code has it.
double doubtMargin(float p, float n)
{
    return WallBreath::QuickError * (1 + std::fabs(double(n))) + 1e-15 * std::fabs(double(p));
}

}  // namespace

void WallBreath::fill(const MeshVertex* rest, size_t count)
{
    phases.clear(), sines.clear(), cosines.clear(), margins.clear();
    for (Components* c : {&positions, &normals}) c->x.clear(), c->y.clear(), c->z.clear();
    widestPhase = 0;
    for (size_t i = 0; i < count; ++i) {
        const MeshVertex& r = rest[i];
        const double phase = tunnelWallPhase(r);
        phases.push_back(phase);
        sines.push_back(std::sin(phase));
        cosines.push_back(std::cos(phase));
        // A wider margin only doubts more: the floats it lets through are the same.
        margins.push_back(std::max({doubtMargin(r.x, r.nx), doubtMargin(r.y, r.ny), doubtMargin(r.z, r.nz)}));
        positions.x.push_back(r.x), positions.y.push_back(r.y), positions.z.push_back(r.z);
        normals.x.push_back(r.nx), normals.y.push_back(r.ny), normals.z.push_back(r.nz);
        widestPhase = std::isnan(phase) || std::isnan(widestPhase) ? NAN : std::max(widestPhase, std::fabs(phase));
    }
}

namespace {

// sin(now) cos(phase) + cos(now) sin(phase) against std::sin(now + phase):
// within QuickLimit the sum rounds by at most 1e-12, the five library results
// and the three operations add a few 1e-16.
constexpr double QuickLimit = WallBreath::QuickLimit;
constexpr double QuickError = WallBreath::QuickError;

// float(p + m * n) into out when every m within BreathDepth * QuickError
// (and a rounding or two) of this one gives the same float; the margin also
// covers the rounding of p + m * n and of the margin's own ends.
bool settledFloat(float p, double m, float n, float& out)
{
    const double q = p + m * n;
    const double margin = QuickError * (1 + std::fabs(n)) + 1e-15 * std::fabs(p);
    const float low = static_cast<float>(q - margin), high = static_cast<float>(q + margin);
    out = low;
    return low == high;  // false for not-a-number too
}

#if defined(__SSE2__)
// settledFloat on two lanes: both floats into out, and a bit for each lane
// that settled.
[[gnu::always_inline]] inline int settledPair(__m128d p, __m128d m, __m128d n, __m128& out)
{
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d q = _mm_add_pd(p, _mm_mul_pd(m, n));
    const __m128d margin =
        _mm_add_pd(_mm_mul_pd(_mm_set1_pd(QuickError), _mm_add_pd(_mm_set1_pd(1), _mm_and_pd(n, magnitude))),
                   _mm_mul_pd(_mm_set1_pd(1e-15), _mm_and_pd(p, magnitude)));
    const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(q, margin)), high = _mm_cvtpd_ps(_mm_add_pd(q, margin));
    out = low;
    return _mm_movemask_ps(_mm_cmpeq_ps(low, high)) & 3;
}
#endif

#if defined(__x86_64__)
// settledPair on four lanes (AVX2), with the vertices' margins from the
// wall: the same floats, doubted at least as often.
AVX2_INLINE int settledQuad(__m256d p, __m256d m, __m256d n, __m256d margin, __m128& out)
{
    const __m256d q = _mm256_add_pd(p, _mm256_mul_pd(m, n));
    const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(q, margin)), high = _mm256_cvtpd_ps(_mm256_add_pd(q, margin));
    out = low;
    return _mm_movemask_ps(_mm_cmpeq_ps(low, high));
}

// Four floats from p on, in double.
AVX2_INLINE __m256d widened(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }

// The quick breathing four vertices at a time, as the SSE2 pairs do it but
// from the wall's components; a quad with a float in doubt goes to
// breatheOne vertex by vertex. Returns how many vertices it did (all but
// fewer than four).
template <typename BreatheOne>
[[gnu::target("avx2")]] size_t breatheQuadsAvx2(const WallBreath& breath, MeshVertex* live, size_t count, double sinNow,
                                                double cosNow, BreatheOne breatheOne)
{
    const double *sines = breath.sines.data(), *cosines = breath.cosines.data(), *margins = breath.margins.data();
    const WallBreath::Components &p = breath.positions, &n = breath.normals;
    const __m256d sinNowQuad = _mm256_set1_pd(sinNow), cosNowQuad = _mm256_set1_pd(cosNow);
    const __m256d depth = _mm256_set1_pd(BreathDepth);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d m = _mm256_mul_pd(depth, _mm256_add_pd(_mm256_mul_pd(sinNowQuad, _mm256_loadu_pd(cosines + i)),
                                                             _mm256_mul_pd(cosNowQuad, _mm256_loadu_pd(sines + i))));
        const __m256d margin = _mm256_loadu_pd(margins + i);
        __m128 x, y, z;
        const int settled = settledQuad(widened(&p.x[i]), m, widened(&n.x[i]), margin, x) &
                            settledQuad(widened(&p.y[i]), m, widened(&n.y[i]), margin, y) &
                            settledQuad(widened(&p.z[i]), m, widened(&n.z[i]), margin, z);
        if (settled != 0xf) {
            for (size_t k = i; k < i + 4; ++k) breatheOne(k);
            continue;
        }
        // Each vertex's (x, y, z) written with the nz before it, which stays.
        __m128 keep = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(keep, x, y, z);
        const __m128 rows[4] = {keep, x, y, z};
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            float* out = &live[i + k].nz;
            _mm_storeu_ps(out, _mm_blend_ps(rows[k], _mm_loadu_ps(out), 0x1));
        }
    }
    return i;
}
#endif

}  // namespace

// Every vertex from the quick sine where the float comes out the same
// whichever sine within its error is taken, the rest (a few a frame, or all
// of them far from t = 0) from std::sin: the floats of the plain formula.
void breatheTunnelWall(const MeshVertex* rest, const WallBreath& breath, MeshVertex* live, size_t count, float t)
{
    const double now = BreathRate * t;
    const double sinNow = std::sin(now), cosNow = std::cos(now);
    const bool quick = std::fabs(now) + breath.widestPhase <= QuickLimit;
    const double* phases = breath.phases.data();
    auto breatheOne = [&](size_t i) {
        const MeshVertex& r = rest[i];
        if (quick) {
            const double m = BreathDepth * breath.quickSine(i, sinNow, cosNow);
            float x, y, z;
            if (settledFloat(r.x, m, r.nx, x) && settledFloat(r.y, m, r.ny, y) && settledFloat(r.z, m, r.nz, z)) {
                live[i].x = x, live[i].y = y, live[i].z = z;
                return;
            }
        }
        const double m = BreathDepth * std::sin(now + phases[i]);
        live[i].x = static_cast<float>(r.x + m * r.nx);
        live[i].y = static_cast<float>(r.y + m * r.ny);
        live[i].z = static_cast<float>(r.z + m * r.nz);
    };
    size_t i = 0;
#if defined(__x86_64__)
    if (quick && vectorPath() == VectorPath::avx2)
        i = breatheQuadsAvx2(breath, live, count, sinNow, cosNow, breatheOne);
#endif
#if defined(__SSE2__)
    // Two vertices at a time; a pair with a float in doubt goes one by one.
    if (quick) {
        const double* sines = breath.sines.data();
        const double* cosines = breath.cosines.data();
        const __m128d sinNowPair = _mm_set1_pd(sinNow), cosNowPair = _mm_set1_pd(cosNow), depth = _mm_set1_pd(BreathDepth);
        auto pair = [](const float& a, const float& b) { return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(&a), _mm_load_ss(&b))); };
        for (; i + 2 <= count; i += 2) {
            const MeshVertex &a = rest[i], &b = rest[i + 1];
            const __m128d m = _mm_mul_pd(depth, _mm_add_pd(_mm_mul_pd(sinNowPair, _mm_loadu_pd(cosines + i)),
                                                           _mm_mul_pd(cosNowPair, _mm_loadu_pd(sines + i))));
            __m128 x, y, z;
            const int settled = settledPair(pair(a.x, b.x), m, pair(a.nx, b.nx), x) &
                                settledPair(pair(a.y, b.y), m, pair(a.ny, b.ny), y) &
                                settledPair(pair(a.z, b.z), m, pair(a.nz, b.nz), z);
            if (settled != 3) {
                breatheOne(i);
                breatheOne(i + 1);
                continue;
            }
            const __m128 xy = _mm_unpacklo_ps(x, y);  // x0 y0 x1 y1
            _mm_storel_pi(reinterpret_cast<__m64*>(&live[i].x), xy);
            _mm_storeh_pi(reinterpret_cast<__m64*>(&live[i + 1].x), xy);
            _mm_store_ss(&live[i].z, z);
            _mm_store_ss(&live[i + 1].z, _mm_shuffle_ps(z, z, 1));
        }
    }
#endif
    for (; i < count; ++i) breatheOne(i);
}

bool tunnelFlightEchoRow(int row) { return echoRow(row); }

TunnelFlightEffect::TunnelFlightEffect() = default;

TunnelFlightEffect::~TunnelFlightEffect()
{
    if (model)
        for (SceneObject* child : model->children) delete child;
}

void TunnelFlightEffect::load()
{
    loadModel();
    keepRestWall();
    loadEnvironment();
    colourLight();
    makeEchoTarget();
    buildPath();
    loadOverlays();
}

void TunnelFlightEffect::start()
{
    glDisable(GL_TEXTURE_2D);
    theRenderer->enableLighting();
    theRenderer->setDepthTest(true);
    theRenderer->enableFog();
    theRenderer->setFogRange(10, 30);
    theRenderer->setFogColor(197, 210, 225);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void TunnelFlightEffect::render(float t)
{
    armEcho(t);
    Vector3 eye = moveLight(t);
    shakeEye(eye);
    aimCamera(t, eye);
    if (tunnelFlightRunState.flashActive) captureEcho();
    drawTunnel();
    breatheWalls(t);
    if (tunnelFlightRunState.flashActive) drawEcho();
    expireEcho(t);
    drawStreaks(t);
    drawDial(t * DialRate);
}

// --- load -------------------------------------------------------------------

void TunnelFlightEffect::loadModel()
{
    model = std::make_unique<GroupNode>();
    NafLoadReport report;
    model->loadNaf(ModelPath, &report);
    wallMesh = model->children.empty() ? nullptr : dynamic_cast<Mesh*>(model->children.front());
    // The reader has already named the file when it could not read it.
    if (!wallMesh && report.problems == 0)
        std::fprintf(stderr, "%s: the model holds no wall mesh; the tunnel is drawn without it\n", ModelPath);
}

void TunnelFlightEffect::keepRestWall()
{
    if (!wallMesh || !wallMesh->vertices()) return;
    liveVertices = wallMesh->vertices();
    restVertices.assign(liveVertices, liveVertices + wallMesh->vertexCount);
    breath.fill(restVertices.data(), restVertices.size());
    wallMesh->keepNormalTopology();  // its normals follow the breathing every frame
}

void TunnelFlightEffect::loadEnvironment()
{
    environment = std::make_unique<Texture>();
    environment->sphereMap = 1;
    environment->load("data/opocean2.jpg");
}

void TunnelFlightEffect::colourLight()
{
    light.ambient = {0, 0, 0, 1};
    light.diffuse = {0.8f, 0.8f, 0.8f, 1};
    light.specular = {0.2f, 0.2f, 0.2f, 1};
}

void TunnelFlightEffect::makeEchoTarget() { echo = std::make_unique<RenderTexture>(0, 0, EchoSize, EchoSize, 32); }

void TunnelFlightEffect::buildPath()
{
    for (const auto& p : FlightPointsXZY) path.addPoint({p[0], p[2], p[1]});
}

void TunnelFlightEffect::loadOverlays()
{
    dial = std::make_unique<Texture>();
    dial->load("data/angulometro.png");
    streak = std::make_unique<Texture>();
    streak->load("data/rayas1.png");
}

// --- render -----------------------------------------------------------------

void TunnelFlightEffect::armEcho(float t)
{
    if (tunnelFlightEchoRow(row) && !tunnelFlightRunState.flashActive) {
        tunnelFlightRunState.flashActive = true;
        tunnelFlightRunState.flashStart = t;
    }
}

// The light rides on the path itself; the eye starts there.
Vector3 TunnelFlightEffect::moveLight(float t)
{
    const Vector3 p = path.getPoint(FlightRate * t);
    light.position[0] = p.x;
    light.position[1] = p.y;
    light.position[2] = p.z;
    light.position[3] = 1;
    return p;
}

void TunnelFlightEffect::shakeEye(Vector3& eye)
{
    if (row < ShakeRow) return;
    eye.x += static_cast<float>(randomNext() % 100) * ShakeStep;
    eye.y += static_cast<float>(randomNext() % 100) * ShakeStep;
    eye.z += static_cast<float>(randomNext() % 100) * ShakeStep;
}

void TunnelFlightEffect::aimCamera(float t, const Vector3& eye)
{
    camera.setUp(std::sin(t * RollRate), std::cos(t * RollRate), 0);
    camera.setPosition(eye);
    Vector3 target = path.getPoint(FlightRate * (t + LookAhead));
    // Once both rest on the last point there is no view direction: keep
    // looking the way the path arrived.
    const Vector3 ahead = target - eye;
    if (dot(ahead, ahead) < 1e-8f) target = eye + path.tangents().back();
    camera.setTarget(target);
}

// The same view into the bottom-left 128 x 128 pixels, copied and cleared.
void TunnelFlightEffect::captureEcho()
{
    markStep("echo capture");
    echo->beginCapture();
    drawTunnel();
    echo->endCapture(0);
}

void TunnelFlightEffect::drawTunnel()
{
    markStep("tunnel");
    camera.apply();
    theRenderer->enableLighting();
    light.apply();
    glEnable(GL_TEXTURE_2D);
    environment->bind();
    model->draw(0);
}

// For the next frame: the one just drawn shows the previous displacement.
void TunnelFlightEffect::breatheWalls(float t)
{
    markStep("breathing");
    if (!liveVertices) return;
    breatheTunnelWall(restVertices.data(), breath, liveVertices, restVertices.size(), t);
    wallMesh->computeNormals();
}

// Seven red layers of the captured frame, each showing it smaller and fainter.
void TunnelFlightEffect::drawEcho()
{
    markStep("echo");
    beginOverlay();
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    theRenderer->setDepthTest(false);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    theRenderer->disableLighting();
    echo->bind();
    const CapturedPart part(*echo);
    const float w = static_cast<float>(appWidth), h = static_cast<float>(appHeight);
    for (int k = 0; k < EchoLayers; ++k) {
        const float a = -EchoLayerSpread * static_cast<float>(k);
        const float b = EchoFirstAlpha - EchoAlphaStep * static_cast<float>(k);
        glBegin(GL_QUADS);
        glColor4f(1, 0, 0, b);
        glTexCoord2f(a, 1 - a);
        glVertex2f(0, 0);
        glTexCoord2f(a, a);
        glVertex2f(0, h);
        glTexCoord2f(1 - a, a);
        glVertex2f(w, h);
        glTexCoord2f(1 - a, 1 - a);
        glVertex2f(w, 0);
        glEnd();
    }
    glDisable(GL_BLEND);
    theRenderer->setDepthTest(true);
    endOverlay();
}

void TunnelFlightEffect::expireEcho(float t)
{
    if (t - tunnelFlightRunState.flashStart > EchoSpan) tunnelFlightRunState.flashActive = false;
}

void TunnelFlightEffect::drawStreaks(float t)
{
    markStep("streaks");
    const float jitter = StreakJitter * std::sin(static_cast<float>(randomNext() % StreakJitterRange));
    TunnelFlightRunState& s = tunnelFlightRunState;
    beginPictureOverlay(*streak);
    if (!s.streakLastTime) s.streakLastTime = t;
    const float dt = t - *s.streakLastTime;
    if (row > StreakRightFrom && row < StreakRightUntil)
        s.streakOffset += StreakDrift * dt;
    else if (row > StreakRightUntil && row < StreakLeftUntil)
        s.streakOffset -= StreakDrift * dt;
    glColor4f(1, 1, 1, StreakAlpha);
    glTranslatef(s.streakOffset, 0, 1);
    drawScreenQuad(-jitter, static_cast<float>(appWidth) - jitter);
    endPictureOverlay();
    s.streakLastTime = t;
}

// The picture is centred on the screen's top-left corner and turns about it.
void TunnelFlightEffect::drawDial(float angle)
{
    markStep("dial");
    beginPictureOverlay(*dial);
    glRotatef(angle * DegreesPerRadian, 0, 0, 1);
    glTranslatef(-static_cast<float>(appWidth) / 2, -static_cast<float>(appHeight) / 2, 1);
    glColor3f(1, 1, 1);
    drawScreenQuad(0, static_cast<float>(appWidth));
    endPictureOverlay();
}
