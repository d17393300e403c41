// The viewer's keys in real time: Space, Left, Right, Home and L become
// commands for the driver, queued in the order pressed; Tab shows or hides
// the overlay, and the window, sound and screenshot keys are the
// platform's own, taken as actions.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/platform_types.h"

// What the platform does itself for a key.
enum class ViewerAction {
    None,
    FullScreen,  // F, Alt+Enter: full screen or back to the window
    Quit,        // Q: as Escape
    Mute,        // M: mute or unmute
    VolumeUp,    // +
    VolumeDown,  // -
    Screenshot,  // S, F12: the picture as drawn into a file
};

class ViewerKeys {
public:
    // A key the window took (an SDL key code; 0: none), Alt held or not.
    // The platform's own keys come back as their action.
    ViewerAction press(int key, bool alt = false);
    ViewerCommand take();
    bool overlayShown() const { return overlay_; }

private:
    static constexpr size_t MaxQueued = 16;
    std::deque<ViewerCommand> queued_;
    bool overlay_ = false;
};
