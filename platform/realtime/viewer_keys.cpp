// Depends on SDL2 (the key codes).
#include "platform/realtime/viewer_keys.h"

#include <SDL.h>

namespace {

// Sorts each key press into one of two routes: playback keys wait in a queue as commands until
// take hands them to the driver, while the remaining keys come back at once as an action for the
// platform to carry out. press tries the playback keys first and passes what is left to actionOf,
// so one key never does both. Tab takes neither route and just flips the overlay flag.
ViewerAction actionOf(int key, bool alt)
{
    switch (key) {
    case SDLK_f: return ViewerAction::FullScreen;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return alt ? ViewerAction::FullScreen : ViewerAction::None;
    case SDLK_q: return ViewerAction::Quit;
    case SDLK_m: return ViewerAction::Mute;
    // '=' is the unshifted '+' on most layouts.
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: return ViewerAction::VolumeUp;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return ViewerAction::VolumeDown;
    case SDLK_s:
    case SDLK_F12: return ViewerAction::Screenshot;
    default: return ViewerAction::None;
    }
}

}  // namespace

ViewerAction ViewerKeys::press(int key, bool alt)
{
    ViewerCommand command = ViewerCommand::None;
    switch (key) {
    case SDLK_SPACE: command = ViewerCommand::Pause; break;
    case SDLK_LEFT: command = ViewerCommand::PreviousOrder; break;
    case SDLK_RIGHT: command = ViewerCommand::NextOrder; break;
    case SDLK_HOME: command = ViewerCommand::Restart; break;
    case SDLK_l: command = ViewerCommand::LoopScene; break;
    case SDLK_TAB: overlay_ = !overlay_; return ViewerAction::None;
    default: return actionOf(key, alt);
    }
    // A key held down or hammered on while frames are slow must not pile up.
    if (queued_.size() < MaxQueued) queued_.push_back(command);
    return ViewerAction::None;
}

ViewerCommand ViewerKeys::take()
{
    // An empty queue gives None, so the caller can poll without asking first.
    if (queued_.empty()) return ViewerCommand::None;
    const ViewerCommand command = queued_.front();
    queued_.pop_front();
    return command;
}
