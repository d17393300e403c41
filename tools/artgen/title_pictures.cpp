// Loading screen and title card: the night backdrop, the demo's name and
// the maker's word mark.
#include <cmath>

#include "noise.h"
#include "pictures.h"
#include "style.h"

namespace art {

namespace {

using namespace palette;

// Faint lines on the 60 by 40 grid of the title's flash cells, so the
// flashes light up cells that were already there.
float cellGrid(float x, float y)
{
    float cw = 800.0f / 60.0f, ch = 15.0f;
    float gx = std::fabs(x - std::round(x / cw) * cw), gy = std::fabs(y - std::round(y / ch) * ch);
    float line = std::max(coverage(gx - 0.35f), coverage(gy - 0.35f));
    bool major = std::fabs(std::round(x / cw)) == std::round(std::round(x / cw) / 5.0f) * 5.0f;
    return line * (major ? 1.0f : 0.55f);
}

Canvas titleBackdrop()
{
    // Night over the curve of a dark planet whose rim catches a sunrise just
    // under the name.
    Canvas c(800, 600);
    Vec2 warm{640, 110}, cold{240, 430};
    const Vec2 planet{330, 1500};
    const float radius = 975;
    c.shade([&](float x, float y) {
        Rgba b = nightBackdrop(x, y, 800, 600, 101, warm, cold);
        float dc = length(Vec2{x, y} - cold) / 600.0f;
        b = mix(b, cyan, cellGrid(x, y) * (0.035f + 0.08f * std::exp(-dc * dc * 4.0f)));
        float d = length(Vec2{x, y} - planet) - radius;
        float sunrise = std::exp(-std::pow((x - 330) / 260.0f, 2.0f));
        if (d < 0) {
            float lat = fbm(x / 220.0f, (y - 520) / 30.0f, 4, 111);
            Rgba ground = mix(hex(0x04060f), hex(0x0d1730), 0.4f + 0.3f * lat);
            ground = mix(ground, deep, std::exp(d / 18.0f) * 0.8f);
            b = mix(b, ground, smoothstep(0.5f, -0.5f, d));
        }
        // Atmosphere: a cyan haze above the rim, warm where the sun comes up.
        float above = std::max(d, 0.0f);
        float air = std::exp(-above / 38.0f) * (d > -1 ? 1.0f : std::exp(d / 3.0f));
        b.r += (cyan.r * 0.22f + amber.r * 0.40f * sunrise) * air;
        b.g += (cyan.g * 0.22f + amber.g * 0.40f * sunrise) * air;
        b.b += (cyan.b * 0.22f + amber.b * 0.40f * sunrise) * air;
        float rim = std::exp(-std::pow(d / 1.6f, 2.0f));
        b = mix(b, mix(cyan, hex(0xffe6b0), sunrise), rim * (0.55f + 0.45f * sunrise));
        return b;
    });
    return c;
}

Canvas demoName(float k)
{
    // 409 by 68 on the title screen; the lettering fills it with room for
    // the glow. k scales the whole picture for the closing card.
    int w = static_cast<int>(std::lround(409 * k)), h = static_cast<int>(std::lround(68 * k));
    Canvas c(w, h);
    Mask m(w, h);
    TextStyle st{50 * k, 5.5f * k, 1.0f, 0};
    float tw = textWidth(Face::Black, "BRASTELWICK", st);
    float cap = capHeight(Face::Black, st);
    float base = h * 0.5f + cap * 0.5f;
    drawText(m, Face::Black, "BRASTELWICK", (w - tw) * 0.5f, base, st);
    // A cut through the letters, as if scanned by a light.
    Mask cut(w, h);
    fillShape(cut, [&](Vec2 p) { return std::fabs(p.y - (base - cap * 0.38f)) - 0.9f * k; });
    m.subtract(cut);
    paintGlowing(c, m, bone, cyan, base - cap, base, cyan, 6 * k, 0.45f);
    return c;
}

Canvas wordMark(int w, int h, float size)
{
    // The maker's name, tracked wide between two hairlines.
    Canvas c(w, h);
    Mask m(w, h);
    TextStyle st{size, size * 0.55f, 1.0f, 0};
    float tw = textWidth(Face::Bold, "TOLVARIC", st);
    float cap = capHeight(Face::Bold, st);
    float base = h * 0.5f + cap * 0.5f;
    float x0 = (w - tw) * 0.5f;
    drawText(m, Face::Bold, "TOLVARIC", x0, base, st);
    float mid = h * 0.5f;
    // Diamonds clear of the letters, hairlines running out from them.
    float gap = size * 0.9f, lineEnd = x0 - gap - 8;
    fillShape(m, [&](Vec2 p) { return sdBox(p, {lineEnd * 0.5f + 2, mid}, {lineEnd * 0.5f - 4, 0.6f}); });
    fillShape(m, [&](Vec2 p) { return sdBox(p, {w - lineEnd * 0.5f - 2, mid}, {lineEnd * 0.5f - 4, 0.6f}); });
    fillShape(m, [&](Vec2 p) { return sdBox(rotated(p - Vec2{x0 - gap, mid}, 0.785f), {0, 0}, {3, 3}); });
    fillShape(m, [&](Vec2 p) { return sdBox(rotated(p - Vec2{w - x0 + gap, mid}, 0.785f), {0, 0}, {3, 3}); });
    paintGlowing(c, m, hex(0xffc766), amber, mid - cap * 0.5f, mid + cap * 0.5f, amber, 4, 0.45f);
    return c;
}

Canvas loaderScreen()
{
    Canvas c(800, 600);
    c.shade([](float x, float y) { return nightBackdrop(x, y, 800, 600, 55, {400, 250}, {400, 420}); });
    paintEmblem(c, {400, 250}, 70, 18, 0.4f);
    Mask t(800, 600);
    drawCentred(t, Face::SemiBold, "BRASTELWICK", 400, 380, {26, 13, 1, 0});
    drawCentred(t, Face::Light, "LOADING", 400, 420, {13, 9, 1, 0});
    // Nothing under the word: the loading screen draws its own progress bar.
    c.paint(t, bone, 0.92f);
    return c;
}

}  // namespace

Canvas makeWordMark(int w, int h, float size) { return wordMark(w, h, size); }
Canvas makeDemoName(float scale) { return demoName(scale); }

void addLoaderAndTitlePictures(std::vector<Picture>& list)
{
    list.push_back({"data/loaderfondo.jpg", Format::Jpeg, loaderScreen});
    list.push_back({"data/inicio/fondo.png", Format::PngRgb, titleBackdrop});
    list.push_back({"data/inicio/nombredemo.png", Format::PngRgba, [] { return demoName(1); }});
    list.push_back({"data/inicio/bwk.png", Format::PngRgba, [] { return wordMark(326, 26, 18); }});
}

}  // namespace art
