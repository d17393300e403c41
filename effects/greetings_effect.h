// GreetingsEffect: the finale. A pulsating, environment-mapped ball over a
// yellow grid, drawn once into a 512 x 512 capture and once on screen, the
// capture laid back eleven times as a soft pulsing halo; the camera target
// slides in during order 11, the greetings strip rises and a picture fades in
// during order 12, and the final image fades in from row 64 of order 13 on.
// Depends on: effects/effect.h, render (Camera, Light, Material, Texture,
// RenderTexture, Renderer), geometry (GroupNode, Mesh), the window size of
// platform/window_size.h.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "effects/effect.h"
#include "geometry/mesh_vertex.h"
#include "render/camera.h"
#include "render/renderer.h"

class GroupNode;
class Material;
class Mesh;
class RenderTexture;
class Texture;

// What the finale keeps for the whole run, outside the effect object; it
// plays once, so these act like members set at construction. The set-once
// times are empty until the first frame that needs them takes them.
struct GreetingsRunState {
    float zoom = 30;      // x of the camera target
    float lastTime = 0;   // time of the previous frame
    std::optional<float> scrollStart;
    float pictureAlpha = 0;
    std::optional<float> pictureLastTime;
    std::optional<float> finalStart;
};
extern GreetingsRunState greetingsRunState;

// The part of the window the backdrop grid is kept in: the halo capture's
// square, in window pixels.
struct GridCorner {
    int x = 0, y = 0, width = 0, height = 0;
};
// The grid as yellow lines one pixel apart over a width x height 2D view,
// in the current colour; and the corner filled with the colour they leave
// there, the same pixels (the caller keeps depth testing off).
void drawGridLines(int width, int height);
void fillGridCorner(const GridCorner& corner);

// A box in fractions 0..1 of the view, across and up.
struct ViewBox {
    float left = 0, bottom = 0, right = 1, top = 1;
};
// The box the points project into through the camera; false when one lies
// nearer than its near plane, where no box holds what GL draws.
bool projectedBox(const Camera& camera, const MeshVertex* points, int count, ViewBox& box);

// Where the halo's layers are drawn in full: x0..x1, y0..y1 in the layers'
// units (ends excluded), whole rasteriser tiles at the demo's own size. Outside it no layer samples a
// texel of the ball nor lies over the ball on screen, so every pixel there
// blends the grid's yellow over the cleared screen alike, and the one tile
// at (sampleX, sampleY), drawn in full too, gives that colour for the rest.
// `whole` when the ball leaves no such tile.
struct HaloCut {
    bool whole = true;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int sampleX = 0, sampleY = 0;
};
HaloCut haloCut(const ViewBox& ball, int width, int height);

class GreetingsEffect : public Effect {
public:
    // 51 rings of 51 vertices; vertex Rings * k + j is ring k, column j.
    static constexpr int Rings = 51;
    static constexpr int SphereVertices = Rings * Rings;               // 2601
    static constexpr int SphereTriangles = 2 * (Rings - 1) * (Rings - 1);  // 5000

    float currentTime = 0;
    float segments = 0;  // angular steps per half turn (rings) and per full turn (columns)
    // Owned; the destructor releases them.
    std::unique_ptr<GroupNode> groupNode;     // carries the environment map; its only child is the sphere
    std::unique_ptr<Mesh> sphereMesh;
    std::vector<MeshVertex> sphereVertices;   // the mesh's frame 0, rewritten every frame
    std::unique_ptr<Material> sphereMaterial;
    std::unique_ptr<Texture> picture;
    std::unique_ptr<Texture> greetingsStrip;
    std::unique_ptr<Texture> environment;     // sphere-mapped
    std::unique_ptr<Texture> finalImage;
    bool scrollFinished = false;
    std::unique_ptr<RenderTexture> haloCapture;
    // One light for the whole run, so the same GL slot is re-applied every
    // frame instead of a new one being claimed until the eight run out.
    Light light;
    Camera view;  // this frame's
    HaloCut halo;  // this frame's, from the ball's box in the view

    GreetingsEffect();
    ~GreetingsEffect() override;
    GreetingsEffect(const GreetingsEffect&) = delete;
    GreetingsEffect& operator=(const GreetingsEffect&) = delete;

    void render(float seconds) override;
    void load() override;
    void start() override {}
    void unload() override {}
    // The show starts over: the run state and the strip as loading left them.
    void rewind()
    {
        greetingsRunState = {};
        scrollFinished = false;
    }

    // The ball's positions at time t, with the colour calls the scene makes
    // for them; the normals are the mesh's to compute.
    void rebuildSphere(float t);

private:
    // Per ring (a1) and per column (a2): the angles, their sines and cosines
    // and the colour parts, for the segments they were made for.
    struct SphereTables {
        float segments = 0;
        float a1[Rings], a2[Rings], sinA1[Rings], cosA1[Rings], sinA2[Rings], cosA2[Rings], red[Rings], green[Rings];
    };
    SphereTables sphereTables;

    // load
    void buildSphereMesh();
    void giveSphereMaterial();
    void fillSphereTriangles();
    void loadOverlayPictures();
    void buildGroupNode();
    void loadEnvironment();
    void loadFinalImage();
    void makeHaloCapture();
    void fillSphereTables();

    // render
    void drawBackdropGrid();
    void placeCamera(float t);
    void drawScene(float t);
    void applyLight();
    void captureHalo();
    void drawBall();
    void drawHalo(float t);
    void drawHaloLayers();
    void fillOutsideHalo();
    void drawGreetingsStrip();
    void drawPicture();
    void drawFinalImage(float t);
};
