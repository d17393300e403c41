// BoySurfaceEffect: the surface grid and its Boy map, the phases driven by
// the music, and the background, surface, inset, bar, logo and slogan layers.
// Depends on: GL, render (Camera, Texture, RenderTexture, overlay, Material,
// Renderer, random), geometry (Mesh), platform/window_size.h for the window size.
#include "effects/boy_surface_effect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "effects/boy_surface_sync.h"
#include "geometry/mesh.h"
#include "platform/window_size.h"
#include "render/picture_size.h"
#include "render/random.h"
#include "render/render_texture.h"
#include "render/renderer.h"
#include "render/step_mark.h"
#include "render/texture.h"

BoySurfaceRunState boySurfaceRunState;

namespace {

// p0 to p7 of the shape as it is loaded.
constexpr float LoadShape[8] = {0.577295f, 0.577295f, 0.57746f, 0.577295f, 0.577295f, 0.728199f, 0.395043f, 0.333365f};

// The grid covers the upper hemisphere: polar angles below pi/2, azimuths below 2 pi.
constexpr float HalfPi = 1.5707964f;
constexpr float TwoPi = 6.2831855f;

// The index rows name one vertex fewer than a ring holds.
static_assert(BoySurfaceEffect::RingSegments * (BoySurfaceEffect::Bands + 1) < BoySurfaceEffect::GridVertices,
              "every index of the sheared grid stays inside the vertices generated");
static_assert(BoySurfaceEffect::GridVertices <= BoySurfaceEffect::VertexRoom);

using namespace boySurfaceSync;

// The fill and wire alphas climb on the first frames of rows 50 to 59 of
// order 4 and hold from row 60 on.
constexpr int RampFirstRow = 50, RampLastRow = 59;
constexpr float FillStep = 0.07f, FillFull = 0.7f;
constexpr float WireStep = 0.09f, WireFull = 0.9f;

constexpr float EyeDistance = 3;
constexpr float CageScale = 1.5f;
constexpr float BackgroundDrift = 0.001f;  // radians per drawn frame

// Bars and logo slide up a tenth of the screen per frame in rows 55 to 63 of
// order 5; the bars keep their lowest 150 pixels on screen.
constexpr float SlidePerFrame = 0.1f;  // of the screen height
constexpr float BarsKept = 150;
constexpr float BarShake = 2, LogoJolt = 12, SloganJolt = 6;

// Slogans: the first slides right at 66.67 px/s, the second starts 300 px
// higher and rises at 100 px/s; each fades out in three seconds.
constexpr float FirstSloganSpeed = 66.666664f;
constexpr float SecondSloganStart = 300;
constexpr float SecondSloganSpeed = 100;
constexpr float SloganFade = 3;

// The inset: nine rows fading in, nine fading out, clockwise round the corners.
struct InsetStep {
    int firstRow, lastRow;
    bool right, bottom;
    float alphaStep;
};
constexpr InsetStep InsetSteps[] = {
    {1, 9, false, false, 0.1f},    {15, 23, false, false, -0.1f}, {33, 41, true, false, 0.1f},
    {47, 55, true, false, -0.1f},  {65, 73, true, true, 0.1f},    {79, 87, true, true, -0.1f},
    {97, 105, false, true, 0.1f},  {111, 119, false, true, -0.1f},
};
constexpr float InsetMargin = 10;
constexpr float InsetDepth = 1, InsetFrameDepth = 1.1f;

bool listed(const int* first, const int* last, int row) { return std::find(first, last, row) != last; }

// The sine of the next draw, read as radians.
float sineOfDraw() { return static_cast<float>(std::sin(static_cast<double>(randomNext()))); }

float screenWidth() { return static_cast<float>(appWidth); }
float screenHeight() { return static_cast<float>(appHeight); }

// The scene's overlays have room in depth from -5 to 1, so that the
// background lies behind the surface.
constexpr double OverlayNear = -5, OverlayFar = 1;

// The bars are cut to bands of whole rasteriser tiles (llvmpipe's are 64
// pixels square), so that every tile they touch is drawn as in a whole draw.
constexpr int RasterTile = 64;

// A picture upright in the y-down overlay, its top edge at `top`.
void drawPicture(float left, float top, float right, float bottom, float z = 0)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(left, top, z);
    glTexCoord2f(0, 0);
    glVertex3f(left, bottom, z);
    glTexCoord2f(1, 0);
    glVertex3f(right, bottom, z);
    glTexCoord2f(1, 1);
    glVertex3f(right, top, z);
    glEnd();
}

// A picture drawPicture puts at (left, top)-(right, bottom) of the overlay,
// blended with no depth: its clear parts change nothing, so the fragments
// there are left out.
PictureScissor onlyWhereVisible(const VisibleTexels& visible, float left, float top, float right, float bottom)
{
    const float h = screenHeight();  // the overlay runs down, the window up
    return PictureScissor(visible, left, right, h - bottom, h - top);
}

// drawPicture's quad from a vertex array. GL keeps immediate-mode vertices
// in one buffer across frames and splits a primitive that meets its end, so
// a draw that added immediate vertices would move where the wireframes'
// line loops are split, and with them a few blended pixels, frames later.
void drawPictureArray(float left, float top, float right, float bottom)
{
    const float quad[] = {0, 1, left, top, 0, 0, 0, left, bottom, 0, 1, 0, right, bottom, 0, 1, 1, right, top, 0};
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glInterleavedArrays(GL_T2F_V3F, 0, quad);
    glDrawArrays(GL_QUADS, 0, 4);
    glPopClientAttrib();
}

// A bar picture across the overlay from `top` to `bottom`, `lift` further
// down, drawn once per band of window rows its visible rows reach, as wide
// as their columns reach, cut to it: the rest of a bar is clear and would change nothing. The bands never
// meet, so each pixel is blended once, as in a whole draw; the first band
// takes the immediate-mode quad a whole draw makes, the others an array. A
// cut already in force (the frames a skip leaves unseen) does the cutting.
void drawBar(const VisibleRows& rows, float top, float bottom, float lift)
{
    const float h = screenHeight(), w = screenWidth();
    const ReachedRows reached = reachedRows(rows, 0, w, h - (bottom + lift), h - (top + lift), RasterTile);
    if (reached.whole || reached.count == 0 || glIsEnabled(GL_SCISSOR_TEST)) {
        drawPicture(0, top, w, bottom);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < reached.count; ++i) {
        const RowSpan& band = reached.spans[static_cast<size_t>(i)];
        scissorUnits(band.x, band.y, band.width, band.height);
        if (i == 0)
            drawPicture(0, top, w, bottom);
        else
            drawPictureArray(0, top, w, bottom);
    }
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace

bool boyAccentRow(int row) { return accentRow(row); }

bool boySloganAccentRow(int row)
{
    return boyAccentRow(row) && !listed(std::begin(SloganSkippedRows), std::end(SloganSkippedRows), row);
}

Vector3 boyMap(const Vector3& p)
{
    const float a = p.x, b = p.y, c = p.z;
    const float a2 = a * a, b2 = b * b, c2 = c * c;
    const float s = a2 + b2 + c2;
    const float r = a + b + c;
    const float x = 0.8660254f * ((b2 - c2) * s + c * a * (c2 - a2) + a * b * (b2 - a2));
    const float y = 0.5f * ((2 * a2 - b2 - c2) * s + 2 * b * c * (b2 - c2) + c * a * (a2 - c2) + a * b * (b2 - a2));
    const float z = 0.125f * r * (r * r * r + 4 * (b - a) * (c - b) * (a - c));
    return {x, y, z};
}

BoySurfaceEffect::BoySurfaceEffect() : mesh(std::make_unique<Mesh>()) {}

// The mesh releases the index array it was handed; the vertices go with the vector.
BoySurfaceEffect::~BoySurfaceEffect() = default;

Vector3 BoySurfaceEffect::shapePoint(float phi, float theta) const
{
    const float c = std::cos(phi);
    const float d = std::sin(phi) * std::cos(theta);
    const float e = std::sin(phi) * std::sin(theta);
    const float* p = shape;
    return {p[0] * c - p[3] * d - p[6] * e, p[1] * c + p[4] * d - p[7] * e, p[2] * c + p[5] * e};
}

void BoySurfaceEffect::load()
{
    startImageLibrary();
    setShapeParameters();
    generateSurface(false);
    loadPictures();
    makeInsetTarget();
    if (mesh->triangles) return;  // built by the first load
    buildIndices();
    mesh->computeNormals();
    makeMaterial();
}

void BoySurfaceEffect::start()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    theRenderer->disableLighting();
    generateSurface(true);
}

void BoySurfaceEffect::render(float seconds)
{
    currentTime = seconds;
    advancePhase();
    switch (boySurfaceRunState.phase) {
    case 0:
        drawBackground();
        drawBars();
        drawLogo();
        drawSlogans();
        break;
    case 1:
        drawSurface();
        drawBars();
        drawLogo();
        break;
    default:  // phases 2 and 3 draw the same
        captureInset();
        drawSurface();
        drawInset();
        drawBars();
        drawLogo();
        break;
    }
    lastRow = row;
}

// --- load -------------------------------------------------------------------

void BoySurfaceEffect::setShapeParameters() { std::copy(std::begin(LoadShape), std::end(LoadShape), shape); }

void BoySurfaceEffect::loadPictures()
{
    auto picture = [](const char* path, int sphereMap = 0) {
        auto texture = std::make_unique<Texture>();
        texture->sphereMap = sphereMap;
        texture->load(path);
        return texture;
    };
    background = picture("data/boy/fondoBoy.jpg");
    environment = picture("data/opocean2.jpg", 1);
    bar1 = picture("data/boy/barra1.png");
    bar2 = picture("data/boy/barra2.png");
    bar3 = picture("data/boy/barra3.png");
    logo = picture("data/boy/bwk.png");
    slogan1 = picture("data/boy/nogamers.png");
    slogan2 = picture("data/boy/wehave.png");
    logoVisible = measureVisibleTexels(*logo);
    slogan1Visible = measureVisibleTexels(*slogan1);
    slogan2Visible = measureVisibleTexels(*slogan2);
    bar1Rows = measureVisibleRows(*bar1);
    bar2Rows = measureVisibleRows(*bar2);
    bar3Rows = measureVisibleRows(*bar3);
}

void BoySurfaceEffect::makeInsetTarget() { insetTarget = std::make_unique<RenderTexture>(0, 0, InsetSize, InsetSize, 32); }

void BoySurfaceEffect::buildIndices()
{
    auto* indices = new unsigned[3 * TriangleCount];
    unsigned* out = indices;
    for (int j = Bands - 1; j >= 0; --j) {
        for (int i = RingSegments - 1; i >= 0; --i) {
            const unsigned m = static_cast<unsigned>((i + 1) % GridRing);
            const unsigned here = static_cast<unsigned>(RingSegments * j), next = here + RingSegments;
            const unsigned ui = static_cast<unsigned>(i);
            *out++ = here + ui;
            *out++ = next + ui;
            *out++ = here + m;
            *out++ = here + m;
            *out++ = next + ui;
            *out++ = next + m;
        }
    }
    mesh->setTriangles(indices, TriangleCount);
}

// The toolkit's plain material (grey, no specular, no texture), made
// translucent white; the steps below only ever change its diffuse colour.
void BoySurfaceEffect::makeMaterial()
{
    material = Material{};
    material.diffuse = {1, 1, 1, 0.7f};
    ++material.useCount;
    mesh->material = &material;
}

// --- the surface ------------------------------------------------------------

// Every vertex of the grid, both angles summed step by step in floats. With
// the Boy map the normals go through the map once more each time and keep
// whatever length it gives them. The parameters left for the next generation
// follow the clock.
void BoySurfaceEffect::generateSurface(bool withBoyMap)
{
    if (vertices.empty()) vertices.resize(VertexRoom);
    int n = 0;
    for (float phi = 0; phi < HalfPi && n < VertexRoom; phi += AngleStep) {
        for (float theta = 0; theta < TwoPi && n < VertexRoom; theta += AngleStep) {
            MeshVertex& v = vertices[n++];
            const Vector3 point = shapePoint(phi, theta);
            Vector3 position = point, normal{0, 0, 0};
            if (withBoyMap) {
                position = boyMap(point);
                normal = boyMap({v.nx, v.ny, v.nz});
            }
            v = {0, 0, normal.x, normal.y, normal.z, position.x, position.y, position.z};
        }
    }
    vertexCount = n;
    mesh->setFrame(vertices.data(), vertexCount, 0);
    shape[0] = std::sin(currentTime / 2);
    shape[3] = std::cos(currentTime);
    shape[7] = std::sin(currentTime / 2);
}

// --- render -----------------------------------------------------------------

// Each edge acts on the first frame of its row only.
void BoySurfaceEffect::advancePhase()
{
    BoySurfaceRunState& s = boySurfaceRunState;
    if (order == SurfaceOrder && row == SurfaceRow && lastRow != SurfaceRow) {
        generateSurface(true);
        s.phase = 1;
    }
    if (order == InsetOrder) {
        if (row == InsetRow && lastRow != InsetRow) {
            generateSurface(true);
            s.phase = 2;
        }
        if (row == LateRow && lastRow != LateRow) {
            s.phase = 3;
            generateSurface(true);
        }
    }
}

// The surface seen from (3, 3, 3): orange outlines on violet, 128 x 128.
void BoySurfaceEffect::captureInset()
{
    markStep("inset capture");
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glDisable(GL_LIGHTING);  // past the Renderer's cache, as the scene asks
    glEnable(GL_BLEND);
    insetTarget->beginCapture();
    camera.setPosition(EyeDistance, EyeDistance, EyeDistance);
    camera.setTarget(0, 0, 0);
    camera.apply();
    material.diffuse = {1, 0.5f, 0, 1};
    glColor3f(0.1f, 0, 0.8f);
    beginOverlay(OverlayNear, OverlayFar);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(0, screenHeight());
    glVertex2f(screenWidth(), screenHeight());
    glVertex2f(screenWidth(), 0);
    glEnd();
    endOverlay();
    mesh->drawWireframe(0);
    insetTarget->endCapture(0);
}

void BoySurfaceEffect::drawSurface()
{
    markStep("surface");
    BoySurfaceRunState& s = boySurfaceRunState;
    generateSurface(true);

    const float a = s.cameraAngle;
    camera.setPosition(EyeDistance * std::cos(a), EyeDistance, EyeDistance * std::sin(a));
    camera.setTarget(0, 0, 0);
    camera.apply();
    s.cameraAngle = currentTime;

    drawBackground();

    glDisable(GL_LIGHTING);  // past the Renderer's cache, as the scene asks
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Filled and sphere-mapped, depth-tested against the background.
    rampAlpha(s.fillAlpha, FillStep, FillFull);
    material.diffuse = {1, 1, 1, s.fillAlpha};
    environment->bind();
    mesh->draw(0);

    // Blue outlines over everything.
    glDisable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glDisable(GL_TEXTURE_2D);
    rampAlpha(s.wireAlpha, WireStep, WireFull);
    material.diffuse = {0, 0.3f, 0.7f, s.wireAlpha};
    mesh->drawWireframe(0);

    // A larger, pale cage pulsing with the camera.
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glEnable(GL_BLEND);
    glScalef(CageScale, CageScale, CageScale);
    material.diffuse = {0.5f, 0.6f, 0.7f, std::fabs(0.5f * std::sin(s.cameraAngle))};
    mesh->drawWireframe(0);

    glDisable(GL_BLEND);
    generateSurface(true);
}

// The whole picture at first, then a shrinking, mirroring part of it as the
// angle grows.
void BoySurfaceEffect::drawBackground()
{
    markStep("background");
    BoySurfaceRunState& s = boySurfaceRunState;
    beginOverlay(OverlayNear, OverlayFar);
    background->bind();
    const float u = std::fabs(std::sin(s.backgroundAngle));
    const float v = std::fabs(std::cos(s.backgroundAngle));
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(u, v);
    glVertex2f(0, 0);
    glTexCoord2f(u, u);
    glVertex2f(0, screenHeight());
    glTexCoord2f(v, u);
    glVertex2f(screenWidth(), screenHeight());
    glTexCoord2f(v, v);
    glVertex2f(screenWidth(), 0);
    glEnd();
    endOverlay();
    s.backgroundAngle += BackgroundDrift;
}

// One step per row in rows 50 to 59 of order 4, whatever the frame rate;
// full from row 60 on and throughout order 5.
void BoySurfaceEffect::rampAlpha(float& alpha, float step, float full) const
{
    if (order == SurfaceOrder && row >= RampFirstRow && row <= RampLastRow) {
        if (row != lastRow) alpha += step;
    } else if ((order == SurfaceOrder && row > RampLastRow) || order == InsetOrder) {
        alpha = full;
    }
}

void BoySurfaceEffect::moveInset()
{
    for (const InsetStep& step : InsetSteps) {
        if (row < step.firstRow || row > step.lastRow) continue;
        insetX = step.right ? static_cast<float>(appWidth - appWidth / 4) - InsetMargin : InsetMargin;
        insetY = step.bottom ? static_cast<float>(appHeight - appHeight / 4) - InsetMargin : InsetMargin;
        boySurfaceRunState.insetAlpha += step.alphaStep;
        return;
    }
}

// The captured view in a red frame, a quarter of the screen each way.
void BoySurfaceEffect::drawInset()
{
    markStep("inset");
    beginOverlay(OverlayNear, OverlayFar);
    if (row != lastRow) moveInset();
    const float w = static_cast<float>(appWidth / 4), h = static_cast<float>(appHeight / 4);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    insetTarget->bind();
    glColor4f(1, 1, 1, boySurfaceRunState.insetAlpha);
    glTranslatef(insetX, insetY, 0);
    {
        const CapturedPart part(*insetTarget);
        drawPicture(0, 0, w, h, InsetDepth);
    }
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 0, 0, boySurfaceRunState.insetAlpha);
    glBegin(GL_LINE_LOOP);
    glVertex3f(0, 0, InsetFrameDepth);
    glVertex3f(0, h, InsetFrameDepth);
    glVertex3f(w, h, InsetFrameDepth);
    glVertex3f(w, 0, InsetFrameDepth);
    glEnd();
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glEnable(GL_BLEND);
    endOverlay();
}

// Three full-screen pictures whose edges shake by up to two pixels.
void BoySurfaceEffect::drawBars()
{
    markStep("bars");
    BoySurfaceRunState& s = boySurfaceRunState;
    const float j = BarShake * sineOfDraw();
    const float h = screenHeight();
    if (order == InsetOrder && row > SlideAfterRow && row < SlideBeforeRow)
        s.barOffset = std::max(s.barOffset - SlidePerFrame * h, BarsKept - h);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    beginOverlay(OverlayNear, OverlayFar);
    glTranslatef(0, s.barOffset, 0);
    glColor3f(1, 1, 1);
    bar1->bind();
    drawBar(bar1Rows, j, h - j, s.barOffset);
    bar2->bind();
    drawBar(bar2Rows, j, h + j, s.barOffset);
    bar3->bind();
    drawBar(bar3Rows, j, h + j, s.barOffset);
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glDisable(GL_BLEND);
    endOverlay();
}

void BoySurfaceEffect::drawLogo()
{
    markStep("logo");
    BoySurfaceRunState& s = boySurfaceRunState;
    beginOverlay(OverlayNear, OverlayFar);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    const float k = boyAccentRow(row) ? LogoJolt * sineOfDraw() : 0;
    if (order == InsetOrder) {
        if (row > SlideAfterRow && row < SlideBeforeRow) {
            s.logoOffsetX = 0;
            s.logoOffsetY = std::max(s.logoOffsetY - SlidePerFrame * screenHeight(),
                                     -static_cast<float>(appHeight / 2));
        }
        for (const auto& rows : LogoJumpRows) {
            if (row < rows[0] || row > rows[1] || row == lastRow) continue;
            s.logoOffsetX = static_cast<float>(randomNext() % (appWidth / 2));
            s.logoOffsetY = -static_cast<float>(randomNext() % (appHeight / 2));
        }
    }
    logo->bind();
    glColor3f(1, 1, 1);
    glTranslatef(s.logoOffsetX, s.logoOffsetY, 0);
    const PictureScissor cut =
        onlyWhereVisible(logoVisible, s.logoOffsetX, -k + s.logoOffsetY, screenWidth() + s.logoOffsetX,
                         screenHeight() - k + s.logoOffsetY);
    drawPicture(0, -k, screenWidth(), screenHeight() - k);
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glDisable(GL_BLEND);
    endOverlay();
}

// The first slogan slides right and fades out; then the second rises and
// fades out; then both stay invisible.
void BoySurfaceEffect::drawSlogans()
{
    markStep("slogans");
    BoySurfaceRunState& s = boySurfaceRunState;
    if (!s.sloganLastTime) s.sloganLastTime = currentTime;
    const float dt = currentTime - *s.sloganLastTime;
    beginOverlay(OverlayNear, OverlayFar);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks

    if (s.sloganAlpha <= 0) {
        if (s.secondSlogan) {
            s.sloganAlpha = 0;
        } else {
            s.sloganAlpha = 1.0f;
            s.secondSlogan = true;
        }
        s.sloganOffsetX = 0;
        s.sloganOffsetY = SecondSloganStart;
    }
    Texture* picture;
    if (!s.secondSlogan) {
        if (boySloganAccentRow(row)) s.sloganOffsetY = SloganJolt * sineOfDraw();
        s.sloganOffsetX += FirstSloganSpeed * dt;
        picture = slogan1.get();
    } else {
        if (boySloganAccentRow(row)) s.sloganOffsetX = SloganJolt * sineOfDraw();
        s.sloganOffsetY += SecondSloganSpeed * dt;
        picture = slogan2.get();
    }
    s.sloganAlpha -= dt / SloganFade;

    picture->bind();
    glColor4f(1, 1, 1, s.sloganAlpha);
    const float x0 = s.sloganOffsetX, y0 = s.sloganOffsetY;
    const PictureScissor cut = onlyWhereVisible(s.secondSlogan ? slogan2Visible : slogan1Visible, x0, -y0,
                                                screenWidth() + x0, screenHeight() - y0);
    drawPicture(x0, -y0, screenWidth() + x0, screenHeight() - y0);

    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glDisable(GL_BLEND);
    endOverlay();
    s.sloganLastTime = currentTime;
}
