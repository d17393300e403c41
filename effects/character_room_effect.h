// CharacterRoomEffect: a bronze character in a sequence of camera shots cut
// to the music. Order 8 opens two doors in front of it; order 9 dollies,
// orbits and rises around it and ends in hard cuts on single rows; order 10
// flies along a spline through its fogged room with two particle streams
// spiralling up, while a framed inset of the reverse view flashes on a
// rhythm of rows.
// Depends on: effects/effect.h, render (Camera, Light, Path, Texture,
// RenderTexture, Renderer), geometry (GroupNode, the NAF reader,
// PathParticles), the window size of platform/window_size.h.
#pragma once

#include <memory>

#include "effects/effect.h"
#include "geometry/group_node.h"
#include "geometry/particle_system.h"
#include "render/camera.h"
#include "render/path.h"
#include "render/picture_scissor.h"
#include "render/render_texture.h"
#include "render/renderer.h"
#include "render/texture.h"

// What the scene keeps for the whole run, outside the effect object; it plays
// once, so these act like members set at construction.
struct CharacterRoomRunState {
    bool lastUpdateTaken = false;
    float lastUpdateTime = 0;   // t of the previous particle update (the first render's t before that)
    float orbitAngle = 0;       // t of the last frame drawn in shots 3, 4, 6 or 7
    bool riseOriginTaken = false;
    Vector3 riseOrigin;         // the eye on the first frame of shot 5
    bool insetActive = false;
    float insetStart = 0;
};
extern CharacterRoomRunState characterRoomRunState;

// The shot the music asks for at (order, row), or -1 where no rule matches
// (the current shot then stays).
int characterRoomShotFor(int order, int row);
// Whether a row of order 10 captures a new inset.
bool characterRoomInsetRow(int row);

class CharacterRoomEffect : public Effect {
public:
    static constexpr const char* CharacterPath = "data/grumbolt/grumbolt.naf";
    static constexpr const char* RoomPath = "data/grumbolt/habitagrumbolt.naf";
    static constexpr int StreamParticles = 500;

    GroupNode character;
    GroupNode room;
    Camera camera;
    std::unique_ptr<Texture> bronze;     // sphere-mapped, for the character
    std::unique_ptr<Texture> roomMap;    // sphere-mapped, for the room
    Light light;
    Path cameraPath;
    Path streamPath1, streamPath2;       // closed
    std::unique_ptr<RenderTexture> inset;
    std::unique_ptr<PathParticles> stream1, stream2;
    std::unique_ptr<PathParticles> loadedStream1, loadedStream2;  // as load made them, for a rewind
    std::unique_ptr<Texture> frame;      // ornament around the inset
    VisibleTexels frameVisible;          // where the ornament is not clear
    std::unique_ptr<Texture> rightDoor, leftDoor;
    int shot = -1;                       // 0 to 7; -1 until order 8 picks the first
    float shotStart = 0;

    CharacterRoomEffect() = default;
    // Releases the models' meshes: nothing else holds them.
    ~CharacterRoomEffect() override;
    CharacterRoomEffect(const CharacterRoomEffect&) = delete;
    CharacterRoomEffect& operator=(const CharacterRoomEffect&) = delete;

    void render(float seconds) override;
    void load() override;
    void start() override;
    void unload() override;
    // The show starts over: the run state, the shot, the camera and the
    // streams as loading left them.
    void rewind();

private:
    // load
    void loadModels();
    void loadSphereMaps();
    void colourLight();
    void loadDoors();
    void makeInsetTarget();
    void buildPathsAndStreams();
    void loadFrame();

    // render
    void noteTime(float t);
    void selectShot(float t);
    void enterShot(int next, float t);
    void drawShot(float t);
    void doorsShot(float d);
    void dollyShot(int index, float d);
    void orbitShot(int index, float t);
    void riseShot(float d);
    void cutsShot(float t);
    void flightShot(float t, float d);

    // shot 7, the room flight
    void captureInset(float t, float d);
    Vector3 flyMainView(float d);
    void moveStreams(float t);
    void drawStreams(const Vector3& eye);
    void drawInset(float t);

    // shared steps
    void placeLightAt(const Vector3& p);
    void aim(const Vector3& eye, const Vector3& target);
    void drawCharacter();
    void drawRoom();
};
