// Signed distance shapes (negative inside, in pixels) and their antialiased
// rendering into coverage masks. Depends on canvas.h.
#pragma once

#include <functional>
#include <vector>

#include "canvas.h"

namespace art {

struct Vec2 {
    float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float dot(Vec2 a, Vec2 b);
float length(Vec2 a);
Vec2 rotated(Vec2 p, float angle);  // counter-clockwise on screen for y down: clockwise

using Sdf = std::function<float(Vec2)>;

float sdCircle(Vec2 p, Vec2 c, float r);
float sdRing(Vec2 p, Vec2 c, float r, float halfWidth);
float sdBox(Vec2 p, Vec2 c, Vec2 half, float corner = 0);
float sdSegment(Vec2 p, Vec2 a, Vec2 b, float halfWidth);
float sdPolygon(Vec2 p, const std::vector<Vec2>& v);
float sdEllipse(Vec2 p, Vec2 c, Vec2 radii);  // approximate, good near the outline
// Ring broken into equal dashes; duty is the lit share of each step.
float sdDashedRing(Vec2 p, Vec2 c, float r, int dashes, float duty, float halfWidth);
// Arc of the circle (c, r) from angle a0 to a1 (radians, y down), stroked.
float sdArc(Vec2 p, Vec2 c, float r, float a0, float a1, float halfWidth);

struct Box {
    int x0, y0, x1, y1;  // pixel range, end exclusive
};

// Coverage of the shape, combined into the mask by max, inside the box
// (whole mask when the box is empty). aa is the edge softness in pixels.
void fillShape(Mask& m, const Sdf& sdf, Box box = {0, 0, 0, 0}, float aa = 1.0f);
// Coverage of a shape whose distance is an exact SDF: 0.5 - d / aa, clamped.
float coverage(float d, float aa = 1.0f);

}  // namespace art
