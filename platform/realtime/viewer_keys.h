// The viewer's keys in real time: Space, Left, Right, Home and L become
// commands for the driver, queued in the order pressed; Tab shows or hides
// the overlay, which is the platform's own.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/platform_types.h"

class ViewerKeys {
public:
    // A key the window took (an SDL key code; 0: none).
    void press(int key);
    ViewerCommand take();
    bool overlayShown() const { return overlay_; }

private:
    static constexpr size_t MaxQueued = 16;
    std::deque<ViewerCommand> queued_;
    bool overlay_ = false;
};
