// Depends on SDL2 (the event queue).
#include "tests/platform/key_events.h"

#include <SDL.h>

// Only a key-down is queued, with no matching release; viewer keys take the same path as
// characters, and without SDL's event subsystem nothing is sent.
void pressKey(int character, bool alt)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = static_cast<SDL_Keycode>(character);
    event.key.keysym.scancode = character == 27 ? SDL_SCANCODE_ESCAPE : SDL_GetScancodeFromKey(character);
    event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    SDL_PushEvent(&event);
}

bool eventsPending()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    SDL_PumpEvents();
    // With a null buffer SDL only counts the matching events and leaves them queued; the pump
    // beforehand brings in what the system still holds.
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

void pressViewerKey(ViewerKey key)
{
    switch (key) {
    // Arrow keycodes lie beyond the character range but fit the int parameter.
    case ViewerKey::Left: pressKey(SDLK_LEFT); break;
    case ViewerKey::Right: pressKey(SDLK_RIGHT); break;
    case ViewerKey::Home: pressKey(SDLK_HOME); break;
    case ViewerKey::Tab: pressKey(SDLK_TAB); break;
    case ViewerKey::F12: pressKey(SDLK_F12); break;
    }
}
