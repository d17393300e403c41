// The demo's art direction in one place: the palette, the night backdrop
// shared by the flat screens, the maker's emblem and word mark, glowing
// lettering and the mirrored-ball (sphere map) renderer.
// Depends on canvas.h, shapes.h, noise.h, font.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "canvas.h"
#include "font.h"
#include "shapes.h"

namespace art {

namespace palette {
constexpr Rgba ink = hex(0x070b1a);    // near-black navy, the night
constexpr Rgba night = hex(0x101a36);
constexpr Rgba deep = hex(0x1b2d55);
constexpr Rgba steel = hex(0x47688f);
constexpr Rgba cyan = hex(0x45d6e0);
constexpr Rgba ice = hex(0xcaf1fa);
constexpr Rgba amber = hex(0xffab3d);
constexpr Rgba ember = hex(0xec5d2c);
constexpr Rgba bone = hex(0xf6eddd);
constexpr Rgba lilac = hex(0xa98bff);
constexpr Rgba bronze = hex(0xb8773a);
}  // namespace palette

// Deep navy night with cyan haze, a warm glow and a vignette; the screens
// of the title, the loader and the closing card are painted on it.
Rgba nightBackdrop(float x, float y, float w, float h, uint32_t seed, Vec2 warmGlow, Vec2 coldGlow);

// The maker's emblem, a "T" held in a broken ring, centred on c with outer
// radius r; signed distance in pixels.
float sdEmblem(Vec2 p, Vec2 c, float r);

// The emblem in amber running to ember from top to bottom, over a soft glow
// of the given radius and opacity (none when the opacity is 0).
void paintEmblem(Canvas& c, Vec2 centre, float radius, float glowRadius, float glowOpacity);

// Lettering with a vertical two-colour gradient and a soft glow under it.
void paintGlowing(Canvas& c, const Mask& letters, Rgba top, Rgba bottom, float y0, float y1, Rgba glow,
                  float glowRadius, float glowOpacity);

struct Vec3 {
    float x, y, z;
};
Vec3 normalized(Vec3 v);
float dot3(Vec3 a, Vec3 b);

// A picture of a mirrored ball seen from the front, as OpenGL's sphere-map
// texture generation reads it: the environment direction (y up, z towards
// the viewer) reflected at each point of the ball, supersampled. Around the
// ball is the backdrop: the environment seen straight past its rim.
Canvas sphereMap(int size, const std::function<Rgba(Vec3)>& environment, int samples = 3);

}  // namespace art
