// Each scene's create and rewind, made from its row of the scene list.
// Depends on every scene's effect header, and so on GL: the program and the
// scenes' tests read it, the tools keep to effects/scene_list.h.
#pragma once

#include "effects/boy_surface_effect.h"
#include "effects/character_room_effect.h"
#include "effects/deadline_effect.h"
#include "effects/effect.h"
#include "effects/greetings_effect.h"
#include "effects/metaball_tunnel_effect.h"
#include "effects/scene_list.h"
#include "effects/title_effect.h"
#include "effects/tunnel_flight_effect.h"

struct SceneMaker {
    Effect* (*create)();  // a new effect, owned by the caller
    // The show starts over: what the scene keeps for the whole run put back
    // as loading left it.
    void (*rewind)(Effect& scene);
};

struct MakeSceneMakers {
    using Made = SceneMaker;
    template <typename E>
    constexpr SceneMaker make() const
    {
        return {[]() -> Effect* { return new E; }, [](Effect& scene) { static_cast<E&>(scene).rewind(); }};
    }
};
constexpr auto SceneMakers = sceneRows(MakeSceneMakers{});
