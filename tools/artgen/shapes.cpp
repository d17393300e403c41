// Signed distance shapes and their antialiased rendering into masks.
#include "shapes.h"

#include <algorithm>
#include <cmath>

namespace art {

// Measures how far a point lies from an outline and turns that distance into mask coverage.
// Distances are below zero inside a shape, so callers can join shapes with min and cut them with
// max. fillShape samples an Sdf at the centre of each pixel in its box, passes the result through
// coverage and keeps the larger of the old and new mask values.
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

Vec2 rotated(Vec2 p, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

float sdCircle(Vec2 p, Vec2 c, float r) { return length(p - c) - r; }

float sdRing(Vec2 p, Vec2 c, float r, float halfWidth) { return std::fabs(length(p - c) - r) - halfWidth; }

float sdBox(Vec2 p, Vec2 c, Vec2 half, float corner)
{
    // The box is shrunk by corner here and grown back at the end, so rounding leaves its size
    // alone: with half.x 10 and corner 2, a point 10 out along x gives qx 2 and distance 0.
    float qx = std::fabs(p.x - c.x) - half.x + corner, qy = std::fabs(p.y - c.y) - half.y + corner;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - corner;
}

float sdSegment(Vec2 p, Vec2 a, Vec2 b, float halfWidth)
{
    Vec2 pa = p - a, ba = b - a;
    float len2 = dot(ba, ba);
    float h = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
    return length(pa - ba * h) - halfWidth;
}

float sdPolygon(Vec2 p, const std::vector<Vec2>& v)
{
    float d = dot(p - v[0], p - v[0]);
    bool inside = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        Vec2 e = v[j] - v[i], w = p - v[i];
        float h = std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
        Vec2 b = w - e * h;
        d = std::min(d, dot(b, b));
        // The half-open test on y counts a vertex shared by two edges once, which keeps the inside
        // flips right.
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) inside = !inside;
    }
    return (inside ? -1.0f : 1.0f) * std::sqrt(d);
}

float sdEllipse(Vec2 p, Vec2 c, Vec2 radii)
{
    // Distance in the unit-circle space, scaled back by the gradient length.
    float qx = (p.x - c.x) / radii.x, qy = (p.y - c.y) / radii.y;
    float k0 = std::sqrt(qx * qx + qy * qy);
    float gx = qx / radii.x, gy = qy / radii.y;
    float k1 = std::sqrt(gx * gx + gy * gy);
    // At the centre both k0 and k1 are 0, so the quotient below would be undefined.
    if (k1 < 1e-6f) return -std::min(radii.x, radii.y);
    return k0 * (k0 - 1.0f) / k1;
}

float sdDashedRing(Vec2 p, Vec2 c, float r, int dashes, float duty, float halfWidth)
{
    Vec2 d = p - c;
    float step = 6.2831853f / dashes;
    float a = std::atan2(d.y, d.x) + 3.14159265f;
    // Phase is the angle from the middle of its step, so a dash is lit symmetrically: 48 dashes at
    // duty 0.55 and r 170 reach about 6.1 pixels each way.
    float phase = a - std::floor(a / step) * step - step * 0.5f;
    float along = (std::fabs(phase) - step * duty * 0.5f) * r;
    return std::max(std::fabs(length(d) - r) - halfWidth, along);
}

float sdArc(Vec2 p, Vec2 c, float r, float a0, float a1, float halfWidth)
{
    Vec2 d = p - c;
    float ang = std::atan2(d.y, d.x);
    auto wrapTo = [](float a, float from) {
        while (a < from) a += 6.2831853f;
        while (a >= from + 6.2831853f) a -= 6.2831853f;
        return a;
    };
    // Wrapped into the turn that starts at a0, the angle needs one comparison with a1, which must
    // not be below a0.
    float rel = wrapTo(ang, a0);
    if (rel <= a1) return std::fabs(length(d) - r) - halfWidth;
    Vec2 e0 = c + Vec2{std::cos(a0), std::sin(a0)} * r, e1 = c + Vec2{std::cos(a1), std::sin(a1)} * r;
    return std::min(length(p - e0), length(p - e1)) - halfWidth;
}

float coverage(float d, float aa) { return std::clamp(0.5f - d / aa, 0.0f, 1.0f); }

void fillShape(Mask& m, const Sdf& sdf, Box box, float aa)
{
    // This test comes before the clamping, so a box emptied only by clamping does not become the
    // whole mask.
    if (box.x1 <= box.x0 || box.y1 <= box.y0) box = {0, 0, m.width(), m.height()};
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min(box.x1, m.width());
    box.y1 = std::min(box.y1, m.height());
    auto row = [&](int y) {
        for (int x = box.x0; x < box.x1; ++x) {
            float c = coverage(sdf({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}), aa);
            if (c > m.at(x, y)) m.at(x, y) = c;
        }
    };
    // Large shapes are shared out by rows; small ones are not worth a thread.
    if ((box.x1 - box.x0) * (box.y1 - box.y0) > 40000) {
        // Each row writes its own pixels, so no lock is needed, but sdf must bear being called
        // from several threads at once.
        parallelRows(box.y1 - box.y0, [&](int r) { row(box.y0 + r); });
    } else {
        for (int y = box.y0; y < box.y1; ++y) row(y);
    }
}

}  // namespace art
