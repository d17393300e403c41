// Color: four floats r, g, b, a from 0 to 1.
#pragma once

struct PackStream;

struct Color {
    float r = 0, g = 0, b = 0, a = 0;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    void set(float r_, float g_, float b_, float a_) { r = r_; g = g_; b = b_; a = a_; }
    // Reads 16 bytes: four little-endian IEEE singles in the order r, g, b, a.
    // Returns false (and leaves the colour as it was) on a short read.
    bool read(PackStream* stream);

    const float* data() const { return &r; }
    constexpr bool operator==(const Color&) const = default;
};
static_assert(sizeof(Color) == 16);
