// The plain types platform.h lends the parts of the platform and the demo:
// the box of skipped frames, the viewer's commands and status, and the file
// callbacks the module is read through. No calls: a part that needs only a
// type includes this, not the interface.
#pragma once

#include <cstdint>

// Wrap-safe difference of two appTime readings.
constexpr uint32_t appTimeBetween(uint32_t earlier, uint32_t later) { return later - earlier; }

// A rectangle of window pixels, origin at the lower left as GL counts them.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelBox&) const = default;
};

enum class ViewerCommand {
    None,
    Pause,          // Space: pause or resume
    PreviousOrder,  // Left: to the start of the previous order
    NextOrder,      // Right: to the start of the next order
    Restart,        // Home: the show from its start
    LoopScene,      // L: loop the scene on screen, or stop looping it
};
// Tab shows and hides the overlay (order, row, scene, frame time), which the
// platform draws over each finished frame; never into a capture.

// What the overlay tells, set by the driver each frame.
struct ViewerStatus {
    int order = -1, row = -1;
    const char* scene = "";
    bool paused = false, loopScene = false, loopShow = false;
    int skipToOrder = -1, skipToRow = -1;  // where skipped frames are going
};

// File callbacks through which musicLoadSong reads the module; with any of
// them null, plain files.
using MusicOpenCallback = void* (*)(const char* name);                            // null: cannot open
using MusicCloseCallback = void (*)(void* handle);
using MusicReadCallback = int (*)(void* buffer, int size, void* handle);          // bytes read
using MusicSeekCallback = int (*)(void* handle, int position, signed char mode);  // 0 set, 1 cur, 2 end
using MusicTellCallback = int (*)(void* handle);
using MusicOriginCallback = const char* (*)(void* handle);
using MusicRefusedCallback = bool (*)(const char* name);
