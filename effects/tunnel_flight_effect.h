// TunnelFlightEffect: the camera flies along a smooth path through a tunnel
// model whose walls breathe, environment-mapped, lit by a light that travels
// with the camera and seen through fog. Listed rows of the music give a short
// red zoom echo of the frame; a jittering streak picture and a turning dial
// sit on top; near the end of the pattern the camera shakes.
// Depends on: effects/effect.h, render (Camera, Light, Path, Texture,
// RenderTexture and the overlay, Renderer, random), geometry (GroupNode,
// Mesh, the NAF reader), the window size of platform/window_size.h.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "effects/effect.h"
#include "geometry/mesh_vertex.h"
#include "render/camera.h"
#include "render/path.h"
#include "render/renderer.h"

class GroupNode;
class Mesh;
class RenderTexture;
class Texture;

// What the scene keeps for the whole run, outside the effect object; it plays
// once, so these act like members set at construction. The streak's previous
// time is empty until the first frame takes it.
struct TunnelFlightRunState {
    bool flashActive = false;
    float flashStart = 0;
    float streakOffset = -190.0f;  // pixels
    std::optional<float> streakLastTime;
};
extern TunnelFlightRunState tunnelFlightRunState;

// Whether a row of the music arms the red echo.
bool tunnelFlightEchoRow(int row);

// The breathing walls at time t: live[i]'s position becomes rest[i]'s moved
// along rest[i]'s normal by 0.8 sin(5t + phases[i]), each phases[i] being
// tunnelWallPhase(rest[i]), 0.5 (x0 + y0 + z0), worked out once at load.
// Texture coordinates and normals are left as they are.
double tunnelWallPhase(const MeshVertex& rest);
// The phases of a wall with their sines and cosines, worked out at load so
// that a frame needs one sine per vertex only where a float is in doubt.
struct WallBreath {
    // While |now| + widestPhase stays within QuickLimit, quickSine is within
    // QuickError of std::sin(now + phases[i]).
    static constexpr double QuickLimit = 1e4;
    static constexpr double QuickError = 1e-11;

    std::vector<double> phases, sines, cosines;
    // Per vertex, the widest of the margins its x, y and z are checked by
    // for a float in doubt, so that the vector code need not work them out.
    std::vector<double> margins;
    // The rest positions and normals by component, so that the vector code
    // loads several vertices' x (and so on) at once.
    struct Components {
        std::vector<float> x, y, z;
    } positions, normals;
    double widestPhase = 0;  // the largest |phase|; not a number if one is

    void fill(const MeshVertex* rest, size_t count);
    double quickSine(size_t i, double sinNow, double cosNow) const { return sinNow * cosines[i] + cosNow * sines[i]; }
};
void breatheTunnelWall(const MeshVertex* rest, const WallBreath& breath, MeshVertex* live, size_t count, float t);

class TunnelFlightEffect : public Effect {
public:
    static constexpr const char* ModelPath = "data/tunelati.naf";

    std::unique_ptr<GroupNode> model;
    Camera camera;
    std::unique_ptr<Texture> environment;  // sphere-mapped
    Light light;
    Mesh* wallMesh = nullptr;               // the model's first child; null when the model has none
    MeshVertex* liveVertices = nullptr;     // the wall mesh's frame 0, rewritten every frame
    std::vector<MeshVertex> restVertices;   // the wall as loaded
    WallBreath breath;                      // of each rest vertex
    Path path;
    std::unique_ptr<Texture> dial;
    std::unique_ptr<Texture> streak;
    std::unique_ptr<RenderTexture> echo;    // 128 x 128 capture of the frame

    TunnelFlightEffect();
    // Releases the model's meshes too: nothing else holds them.
    ~TunnelFlightEffect() override;
    TunnelFlightEffect(const TunnelFlightEffect&) = delete;
    TunnelFlightEffect& operator=(const TunnelFlightEffect&) = delete;

    void render(float seconds) override;
    void load() override;
    void start() override;
    void unload() override {}
    // The show starts over: the run state as loading left it.
    void rewind() { tunnelFlightRunState = {}; }

private:
    // load
    void loadModel();
    void keepRestWall();
    void loadEnvironment();
    void colourLight();
    void makeEchoTarget();
    void buildPath();
    void loadOverlays();

    // render
    void armEcho(float t);
    Vector3 moveLight(float t);
    void shakeEye(Vector3& eye);
    void aimCamera(float t, const Vector3& eye);
    void captureEcho();
    void drawTunnel();
    void breatheWalls(float t);
    void drawEcho();
    void expireEcho(float t);
    void drawStreaks(float t);
    void drawDial(float angle);
};
