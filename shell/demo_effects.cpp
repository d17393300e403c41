// The demo's own effects, created in the order the driver wants them.
#include "shell/demo_driver.h"

#include "effects/boy_surface_effect.h"
#include "effects/character_room_effect.h"
#include "effects/deadline_effect.h"
#include "effects/greetings_effect.h"
#include "effects/metaball_tunnel_effect.h"
#include "effects/title_effect.h"
#include "effects/tunnel_flight_effect.h"
#include "shell/loading_screen.h"

namespace {

DemoEffects createDemoEffects()
{
    DemoEffects e;
    e.loading = new LoadingScreen;
    e.scenes.boySurface = new BoySurfaceEffect;
    e.scenes.tunnelFlight = new TunnelFlightEffect;
    e.scenes.title = new TitleEffect;
    auto* metaballTunnel = new MetaballTunnelEffect;
    e.scenes.metaballTunnel = metaballTunnel;
    e.scenes.characterRoom = new CharacterRoomEffect;
    e.scenes.deadline = new DeadlineEffect;
    e.scenes.greetings = new GreetingsEffect;
    e.rewindScenes = [metaballTunnel] {
        titleRunState = {};
        metaballTunnelRunState = {};
        metaballTunnel->rewind();
        tunnelFlightRunState = {};
        boySurfaceRunState = {};
        deadlineRunState = {};
        characterRoomRunState = {};
        greetingsRunState = {};
    };
    return e;
}

}  // namespace

int demoMain(const DemoOptions& options) { return runDemo(options, createDemoEffects); }
