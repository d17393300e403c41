// The driver's effects for its tests: the loading screen and one test
// effect per scene, each constructed with the scene's short name.
#pragma once

#include "shell/demo_driver.h"
#include "shell/loading_screen.h"

template <typename TestEffect>
DemoEffects namedEffects()
{
    DemoEffects e;
    e.loading = new LoadingScreen;
    e.scenes.boySurface = new TestEffect("boy");
    e.scenes.tunnelFlight = new TestEffect("flight");
    e.scenes.title = new TestEffect("title");
    e.scenes.metaballTunnel = new TestEffect("metaball");
    e.scenes.characterRoom = new TestEffect("room");
    e.scenes.deadline = new TestEffect("deadline");
    e.scenes.greetings = new TestEffect("greetings");
    return e;
}
