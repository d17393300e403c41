// The demo's music as the demo plays it: a module rendered once through the
// platform's module decoder, with the frame on which each row starts.
// Depends on platform/music_module.h and tools/musicgen/music_analysis.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/musicgen/music_analysis.h"

struct ShowRow {
    int order, row;
    size_t frame;  // first frame of the row, to 16 frames
};

struct ShowAudio {
    music::StereoAudio audio;
    std::vector<ShowRow> rows;  // in playing order, the first pass only
    int orders = 0;             // of the module
    int rowsPerOrder = 0;       // the most rows any order played
    std::string problem;        // empty when the module rendered
};

// One pass through the song at `rate`, up to where it starts over.
ShowAudio renderShowAudio(const char* path, int rate);
