// The character room: the bronze and the room seen in mirrored balls, the
// ornament that frames the picture-in-picture, and the two doors that slide
// apart at the start, with the maker's emblem split across their seam.
#include <cmath>

#include "noise.h"
#include "pictures.h"
#include "style.h"

namespace art {

namespace {

using namespace palette;

Rgba add(Rgba a, Rgba b, float k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k, a.a}; }

// A warm studio with one big soft key, a strip light and a glowing floor
// line, all seen in polished bronze.
Rgba bronzeEnvironment(Vec3 d)
{
    float light = 0.26f + 0.16f * clamp01(d.y + 0.3f);
    Vec3 key = normalized({-0.55f, 0.55f, 0.62f}), fill = normalized({0.7f, -0.15f, 0.7f});
    float k = clamp01(dot3(d, key));
    light += std::pow(k, 4.0f) * 0.8f + std::pow(k, 60.0f) * 2.2f;
    light += std::pow(clamp01(dot3(d, fill)), 6.0f) * 0.45f;
    // A tall strip light to the right and behind.
    float az = std::atan2(d.x, -d.z), el = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    float strip = smoothstep(0.08f, 0.02f, std::fabs(az - 1.25f)) * smoothstep(0.7f, 0.5f, std::fabs(el - 0.15f));
    light += strip * 1.4f;
    light += std::exp(-std::pow(d.y / 0.07f, 2.0f)) * 0.35f;
    // A warm light straight behind the ball: what grazing surfaces mirror,
    // so the character's outline and the floor it stands on read on black.
    light += std::pow(clamp01(-d.z), 6.0f) * 1.1f;
    light += 0.04f * fbm(az * 2, el * 2, 3, 501);
    Rgba body{0.80f, 0.50f, 0.26f, 1};
    Rgba c = scaled(body, light);
    // Highlights run from bronze to pale gold instead of clipping to white.
    float over = clamp01(light - 0.9f);
    c = add(c, hex(0xffe2a8), over * 0.5f);
    c = mix(c, hex(0x2c4a48), clamp01(-d.y) * 0.25f);  // the teal-grey floor of the room
    return c;
}

// The room as a box around the ball: slate floor, panelled teal-grey walls
// with a tall window and a door, two lamps in the ceiling.
Rgba roomEnvironment(Vec3 d)
{
    const Vec3 half{1.0f, 0.62f, 1.0f};
    const float oy = -0.15f;
    float tx = (d.x > 0 ? half.x : -half.x) / (std::fabs(d.x) > 1e-5f ? d.x : 1e-5f);
    float ty = ((d.y > 0 ? half.y : -half.y) - oy) / (std::fabs(d.y) > 1e-5f ? d.y : 1e-5f);
    float tz = (d.z > 0 ? half.z : -half.z) / (std::fabs(d.z) > 1e-5f ? d.z : 1e-5f);
    float t = std::min(tx, std::min(ty, tz));
    Vec3 p{d.x * t, oy + d.y * t, d.z * t};
    const Rgba wall = hex(0x6f8081), wainscot = hex(0x4a5b5e), slate = hex(0x2a3236), ceiling = hex(0x8e9c9a);
    Rgba c;
    if (t == ty && d.y < 0) {  // floor tiles
        float u = p.x * 4, v = p.z * 4;
        float grout = std::min(std::fabs(u - std::round(u)), std::fabs(v - std::round(v)));
        c = mix(slate, hex(0x3b464a), hashUnit(static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)), 7) * 0.6f);
        c = mix(hex(0x151b1e), c, smoothstep(0.02f, 0.05f, grout));
        c = add(c, amber, 0.10f * std::exp(-(p.x * p.x + p.z * p.z) * 3));
    } else if (t == ty) {  // ceiling with two lamps
        c = ceiling;
        for (float lx : {-0.45f, 0.45f}) {
            float r = std::sqrt((p.x - lx) * (p.x - lx) + p.z * p.z);
            c = add(c, hex(0xfff1d0), smoothstep(0.16f, 0.13f, r) * 1.3f + std::exp(-r * r * 12) * 0.4f);
        }
    } else {
        // Wall: u runs along the wall, h is the height above the floor.
        float u = t == tx ? p.z * (d.x > 0 ? 1 : -1) : p.x * (d.z > 0 ? -1 : 1);
        float h = p.y + half.y;
        int wallId = t == tx ? (d.x > 0 ? 0 : 2) : (d.z > 0 ? 1 : 3);
        c = h < 0.45f ? wainscot : wall;
        float panel = std::fabs(std::fmod(u * 2.5f + 10.0f, 1.0f) - 0.5f);
        if (h > 0.08f && h < 0.40f && panel < 0.40f && panel > 0.36f) c = scaled(c, 0.75f);
        if (std::fabs(h - 0.45f) < 0.015f) c = hex(0x9aa6a2);
        if (h < 0.05f) c = hex(0x22292b);
        if (wallId == 1 && std::fabs(u) < 0.32f && h > 0.35f && h < 1.1f) {  // window
            bool mullion = std::fabs(u) < 0.015f || std::fabs(h - 0.72f) < 0.015f;
            c = mullion ? hex(0x3a4446) : mix(hex(0xe8f4ff), hex(0xbcd6ea), (h - 0.35f) / 0.75f);
            c = scaled(c, mullion ? 1.0f : 1.35f);
        }
        if (wallId == 3 && std::fabs(u) < 0.22f && h < 0.9f) c = std::fabs(u) > 0.19f || h > 0.87f ? hex(0x8a6a44) : hex(0x3a2c22);
        // Darker into the corners.
        float corner = std::min(1 - std::fabs(u), std::min(h, 2 * half.y - h) * 1.5f);
        c = scaled(c, 0.6f + 0.4f * smoothstep(0.0f, 0.25f, corner));
    }
    return c;
}

// The ornament round the inset window (70, 49) to (388, 247): a moulded
// bronze frame with rosettes on the corners and a crest above, on a soft
// shadow; everything else is clear.
constexpr float winX0 = 70, winY0 = 49, winX1 = 388, winY1 = 247;
constexpr float frameWidth = 24;

float sdWindow(Vec2 p)
{
    return sdBox(p, {(winX0 + winX1) / 2, (winY0 + winY1) / 2}, {(winX1 - winX0) / 2, (winY1 - winY0) / 2});
}

Canvas frameOrnament()
{
    Canvas c(800, 600);
    const Vec2 corners[] = {{winX0 - 12, winY0 - 12}, {winX1 + 12, winY0 - 12}, {winX1 + 12, winY1 + 12}, {winX0 - 12, winY1 + 12}};
    const Vec2 crest{(winX0 + winX1) / 2, winY0 - 16};
    auto sdOrnament = [&](Vec2 p) {
        // The frame overlaps the window by two pixels to hide the inset's edge.
        float w = sdWindow(p);
        float frame = std::max(w - frameWidth, -(w + 2));
        float rosettes = 1e9f;
        for (Vec2 k : corners) rosettes = std::min(rosettes, sdCircle(p, k, 19));
        float crestPlate = sdEllipse(p, crest, {46, 19});
        float sideGems = std::min(sdBox(rotated(p - Vec2{winX0 - 17, (winY0 + winY1) / 2}, 0.785f), {0, 0}, {13, 13}),
                                  sdBox(rotated(p - Vec2{winX1 + 17, (winY0 + winY1) / 2}, 0.785f), {0, 0}, {13, 13}));
        return std::min(std::min(frame, rosettes), std::min(crestPlate, sideGems));
    };
    const Box area{20, 0, 440, 300};
    Mask shape(800, 600), shadow(800, 600), gems(800, 600), crestMark(800, 600);
    fillShape(shape, sdOrnament, area);
    fillShape(shadow, [&](Vec2 p) { return sdOrnament(p - Vec2{4, 6}); }, area);
    blur(shadow, 6);
    shadow.subtract(shape);
    // The shadow falls on the room behind, never on the inset itself.
    Mask window(800, 600);
    fillShape(window, sdWindow, area);
    shadow.subtract(window);
    for (Vec2 k : corners) fillShape(gems, [&](Vec2 p) { return sdCircle(p, k, 6.5f); }, area);
    fillShape(gems, [&](Vec2 p) { return sdCircle(p, {winX0 - 17, (winY0 + winY1) / 2}, 4.5f); }, area);
    fillShape(gems, [&](Vec2 p) { return sdCircle(p, {winX1 + 17, (winY0 + winY1) / 2}, 4.5f); }, area);
    fillShape(crestMark, [&](Vec2 p) { return sdEmblem(p, crest, 14); }, area);
    c.paint(shadow, ink, 0.55f);
    const Vec3 light = normalized({-0.6f, -0.6f, 0.55f});
    c.paint(shape, [&](float x, float y) {
        Vec2 p{x, y};
        // Height: a rounded moulding across the frame, domes on the plates.
        auto height = [&](Vec2 q) {
            float d = -sdOrnament(q);
            float across = clamp01(d / 12.0f);
            float groove = 0.25f * std::exp(-std::pow((sdWindow(q) - frameWidth * 0.55f) / 2.5f, 2.0f));
            return std::sqrt(across) * 6 - groove * 6;
        };
        float e = 1.0f;
        float dx = (height(p + Vec2{e, 0}) - height(p - Vec2{e, 0})) / (2 * e);
        float dy = (height(p + Vec2{0, e}) - height(p - Vec2{0, e})) / (2 * e);
        Vec3 n = normalized({-dx, -dy, 1});
        float diff = clamp01(n.x * light.x + n.y * light.y + n.z * light.z);
        float spec = std::pow(clamp01(n.x * -0.3f + n.y * -0.3f + n.z * 0.9f), 40.0f);
        Rgba col = mix(hex(0x3a200e), bronze, diff);
        col = mix(col, hex(0xffd89a), clamp01(diff - 0.75f) * 2.5f);
        col = add(col, hex(0xffffff), spec * 0.5f);
        col = scaled(col, 0.9f + 0.1f * fbm(x / 4, y / 4, 2, 601));
        return col;
    });
    c.paint(crestMark, hex(0x2a160a), 0.85f);
    c.paint(gems, [](float x, float y) { return mix(ice, hex(0x1f9fb8), clamp01(std::fmod(x + y, 13.0f) / 13.0f)); });
    return c;
}

// One door leaf as a function of the distance s from the seam (0 to 400)
// and the height y; the maker's emblem sits on the seam, half on each leaf.
Canvas doorLeaf(int width, bool seamOnRight)
{
    Canvas c(width, 600);
    const Vec2 emblemAt{0, 300};
    auto sOf = [&](float x) { return seamOnRight ? 400.0f - x : x; };
    auto panels = [](Vec2 q) {
        float top = sdBox(q, {212, 150}, {164, 104}, 6), bottom = sdBox(q, {212, 440}, {164, 132}, 6);
        return std::min(top, bottom);
    };
    c.shade([&](float x, float y) {
        float s = sOf(x);
        Vec2 q{s, y};
        // Brushed steel: fine streaks along the leaf, a slow sheen across it.
        float brush = fbm(x / 240.0f, y / 1.6f, 3, 701) * 0.5f + 0.5f;
        Rgba col = mix(hex(0x17233f), hex(0x2b3f66), 0.35f + 0.3f * brush + 0.25f * std::sin(y / 90.0f + s / 160.0f));
        // Recessed panels: darker inside, lit lower edge, dark upper edge.
        float pd = panels(q);
        if (pd < 0) col = scaled(col, 0.72f);
        float edge = std::exp(-pd * pd / 3.0f);
        col = mix(col, pd < 0 ? hex(0x0b1226) : hex(0x5d7aa6), edge * 0.8f);
        // Art deco rays from the emblem.
        for (float a : {-0.62f, -0.32f, 0.32f, 0.62f}) {
            Vec2 dir{std::cos(a), std::sin(a)};
            float along = dot(q - emblemAt, dir), across = std::fabs((q.x - emblemAt.x) * dir.y - (q.y - emblemAt.y) * dir.x);
            if (along > 150) col = mix(col, amber, coverage(across - 1.3f) * 0.8f);
        }
        // The seam strip with rivets, and the outer jamb.
        if (s < 14) col = mix(hex(0x6a3e1c), bronze, 0.5f + 0.5f * std::sin(s / 14 * 3.14159f));
        float rivet = length(Vec2{s - 7, std::fmod(y + 1000, 40.0f) - 20});
        if (s < 14) col = mix(col, hex(0xffd089), coverage(rivet - 2.6f) * 0.9f);
        if (s > 386 && s < 400) col = mix(hex(0x0e162c), hex(0x3d577f), (s - 386) / 14);
        if (s >= 400) col = mix(hex(0x141e38), hex(0x22335a), brush);
        return col;
    });
    // The emblem plate: a dark disc, then the raised emblem in amber.
    Mask plate(width, 600), mark(width, 600), plateRing(width, 600);
    auto sdPlate = [&](Vec2 p) { return sdCircle({sOf(p.x), p.y}, emblemAt, 132); };
    fillShape(plate, sdPlate);
    fillShape(plateRing, [&](Vec2 p) { return sdRing({sOf(p.x), p.y}, emblemAt, 132, 3.5f); });
    fillShape(mark, [&](Vec2 p) { return sdEmblem({sOf(p.x), p.y}, emblemAt, 108); });
    c.paint(plate, [](float, float y) { return mix(hex(0x0c1430), hex(0x16224a), clamp01((y - 170) / 260)); });
    c.paint(plateRing, bronze);
    const Vec3 light = normalized({-0.5f, -0.7f, 0.5f});
    c.paint(mark, [&](float x, float y) {
        auto height = [&](Vec2 p) { return std::sqrt(clamp01(-sdEmblem({sOf(p.x), p.y}, emblemAt, 108) / 6.0f)) * 4; };
        Vec2 p{x, y};
        float dx = height(p + Vec2{1, 0}) - height(p - Vec2{1, 0}), dy = height(p + Vec2{0, 1}) - height(p - Vec2{0, 1});
        Vec3 n = normalized({-dx, -dy, 1});
        float diff = clamp01(n.x * light.x + n.y * light.y + n.z * light.z);
        return mix(hex(0x7a3a14), mix(amber, hex(0xffe0a0), clamp01(diff - 0.7f) * 3), diff);
    });
    return c;
}

}  // namespace

void addRoomPictures(std::vector<Picture>& list)
{
    list.push_back({"data/grumbolt/bronce.png", Format::PngRgb, [] { return sphereMap(512, bronzeEnvironment); }});
    list.push_back({"data/grumbolt/tras2.png", Format::PngRgb, [] { return sphereMap(512, roomEnvironment); }});
    list.push_back({"data/grumbolt/adornorecuadro.png", Format::PngRgba, frameOrnament});
    // The right door's quad is a full screen wide and starts at the middle:
    // its left half is the leaf, its right half never comes on screen.
    list.push_back({"data/puertas/puertaderecha.png", Format::PngRgb, [] { return doorLeaf(800, false); }});
    list.push_back({"data/puertas/puertaizquierda.png", Format::PngRgb, [] { return doorLeaf(400, true); }});
}

}  // namespace art
