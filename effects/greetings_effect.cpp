// GreetingsEffect: the pulsating ball with its halo, the camera target sliding
// in, the greetings strip and picture of order 12, the final image of order
// 13 on. Depends on: GL, render (Camera, Light, Material, Texture,
// RenderTexture, Renderer), geometry (GroupNode, Mesh), platform/window_size.h
// for the window size.
#include "effects/greetings_effect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "effects/greetings_sync.h"
#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "platform/window_size.h"
#include "render/camera.h"
#include "render/material.h"
#include "render/picture_size.h"
#include "render/render_texture.h"
#include "render/step_mark.h"
#include "render/texture.h"

GreetingsRunState greetingsRunState;

namespace {

constexpr float Pi = 3.14159265f;
constexpr float Segments = 50;

using namespace greetingsSync;

// The eye circles (EyeCentre + EyeSwing sin t, EyeCentre + EyeSwing cos(EyeBob t), EyeCentre).
constexpr float EyeCentre = 20, EyeSwing = 10, EyeBob = 0.66f;
// The target slides along x from its start (30) to ZoomStop at ZoomRate units per second.
constexpr float ZoomStop = 5, ZoomRate = 2;

constexpr float LightPosition[4] = {0, 20, 20, 1};

// The ball's radius: BallScale (sin(EquatorWaves a2 + t) + BallRadius + sin(PoleWaves (a1 + t))).
constexpr float BallScale = 2, BallRadius = 5, EquatorWaves = 5, PoleWaves = 10;

constexpr int GridSpacing = 1;  // pixels: the grid fills the window

constexpr int HaloSize = 512;  // pixels of the captured square
// llvmpipe rasterises in tiles of 64 pixels square; a cut along their edges
// leaves every tile it keeps drawn exactly as in a whole draw.
constexpr int RasterTile = 64;
constexpr int HaloLayers = 11;
constexpr float HaloGrowth = 5;            // pixels added on every side per layer
constexpr float HaloWidth = 800, HaloHeight = 600;
constexpr float HaloPulse = 5;             // sin 5t
constexpr float HaloAlpha = 0.15f;         // at the top of the pulse

constexpr float StripX = 675, StripFirstY = 590, StripRise = 60;  // pixels, pixels per second
constexpr float StripWidth = 125, StripHeight = 600;

constexpr float PictureY = 510, PictureWidth = 251, PictureHeight = 89;
constexpr float PictureFade = 0.1f;  // alpha per second

constexpr float FinalFade = 0.14285715f;  // alpha per second: full after 7 seconds
constexpr float FinalDepth = 0.1f;

// A picture upright in the y-down 2D view, corners given clockwise from the top left.
void drawUprightQuad(float left, float top, float right, float bottom)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(left, top);
    glTexCoord2f(1, 1);
    glVertex2f(right, top);
    glTexCoord2f(1, 0);
    glVertex2f(right, bottom);
    glTexCoord2f(0, 0);
    glVertex2f(left, bottom);
    glEnd();
}

}  // namespace

GreetingsEffect::GreetingsEffect() : segments(Segments) {}

GreetingsEffect::~GreetingsEffect() = default;

void GreetingsEffect::load()
{
    startImageLibrary();
    buildSphereMesh();
    giveSphereMaterial();
    fillSphereTriangles();
    loadOverlayPictures();
    buildGroupNode();
    loadEnvironment();
    loadFinalImage();
    makeHaloCapture();
    fillSphereTables();
    scrollFinished = false;
}

void GreetingsEffect::render(float t)
{
    theRenderer->clear();
    currentTime = t;
    drawBackdropGrid();
    placeCamera(t);
    drawScene(t);
    if (order == GreetingsOrder) {
        drawGreetingsStrip();
        if (scrollFinished) drawPicture();
    }
    if (order >= FinalOrder && row >= FinalRow) drawFinalImage(t);
    glDisable(GL_BLEND);
    greetingsRunState.lastTime = t;
}

// --- load -------------------------------------------------------------------

void GreetingsEffect::buildSphereMesh()
{
    sphereMesh = std::make_unique<Mesh>();
    sphereVertices.assign(SphereVertices, MeshVertex{});
    sphereMesh->setFrame(sphereVertices.data(), SphereVertices, 0);
}

void GreetingsEffect::giveSphereMaterial()
{
    sphereMaterial = std::make_unique<Material>();
    sphereMaterial->useCount += 1;
    sphereMesh->material = sphereMaterial.get();
}

// Two triangles per grid cell between ring r and ring r + 1; the last index,
// 51 * 49 + 49 + 52 = 2600, is the last vertex.
void GreetingsEffect::fillSphereTriangles()
{
    auto* indices = new unsigned[3 * SphereTriangles];
    unsigned* out = indices;
    for (unsigned r = 0; r + 1 < Rings; ++r)
        for (unsigned c = 0; c + 1 < Rings; ++c) {
            const unsigned v = Rings * r + c;
            for (unsigned i : {v, v + 1, v + Rings, v + 1, v + Rings + 1, v + Rings}) *out++ = i;
        }
    sphereMesh->setTriangles(indices, SphereTriangles);
    sphereMesh->keepNormalTopology();  // its normals follow the waves every frame
}

void GreetingsEffect::loadOverlayPictures()
{
    greetingsStrip = std::make_unique<Texture>();
    greetingsStrip->load("data/greetings.png");
    picture = std::make_unique<Texture>();
    picture->load("data/ilvane2.png");
}

void GreetingsEffect::buildGroupNode()
{
    groupNode = std::make_unique<GroupNode>();
    groupNode->setPosition(0, 0, 0, 1);
}

void GreetingsEffect::loadEnvironment()
{
    environment = std::make_unique<Texture>();
    environment->load("data/metatunel.jpg");
    environment->sphereMap = 1;
    groupNode->texture = environment.get();
    groupNode->addChild(sphereMesh.get());
}

void GreetingsEffect::loadFinalImage()
{
    finalImage = std::make_unique<Texture>();
    finalImage->load("data/final.png");
}

void GreetingsEffect::makeHaloCapture()
{
    haloCapture = std::make_unique<RenderTexture>(0, 0, HaloSize, HaloSize, 32);
    haloCapture->sphereMap = 0;
}

// --- render -----------------------------------------------------------------

// Yellow lines one pixel apart. The screen copy is cleared again by the
// capture; the capture keeps it as the halo's background. Untextured and
// unlit: the previous frame leaves its last picture bound, and lines textured
// with one stale texel would feed the capture's own dark corners back into
// the grid, frame after frame.
void GreetingsEffect::drawBackdropGrid()
{
    markStep("backdrop grid");
    theRenderer->begin2D(appWidth, appHeight);
    glDisable(GL_TEXTURE_2D);
    theRenderer->disableLighting();
    glColor4f(1, 1, 0, 1);
    // Drawn only where the halo capture keeps it: the capture's clear takes
    // the rest off the screen before anything reads it, so the frame is the
    // same, pixel for pixel, for less than half the fill.
    if (!haloCapture) {
        drawGridLines(appWidth, appHeight);
        return;
    }
    const GridCorner corner{haloCapture->x, haloCapture->y, haloCapture->captureWidth, haloCapture->captureHeight};
    // Lines that test depth would also write it, which a clear does not.
    if (glIsEnabled(GL_DEPTH_TEST)) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(corner.x, corner.y, corner.width, corner.height);
        drawGridLines(appWidth, appHeight);
        glDisable(GL_SCISSOR_TEST);
    } else {
        fillGridCorner(corner);
    }
}

void drawGridLines(int width, int height)
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    glBegin(GL_LINES);
    for (int x = 0; x < width; x += GridSpacing) {
        glVertex3f(static_cast<float>(x), 0, 0);
        glVertex3f(static_cast<float>(x), h, 0);
    }
    for (int y = 0; y < height; y += GridSpacing) {
        glVertex3f(0, static_cast<float>(y), 0);
        glVertex3f(w, static_cast<float>(y), 0);
    }
    glEnd();
}

// Lines one pixel apart leave no pixel of the corner unlit: every one is
// the grid's yellow, which a clear writes for a fraction of the fill.
void fillGridCorner(const GridCorner& corner)
{
    glPushAttrib(GL_COLOR_BUFFER_BIT);  // the clear colour
    glEnable(GL_SCISSOR_TEST);
    glScissor(corner.x, corner.y, corner.width, corner.height);
    glClearColor(1, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glPopAttrib();
}

// During order 11 the target slides in; from order 12 on it rests at ZoomStop.
void GreetingsEffect::placeCamera(float t)
{
    GreetingsRunState& s = greetingsRunState;
    Camera& camera = view;
    camera = Camera();
    camera.setPosition(EyeCentre + EyeSwing * std::sin(t), EyeCentre + EyeSwing * std::cos(EyeBob * t), EyeCentre);
    if (order == SlideOrder) {
        camera.setTarget(s.zoom, 0, 0);
        camera.apply();
        if (s.zoom > ZoomStop) s.zoom -= (t - s.lastTime) * ZoomRate;
    } else {
        s.zoom = ZoomStop;
        camera.setTarget(ZoomStop, 0, 0);
        camera.apply();
    }
}

void GreetingsEffect::drawScene(float t)
{
    markStep("ball rebuild");
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    theRenderer->disableLighting();
    theRenderer->enableWireframe();
    rebuildSphere(t);
    sphereMesh->computeNormals();
    theRenderer->enableWireframe();
    theRenderer->enableLighting();
    applyLight();
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    ViewBox ball;
    halo = HaloCut{};
    if (projectedBox(view, sphereVertices.data(), SphereVertices, ball)) halo = haloCut(ball, appWidth, appHeight);
    captureHalo();
    drawBall();
    drawHalo(t);
}

// Ring k at polar angle a1 (0 at the top pole), column j at azimuth a2. One
// wave runs five times round the equator, the other five times from pole to
// pole. The colours set here never reach the ball: it is lit, and its vertex
// array carries no colours. Whatever does not change with t comes from the
// tables, worked out with the same float operations.
void GreetingsEffect::rebuildSphere(float t)
{
    if (sphereTables.segments != segments) fillSphereTables();
    const SphereTables& s = sphereTables;
    float equatorWave[Rings], poleWave[Rings];
    for (int i = 0; i < Rings; ++i) {
        equatorWave[i] = std::sin(EquatorWaves * s.a2[i] + t);
        poleWave[i] = std::sin(PoleWaves * (s.a1[i] + t));
    }
    for (int k = 0; k < Rings; ++k) {
        for (int j = 0; j < Rings; ++j) {
            glColor3f(s.red[j], s.green[k], s.green[k] * s.red[j]);
            const float r = BallScale * (equatorWave[j] + BallRadius + poleWave[k]);
            MeshVertex& v = sphereVertices[static_cast<size_t>(Rings * k + j)];
            v.x = r * s.sinA1[k] * s.cosA2[j];
            v.y = r * s.cosA1[k];
            v.z = r * s.sinA1[k] * s.sinA2[j];
        }
    }
}

void GreetingsEffect::fillSphereTables()
{
    SphereTables& s = sphereTables;
    s.segments = segments;
    for (int i = 0; i < Rings; ++i) {
        s.a1[i] = static_cast<float>(i) * Pi / segments;
        s.a2[i] = static_cast<float>(i) * 2 * Pi / segments;
        s.sinA1[i] = std::sin(s.a1[i]);
        s.cosA1[i] = std::cos(s.a1[i]);
        s.sinA2[i] = std::sin(s.a2[i]);
        s.cosA2[i] = std::cos(s.a2[i]);
        s.red[i] = s.a2[i] / (2 * Pi);
        s.green[i] = s.a1[i] / Pi;
    }
}

void GreetingsEffect::applyLight()
{
    for (int i = 0; i < 4; ++i) light.position[i] = LightPosition[i];
    light.apply();
}

// The ball over the grid into the bottom-left 512 x 512; the back buffer is
// cleared afterwards.
void GreetingsEffect::captureHalo()
{
    markStep("halo capture");
    haloCapture->beginCapture();
    theRenderer->disableWireframe();
    groupNode->draw(0);
    haloCapture->endCapture(0);
}

void GreetingsEffect::drawBall()
{
    markStep("ball");
    theRenderer->disableWireframe();
    groupNode->draw(0);
    theRenderer->disableWireframe();
}

// Eleven faint copies of the capture, each 5 pixels larger on every side,
// their alpha pulsing between 0 and HaloAlpha. Where the ball leaves them
// all alike, one tile of them is drawn and the rest cleared to its colour.
void GreetingsEffect::drawHalo(float t)
{
    markStep("halo");
    theRenderer->begin2D(theRenderer->width(), theRenderer->height());
    theRenderer->disableLighting();
    glDisable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    haloCapture->bind();
    const CapturedPart part(*haloCapture);
    glColor4f(1, 1, 1, (std::sin(HaloPulse * t) + 1) * 0.5f * HaloAlpha);
    // A cut already in force (the frames a skip leaves unseen) does the cutting.
    if (halo.whole || glIsEnabled(GL_SCISSOR_TEST)) {
        drawHaloLayers();
        return;
    }
    glPushAttrib(GL_COLOR_BUFFER_BIT);  // the clear colour
    glEnable(GL_SCISSOR_TEST);
    scissorUnits(halo.x0, halo.y0, halo.x1 - halo.x0, halo.y1 - halo.y0);
    drawHaloLayers();
    scissorUnits(halo.sampleX, halo.sampleY, RasterTile, RasterTile);
    drawHaloLayers();
    fillOutsideHalo();
    glDisable(GL_SCISSOR_TEST);
    glPopAttrib();
}

void GreetingsEffect::drawHaloLayers()
{
    for (int i = 0; i < HaloLayers; ++i) {
        const float s = HaloGrowth * static_cast<float>(i);
        drawUprightQuad(-s, -s, HaloWidth + s, HaloHeight + s);
    }
}

// The sample tile's colour read back (waiting for the layers so far) and
// cleared into the four strips round the cut.
void GreetingsEffect::fillOutsideHalo()
{
    unsigned char c[4] = {0, 0, 0, 0};
    glReadPixels(picturePixels(halo.sampleX), picturePixels(halo.sampleY), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
    glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    const int w = appWidth, h = appHeight;
    const int strips[4][4] = {{0, 0, w, halo.y0},
                              {0, halo.y1, w, h - halo.y1},
                              {0, halo.y0, halo.x0, halo.y1 - halo.y0},
                              {halo.x1, halo.y0, w - halo.x1, halo.y1 - halo.y0}};
    for (const auto& r : strips) {
        if (r[2] <= 0 || r[3] <= 0) continue;
        scissorUnits(r[0], r[1], r[2], r[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

namespace {

struct Direction {
    double x, y, z;
};
double dot(const Direction& a, const Direction& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Direction cross(const Direction& a, const Direction& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Direction normalized(const Direction& a)
{
    const double n = std::sqrt(dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}

}  // namespace

// As gluLookAt and gluPerspective place the points, in double.
bool projectedBox(const Camera& camera, const MeshVertex* points, int count, ViewBox& box)
{
    if (count <= 0) return false;
    const Direction d = normalized({camera.direction.x, camera.direction.y, camera.direction.z});
    const Direction side = normalized(cross(d, {camera.up.x, camera.up.y, camera.up.z}));
    const Direction up = cross(side, d);
    const double focal = 1 / std::tan(camera.fieldOfView * 3.14159265358979 / 360);
    double left = 1e30, right = -1e30, bottom = 1e30, top = -1e30;
    for (int i = 0; i < count; ++i) {
        const Direction p{double(points[i].x) - camera.x, double(points[i].y) - camera.y, double(points[i].z) - camera.z};
        const double depth = dot(p, d);
        if (!(depth > camera.nearClip)) return false;
        const double x = focal / camera.aspect * dot(p, side) / depth, y = focal * dot(p, up) / depth;
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
    }
    box = {static_cast<float>((left + 1) / 2), static_cast<float>((bottom + 1) / 2), static_cast<float>((right + 1) / 2),
           static_cast<float>((top + 1) / 2)};
    return true;
}

namespace {

// Units [from, to) along one axis of `size` where a layer can read
// a texel of the ball's part [low, high] of the capture, or lie over the
// ball on screen: every layer's mapping, a texel and two pixels more each
// side, in whole tiles. The whole axis when the ball's texels reach the
// capture's edge, from where repeating samples reach the other edge too.
bool haloSpan(float low, float high, int size, int& from, int& to)
{
    const float margin = 2.0f / static_cast<float>(HaloSize);
    const float a = low - margin, b = high + margin;
    if (a <= 0 || b >= 1) {
        from = 0, to = size;
        return b > 0 && a < 1;
    }
    const float length = static_cast<float>(size), widest = HaloGrowth * static_cast<float>(HaloLayers - 1);
    // -s + f (size + 2s) is linear in s: its ends are the first layer's and the last's.
    const float lo = std::min(a * length, -widest + a * (length + 2 * widest));
    const float hi = std::max(b * length, -widest + b * (length + 2 * widest));
    from = std::max(0, static_cast<int>(std::floor(lo)) - 2) / RasterTile * RasterTile;
    to = std::min(size, (static_cast<int>(std::ceil(hi)) + 2 + RasterTile - 1) / RasterTile * RasterTile);
    return from < to;
}

bool outside(int x, int y, const HaloCut& c) { return x + RasterTile <= c.x0 || x >= c.x1 || y + RasterTile <= c.y0 || y >= c.y1; }

}  // namespace

HaloCut haloCut(const ViewBox& ball, int width, int height)
{
    HaloCut c;
    if (!haloSpan(ball.left, ball.right, width, c.x0, c.x1) || !haloSpan(ball.bottom, ball.top, height, c.y0, c.y1))
        return c;
    for (int y = 0; y + RasterTile <= height; y += RasterTile)
        for (int x = 0; x + RasterTile <= width; x += RasterTile)
            if (outside(x, y, c)) {
                c.whole = false;
                c.sampleX = x, c.sampleY = y;
                return c;
            }
    return c;
}

// Rises from the bottom of the right edge until its top meets the top of the
// screen, which lets the picture in.
void GreetingsEffect::drawGreetingsStrip()
{
    markStep("strip");
    GreetingsRunState& s = greetingsRunState;
    if (!s.scrollStart) s.scrollStart = currentTime;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(1, 1, 1);
    greetingsStrip->bind();
    float y = StripFirstY - (currentTime - *s.scrollStart) * StripRise;
    if (y < 0) {
        y = 0;
        scrollFinished = true;
    }
    glPushMatrix();
    glTranslatef(StripX, y, 0);
    drawUprightQuad(0, 0, StripWidth, StripHeight);
    glPopMatrix();
}

void GreetingsEffect::drawPicture()
{
    markStep("picture");
    GreetingsRunState& s = greetingsRunState;
    if (!s.pictureLastTime) s.pictureLastTime = currentTime;
    theRenderer->disableLighting();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    picture->bind();
    glPushMatrix();
    glTranslatef(0, PictureY, 0);
    glColor4f(1, 1, 1, s.pictureAlpha);
    drawUprightQuad(0, 0, PictureWidth, PictureHeight);
    glPopMatrix();
    s.pictureAlpha += (currentTime - *s.pictureLastTime) * PictureFade;
    s.pictureLastTime = currentTime;
}

// Alpha keeps growing past 1 (GL clamps it), also through the rows that hide it.
void GreetingsEffect::drawFinalImage(float t)
{
    markStep("final image");
    GreetingsRunState& s = greetingsRunState;
    if (!s.finalStart) s.finalStart = t;
    const float alpha = (t - *s.finalStart) * FinalFade;
    const float w = static_cast<float>(appWidth), h = static_cast<float>(appHeight);
    theRenderer->begin2D(appWidth, appHeight);
    glColor4f(1, 1, 1, alpha);
    finalImage->bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(0, 0, FinalDepth);
    glTexCoord2f(0, 0);
    glVertex3f(0, h, FinalDepth);
    glTexCoord2f(1, 0);
    glVertex3f(w, h, FinalDepth);
    glTexCoord2f(1, 1);
    glVertex3f(w, 0, FinalDepth);
    glEnd();
}
