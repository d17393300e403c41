// The module order at which each scene takes over, in the order the scenes
// play. The scene table is built from it, and whatever must follow the scene
// changes (the music) reads it too.
#pragma once

enum SceneNumber : int {
    TitleScene,
    MetaballTunnelScene,
    TunnelFlightScene,
    BoySurfaceScene,
    DeadlineScene,
    CharacterRoomScene,
    GreetingsScene,
    SceneCount
};

constexpr int SceneStartOrders[SceneCount] = {0, 1, 3, 4, 6, 8, 11};
