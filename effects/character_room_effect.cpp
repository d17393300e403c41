// CharacterRoomEffect: doors, the shots of order 9, the fogged room flight
// with particle streams and framed insets. Depends on GL, render (Camera,
// Light, Path, Texture, RenderTexture, Renderer), geometry (GroupNode, the
// NAF reader, PathParticles) and platform/window_size.h for the window size.
#include "effects/character_room_effect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "effects/character_room_sync.h"
#include "geometry/naf_loader.h"
#include "platform/window_size.h"
#include "render/step_mark.h"

CharacterRoomRunState characterRoomRunState;

namespace {

// --- Paths -------------------------------------------------------------------

// Control points stored as (x, z, y) and swapped as they are added: the
// camera's flight through the room first, then the two particle streams,
// which climb from y = -234.596 to 183.66 turned against each other about
// the y axis. Each stream closes on its first point again.
constexpr float RoomPointsXZY[][3] = {
    // camera path
    {-305.577f, -284.042f, 0},        {3.4744f, -407.663f, 0},          {374.336f, -271.68f, 0},
    {312.525f, 198.077f, 70.7928f},   {-95.4219f, 432.956f, -122.81f},  {454.689f, 488.585f, 0},
    {510.318f, 68.2759f, 0},          {-8.8876f, 148.629f, 108.024f},   {-429.197f, 167.172f, -100.471f},
    {-342.663f, -73.8875f, 0},        {-93.0451f, -24.9876f, -65.8002f},
    // stream path 1
    {53.0665f, -180.298f, -234.596f}, {158.176f, -38.0914f, -151.642f}, {65.4323f, 147.395f, -80.856f},
    {-157.152f, 60.8348f, 45.8136f},  {-101.506f, -143.201f, 183.66f},
    // stream path 2
    {-45.3345f, 119.127f, -234.596f}, {-150.942f, -22.7103f, -151.642f}, {-58.8499f, -208.521f, -80.856f},
    {164.036f, -122.742f, 45.8136f},  {109.107f, 81.4872f, 183.66f},
};
constexpr int CameraPathFirst = 0, CameraPathPoints = 11;
constexpr int Stream1First = 11, Stream2First = 16, StreamPathPoints = 5;
static_assert(std::size(RoomPointsXZY) == CameraPathPoints + 2 * StreamPathPoints);

constexpr Vector3 roomPoint(int i) { return {RoomPointsXZY[i][0], RoomPointsXZY[i][2], RoomPointsXZY[i][1]}; }

void fillPath(Path& path, int first, int points, bool closed)
{
    for (int i = first; i < first + points; ++i) path.addPoint(roomPoint(i));
    if (closed) path.addPoint(roomPoint(first));
}

constexpr Color LightColour{1, 1, 1, 1};
constexpr float Stream2Colour[4] = {0.606f, 0.639f, 0.306f, 1};
constexpr int InsetSize = 512;

// --- Shot selection ------------------------------------------------------------

using namespace characterRoomSync;

// Fog and clear colour of the room flight (0-255), the fog range and the
// wider clip range the room needs.
constexpr int RoomFog[3] = {111, 128, 129};
constexpr float RoomFogStart = 150, RoomFogEnd = 700;
constexpr float RoomNear = 0.1f, RoomFar = 2000;

// --- Shot tables ---------------------------------------------------------------

// Shots 0 to 2: eye and target move in straight lines with the shot's seconds d.
struct DollyShot {
    Vector3 eye, eyeRate, target, targetRate;
};
constexpr DollyShot DollyShots[] = {
    {{20, 62, -30}, {0, 0, 0}, {0, 62, 0}, {0, 0, 0}},
    {{20, 62, -30}, {-10, 0, -5}, {0, 62, 0}, {0, 0, 0}},
    {{60, 15, -60}, {5, 21.666666f, -10}, {60, 15, 0}, {5, 21.666666f, 0}},
};

// Shots 3 and 4: the eye circles at one radian per second around a vertical
// axis through (0, centreZ), at a fixed height.
struct OrbitShot {
    float radius, height, centreZ;
    Vector3 target;
};
constexpr OrbitShot OrbitShots[] = {
    {40, 55, -15, {0, 45, 0}},
    {25, -45, -25, {0, -45, -25}},
};

// Shot 5: from wherever shot 4 left the eye, rising with the target while
// the light rises ahead of them.
constexpr Vector3 RiseEyeRate{-6.6666665f, 15.666667f, -30};
constexpr Vector3 RiseTarget{0, -45, 0}, RiseTargetRate{0, 20, 0};
constexpr Vector3 RiseLight{0, -45, -25}, RiseLightRate{0, 20, -8.333333f};

// Shot 7: the flight covers the path in 20 s while the inset looks back.
constexpr float FlightRate = 0.05f;
constexpr float SmallParticles = 10, LargeParticles = 30;
constexpr float InsetFadeRate = 5;  // gone 0.2 s after the last capture
constexpr float InsetGone = 0.01f;
constexpr int InsetLeft = 70, InsetTop = 49, InsetRight = 388, InsetBottom = 247;

// --- 2D ------------------------------------------------------------------------

constexpr float QuadDepth = 0.1f;

// Window pixels as integers, truncated; clamped first so no float can
// overflow the conversion.
int toPixel(float v) { return static_cast<int>(std::clamp(v, -1e9f, 1e9f)); }

// One quad with the picture upright in the y-down 2D view.
void drawInsetQuad(int a, int b, int c, int d)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(static_cast<float>(a), static_cast<float>(b), QuadDepth);
    glTexCoord2f(0, 0);
    glVertex3f(static_cast<float>(a), static_cast<float>(d), QuadDepth);
    glTexCoord2f(1, 0);
    glVertex3f(static_cast<float>(c), static_cast<float>(d), QuadDepth);
    glTexCoord2f(1, 1);
    glVertex3f(static_cast<float>(c), static_cast<float>(b), QuadDepth);
    glEnd();
}

}  // namespace

int characterRoomShotFor(int order, int row) { return shotFor(order, row); }

bool characterRoomInsetRow(int row) { return insetRow(row); }

CharacterRoomEffect::~CharacterRoomEffect()
{
    for (SceneObject* child : character.children) delete child;
    for (SceneObject* child : room.children) delete child;
}

void CharacterRoomEffect::load()
{
    loadModels();
    loadSphereMaps();
    colourLight();
    loadDoors();
    makeInsetTarget();
    buildPathsAndStreams();
    loadFrame();
}

void CharacterRoomEffect::start()
{
    theRenderer->enableLighting();
    theRenderer->setClearColor(0, 0, 0);
    theRenderer->disableFog();
    theRenderer->setDepthTest(true);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void CharacterRoomEffect::render(float t)
{
    noteTime(t);
    selectShot(t);
    drawShot(t);
}

void CharacterRoomEffect::rewind()
{
    characterRoomRunState = {};
    shot = -1;
    shotStart = 0;
    camera = Camera();
    if (stream1 && loadedStream1) *stream1 = *loadedStream1;
    if (stream2 && loadedStream2) *stream2 = *loadedStream2;
}

void CharacterRoomEffect::unload()
{
    bronze.reset();
    roomMap.reset();
    frame.reset();
    rightDoor.reset();
    leftDoor.reset();
    inset.reset();
    stream1.reset();
    stream2.reset();
    loadedStream1.reset();
    loadedStream2.reset();
}

// --- load ----------------------------------------------------------------------

namespace {

// A missing or broken model leaves an empty node (the reader names the file
// on stderr) and the scene draws without it.
void loadModel(GroupNode& node, const char* path)
{
    NafLoadReport report;
    node.loadNaf(path, &report);
    if (report.meshesAdded == 0 && report.problems == 0)
        std::fprintf(stderr, "%s: the model holds no mesh; the scene draws without it\n", path);
}

}  // namespace

void CharacterRoomEffect::loadModels()
{
    loadModel(character, CharacterPath);
    character.flipNormals();
    loadModel(room, RoomPath);
}

void CharacterRoomEffect::loadSphereMaps()
{
    bronze = std::make_unique<Texture>();
    bronze->load("data/grumbolt/bronce.png");
    roomMap = std::make_unique<Texture>();
    roomMap->load("data/grumbolt/tras2.png");
    bronze->sphereMap = 1;
    roomMap->sphereMap = 1;
}

void CharacterRoomEffect::colourLight()
{
    light.diffuse = LightColour;
    light.specular = LightColour;
}

void CharacterRoomEffect::loadDoors()
{
    rightDoor = std::make_unique<Texture>();
    rightDoor->load("data/puertas/puertaderecha.png");
    leftDoor = std::make_unique<Texture>();
    leftDoor->load("data/puertas/puertaizquierda.png");
    shot = -1;
}

void CharacterRoomEffect::makeInsetTarget() { inset = std::make_unique<RenderTexture>(0, 0, InsetSize, InsetSize, 32); }

void CharacterRoomEffect::buildPathsAndStreams()
{
    fillPath(cameraPath, CameraPathFirst, CameraPathPoints, false);
    fillPath(streamPath1, Stream1First, StreamPathPoints, true);
    stream1 = std::make_unique<PathParticles>(&streamPath1, StreamParticles);
    fillPath(streamPath2, Stream2First, StreamPathPoints, true);
    stream2 = std::make_unique<PathParticles>(&streamPath2, StreamParticles);
    stream2->setColour(Stream2Colour[0], Stream2Colour[1], Stream2Colour[2], Stream2Colour[3]);
    // Made again they would take random draws the rest of the show expects.
    loadedStream1 = std::make_unique<PathParticles>(*stream1);
    loadedStream2 = std::make_unique<PathParticles>(*stream2);
}

void CharacterRoomEffect::loadFrame()
{
    frame = std::make_unique<Texture>();
    frame->load("data/grumbolt/adornorecuadro.png");
    frameVisible = measureVisibleTexels(*frame);
}

// --- render --------------------------------------------------------------------

void CharacterRoomEffect::noteTime(float t)
{
    CharacterRoomRunState& s = characterRoomRunState;
    if (s.lastUpdateTaken) return;
    s.lastUpdateTaken = true;
    s.lastUpdateTime = t;
}

// A rule acts only when it names another shot, so its extras run once per change.
void CharacterRoomEffect::selectShot(float t)
{
    const int next = characterRoomShotFor(order, row);
    if (next < 0 || next == shot) return;
    enterShot(next, t);
}

void CharacterRoomEffect::enterShot(int next, float t)
{
    shot = next;
    shotStart = t;
    switch (next) {
    case 0: glEnable(GL_BLEND); break;
    case 1: theRenderer->enableLighting(); break;
    case 4: glDisable(GL_CULL_FACE); break;
    case 5: glEnable(GL_CULL_FACE); break;
    case 7:
        theRenderer->enableFog();
        theRenderer->setFogColor(RoomFog[0], RoomFog[1], RoomFog[2]);
        theRenderer->setFogRange(RoomFogStart, RoomFogEnd);
        theRenderer->setClearColor(RoomFog[0], RoomFog[1], RoomFog[2]);
        camera.setClipRange(RoomNear, RoomFar);
        break;
    default: break;
    }
}

void CharacterRoomEffect::drawShot(float t)
{
    const float d = t - shotStart;
    switch (shot) {
    case 0:
        dollyShot(0, d);
        doorsShot(d);
        break;
    case 1: dollyShot(1, d); break;
    case 2: dollyShot(2, d); break;
    case 3: orbitShot(0, t); break;
    case 4: orbitShot(1, t); break;
    case 5: riseShot(d); break;
    case CutsShot: cutsShot(t); break;
    case FlightShot: flightShot(t, d); break;
    default: break;  // -1: nothing yet
    }
}

void CharacterRoomEffect::dollyShot(int index, float d)
{
    const DollyShot& s = DollyShots[index];
    const Vector3 eye = s.eye + s.eyeRate * d;
    aim(eye, s.target + s.targetRate * d);
    placeLightAt(eye);
    camera.apply();
    light.apply();
    drawCharacter();
}

// Shot 0: the doors slide apart at half a window width per second, drawn in
// whatever colour the previous scene left current.
void CharacterRoomEffect::doorsShot(float d)
{
    markStep("doors");
    const int w = appWidth, h = appHeight;
    const float o = (d + 1) * static_cast<float>(w / 2);
    theRenderer->disableLighting();
    theRenderer->begin2D(w, h);
    rightDoor->bind();
    drawInsetQuad(toPixel(o), 0, toPixel(static_cast<float>(w) + o), h);
    leftDoor->bind();
    drawInsetQuad(toPixel(static_cast<float>(w / 2) - o), 0, toPixel(static_cast<float>(w) - o), h);
}

// One frame behind: the angle is the previous frame's t (0 on the very first).
void CharacterRoomEffect::orbitShot(int index, float t)
{
    const OrbitShot& s = OrbitShots[index];
    const float a = characterRoomRunState.orbitAngle;
    const Vector3 eye(s.radius * std::sin(a), s.height, s.radius * std::cos(a) + s.centreZ);
    aim(eye, s.target);
    placeLightAt(eye);
    camera.apply();
    light.apply();
    drawCharacter();
    characterRoomRunState.orbitAngle = t;
}

void CharacterRoomEffect::riseShot(float d)
{
    CharacterRoomRunState& s = characterRoomRunState;
    if (!s.riseOriginTaken) {
        s.riseOriginTaken = true;
        camera.getPosition(s.riseOrigin);
    }
    aim(s.riseOrigin + RiseEyeRate * d, RiseTarget + RiseTargetRate * d);
    placeLightAt(RiseLight + RiseLightRate * d);
    camera.apply();
    light.apply();
    drawCharacter();
}

void CharacterRoomEffect::cutsShot(float t)
{
    for (const CutShot& cut : CutShots)
        if (cut.row == row) aim(cut.eye, cut.target);
    Vector3 eye;
    camera.getPosition(eye);
    placeLightAt(eye);
    camera.apply();
    light.apply();
    drawCharacter();
    characterRoomRunState.orbitAngle = t;
}

void CharacterRoomEffect::flightShot(float t, float d)
{
    theRenderer->enableLighting();
    theRenderer->enableFog();
    glEnable(GL_BLEND);
    if (characterRoomInsetRow(row)) captureInset(t, d);
    const Vector3 eye = flyMainView(d);
    const float size = characterRoomRunState.insetActive ? LargeParticles : SmallParticles;
    stream1->setSize(size);
    stream2->setSize(size);
    moveStreams(t);
    theRenderer->disableLighting();
    drawStreams(eye);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_COLOR_MATERIAL);
    if (characterRoomRunState.insetActive) drawInset(t);
    characterRoomRunState.orbitAngle = t;
}

// --- shot 7 --------------------------------------------------------------------

// The reverse view: from as far along the path as the flight still has to go,
// back at its start.
void CharacterRoomEffect::captureInset(float t, float d)
{
    markStep("inset capture");
    inset->beginCapture();
    const Vector3 eye = cameraPath.getPoint(1 - FlightRate * d);
    placeLightAt(eye);
    aim(eye, roomPoint(CameraPathFirst));
    camera.apply();
    light.apply();
    drawCharacter();
    drawRoom();
    inset->endCapture(0);
    characterRoomRunState.insetActive = true;
    characterRoomRunState.insetStart = t;
}

Vector3 CharacterRoomEffect::flyMainView(float d)
{
    const Vector3 eye = cameraPath.getPoint(FlightRate * d);
    placeLightAt(eye);
    aim(eye, roomPoint(CameraPathFirst + CameraPathPoints - 1));
    camera.apply();
    light.apply();
    drawCharacter();
    drawRoom();
    return eye;
}

// The first update of the run passes the time since the scene's first frame.
void CharacterRoomEffect::moveStreams(float t)
{
    markStep("streams move");
    const float dt = t - characterRoomRunState.lastUpdateTime;
    stream1->update(dt);
    stream2->update(dt);
    characterRoomRunState.lastUpdateTime = t;
}

void CharacterRoomEffect::drawStreams(const Vector3& eye)
{
    markStep("streams");
    stream1->draw(eye.x, eye.y, eye.z);
    stream2->draw(eye.x, eye.y, eye.z);
}

// The inset and its ornament fade out together; the frame that finds the
// alpha below InsetGone still draws.
void CharacterRoomEffect::drawInset(float t)
{
    markStep("inset");
    CharacterRoomRunState& s = characterRoomRunState;
    theRenderer->begin2D(appWidth, appHeight);
    theRenderer->disableLighting();
    inset->bind();
    const float f = 1 - InsetFadeRate * (t - s.insetStart);
    if (f < InsetGone) s.insetActive = false;
    glColor4f(1, 1, 1, f);
    {
        const CapturedPart part(*inset);
        drawInsetQuad(InsetLeft, InsetTop, InsetRight, InsetBottom);
    }
    frame->bind();
    // The ornament's clear parts change no pixel (blended, and nothing after
    // it in the frame reads the depth it would write): they are left out.
    const PictureScissor cut(frameVisible, 0, static_cast<float>(appWidth), 0, static_cast<float>(appHeight));
    drawInsetQuad(0, 0, appWidth, appHeight);
}

// --- shared steps --------------------------------------------------------------

void CharacterRoomEffect::placeLightAt(const Vector3& p)
{
    light.position[0] = p.x;
    light.position[1] = p.y;
    light.position[2] = p.z;
    light.position[3] = 1;
}

void CharacterRoomEffect::aim(const Vector3& eye, const Vector3& target)
{
    camera.setPosition(eye);
    camera.setTarget(target);
}

void CharacterRoomEffect::drawCharacter()
{
    markStep("character");
    bronze->bind();
    character.draw(0);
}

void CharacterRoomEffect::drawRoom()
{
    markStep("room");
    roomMap->bind();
    room.draw(0);
}
