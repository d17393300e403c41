// The demo's music, "data/beq2.it": fourteen orders of 128 rows in A minor
// at 128 BPM (speed 6, tempo 128), arranged around the scene changes of the
// demo. Depends on sound_bank and it_writer.
#pragma once

#include "tools/itwriter/it_writer.h"

#include <array>

namespace music {

constexpr int songOrders = 14;
constexpr int patternRows = 128;
constexpr int songSpeed = 6;
constexpr int songTempo = 128;

// Rows within each 64 on which the visuals fire; the snare and clap hit here.
constexpr std::array<int, 12> accentRows = {4, 12, 20, 26, 29, 36, 44, 52, 56, 59, 62, 63};

// The channels of the snare and the clap, the drums that carry the accents.
constexpr std::array<int, 2> accentChannels = {1, 2};

// The whole song, samples included.
it::Module composeSong();

}  // namespace music
