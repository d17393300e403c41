/*
 * Keeps one 32-bit state private to these functions: a draw advances it, seeding replaces it, and
 * reading leaves it unchanged.
 */
#include "render/random.h"

namespace {
uint32_t randomStateValue = 1;
}

int randomNext()
{
    randomStateValue = randomStateValue * 214013u + 2531011u;
    return static_cast<int>((randomStateValue >> 16) & 0x7fff);
}

float randomUnit() { return static_cast<float>(randomNext()) / static_cast<float>(RandomMax); }

void randomSeed(uint32_t seed) { randomStateValue = seed; }

uint32_t randomState() { return randomStateValue; }
