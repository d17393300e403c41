// Depends on SDL2 (the key codes).
#include "platform/realtime/viewer_keys.h"

#include <SDL.h>

void ViewerKeys::press(int key)
{
    ViewerCommand command = ViewerCommand::None;
    switch (key) {
    case SDLK_SPACE: command = ViewerCommand::Pause; break;
    case SDLK_LEFT: command = ViewerCommand::PreviousOrder; break;
    case SDLK_RIGHT: command = ViewerCommand::NextOrder; break;
    case SDLK_HOME: command = ViewerCommand::Restart; break;
    case SDLK_l: command = ViewerCommand::LoopScene; break;
    case SDLK_TAB: overlay_ = !overlay_; return;
    default: return;
    }
    // A key held down or hammered on while frames are slow must not pile up.
    if (queued_.size() < MaxQueued) queued_.push_back(command);
}

ViewerCommand ViewerKeys::take()
{
    if (queued_.empty()) return ViewerCommand::None;
    const ViewerCommand command = queued_.front();
    queued_.pop_front();
    return command;
}
