// The picture of a finished frame, kept while the viewer is paused and
// drawn again on each pass of the paused loop, so that the window shows
// the same frame however often it is redrawn.
#pragma once

#include <cstdint>
#include <vector>

class HeldFrame {
public:
    // Reads the back buffer, width x height pixels from the lower left.
    void keep(int width, int height);
    // Draws the kept picture into the back buffer; nothing before a keep.
    // The GL state is put back as it was.
    void show() const;
    void forget() { rgb_.clear(); }
    bool empty() const { return rgb_.empty(); }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgb_;  // bottom row first, as GL reads it
};
