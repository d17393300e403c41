// Deterministic randomness for the picture generator: a seeded generator,
// integer hashing, gradient noise, fBm and Worley cells, each with an
// optional period so that textures tile. No dependencies.
#pragma once

#include <cstdint>

namespace art {

// splitmix64: every picture seeds its own, so pictures do not depend on the
// order in which they are made.
class Rng {
public:
    explicit Rng(uint64_t seed) : state(seed) {}
    uint32_t next();
    float unit();                 // [0, 1)
    float range(float a, float b);
    int below(int n);             // [0, n)

private:
    uint64_t state;
};

uint32_t hash(int x, int y, uint32_t seed);
float hashUnit(int x, int y, uint32_t seed);  // [0, 1)

// Gradient noise in about [-1, 1]; period 0 means no wrap, otherwise the
// lattice repeats every `period` units on both axes.
float gradientNoise(float x, float y, uint32_t seed, int period = 0);
// Sum of octaves of gradient noise, normalised to about [-1, 1].
float fbm(float x, float y, int octaves, uint32_t seed, int period = 0, float gain = 0.5f);
// Ridged variant: sharp creases, in [0, 1].
float ridged(float x, float y, int octaves, uint32_t seed, int period = 0);

struct Cells {
    float f1, f2;   // distances to the nearest and second nearest feature point
    float id;       // [0, 1) identity of the nearest cell
    float cx, cy;   // nearest feature point
};
Cells worley(float x, float y, uint32_t seed, int period = 0);

}  // namespace art
