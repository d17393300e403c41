// The credits of the morphing slideshow: 256 by 256 RGB pictures on exact
// black, the slideshow's key colour. Each is drawn for the 400 by 300 rectangle
// it is stretched to on screen (at twice that for antialiasing) and then
// brought down to 256 by 256, so the letters look right when shown. Names
// share a bar under the lettering, the anchor the morph grows from; every
// role has its own colours and every person a shape of their own.
#include <cmath>
#include <string>

#include "pictures.h"
#include "style.h"

namespace art {

namespace {

using namespace palette;

constexpr int scale = 2;           // supersampling of the 400 by 300 layout
constexpr float keyCut = 0.06f;    // coverage below this is background

struct Role {
    Rgba top, bottom, accent;
};
const Role codeRole{ice, hex(0x1fa6c0), amber};
const Role modelRole{hex(0xffd27a), ember, cyan};
const Role drawRole{hex(0xffb38a), hex(0xe0406a), ice};
const Role musicRole{hex(0xd9c9ff), hex(0x6f5be0), cyan};
const Role bothRole{hex(0xffb38a), hex(0x8a63f0), cyan};  // tamsel: 2D and music

struct Layer {
    Mask m{400 * scale, 300 * scale};
    Rgba top, bottom;
    float y0, y1;
};

using ShapeFn = float (*)(Vec2);  // in the 400 by 300 layout

Canvas finish(const std::vector<Layer>& layers)
{
    Canvas big(400 * scale, 300 * scale);
    for (const Layer& l : layers)
        big.paint(l.m, [&](float, float y) { return mix(l.top, l.bottom, clamp01((y / scale - l.y0) / (l.y1 - l.y0))); });
    Canvas small = big.resized(256, 256);
    // Over exact black: anything faint is background, anything else is kept
    // well clear of (0, 0, 0) so it never reads as key.
    Canvas out(256, 256, {0, 0, 0, 1});
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            Rgba p = small.at(x, y);
            if (p.a < keyCut) continue;
            float k = p.a;
            Rgba c{p.r * k, p.g * k, p.b * k, 1};
            float mx = std::max(c.r, std::max(c.g, c.b));
            if (mx < 3.0f / 255) c = scaled(c, (3.0f / 255) / std::max(mx, 1e-4f));
            out.at(x, y) = c;
        }
    // A single key pixel walled in by shape is a speck of noise, not
    // background: close it with its neighbours' colour.
    Canvas fixed = out;
    auto key = [&](int x, int y) {
        const Rgba& p = out.at(x, y);
        return p.r == 0 && p.g == 0 && p.b == 0;
    };
    for (int y = 1; y < 255; ++y)
        for (int x = 1; x < 255; ++x)
            if (key(x, y) && !key(x - 1, y) && !key(x + 1, y) && !key(x, y - 1) && !key(x, y + 1)) {
                Rgba a = out.at(x - 1, y), b = out.at(x + 1, y), c = out.at(x, y - 1), d = out.at(x, y + 1);
                fixed.at(x, y) = {(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4, (a.b + b.b + c.b + d.b) / 4, 1};
            }
    // Quantise here so the file holds exactly these colours.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            Rgba& p = fixed.at(x, y);
            p = {std::round(p.r * 255) / 255, std::round(p.g * 255) / 255, std::round(p.b * 255) / 255, 1};
        }
    return fixed;
}

void addShape(Mask& m, const std::function<float(Vec2)>& sdf)
{
    fillShape(m, [&](Vec2 p) { return sdf(p * (1.0f / scale)) * scale; }, {0, 0, 0, 0}, 1.0f);
}

void addWord(Mask& m, const std::string& word, Face face, float baseline, float maxSize, float maxWidth, float tracking)
{
    TextStyle st{maxSize * scale, tracking * scale, 1, 0};
    float w = textWidth(face, word, st);
    if (w > maxWidth * scale) {
        st.size *= maxWidth * scale / w;
        st.tracking *= maxWidth * scale / w;
    }
    drawCentred(m, face, word, 200 * scale, baseline * scale, st);
}

float nameBar(Vec2 p) { return sdBox(p, {200, 230}, {130, 7}, 7); }

// The accent shapes are drawn about (200, 76); names show them larger and lower.
constexpr Vec2 mark{200, 76}, markShown{200, 88};
constexpr float markScale = 1.25f;

Canvas namePicture(const std::string& name, const Role& role, const std::function<float(Vec2)>& accent)
{
    Layer letters{Mask(400 * scale, 300 * scale), role.top, role.bottom, 150, 210};
    addWord(letters.m, name, Face::Black, 208, 88, 350, 2);
    Layer bar{Mask(400 * scale, 300 * scale), role.bottom, role.bottom, 0, 1};
    addShape(bar.m, nameBar);
    Layer shape{Mask(400 * scale, 300 * scale), mix(role.accent, bone, 0.25f), role.accent, 40, 130};
    addShape(shape.m, [&](Vec2 p) { return accent(mark + (p - markShown) * (1 / markScale)) * markScale; });
    return finish({bar, shape, letters});
}

Canvas rolePicture(const std::string& word, const Role& role, const std::function<float(Vec2)>& glyph,
                   const std::function<float(Vec2)>& glyphShade)
{
    Layer g{Mask(400 * scale, 300 * scale), role.top, role.bottom, 30, 170};
    addShape(g.m, glyph);
    // A second tone inside the glyph gives it a lit and a shaded side.
    Layer shade{Mask(400 * scale, 300 * scale), scaled(role.bottom, 0.75f), scaled(role.bottom, 0.6f), 30, 170};
    if (glyphShade) addShape(shade.m, [&](Vec2 p) { return std::max(glyph(p), glyphShade(p)); });
    Layer w{Mask(400 * scale, 300 * scale), role.accent, mix(role.accent, bone, 0.3f), 205, 262};
    addWord(w.m, word, Face::Black, 262, 62, 300, 6);
    return finish({g, shade, w});
}

// Accent shapes, one per person.

float triangleMark(Vec2 p) { return sdPolygon(p, {{200, 42}, {236, 106}, {164, 106}}) - 2; }
float ringMark(Vec2 p) { return sdRing(p, mark, 28, 9); }
float diamondMark(Vec2 p) { return sdBox(rotated(p - mark, 0.785398f), {0, 0}, {24, 24}, 3); }
float dotsMark(Vec2 p)
{
    return std::min(sdCircle(p, {160, 80}, 14), std::min(sdCircle(p, {200, 80}, 14), sdCircle(p, {240, 80}, 14)));
}
float halfDiscMark(Vec2 p) { return std::max(sdCircle(p, {200, 100}, 40), p.y - 100); }
float plusMark(Vec2 p)
{
    return std::min(sdBox(p, mark, {34, 10}, 3), sdBox(p, mark, {10, 34}, 3));
}
float doubleRingMark(Vec2 p) { return std::min(sdRing(p, mark, 34, 5), sdCircle(p, mark, 14)); }
float hexagonMark(Vec2 p)
{
    std::vector<Vec2> v;
    for (int i = 0; i < 6; ++i) v.push_back(mark + Vec2{std::cos(i * 1.0471976f), std::sin(i * 1.0471976f)} * 36);
    return sdPolygon(p, v);
}
float barsMark(Vec2 p)
{
    return std::min(sdBox(p, {200, 50}, {22, 7}, 4), std::min(sdBox(p, {200, 76}, {36, 7}, 4), sdBox(p, {200, 102}, {50, 7}, 4)));
}
float starMark(Vec2 p)
{
    std::vector<Vec2> v;
    for (int i = 0; i < 10; ++i) {
        float a = -1.5707963f + i * 0.6283185f;
        v.push_back(mark + Vec2{std::cos(a), std::sin(a)} * (i % 2 ? 17.0f : 40.0f));
    }
    return sdPolygon(p, v);
}

// Role glyphs, filling the upper part of the picture.
float codeGlyph(Vec2 p)
{
    float left = std::min(sdSegment(p, {150, 60}, {96, 102}, 12), sdSegment(p, {96, 102}, {150, 144}, 12));
    float right = std::min(sdSegment(p, {250, 60}, {304, 102}, 12), sdSegment(p, {304, 102}, {250, 144}, 12));
    float slash = sdSegment(p, {220, 44}, {180, 160}, 11);
    return std::min(std::min(left, right), slash);
}
float cubeGlyph(Vec2 p)
{
    return sdPolygon(p, {{200, 34}, {262, 68}, {262, 140}, {200, 174}, {138, 140}, {138, 68}});
}
float cubeShade(Vec2 p) { return sdPolygon(p, {{200, 104}, {262, 68}, {262, 140}, {200, 174}}); }
float shapesGlyph(Vec2 p)
{
    float disc = sdCircle(p, {172, 104}, 54);
    float square = sdBox(p, {248, 124}, {42, 42}, 4);
    float tri = sdPolygon(p, {{250, 30}, {292, 96}, {208, 96}});
    return std::min(std::min(disc, square), tri);
}
float shapesShade(Vec2 p) { return std::max(sdCircle(p, {172, 104}, 54), sdBox(p, {248, 124}, {42, 42}, 4)); }
float waveGlyph(Vec2 p)
{
    constexpr float heights[] = {20, 38, 62, 44, 78, 56, 30, 48, 22};
    float d = 1e9f;
    for (int i = 0; i < 9; ++i) {
        float x = 200 + (i - 4) * 26.0f;
        d = std::min(d, sdBox(p, {x, 100}, {8, heights[i]}, 8));
    }
    return d;
}
float waveShade(Vec2 p) { return p.y < 100 ? 1.0f : -1.0f; }

Canvas basePicture()
{
    Layer e{Mask(400 * scale, 300 * scale), amber, ember, 30, 210};
    addShape(e.m, [](Vec2 p) { return sdEmblem(p, {200, 118}, 92); });
    Layer w{Mask(400 * scale, 300 * scale), bone, hex(0xe8d6b8), 240, 272};
    addWord(w.m, "TOLVARIC", Face::Bold, 272, 40, 300, 12);
    return finish({e, w});
}

}  // namespace

void addCreditsPictures(std::vector<Picture>& list)
{
    auto add = [&](const char* file, std::function<Canvas()> make) {
        list.push_back({std::string("data/creditos/") + file, Format::PngRgb, std::move(make), false});
    };
    add("code.png", [] { return rolePicture("CODE", codeRole, codeGlyph, nullptr); });
    add("wendrake.png", [] { return namePicture("WENDRAKE", codeRole, triangleMark); });
    add("hesk.png", [] { return namePicture("HESK", codeRole, ringMark); });
    add("garrum.png", [] { return namePicture("GARRUM", codeRole, diamondMark); });
    add("silvo.png", [] { return namePicture("SILVO", codeRole, dotsMark); });
    add("fenwarry.png", [] { return namePicture("FENWARRY", codeRole, halfDiscMark); });
    add("quobe.png", [] { return namePicture("QUOBE", codeRole, plusMark); });
    add("orrin.png", [] { return namePicture("ORRIN", codeRole, doubleRingMark); });
    add("gfx3d.png", [] {
        return rolePicture("3D GFX", modelRole, cubeGlyph, cubeShade);
    });
    add("vespik.png", [] { return namePicture("VESPIK", modelRole, hexagonMark); });
    add("drune.png", [] { return namePicture("DRUNE", modelRole, barsMark); });
    add("gfx2d.png", [] { return rolePicture("2D GFX", drawRole, shapesGlyph, shapesShade); });
    add("tamsel.png", [] { return namePicture("TAMSEL", bothRole, starMark); });
    add("music.png", [] { return rolePicture("MUSIC", musicRole, waveGlyph, waveShade); });
    add("base.png", basePicture);
}

}  // namespace art
