// Palette-driven backdrop, emblem, glowing lettering and sphere maps.
#include "style.h"

#include <cmath>

#include "noise.h"

namespace art {

// Computes the night backdrop colour for one pixel, draws the emblem and gradient lettering onto a
// canvas, and renders an environment as a mirrored ball. The two painters work alike: a blurred
// copy of the mask goes down first as a glow, then the sharp mask over it with a vertical
// gradient. paintEmblem builds its mask from sdEmblem, while paintGlowing takes one from the
// caller. sphereMap asks its callback for a colour per direction and averages the samples.
Rgba nightBackdrop(float x, float y, float w, float h, uint32_t seed, Vec2 warmGlow, Vec2 coldGlow)
{
    // Both axes are divided by the height, so the noise is not stretched on a wide picture.
    float u = x / h, v = y / h;
    Rgba c = mix(palette::ink, palette::night, clamp01(v * 0.9f));
    // Domain-warped haze drifting across the screen.
    float wx = fbm(u * 1.7f, v * 1.7f, 4, seed);
    float wy = fbm(u * 1.7f + 5.2f, v * 1.7f + 1.3f, 4, seed + 1);
    float haze = fbm(u * 2.4f + 1.6f * wx, v * 2.4f + 1.6f * wy, 6, seed + 2);
    haze = smoothstep(-0.15f, 0.75f, haze);
    float dc = length(Vec2{x, y} - coldGlow) / h, dw = length(Vec2{x, y} - warmGlow) / h;
    // The warm glow is the tighter one: half a picture height away, cold is still about 0.29 and
    // warm about 0.11.
    float cold = std::exp(-dc * dc * 5.0f), warm = std::exp(-dw * dw * 9.0f);
    c = mix(c, palette::deep, haze * (0.35f + 0.5f * cold));
    c = mix(c, palette::steel, haze * haze * cold * 0.35f);
    c.r += palette::cyan.r * cold * 0.10f;
    c.g += palette::cyan.g * cold * 0.10f;
    c.b += palette::cyan.b * cold * 0.10f;
    c.r += palette::amber.r * warm * (0.10f + 0.12f * haze);
    c.g += palette::amber.g * warm * (0.10f + 0.12f * haze);
    c.b += palette::amber.b * warm * (0.10f + 0.12f * haze);
    // Fine dust: sparse bright specks.
    float speck = hashUnit(static_cast<int>(x), static_cast<int>(y), seed + 9);
    // The division maps the span from 0.9985 to 1 onto 0 to 1, so the brightest specks gain the
    // most, and more so in thick haze.
    if (speck > 0.9985f) c = mix(c, palette::ice, 0.25f + 0.5f * (speck - 0.9985f) / 0.0015f * haze);
    float dx = x / w - 0.5f, dy = y / h - 0.5f;
    // In a corner dx and dy are both 0.5 in size, which leaves a brightness of 0.395.
    float vignette = 1.0f - 0.55f * (dx * dx + dy * dy) * 2.2f;
    return scaled(c, clamp01(vignette));
}

float sdEmblem(Vec2 p, Vec2 c, float r)
{
    // The parts below are laid out for radius 1, and the final product with r turns the distance
    // back into pixels.
    Vec2 q = (p - c) * (1.0f / r);
    // Broken ring: a gap at the bottom where the stem of the T runs out.
    float ring = sdRing(q, {0, 0}, 0.84f, 0.085f);
    float gap = sdBox(q, {0, 0.85f}, {0.2f, 0.25f});
    // Taking the max with the negated gap cuts it out of the ring. This must come before the min
    // that joins the parts, or the stem would be cut as well.
    ring = std::max(ring, -gap);
    float bar = sdBox(q, {0, -0.34f}, {0.52f, 0.1f}, 0.02f);
    // The stem tapers to a point below the ring's gap.
    float stem = sdPolygon(q, {{-0.11f, -0.3f}, {0.11f, -0.3f}, {0.05f, 0.8f}, {0.0f, 1.02f}, {-0.05f, 0.8f}});
    float dots = std::min(sdCircle(q, {-0.4f, 0.12f}, 0.09f), sdCircle(q, {0.4f, 0.12f}, 0.09f));
    return std::min(std::min(ring, bar), std::min(stem, dots)) * r;
}

void paintEmblem(Canvas& c, Vec2 centre, float radius, float glowRadius, float glowOpacity)
{
    Mask e(c.width(), c.height());
    // The stem's tip lies at 1.02 radii, beyond the nominal radius, so the box reaches 1.1 radii
    // plus 2 pixels for the soft edge.
    int reach = static_cast<int>(radius * 1.1f) + 2;
    fillShape(e, [&](Vec2 p) { return sdEmblem(p, centre, radius); },
              {static_cast<int>(centre.x) - reach, static_cast<int>(centre.y) - reach, static_cast<int>(centre.x) + reach,
               static_cast<int>(centre.y) + reach});
    if (glowOpacity > 0) {
        // The blur changes its mask in place, so it gets a copy and e stays sharp for the emblem
        // itself.
        Mask halo = e;
        blur(halo, glowRadius);
        c.paint(halo, palette::amber, glowOpacity);
    }
    float top = centre.y - radius;
    c.paint(e, [&](float, float y) { return mix(palette::amber, palette::ember, clamp01((y - top) / (2 * radius))); });
}

void paintGlowing(Canvas& c, const Mask& letters, Rgba top, Rgba bottom, float y0, float y1, Rgba glow,
                  float glowRadius, float glowOpacity)
{
    if (glowOpacity > 0) {
        Mask g = letters;
        blur(g, glowRadius);
        c.paint(g, glow, glowOpacity);
    }
    // y0 and y1 must differ, as their difference is the divisor; rows outside them take the nearer
    // end colour.
    c.paint(letters, [&](float, float y) { return mix(top, bottom, clamp01((y - y0) / (y1 - y0))); });
}

Vec3 normalized(Vec3 v)
{
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction, so it becomes the one towards the viewer instead of a
    // division by zero.
    return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : Vec3{0, 0, 1};
}

float dot3(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Canvas sphereMap(int size, const std::function<Rgba(Vec3)>& environment, int samples)
{
    Canvas out(size, size);
    // Rows may run at the same time, so environment must not change shared state without its own
    // locking.
    parallelRows(size, [&](int py) {
        for (int px = 0; px < size; ++px) {
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    float u = ((px + (sx + 0.5f) / samples) / size) * 2 - 1;
                    // Rows run downwards but y points up, hence the flip.
                    float v = 1 - ((py + (sy + 0.5f) / samples) / size) * 2;
                    float r2 = u * u + v * v;
                    if (r2 > 1.0f) {
                        // Beyond the ball: the backdrop, the colour of the
                        // view straight past its rim.
                        Rgba e = environment(normalized({u, v, 0}));
                        sum = {sum.r + e.r, sum.g + e.g, sum.b + e.b, 0};
                        continue;
                    }
                    float nz = std::sqrt(1 - r2);
                    // The viewer looks down -z; the ray bounces off normal (u, v, nz).
                    Vec3 dir{2 * nz * u, 2 * nz * v, 2 * nz * nz - 1};
                    Rgba e = environment(normalized(dir));
                    sum = {sum.r + e.r, sum.g + e.g, sum.b + e.b, 0};
                }
            // samples must be at least 1, since its square divides the sum.
            float k = 1.0f / static_cast<float>(samples * samples);
            out.at(px, py) = {sum.r * k, sum.g * k, sum.b * k, 1};
        }
    });
    return out;
}

}  // namespace art
