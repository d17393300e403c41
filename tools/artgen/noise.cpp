// Seeded generator, hashing, gradient noise, fBm and Worley cells.
#include "noise.h"

#include <cmath>

namespace art {

// Supplies repeatable randomness in two forms: a generator whose state advances with each draw,
// and functions of position and seed that keep no state. The noise functions all rest on hash,
// which gives each lattice cell or corner its value. gradientNoise blends four corner values, fbm
// and ridged add up octaves of it, and worley scatters one point per cell. Changing a hash
// constant or seed offset changes every texture built on it.
uint32_t Rng::next()
{
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

// A float holds 24 bits exactly, so the low 8 are dropped; the largest result is 16777215 /
// 16777216, and rounding can't reach 1.
float Rng::unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
float Rng::range(float a, float b) { return a + (b - a) * unit(); }
// n must be above zero, as it is the divisor.
int Rng::below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

uint32_t hash(int x, int y, uint32_t seed)
{
    uint32_t h = seed * 0x27d4eb2du ^ static_cast<uint32_t>(x) * 0x85ebca6bu ^ static_cast<uint32_t>(y) * 0xc2b2ae35u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

float hashUnit(int x, int y, uint32_t seed) { return static_cast<float>(hash(x, y, seed) >> 8) / 16777216.0f; }

namespace {

int wrap(int v, int period)
{
    // The remainder keeps the sign of v in C++, so negatives are lifted: wrap(-1, 8) gives 7. A
    // period of 0 or less turns wrapping off.
    if (period <= 0) return v;
    v %= period;
    return v < 0 ? v + period : v;
}

// 256 unit gradients evenly round the circle, looked up by hash.
struct GradientTable {
    float x[256], y[256];
    GradientTable()
    {
        for (int i = 0; i < 256; ++i) {
            x[i] = static_cast<float>(std::cos(i * 6.283185307179586 / 256));
            y[i] = static_cast<float>(std::sin(i * 6.283185307179586 / 256));
        }
    }
};
const GradientTable gradients;

// The top 8 bits of the hash pick the corner's gradient; (dx, dy) runs from that corner to the
// sample point.
float grad(int ix, int iy, float dx, float dy, uint32_t seed, int period)
{
    uint32_t k = hash(wrap(ix, period), wrap(iy, period), seed) >> 24;
    return gradients.x[k] * dx + gradients.y[k] * dy;
}

// Slope and curvature are zero at 0 and 1, which hides the seams between cells.
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

float gradientNoise(float x, float y, uint32_t seed, int period)
{
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float fx = x - ix, fy = y - iy;
    float n00 = grad(ix, iy, fx, fy, seed, period), n10 = grad(ix + 1, iy, fx - 1, fy, seed, period);
    float n01 = grad(ix, iy + 1, fx, fy - 1, seed, period), n11 = grad(ix + 1, iy + 1, fx - 1, fy - 1, seed, period);
    float u = fade(fx), v = fade(fy);
    float a = n00 + (n10 - n00) * u, b = n01 + (n11 - n01) * u;
    // At a cell's centre each corner gives at most 0.7071, so the square root of 2 brings the peak
    // to 1.
    return (a + (b - a) * v) * 1.41421356f;
}

float fbm(float x, float y, int octaves, uint32_t seed, int period, float gain)
{
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * gradientNoise(x, y, seed + static_cast<uint32_t>(i) * 1013u, period);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        // The period doubles with the frequency, so each octave still repeats over the same input
        // distance: period 4 becomes 8 lattice cells, each half as wide. octaves must be at least
        // 1, or norm stays 0.
        if (period > 0) period *= 2;
    }
    return sum / norm;
}

float ridged(float x, float y, int octaves, uint32_t seed, int period)
{
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Creases lie where the noise crosses zero, since 1 - |n| peaks there; squaring sharpens
        // them.
        float n = 1.0f - std::fabs(gradientNoise(x, y, seed + static_cast<uint32_t>(i) * 7919u, period));
        sum += amp * n * n;
        norm += amp;
        amp *= 0.5f;
        x *= 2;
        y *= 2;
        if (period > 0) period *= 2;
    }
    return sum / norm;
}

Cells worley(float x, float y, uint32_t seed, int period)
{
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    Cells c{1e9f, 1e9f, 0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int cx = ix + dx, cy = iy + dy;
            // The hash uses the wrapped cell but the position the unwrapped one, so distances stay
            // right across a tile's edge.
            int hx = wrap(cx, period), hy = wrap(cy, period);
            float px = cx + hashUnit(hx, hy, seed), py = cy + hashUnit(hx, hy, seed + 17u);
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < c.f1) {
                c.f2 = c.f1;
                c.f1 = d;
                c.id = hashUnit(hx, hy, seed + 31u);
                c.cx = px;
                c.cy = py;
            } else if (d < c.f2) {
                c.f2 = d;
            }
        }
    return c;
}

}  // namespace art
