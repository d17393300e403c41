// MetaballTunnelEffect: the inside of a bumpy organic tube, cut out of a
// metaball field every frame, foggy and lit by one moving light, seen by a
// swaying, rolling camera. After five seconds three balls drift in from the
// far end; from the change to order 2 on, four crossbars stream towards the
// viewer and the picture flips to its negative on fixed rows.
// Depends on: effects/effect.h, geometry (MetaballField, blobs, GroupNode),
// render (Camera, Light, Renderer, Texture), GL and GLU.
#pragma once

#include <memory>

#include "effects/effect.h"
#include "geometry/blob.h"
#include "geometry/group_node.h"
#include "geometry/metaball_field.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "render/texture.h"

// Kept for the whole run, outside the effect object, and touched only by
// its render: music edges are found against the last frame's position, and
// the negative flash stays as it was left.
struct MetaballTunnelRunState {
    int lastOrder = -1;
    int lastRow = -1;
    bool inverted = false;
};
extern MetaballTunnelRunState metaballTunnelRunState;

// The blobs the tunnel moves; the field owns them and every tube line.
struct TunnelBlobs {
    PointBlob* ball1 = nullptr;
    PointBlob* ball2 = nullptr;
    PointBlob* ball3 = nullptr;
    LineBlobY* crossbar1 = nullptr;
    LineBlobX* crossbar2 = nullptr;
    LineBlobY* crossbar3 = nullptr;
    LineBlobX* crossbar4 = nullptr;
};

// The tunnel's 23 blobs appended to field in their summing order: the three
// balls, two rings of eight lines along z (strength 4), the four crossbars;
// the balls and crossbars as the scene begins (see parkTunnelBlobs).
TunnelBlobs addTunnelBlobs(MetaballField& field);
// The balls and crossbars as the scene begins: no strength, the balls at
// (5, 5, 5), the crossbars parked far outside the grid.
void parkTunnelBlobs(const TunnelBlobs& blobs);
// Balls at time t around the depth zb.
void placeTunnelBalls(const TunnelBlobs& blobs, float t, float zb);
// Crossbars at time t, with their strength.
void placeTunnelCrossbars(const TunnelBlobs& blobs, float t);

class MetaballTunnelEffect : public Effect {
public:
    static constexpr int PhaseWaiting = 0, PhaseBalls = 1, PhaseCrossbars = 2;

    std::unique_ptr<Texture> texture;
    std::unique_ptr<GroupNode> sceneRoot;
    std::unique_ptr<MetaballField> field;  // released by unload
    TunnelBlobs blobs;
    Camera camera;
    Light light;
    int phase = PhaseWaiting;

    void render(float seconds) override;
    void load() override;
    void start() override;
    void stop() override;
    void unload() override;
    // The show starts over: the run state, the phase and the moving blobs as
    // loading left them.
    void rewind();

private:
    void updatePhase(float t);
    void setUpFogAndLight();
    void placeCamera(float t);
    void placeLight(float t);
    float ballDepth(float t) const;
    void moveCrossbars(float t);
    void moveBalls(float t, float zb);
    void rebuildSurface();
    void applyView();
    void drawTube();
    void drawNegativeFlash();
    void rememberSync();
};
