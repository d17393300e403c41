// The display probe: each display's own SDL video driver started and ended
// again. Depends on SDL2.
#include "platform/display_probe.h"

#include <SDL.h>

#include <utility>

namespace {

bool isSet(const char* variable)
{
    const char* value = SDL_getenv(variable);
    return value && *value;
}

}  // namespace

bool displayReachable()
{
    if (isSet("SDL_VIDEODRIVER")) return true;
    // Each display by its own driver alone: SDL's own search would end on
    // its offscreen driver, and its Wayland try would print a warning of
    // its own where no Wayland display was asked for.
    for (const auto& [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
        if (!isSet(variable) || SDL_VideoInit(driver) != 0) continue;
        SDL_VideoQuit();
        return true;
    }
    return false;
}
