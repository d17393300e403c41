// The metaball tunnel and the tunnel flight: the organic tube texture, the
// ocean-and-sky mirrored ball, the dial overlay and the light streaks.
#include <cmath>
#include <cstdio>

#include "noise.h"
#include "pictures.h"
#include "style.h"

namespace art {

namespace {

using namespace palette;

// Tissue of swollen steel-blue cells parted by ivory membranes, with copper
// nuclei, pores and a few amber veins; tiles on both axes. The metaball
// tube reads it flat across its cross-section (its walls take the outer
// ring), the finale's ball as a sphere map over saturated yellow: blue and
// ivory with copper stand off that yellow as ink on it does, and sit with
// the night blues of the closing card after it. A soft ivory gloss up to
// the left of the middle is the ball's lacquer; the tube sees it only on
// its bars.
Canvas tubeTissue()
{
    constexpr int n = 512;
    constexpr int cells = 6;
    Mask height(n, n), membrane(n, n), cellId(n, n), pores(n, n), veins(n, n), centre(n, n);
    parallelRows(n, [&](int y) {
        for (int x = 0; x < n; ++x) {
            float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
            float wu = u + 0.07f * fbm(u * 3, v * 3, 4, 11, 3), wv = v + 0.07f * fbm(u * 3 + 3, v * 3 + 7, 4, 12, 3);
            Cells c = worley(wu * cells, wv * cells, 21, cells);
            float edge = c.f2 - c.f1;
            Cells p = worley(u * 36, v * 36, 23, 36);
            float pore = (1 - smoothstep(0.03f, 0.10f, p.f1)) * (p.id > 0.6f ? 1.0f : 0.0f);
            float vein = std::pow(ridged(wu * 4, wv * 4, 4, 27, 4), 5.0f);
            // Round, swollen cells with a nucleus off their centre.
            float dome = 0.5f * std::sqrt(clamp01(edge * 2.6f)) + 0.5f * (1 - c.f1 * c.f1);
            float nucleus = 1 - smoothstep(0.10f, 0.17f, c.f1);
            height.at(x, y) = dome * 0.8f + nucleus * 0.12f - pore * 0.05f + 0.06f * fbm(u * 12, v * 12, 4, 29, 12);
            centre.at(x, y) = nucleus;
            membrane.at(x, y) = 1 - smoothstep(0.0f, 0.16f, edge);
            cellId.at(x, y) = c.id;
            pores.at(x, y) = pore;
            veins.at(x, y) = vein;
        }
    });
    blurWrapped(height, 2.5f);
    Canvas out(n, n);
    Vec3 light = normalized({-0.5f, 0.6f, 0.65f});
    Vec3 halfway = normalized({light.x, light.y, light.z + 1});
    parallelRows(n, [&](int y) {
        for (int x = 0; x < n; ++x) {
            auto h = [&](int xx, int yy) { return height.at((xx + n) % n, (yy + n) % n); };
            float dx = (h(x + 1, y) - h(x - 1, y)) * 22, dy = (h(x, y + 1) - h(x, y - 1)) * 22;
            Vec3 nrm = normalized({-dx, dy, 1});
            float diff = clamp01(dot3(nrm, light));
            float spec = std::pow(clamp01(dot3(halfway, nrm)), 40.0f);
            float id = cellId.at(x, y);
            // Blue cells, paler where they swell, copper at their hearts.
            // Deeper towards the middle, which the ball shows face on and
            // the tube on its bars, paler out where the tube's walls are.
            const float ru = (x + 0.5f) / n - 0.5f, rv = (y + 0.5f) / n - 0.5f;
            const float outer = smoothstep(0.2f, 0.42f, std::sqrt(ru * ru + rv * rv));
            Rgba flesh = mix(mix(deep, steel, 0.3f + 0.6f * id), mix(steel, hex(0x7fa6d6), 0.2f + 0.7f * id), outer);
            flesh = mix(flesh, mix(hex(0x9dbbe0), hex(0xc4dcf2), outer), (0.4f + 0.05f * outer) * height.at(x, y));
            flesh = mix(flesh, bronze, 0.75f * centre.at(x, y));
            Rgba c = mix(flesh, bone, membrane.at(x, y) * 0.85f);
            c = mix(c, deep, pores.at(x, y) * 0.55f);
            c = scaled(c, 0.6f + 0.55f * diff);
            // Capillaries glow amber where they cross the membranes.
            c = mix(c, amber, veins.at(x, y) * (0.2f + 0.45f * membrane.at(x, y)));
            const float gu = (x + 0.5f) / n - 0.36f, gv = (y + 0.5f) / n - 0.32f;
            c = mix(c, bone, 0.4f * std::exp(-(gu * gu + gv * gv) / 0.012f));
            c.r += spec * 0.42f;
            c.g += spec * 0.42f;
            c.b += spec * 0.40f;
            out.at(x, y) = withAlpha(c, 1);
        }
    });
    return out;
}

Rgba skyColour(Vec3 d)
{
    const Rgba horizon = hex(0xc5d2e1), zenith = hex(0x1d4a86);
    float t = std::pow(clamp01(d.y), 0.55f);
    Rgba c = mix(horizon, zenith, t);
    if (d.y > 0.01f) {
        float cx = d.x / d.y, cz = d.z / d.y;
        float cloud = fbm(cx * 0.35f, cz * 0.35f, 6, 301);
        cloud = smoothstep(0.05f, 0.55f, cloud) * smoothstep(0.02f, 0.25f, d.y);
        float shade = 0.5f + 0.5f * fbm(cx * 0.35f + 0.08f, cz * 0.35f + 0.08f, 4, 301);
        c = mix(c, mix(steel, bone, shade), cloud * 0.85f);
    }
    return c;
}

const Vec3 sunDirection = normalized({-0.55f, 0.32f, 0.62f});

Rgba oceanEnvironment(Vec3 d)
{
    const Rgba haze = hex(0xc5d2e1);
    Rgba c;
    if (d.y >= 0) {
        c = skyColour(d);
        float s = dot3(d, sunDirection);
        float disc = smoothstep(0.9985f, 0.9993f, s);
        float glow = std::pow(clamp01(s), 60.0f) * 0.6f + std::pow(clamp01(s), 8.0f) * 0.25f;
        c = mix(c, hex(0xfff6e0), disc);
        c.r += amber.r * glow;
        c.g += amber.g * glow * 0.85f;
        c.b += amber.b * glow * 0.6f;
    } else {
        float depth = -d.y;
        float px = d.x / depth, pz = d.z / depth;
        // Waves: tilt the surface normal by the slope of stretched noise.
        float e = 0.02f;
        float w0 = fbm(px * 0.8f, pz * 2.4f, 5, 307);
        float wx = (fbm((px + e) * 0.8f, pz * 2.4f, 5, 307) - w0) / e;
        float wz = (fbm(px * 0.8f, (pz + e) * 2.4f, 5, 307) - w0) / e;
        Vec3 n = normalized({-wx * 0.05f, 1, -wz * 0.05f});
        Vec3 r = {d.x - 2 * dot3(d, n) * n.x, d.y - 2 * dot3(d, n) * n.y, d.z - 2 * dot3(d, n) * n.z};
        r.y = std::fabs(r.y);
        float fres = 0.06f + 0.94f * std::pow(1 - clamp01(depth), 5.0f);
        Rgba sea = mix(hex(0x3d6a88), hex(0x08263f), std::pow(depth, 0.45f));
        c = mix(sea, skyColour(r), fres * 0.9f);
        float glint = std::pow(clamp01(dot3(normalized(r), sunDirection)), 300.0f);
        c.r += glint * 1.2f;
        c.g += glint * 1.1f;
        c.b += glint * 0.9f;
    }
    float band = std::exp(-std::pow(d.y / 0.045f, 2.0f));
    return withAlpha(mix(c, haze, band * 0.75f), 1);
}

// Mother of pearl, by the direction round the ball's edge (angle 0 to the
// right, counter-clockwise as the picture is seen) and the depth into the
// band (0 at the edge, 1 at its inner side): gold above, coral to the right,
// violet below, jade to the left, with fine growth lines, and colours that
// run darker and turn as the band goes in, like a thin film.
Rgba nacre(float angle, float depth)
{
    const Rgba keys[] = {mix(ember, amber, 0.3f), mix(amber, bone, 0.15f), hex(0x52e0b4), hex(0xc47cff)};
    const float turn = angle / (0.5f * 3.14159265f) - 0.6f * depth;  // a quarter turn per key
    const float at = turn - 4 * std::floor(turn / 4);
    const int k = static_cast<int>(at) % 4;
    const float blend = smoothstep(0, 1, at - std::floor(at));
    Rgba c = mix(keys[k], keys[(k + 1) % 4], blend);
    c = scaled(c, (0.9f + 0.1f * std::cos(44 * angle)) * (1 - 0.35f * depth));
    return withAlpha(mix(c, bone, 0.12f * (1 - depth) * (1 - depth)), 1);
}

// Boy's surface draws the ball picture with every normal at zero, and GL
// then reads it along the ball's very edge, by the direction on screen: so
// the edge, and the backdrop past it, wear mother of pearl. The tunnel reads
// that far out only where its fog is thick.
Canvas oceanBall()
{
    constexpr int size = 512;
    constexpr float bandInner = 0.490f, bandOuter = 0.497f;  // radii, the ball's edge at 0.5
    Canvas c = sphereMap(size, oceanEnvironment);
    parallelRows(size, [&](int y) {
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / size - 0.5f, dy = 0.5f - (y + 0.5f) / size;
            const float radius = std::sqrt(dx * dx + dy * dy);
            if (radius < bandInner) continue;
            const float depth = clamp01((0.5f - radius) / (0.5f - bandInner));
            c.at(x, y) = mix(c.at(x, y), nacre(std::atan2(dy, dx), depth), smoothstep(bandInner, bandOuter, radius));
        }
    });
    return c;
}

// A heading dial of fine degree marks around the picture's centre, amber on
// a dark translucent band so it reads over the pale fog.
Canvas dial()
{
    Canvas c(800, 600);
    const Vec2 ctr{400, 300};
    Mask band(800, 600), marks(800, 600), soft(800, 600), numbers(800, 600);
    fillShape(band, [&](Vec2 p) { return sdRing(p, ctr, 266, 26); });
    fillShape(marks, [&](Vec2 p) { return sdRing(p, ctr, 292, 1.1f); });
    fillShape(marks, [&](Vec2 p) { return sdRing(p, ctr, 240, 0.8f); });
    for (int deg = 0; deg < 360; ++deg) {
        float a = deg * 3.14159265f / 180.0f;
        Vec2 dir{std::cos(a), std::sin(a)};
        float inner = deg % 10 == 0 ? 262 : (deg % 5 == 0 ? 274 : 280);
        float hw = deg % 10 == 0 ? 1.1f : 0.55f;
        Vec2 p0 = ctr + dir * inner, p1 = ctr + dir * 290;
        Box box{static_cast<int>(std::min(p0.x, p1.x)) - 3, static_cast<int>(std::min(p0.y, p1.y)) - 3,
                static_cast<int>(std::max(p0.x, p1.x)) + 4, static_cast<int>(std::max(p0.y, p1.y)) + 4};
        fillShape(marks, [&](Vec2 p) { return sdSegment(p, p0, p1, hw); }, box);
        if (deg % 30 == 0) {
            char label[8];
            std::snprintf(label, sizeof label, "%03d", deg);
            Vec2 at = ctr + dir * 250;
            // Upright along the ring: the baseline runs along the tangent.
            TextStyle st{12, 1.5f, 1, a + 1.5707963f};
            Vec2 down = dir * -1.0f;
            drawCentred(numbers, Face::SemiBold, label, at.x + down.x * 4, at.y + down.y * 4, st);
        }
    }
    // Inner sight: dashed range rings and a cross of hairlines.
    fillShape(soft, [&](Vec2 p) { return sdDashedRing(p, ctr, 170, 48, 0.55f, 0.9f); }, {220, 120, 580, 480});
    fillShape(soft, [&](Vec2 p) { return sdRing(p, ctr, 96, 0.6f); }, {290, 190, 510, 410});
    fillShape(soft, [&](Vec2 p) { return std::min(sdBox(p, ctr, {228, 0.5f}), sdBox(p, ctr, {0.5f, 228})); });
    fillShape(soft, [&](Vec2 p) { return sdCircle(p, ctr, 3.5f); });
    // A pointer wedge that sweeps with the dial.
    fillShape(marks, [&](Vec2 p) {
        return sdPolygon(p, {{ctr.x + 300, ctr.y}, {ctr.x + 316, ctr.y - 9}, {ctr.x + 316, ctr.y + 9}});
    });
    c.paint(band, ink, 0.42f);
    Mask glow = marks;
    blur(glow, 4);
    c.paint(glow, amber, 0.35f);
    c.paint(soft, cyan, 0.55f);
    c.paint(marks, amber);
    c.paint(numbers, bone, 0.95f);
    return c;
}

// Vertical streaks of light of many widths, bright in patches along their
// length; drawn faintly over the flight.
Canvas streaks()
{
    Canvas c(800, 600);
    Rng rng(0x5a7);
    for (int i = 0; i < 70; ++i) {
        float x = rng.range(0, 800), hw = std::pow(rng.unit(), 3.0f) * 9 + 0.6f;
        float strength = rng.range(0.25f, 1.0f);
        Rgba col = mix(ice, cyan, rng.unit() * 0.8f);
        if (rng.unit() < 0.15f) col = amber;
        uint32_t seed = rng.next();
        Mask m(800, 600);
        fillShape(m, [&](Vec2 p) { return std::fabs(p.x - x) - hw; },
                  {static_cast<int>(x - hw) - 3, 0, static_cast<int>(x + hw) + 4, 600});
        for (int y = 0; y < 600; ++y) {
            float along = smoothstep(-0.2f, 0.6f, fbm(y / 140.0f, i * 3.7f, 3, seed));
            for (int xx = std::max(0, static_cast<int>(x - hw) - 3); xx < std::min(800, static_cast<int>(x + hw) + 4); ++xx) {
                // A bright core, softer flanks.
                float d = std::fabs(xx + 0.5f - x) / (hw + 1);
                m.at(xx, y) *= along * strength * (1 - 0.6f * d);
            }
        }
        c.paint(m, col);
    }
    return c;
}

}  // namespace

void addTunnelPictures(std::vector<Picture>& list)
{
    list.push_back({"data/metatunel.jpg", Format::Jpeg, tubeTissue});
    list.push_back({"data/opocean2.jpg", Format::Jpeg, oceanBall});
    list.push_back({"data/angulometro.png", Format::PngRgba, dial});
    list.push_back({"data/rayas1.png", Format::PngRgba, streaks});
}

}  // namespace art
