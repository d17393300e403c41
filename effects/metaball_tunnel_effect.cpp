// MetaballTunnelEffect: phases, camera and light, blob motion, the field
// rebuilt and drawn every frame, and the negative flash on music rows.
// Depends on: geometry (MetaballField, blobs, GroupNode), render (Camera,
// Light, Renderer, Texture), GL and GLU.
#include "effects/metaball_tunnel_effect.h"
#include "render/step_mark.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "effects/metaball_tunnel_sync.h"

MetaballTunnelRunState metaballTunnelRunState;

namespace {

constexpr const char* TexturePath = "data/metatunel.jpg";

// The tube: two rings of eight lines along z around the axis (16, 16), one
// of radius 14 and one of radius 16 turned a little further.
constexpr int TubeLinesPerRing = 8;
constexpr double TubeLineStep = 0.785;  // radians between lines of a ring
constexpr double OuterRingTurn = 1.2779552;
constexpr float TubeStrength = 4.0f;

// Balls come in after five seconds, from the far end at 2 units a second.
constexpr float BallsEnterAfter = 5.0f;
constexpr float BallStrength = 2.25f;
constexpr float BallDepthAtRest = 12;
constexpr float BallDepthFarEnd = 32;
constexpr float BallApproachSpeed = 2;

// Crossbars, in the order of the field's list: where each crosses the tube
// and how far along its 32-unit loop it starts. Lines along y keep their x,
// lines along x their y.
struct CrossbarPlace {
    float x, y, lead;
};
constexpr CrossbarPlace CrossbarPlaces[4] = {{14, 16, 8}, {16, 14, 16}, {18, 16, 24}, {16, 18, 32}};
constexpr float CrossbarSpeed = 4;  // grid units a second towards the viewer
constexpr float CrossbarLoop = 32;
// Until their phase the crossbars have no strength but still add gradients
// to the normals; far outside the grid those vanish.
constexpr float CrossbarParkedZ = -1000;

using namespace metaballTunnelSync;

struct FogColor {
    int r, g, b;
};
constexpr FogColor TunnelFog{197, 210, 225};
constexpr float FogStart = 16, FogEnd = 48;

// The tube is stretched to twice its length.
constexpr float TubeStretch = 2;

bool togglesFlash(int row, int lastRow)
{
    return row != lastRow && flashToggleRow(row);
}

}  // namespace

TunnelBlobs addTunnelBlobs(MetaballField& field)
{
    TunnelBlobs blobs;
    PointBlob** balls[] = {&blobs.ball1, &blobs.ball2, &blobs.ball3};
    for (PointBlob** ball : balls) {
        *ball = new PointBlob;
        field.addBlob(*ball);
    }
    for (int i = 0; i < TubeLinesPerRing; ++i) {
        const double a = TubeLineStep * i;
        auto* inner = new LineBlobZ;
        inner->setPosition(static_cast<float>(16 + 14 * std::cos(a)), static_cast<float>(16 + 14 * std::sin(a)), 0, 1);
        inner->strength = TubeStrength;
        field.addBlob(inner);
        auto* outer = new LineBlobZ;
        outer->setPosition(static_cast<float>((std::cos(a + OuterRingTurn) + 1) * 16),
                           static_cast<float>((std::sin(a + OuterRingTurn) + 1) * 16), 0, 1);
        outer->strength = TubeStrength;
        field.addBlob(outer);
    }
    blobs.crossbar1 = new LineBlobY;
    blobs.crossbar2 = new LineBlobX;
    blobs.crossbar3 = new LineBlobY;
    blobs.crossbar4 = new LineBlobX;
    Blob* crossbars[] = {blobs.crossbar1, blobs.crossbar2, blobs.crossbar3, blobs.crossbar4};
    for (Blob* crossbar : crossbars) field.addBlob(crossbar);
    parkTunnelBlobs(blobs);
    return blobs;
}

void parkTunnelBlobs(const TunnelBlobs& blobs)
{
    for (PointBlob* ball : {blobs.ball1, blobs.ball2, blobs.ball3}) {
        ball->setPosition(5, 5, 5, 1);
        ball->strength = 0;
    }
    Blob* crossbars[] = {blobs.crossbar1, blobs.crossbar2, blobs.crossbar3, blobs.crossbar4};
    for (int k = 0; k < 4; ++k) {
        crossbars[k]->setPosition(CrossbarPlaces[k].x, CrossbarPlaces[k].y, CrossbarParkedZ, 1);
        crossbars[k]->strength = 0;
    }
}

void placeTunnelBalls(const TunnelBlobs& blobs, float t, float zb)
{
    blobs.ball1->setPosition(static_cast<float>(16 + 12 * std::sin(t)), static_cast<float>(16 + 12 * std::cos(2.0 * t)),
                             static_cast<float>(zb + 2 * std::sin(t)), 1);
    blobs.ball2->setPosition(static_cast<float>(16 + 12 * std::sin(2.0 * t)), static_cast<float>(16 + 12 * std::cos(t)),
                             static_cast<float>(zb + 2 * std::sin(t + 1.0)), 1);
    blobs.ball3->setPosition(static_cast<float>(16 + 12 * std::sin(1.5 * t)),
                             static_cast<float>(16 + 12 * std::cos(0.5 * t)),
                             static_cast<float>(zb + 2 * std::sin(t + 2.0)), 1);
}

void placeTunnelCrossbars(const TunnelBlobs& blobs, float t)
{
    const float u = CrossbarSpeed * t;
    const double swell = 0.75 + 0.25 * std::sin(t);
    const float strength = static_cast<float>(swell * swell);
    Blob* crossbars[] = {blobs.crossbar1, blobs.crossbar2, blobs.crossbar3, blobs.crossbar4};
    for (int k = 0; k < 4; ++k) {
        const CrossbarPlace& place = CrossbarPlaces[k];
        crossbars[k]->setPosition(place.x, place.y, CrossbarLoop - std::fmod(u + place.lead, CrossbarLoop), 1);
        crossbars[k]->strength = strength;
    }
}

void MetaballTunnelEffect::load()
{
    startImageLibrary();
    texture = std::make_unique<Texture>();
    texture->load(TexturePath);

    sceneRoot = std::make_unique<GroupNode>();
    sceneRoot->setPosition(0, 0, 0, 1);
    sceneRoot->rotation = Vector3(0, 0, 0);
    sceneRoot->texture = texture.get();

    field = std::make_unique<MetaballField>();
    blobs = addTunnelBlobs(*field);
    sceneRoot->addChild(field.get());

    // A surface exists before the first frame.
    field->updateField();
    field->polygonize();
    phase = PhaseWaiting;
}

void MetaballTunnelEffect::start()
{
    light.enabled = true;
    light.diffuse = Color(1, 1, 1, 1);
    light.ambient = Color(0, 0, 0, 1);
    light.specular = Color(0.5f, 0.5f, 0.5f, 1);
}

// Out of view until the show comes round again: the surface's buffers need
// not stay resident through the scenes that follow.
void MetaballTunnelEffect::stop()
{
    if (field) field->releaseSurfaceMemory();
}

void MetaballTunnelEffect::rewind()
{
    metaballTunnelRunState = {};
    phase = PhaseWaiting;
    if (field) parkTunnelBlobs(blobs);
}

void MetaballTunnelEffect::unload()
{
    // The field takes every blob with it; nothing may point at them after.
    if (sceneRoot) sceneRoot->children.clear();
    field.reset();
    blobs = TunnelBlobs{};
}

void MetaballTunnelEffect::render(float seconds)
{
    if (!field) return;  // never loaded, or unloaded
    updatePhase(seconds);
    setUpFogAndLight();
    placeCamera(seconds);
    placeLight(seconds);
    const float zb = ballDepth(seconds);
    if (phase == PhaseCrossbars) moveCrossbars(seconds);
    moveBalls(seconds, zb);
    rebuildSurface();
    applyView();
    drawTube();
    if (phase == PhaseCrossbars) drawNegativeFlash();
    rememberSync();
}

void MetaballTunnelEffect::updatePhase(float t)
{
    if (phase == PhaseBalls && metaballTunnelRunState.lastOrder == CrossbarOrder - 1 && order == CrossbarOrder) {
        phase = PhaseCrossbars;
    } else if (phase == PhaseWaiting && t > BallsEnterAfter) {
        phase = PhaseBalls;
        blobs.ball1->strength = BallStrength;
        blobs.ball2->strength = BallStrength;
        blobs.ball3->strength = BallStrength;
    }
}

void MetaballTunnelEffect::setUpFogAndLight()
{
    theRenderer->enableFog();
    theRenderer->setFogColor(TunnelFog.r, TunnelFog.g, TunnelFog.b);
    theRenderer->setClearColor(TunnelFog.r, TunnelFog.g, TunnelFog.b);
    theRenderer->setFogRange(FogStart, FogEnd);
    theRenderer->enableLighting();
    light.enabled = true;
    // Straight to GL: the Renderer's depth cache is left as it was.
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
}

void MetaballTunnelEffect::placeCamera(float t)
{
    // Rolls slowly about the view axis while the eye sways round the tube's axis.
    camera.setUp(static_cast<float>(std::cos(0.2 * t)), static_cast<float>(std::sin(0.2 * t)), 0);
    camera.setPosition(static_cast<float>(4 * std::sin(1.33 * t)), static_cast<float>(16 + 4 * std::cos(0.5 * t)), -24);
    camera.setTarget(0, 16, 0);
}

void MetaballTunnelEffect::placeLight(float t)
{
    light.position[0] = static_cast<float>(10 * std::sin(t));
    light.position[1] = static_cast<float>(10 * std::cos(2.0 * t));
    light.position[2] = static_cast<float>(12 + 2 * std::sin(t));
    light.position[3] = 1;
}

float MetaballTunnelEffect::ballDepth(float t) const
{
    if (phase == PhaseBalls) return BallDepthFarEnd - BallApproachSpeed * (t - BallsEnterAfter);
    return BallDepthAtRest;
}

void MetaballTunnelEffect::moveCrossbars(float t) { placeTunnelCrossbars(blobs, t); }

// Every phase: with strength 0 the balls are invisible but still bend the normals.
void MetaballTunnelEffect::moveBalls(float t, float zb) { placeTunnelBalls(blobs, t, zb); }

void MetaballTunnelEffect::rebuildSurface()
{
    markStep("surface");
    field->updateField();
    field->polygonize();
}

void MetaballTunnelEffect::applyView()
{
    theRenderer->clear();
    camera.apply();
    light.apply();  // after the camera: the light stays put in the world
}

void MetaballTunnelEffect::drawTube()
{
    markStep("tube");
    // Grid (x, y, z) lands at world (x - 16, y, 2 (z - 16)).
    glScalef(1, 1, TubeStretch);
    sceneRoot->draw(0);
}

void MetaballTunnelEffect::drawNegativeFlash()
{
    markStep("negative flash");
    if (togglesFlash(row, metaballTunnelRunState.lastRow))
        metaballTunnelRunState.inverted = !metaballTunnelRunState.inverted;
    if (!metaballTunnelRunState.inverted) return;

    // One quad over the whole window that inverts every colour bit under it.
    glDisable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_INVERT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, 1, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    theRenderer->disableLighting();
    glColor3f(1, 1, 1);
    glRectf(0, 0, 1, 1);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_COLOR_LOGIC_OP);
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
}

void MetaballTunnelEffect::rememberSync()
{
    metaballTunnelRunState.lastOrder = order;
    metaballTunnelRunState.lastRow = row;
}
