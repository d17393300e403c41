// The demo's music, "data/beq2.it": fourteen orders of 128 rows in A minor
// at 128 BPM (speed 6, tempo 128), arranged around the scene changes of the
// demo. Depends on sound_bank, it_writer and the scenes' sync tables.
#pragma once

#include "effects/boy_surface_sync.h"
#include "tools/itwriter/it_writer.h"

#include <array>
#include <iterator>

namespace music {

constexpr int songOrders = 14;
constexpr int patternRows = 128;
constexpr int songSpeed = 6;
constexpr int songTempo = 128;

// Rows within each 64 on which the visuals fire, as the Boy's surface lists
// them for its first half; the snare and clap hit here.
constexpr std::array<int, 12> accentRows = [] {
    std::array<int, 12> rows{};
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = boySurfaceSync::AccentRows[i];
    return rows;
}();
static_assert([] {
    for (size_t i = 0; i < accentRows.size(); ++i)
        if (boySurfaceSync::AccentRows[i + accentRows.size()] != accentRows[i] + 64) return false;
    return std::size(boySurfaceSync::AccentRows) == 2 * accentRows.size();
}(), "the accent rows repeat every 64 rows");

// The channels of the snare and the clap, the drums that carry the accents.
constexpr std::array<int, 2> accentChannels = {1, 2};

// The whole song, samples included.
it::Module composeSong();

}  // namespace music
