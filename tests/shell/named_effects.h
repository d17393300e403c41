// The driver's effects for its tests: the loading screen and one test
// effect per scene, each constructed with the scene's short name.
#pragma once

#include "effects/scene_list.h"
#include "shell/demo_driver.h"
#include "shell/loading_screen.h"

template <typename TestEffect>
DemoEffects namedEffects()
{
    DemoEffects e;
    e.loading = new LoadingScreen;
    e.scenes[sceneNumber<BoySurfaceEffect>()] = new TestEffect("boy");
    e.scenes[sceneNumber<TunnelFlightEffect>()] = new TestEffect("flight");
    e.scenes[sceneNumber<TitleEffect>()] = new TestEffect("title");
    e.scenes[sceneNumber<MetaballTunnelEffect>()] = new TestEffect("metaball");
    e.scenes[sceneNumber<CharacterRoomEffect>()] = new TestEffect("room");
    e.scenes[sceneNumber<DeadlineEffect>()] = new TestEffect("deadline");
    e.scenes[sceneNumber<GreetingsEffect>()] = new TestEffect("greetings");
    return e;
}
