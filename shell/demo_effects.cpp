// The demo's own effects: the loading screen, then each scene of the scene
// list in its create order. Depends on every scene, through
// effects/scene_makers.h.
#include "shell/demo_driver.h"

#include "effects/scene_makers.h"
#include "shell/loading_screen.h"

namespace {

DemoEffects createDemoEffects()
{
    DemoEffects e;
    e.loading = new LoadingScreen;
    for (const int entry : SceneCreateOrder) e.scenes[entry] = SceneMakers[entry].effect.create();
    e.rewindScenes = [scenes = e.scenes] {
        for (int entry = 0; entry < SceneCount; ++entry) SceneMakers[entry].effect.rewind(*scenes[entry]);
    };
    return e;
}

}  // namespace

// The function is passed uncalled: runDemo calls it after opening the window, so a failed window
// creates no effects.
int demoMain(const DemoOptions& options) { return runDemo(options, createDemoEffects); }
