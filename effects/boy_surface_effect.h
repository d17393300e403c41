// BoySurfaceEffect: Boy's surface, an immersion of the projective plane,
// computed on the CPU from a polynomial map of a hemisphere and drawn filled
// and environment-mapped, then twice as wireframes, over a slowly warping
// background. Around it: three shaking bar pictures, the maker's logo jolting
// on the accent rows, two slogans that slide and fade at the beginning, and
// later a small inset of the surface seen from another camera that hops
// through the corners of the screen.
// Depends on: effects/effect.h, render (Camera, Texture, RenderTexture and the
// overlay, Material, Renderer, random), geometry (Mesh), the window size of
// platform/window_size.h.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "effects/effect.h"
#include "geometry/mesh_vertex.h"
#include "render/camera.h"
#include "render/material.h"
#include "render/picture_scissor.h"
#include "render/vector3.h"

class Mesh;
class RenderTexture;
class Texture;

// What the scene keeps for the whole run, outside the effect object; it plays
// once, so these act like members set at construction. The slogans' previous
// time is empty until their first frame takes it.
struct BoySurfaceRunState {
    int phase = 0;  // 0 slogans, 1 surface, 2 and 3 surface with the inset
    float backgroundAngle = 0;
    float cameraAngle = 0;  // the previous frame's time
    float fillAlpha = 0;
    float wireAlpha = 0;
    float insetAlpha = 0;
    float barOffset = 0;
    float logoOffsetX = 0, logoOffsetY = 0;
    std::optional<float> sloganLastTime;
    float sloganAlpha = 1.0f;
    float sloganOffsetX = -100;
    float sloganOffsetY = 0;
    bool secondSlogan = false;
};
extern BoySurfaceRunState boySurfaceRunState;

// The rows of the music the logo jolts on, and the ones the slogans shake on.
bool boyAccentRow(int row);
bool boySloganAccentRow(int row);

// Boy's map of the point (a, b, c) of the shape.
Vector3 boyMap(const Vector3& p);

class BoySurfaceEffect : public Effect {
public:
    // Both angles of the grid step by this many radians, summed in floats.
    static constexpr float AngleStep = 0.17f;
    // The vertex grid that comes of it: 10 bands of 37 vertices, the ring
    // left open at 6.12 rad.
    static constexpr int GridBands = 10;
    static constexpr int GridRing = 37;
    static constexpr int GridVertices = GridBands * GridRing;  // 370
    // The index grid: 9 rows of 36 segments, two triangles each. Its rows
    // step by 36 vertices, not 37, which shears the surface.
    static constexpr int RingSegments = 36;
    static constexpr int Bands = 9;
    static constexpr int TriangleCount = RingSegments * Bands * 2;  // 648
    // The vertex array has room for as many vertices as there are triangles.
    static constexpr int VertexRoom = RingSegments * Bands * 2;
    static constexpr int InsetSize = 128;

    float currentTime = 0;
    Camera camera;
    float shape[8] = {};  // p0 to p7 of the shape point
    float insetX = 0, insetY = 0;

    std::unique_ptr<Texture> environment;  // sphere-mapped
    std::unique_ptr<Texture> background;
    std::unique_ptr<Texture> bar1, bar2, bar3;
    std::unique_ptr<Texture> slogan1, slogan2;
    std::unique_ptr<Texture> logo;
    VisibleTexels slogan1Visible, slogan2Visible, logoVisible;  // where those pictures are not clear
    VisibleRows bar1Rows, bar2Rows, bar3Rows;                    // the bands where the bars are not clear
    int lastRow = -1;
    std::unique_ptr<RenderTexture> insetTarget;

    // VertexRoom vertices once the surface has been generated; the first
    // vertexCount of them are the grid. The mesh draws them, the effect owns them.
    std::vector<MeshVertex> vertices;
    int vertexCount = 0;

    Material material;  // lighting stays off: only the diffuse colour counts
    // Draws the vertices and the triangles; owns the index array once it has
    // been handed over.
    std::unique_ptr<Mesh> mesh;

    BoySurfaceEffect();
    ~BoySurfaceEffect() override;
    BoySurfaceEffect(const BoySurfaceEffect&) = delete;
    BoySurfaceEffect& operator=(const BoySurfaceEffect&) = delete;

    void render(float seconds) override;
    void load() override;
    void start() override;
    void unload() override {}
    // The show starts over: the run state as loading left it.
    void rewind() { boySurfaceRunState = {}; }

    // The shape point of polar angle phi and azimuth theta, from p0 to p7.
    Vector3 shapePoint(float phi, float theta) const;

private:
    // load
    void setShapeParameters();
    void loadPictures();
    void makeInsetTarget();
    void buildIndices();
    void makeMaterial();

    // the surface, with or without the Boy map
    void generateSurface(bool withBoyMap);

    // render
    void advancePhase();
    void captureInset();
    void drawSurface();
    void drawBackground();
    void rampAlpha(float& alpha, float step, float full) const;
    void drawInset();
    void moveInset();
    void drawBars();
    void drawLogo();
    void drawSlogans();
};
