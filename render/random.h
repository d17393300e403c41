// The demo's one pseudo-random generator. Every scene draws from it in a
// fixed order, so a run is reproducible frame for frame.
#pragma once

#include <cstdint>

constexpr int RandomMax = 32767;

// The C runtime's linear congruential generator: state = state * 214013 +
// 2531011 (mod 2^32); each draw returns bits 16 to 30 of the new state.
// Seeded once with 1 at program start.
int randomNext();

// A draw divided by RandomMax: 0 to 1, both ends included.
float randomUnit();

// For tests and for starting a capture from the middle of the demo.
void randomSeed(uint32_t seed);
uint32_t randomState();
