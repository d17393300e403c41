// The C runtime's generator written out again, so that tests replay the
// demo's random draws without trusting the generator under test.
#pragma once

#include <cmath>
#include <cstdint>

struct ReferenceRandom {
    uint32_t state;

    int next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fff);
    }
    // A draw read as an angle in radians, through its sine.
    float sine() { return static_cast<float>(std::sin(static_cast<double>(next()))); }
};
