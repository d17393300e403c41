// The greetings finale: the strip of greeted groups and the release badge,
// set for its yellow backdrop, and the closing card; and the program icon,
// the emblem on a night tile.
#include <cmath>

#include "noise.h"
#include "pictures.h"
#include "style.h"

namespace art {

namespace {

using namespace palette;

// Fictional groups; none of them is a real demogroup.
constexpr const char* greeted[] = {
    "QUILLMOTH", "OXBRINE", "HOLLOWVOLT", "FERROWISP", "TARNWICK", "CADMIUM OWL", "NULLHAVEN", "MOIREJOY",
    "DRIFTGLASS", "PELAGON", "UMBRAFEX", "KILNWORKS", "GLOAMERS", "ZINCTIDE", "ORBWEAVE", "FATHOM LAB",
    "SABLECORE", "VELLUMDRIVE", "BRACKENFOLD", "LUMENROT", "GRISTLEPOP", "OPALMINE",
};

// The finale lays the strip and the badge over a backdrop of saturated
// yellow next to a copper ball: printed work, ink on the yellow, with the
// ball's copper for accents and only a faint warm wash behind the type.
constexpr Rgba copper = hex(0xa8461c);

Canvas greetingsStrip()
{
    constexpr int w = 125, h = 600;
    Canvas c(w, h);
    Mask wash(w, h), frame(w, h), label(w, h), head(w, h), rule(w, h), names(w, h), bullets(w, h);
    auto sdPanel = [](Vec2 p) { return sdBox(p, {62.5f, 300}, {59.5f, 297}, 6); };
    fillShape(wash, sdPanel);
    fillShape(frame, [&](Vec2 p) { return std::fabs(sdPanel(p)) - 1.1f; });
    // The heading reversed out of an ink label.
    fillShape(label, [](Vec2 p) { return sdBox(p, {62.5f, 27}, {52, 12}, 3); });
    drawCentred(head, Face::Bold, "GREETINGS", 62.5f, 31.5f, {13, 2.2f, 1, 0});
    float y = 70;
    for (const char* n : greeted) {
        TextStyle st{11.5f, 1.2f, 1, 0};
        float tw = textWidth(Face::Bold, n, st);
        if (tw > 98) st.squeeze = 98 / tw;
        drawText(names, Face::Bold, n, 20, y, st);
        fillShape(bullets, [&](Vec2 p) { return sdBox(rotated(p - Vec2{11, y - 4}, 0.785f), {0, 0}, {2.4f, 2.4f}); },
                  {0, static_cast<int>(y) - 12, 22, static_cast<int>(y) + 4});
        y += 23.5f;
    }
    fillShape(rule, [](Vec2 p) { return sdBox(p, {62.5f, 586}, {44, 0.9f}); });
    c.paint(wash, bone, 0.22f);
    c.paint(frame, ink, 0.85f);
    c.paint(label, ink);
    c.paint(head, hex(0xffe45c));
    c.paint(bullets, copper);
    c.paint(rule, copper);
    c.paint(names, ink);
    return c;
}

// A small badge: where the demo was released.
Canvas releaseBadge()
{
    constexpr int w = 251, h = 89;
    Canvas c(w, h);
    Mask wash(w, h), border(w, h), emblem(w, h), small(w, h), big(w, h);
    auto sdPlate = [](Vec2 p) { return sdBox(p, {125.5f, 44.5f}, {122.5f, 41.5f}, 10); };
    fillShape(wash, sdPlate);
    fillShape(border, [&](Vec2 p) { return std::fabs(sdPlate(p) + 1.5f) - 1.1f; });
    fillShape(emblem, [](Vec2 p) { return sdEmblem(p, {46, 44.5f}, 27); });
    drawText(small, Face::SemiBold, "RELEASED AT", 88, 33, {11, 3, 1, 0});
    drawText(big, Face::Black, "ILVANE 2", 87, 64, {30, 2, 1, 0});
    c.paint(wash, bone, 0.22f);
    c.paint(border, ink, 0.85f);
    c.paint(emblem, copper);
    c.paint(small, copper);
    c.paint(big, ink);
    return c;
}

Canvas closingCard()
{
    Canvas c(800, 600);
    c.shade([](float x, float y) { return nightBackdrop(x, y, 800, 600, 909, {400, 190}, {400, 330}); });
    paintEmblem(c, {400, 185}, 62, 16, 0.35f);
    // The demo's name lettering, at one and a half times its title size.
    Canvas name = makeDemoName(1.5f);
    c.composite(name, 400 - name.width() / 2, 268);
    Mask lines(800, 600), roles(800, 600), thanks(800, 600);
    TextStyle role{12, 4, 1, 0}, who{15, 3, 1, 0};
    struct Credit {
        const char* role;
        const char* names;
    };
    constexpr Credit credits[] = {{"CODE", "WENDRAKE  HESK  GARRUM  SILVO  FENWARRY  QUOBE  ORRIN"},
                                  {"3D GRAPHICS", "VESPIK  DRUNE"},
                                  {"2D GRAPHICS AND MUSIC", "TAMSEL"}};
    float y = 420;
    for (const Credit& k : credits) {
        drawCentred(roles, Face::SemiBold, k.role, 400, y, role);
        drawCentred(lines, Face::Light, k.names, 400, y + 20, who);
        y += 46;
    }
    drawCentred(thanks, Face::SemiBold, "A TOLVARIC PRODUCTION", 400, 572, {12, 6, 1, 0});
    c.paint(roles, amber);
    c.paint(lines, bone);
    c.paint(thanks, cyan, 0.85f);
    return c;
}

}  // namespace

Canvas makeIcon(int size)
{
    // Drawn at four times the size and brought down, for clean small edges.
    int big = size * 4;
    float r = static_cast<float>(big) / 2;
    Canvas c(big, big);
    Mask tile(big, big);
    fillShape(tile, [&](Vec2 p) { return sdBox(p, {r, r}, {r - 2, r - 2}, r * 0.28f); });
    c.paint(tile, [&](float, float y) { return mix(deep, ink, y / big); });
    paintEmblem(c, {r, r}, r * 0.8f, 0, 0);
    return c.resized(size, size);
}

void addFinalePictures(std::vector<Picture>& list)
{
    list.push_back({"data/greetings.png", Format::PngRgba, greetingsStrip});
    list.push_back({"data/ilvane2.png", Format::PngRgba, releaseBadge});
    list.push_back({"data/final.png", Format::PngRgb, closingCard});
}

}  // namespace art
