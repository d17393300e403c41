// Boy's surface: the warping background, the three bar layers, the logo
// layer and the two slogans. The bars keep their main panel in the lowest
// 150 rows, which is what stays on screen when they slide up.
#include <cmath>

#include "noise.h"
#include "pictures.h"
#include "style.h"

namespace art {

namespace {

using namespace palette;

// Twice domain-warped noise: slow marbled currents of teal and indigo with
// thin amber seams, detailed enough to survive the zoom of the scene.
Canvas marbledBackground()
{
    Canvas c(800, 600);
    c.shade([](float x, float y) {
        float u = x / 480.0f, v = y / 480.0f;
        float qx = fbm(u, v, 5, 401), qy = fbm(u + 5.2f, v + 1.3f, 5, 402);
        float rx = fbm(u + 3.5f * qx + 1.7f, v + 3.5f * qy + 9.2f, 5, 403);
        float ry = fbm(u + 3.5f * qx + 8.3f, v + 3.5f * qy + 2.8f, 5, 404);
        float f = fbm(u + 3.0f * rx, v + 3.0f * ry, 6, 405);
        float t = clamp01(f * 0.8f + 0.5f);
        Rgba col = mix(night, hex(0x30568a), t);
        col = mix(col, hex(0x2a8a94), clamp01(std::sqrt(qx * qx + qy * qy) * 1.3f) * 0.7f);
        col = mix(col, lilac, clamp01(ry * 1.4f) * 0.18f);
        float seam = std::exp(-std::pow(f * 20.0f, 2.0f)) * smoothstep(0.1f, 0.5f, qx * qx + qy * qy + 0.2f);
        col = mix(col, amber, seam * 0.45f);
        float dx = x / 800 - 0.5f, dy = y / 600 - 0.5f;
        return scaled(col, 1.05f - 0.5f * (dx * dx + dy * dy));
    });
    return c;
}

// The panels' outline: a low band with a notch at the bottom, a thin band
// at the top.
const std::vector<Vec2> bottomPanel = {{0, 522}, {468, 522}, {498, 492}, {800, 492}, {800, 600}, {0, 600}};
const std::vector<Vec2> topPanel = {{0, 0}, {800, 0}, {800, 32}, {330, 32}, {306, 56}, {0, 56}};

Canvas barPanels()
{
    Canvas c(800, 600);
    Mask m(800, 600);
    fillShape(m, [](Vec2 p) { return std::min(sdPolygon(p, bottomPanel), sdPolygon(p, topPanel)); });
    c.paint(m, [](float x, float y) {
        Rgba col = y > 300 ? mix(night, ink, clamp01((y - 492) / 108)) : mix(ink, night, y / 56);
        // Faint horizontal scanlines across the panels.
        float scan = 0.9f + 0.1f * std::sin(y * 3.14159f);
        col = scaled(col, scan);
        col.a = 0.84f + 0.06f * std::sin(x * 0.01f);
        return col;
    });
    return c;
}

float sdPolyline(Vec2 p, const std::vector<Vec2>& v, size_t first, size_t last, float hw)
{
    float d = 1e9f;
    for (size_t i = first; i < last; ++i) d = std::min(d, sdSegment(p, v[i], v[i + 1], hw));
    return d;
}

Canvas barLines()
{
    Canvas c(800, 600);
    Mask lines(800, 600), ticks(800, 600);
    // Edges of the panels, offset a little inwards.
    fillShape(lines, [](Vec2 p) { return sdPolyline(p, bottomPanel, 0, 3, 0.8f); }, {0, 485, 800, 530});
    fillShape(lines, [](Vec2 p) { return sdPolyline(p, topPanel, 2, 5, 0.8f); }, {0, 25, 800, 64});
    fillShape(lines, [](Vec2 p) { return sdBox(p, {650, 506}, {140, 0.5f}); }, {500, 500, 800, 512});
    // A ruler along the bottom edge.
    for (int x = 4; x < 800; x += 8) {
        float len = x % 40 == 4 ? 9 : 4;
        fillShape(ticks, [&](Vec2 p) { return sdBox(p, {x + 0.5f, 600 - len * 0.5f}, {0.5f, len * 0.5f}); },
                  {x - 2, 585, x + 3, 600});
    }
    for (int i = 0; i < 6; ++i) {
        float x = 514 + i * 12.0f;
        fillShape(ticks, [&](Vec2 p) { return sdBox(p, {x, 14}, {3.5f, 3.5f}); }, {0, 5, 800, 24});
    }
    Mask glow = lines;
    blur(glow, 3);
    c.paint(glow, cyan, 0.5f);
    c.paint(lines, cyan);
    c.paint(ticks, mix(cyan, steel, 0.4f), 0.9f);
    return c;
}

Canvas barAccents()
{
    Canvas c(800, 600);
    Mask stripes(800, 600), text(800, 600), small(800, 600);
    // Hazard slashes in the notch's shoulder and a short run at the top.
    fillShape(stripes, [](Vec2 p) {
        float band = sdBox(p, {736, 520}, {52, 7});
        float slash = std::fabs(std::fmod(p.x - p.y + 1000.0f, 14.0f) - 7.0f) - 3.5f;
        return std::max(band, slash);
    }, {680, 510, 792, 530});
    fillShape(stripes, [](Vec2 p) { return sdBox(p, {286, 16}, {8, 8}); }, {270, 0, 300, 30});
    drawText(text, Face::SemiBold, "BOY'S SURFACE", 520, 556, {22, 4, 1, 0});
    drawText(small, Face::Light, "AN IMMERSION OF THE PROJECTIVE PLANE", 521, 575, {10, 2.2f, 1, 0});
    drawText(small, Face::Light, "04 / 07", 24, 22, {11, 3, 1, 0});
    c.paint(stripes, amber);
    c.paint(text, bone);
    c.paint(small, cyan, 0.9f);
    return c;
}

Canvas logoLayer()
{
    Canvas c(800, 600);
    Mask e(800, 600), t(800, 600);
    fillShape(e, [](Vec2 p) { return sdEmblem(p, {46, 557}, 24); }, {10, 520, 90, 600});
    drawText(t, Face::SemiBold, "TOLVARIC", 82, 566, {25, 7, 1, 0});
    Mask glow = e;
    glow.maxWith(t);
    blur(glow, 6);
    c.paint(glow, amber, 0.45f);
    c.paint(e, [](float, float y) { return mix(amber, ember, clamp01((y - 533) / 48)); });
    c.paint(t, bone);
    return c;
}

Canvas slogan(const char* first, const char* second, float y, bool bigFirst)
{
    Canvas c(800, 600);
    Mask a(800, 600), b(800, 600);
    TextStyle big{84, 6, 1, 0}, smallStyle{30, 12, 1, 0};
    const TextStyle& sa = bigFirst ? big : smallStyle;
    const TextStyle& sb = bigFirst ? smallStyle : big;
    float capA = capHeight(Face::Black, sa);
    float baseA = y, baseB = y + (bigFirst ? 52 : 20 + capHeight(Face::Black, big));
    drawCentred(a, bigFirst ? Face::Black : Face::SemiBold, first, 400, baseA, sa);
    drawCentred(b, bigFirst ? Face::SemiBold : Face::Black, second, 400, baseB, sb);
    Mask bigMask = bigFirst ? a : b, smallMask = bigFirst ? b : a;
    float bigBase = bigFirst ? baseA : baseB;
    float bigCap = bigFirst ? capA : capHeight(Face::Black, big);
    paintGlowing(c, bigMask, bone, ice, bigBase - bigCap, bigBase, cyan, 10, 0.5f);
    paintGlowing(c, smallMask, amber, amber, 0, 1, amber, 5, 0.4f);
    return c;
}

}  // namespace

void addBoyPictures(std::vector<Picture>& list)
{
    list.push_back({"data/boy/fondoBoy.jpg", Format::Jpeg, marbledBackground});
    list.push_back({"data/boy/barra1.png", Format::PngRgba, barPanels});
    list.push_back({"data/boy/barra2.png", Format::PngRgba, barLines});
    list.push_back({"data/boy/barra3.png", Format::PngRgba, barAccents});
    list.push_back({"data/boy/bwk.png", Format::PngRgba, logoLayer});
    // The first slogan slides sideways about its place; the second starts
    // 300 pixels up and rises, so its lines sit low in the picture.
    list.push_back({"data/boy/nogamers.png", Format::PngRgba, [] { return slogan("NO GAMERS", "WERE HARMED", 300, true); }});
    list.push_back({"data/boy/wehave.png", Format::PngRgba, [] { return slogan("WE HAVE", "A DEADLINE", 480, false); }});
}

}  // namespace art
