// Playing the show up to a later position with its frames skipped (see
// appSkipFrames), so that everything the first frame shown there inherits
// is what the whole show has: a run from --from, and the viewer's jumps
// ahead. The scenes before the one that holds the position rasterise
// nothing at all, since nothing they draw outlives them. That scene
// rasterises only the area it copies into its textures, from the top of
// each frame up to each copy (the copy clears the frame; what the scene
// draws after it goes to the screen, not into a texture), so that its
// insets, echoes and halo are the whole show's.
#pragma once

#include <array>

#include "platform/platform.h"
#include "shell/demo_driver.h"
#include "shell/scene_table.h"

// What each scene table entry's effect copies from its frames into textures.
using CaptureAreas = std::array<PixelBox, SceneTableSize>;

class SkipAhead {
public:
    SkipAhead(const SceneTable& table, const CaptureAreas& areas);
    ~SkipAhead();
    SkipAhead(const SkipAhead&) = delete;
    SkipAhead& operator=(const SkipAhead&) = delete;

    // Skips from the frame being drawn until the first at or past `target`.
    void to(SongPosition target);
    // Shows frames again at once, wherever the music is.
    void cancel();
    bool active() const { return active_; }
    SongPosition target() const { return target_; }

    // Before the frame at (order, row) is drawn, with `entry` on screen.
    void beforeFrame(int order, int row, int entry);

private:
    static void captureSeen(bool begins);

    const SceneTable& table_;
    CaptureAreas areas_;
    bool active_ = false;
    SongPosition target_;
    int entry_ = 0;  // the entry on screen at target_, when the orders play in sequence
    bool inScene_ = false;
};
