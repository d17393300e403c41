// The deadline: scrolling source code that tiles top to bottom, a coder's
// face drawn as a screen-printed poster with holes for the eyes, and the
// eyes that glow through them. Face and eyes share one set of eye positions.
#include <cctype>
#include <cmath>
#include <string>

#include "noise.h"
#include "pictures.h"
#include "style.h"

namespace art {

namespace {

using namespace palette;

// The eyes, in the 800 by 600 full-view layers (origin top left).
constexpr Vec2 leftEye{552, 404}, rightEye{668, 404};
// Almond: the overlap of two circles of radius r whose centres sit k above
// and below the eye centre; 64 wide and 28 high.
constexpr float almondR = 43.57f, almondK = 29.57f;

// The larger of the two circle distances is their intersection, negative inside. Subtracting grow
// pushes the outline outwards: with grow 0 the half height is 43.57 - 29.57 = 14, with grow 9 it
// is 23. The pointed corners move further than grow, from 32 to about 43.5 pixels off centre, so a
// fill box needs slack at the sides.
float sdAlmond(Vec2 p, Vec2 c, float grow)
{
    float a = sdCircle(p, c + Vec2{0, almondK}, almondR), b = sdCircle(p, c - Vec2{0, almondK}, almondR);
    return std::max(a, b) - grow;
}

float sdEyes(Vec2 p, float grow) { return std::min(sdAlmond(p, leftEye, grow), sdAlmond(p, rightEye, grow)); }

// Sixty-four lines of the demo's own kind of code, 16 pixels apart: the
// picture is 1024 high and repeats without a seam.
constexpr const char* codeLines[64] = {
    "for (int z = 0; z < N - 1; ++z)",
    "  for (int y = 0; y < N - 1; ++y)",
    "    for (int x = 0; x < N - 1; ++x) {",
    "      int index = 0;",
    "      for (int i = 0; i < 8; ++i)",
    "        if (field[corner(i)] < iso)",
    "          index |= 1 << i;",
    "      if (edgeTable[index] == 0)",
    "        continue;",
    "      cutEdges(x, y, z, index);",
    "    }",
    "",
    "// appearing pixels grow from the",
    "// shape both pictures share",
    "float ratio = dP / (dP + dQ);",
    "values[i] = (byte)(251 * ratio);",
    "",
    "void Tunnel::render(float t) {",
    "  camera.setUp(cos(0.2f * t),",
    "               sin(0.2f * t), 0);",
    "  light.position = {10 * sin(t),",
    "    10 * cos(2 * t), 12, 1};",
    "  field->updateField();",
    "  field->polygonize();",
    "  glScalef(1.0f, 1.0f, 2.0f);",
    "  root->draw(0);",
    "}",
    "",
    "static const float accent[] = {",
    "  4, 12, 20, 26, 29, 36, 44, 52,",
    "  56, 59, 62, 63 };",
    "",
    "Vector3 boy(float a, float b,",
    "            float c) {",
    "  float s = a*a + b*b + c*c;",
    "  float r = a + b + c;",
    "  return { k3 * (b*b - c*c) * s,",
    "    0.5f * (2*a*a - b*b - c*c),",
    "    r * (r*r*r + 4*q) / 8 };",
    "}",
    "",
    "if (row != lastRow && row % 4 == 0)",
    "  kickStart = t;",
    "if (row >= 116) flashStart = t;",
    "",
    "glBlendFunc(GL_ONE, GL_ONE);",
    "slideshow->render(t * 0.6072f);",
    "",
    "// TODO: sleep. after the party.",
    "while (!deadline.passed()) {",
    "  coffee++;",
    "  fix(bugs.front());",
    "  bugs.push_back(newBug());",
    "}",
    "",
    "int order = music.order();",
    "if (order == table[next].order) {",
    "  current->stop();",
    "  current = table[next++].effect;",
    "  current->start();",
    "  startTime = clock.seconds();",
    "}",
    "current->render(now - startTime);",
    "",
};

// Exact, case-sensitive match on a whole word; the caller must cut out the complete identifier
// first, or a name such as "index" could be taken apart.
bool isKeyword(const std::string& w)
{
    static const char* words[] = {"for", "int", "if", "continue", "float", "void", "static", "const", "return",
                                  "while", "byte", "auto"};
    for (const char* k : words)
        if (w == k) return true;
    return false;
}

// Sorts the text into one mask per colour, then paints the masks over an opaque background. The 64
// lines at 16 pixels each must fill h exactly, or the picture would no longer tile.
Canvas sourceCode()
{
    constexpr int w = 256, h = 1024;
    Canvas c(w, h);
    // Coordinates arrive at pixel centres, so the test around 15.5 hits column 15 alone and draws
    // a one-pixel rule beside the gutter. Even rows are darkened, and as the height is even the
    // pattern carries on across the seam.
    c.shade([](float x, float y) {
        Rgba bg = x < 15 ? hex(0x111c36) : hex(0x0a1226);
        if (static_cast<int>(y) % 2 == 0) bg = scaled(bg, 0.86f);
        if (std::fabs(x - 15.5f) < 0.5f) bg = hex(0x24406a);
        return bg;
    });
    Mask kw(w, h), ident(w, h), num(w, h), comment(w, h), punct(w, h), marks(w, h);
    TextStyle st{10, 0, 1, 0};
    // In a fixed-pitch face one letter's width serves as the column step, so each token can be
    // placed from its character index without measuring the text before it.
    float advance = textWidth(Face::Mono, "M", st);
    for (int line = 0; line < 64; ++line) {
        std::string s = codeLines[line];
        float base = line * 16.0f + 12;
        // The hash depends on the line number alone, so the same lines get a gutter mark on every
        // run. The box keeps the fill to the few pixels around the dot.
        if (hash(line, 0, 77) % 9 == 0) fillShape(marks, [&](Vec2 p) { return sdCircle(p, {7.5f, base - 3.5f}, 3); },
                                              {0, static_cast<int>(base) - 9, 15, static_cast<int>(base) + 2});
        size_t i = 0;
        float x = 20;
        size_t first = s.find_first_not_of(' ');
        // An empty line gives npos, and testing for it first keeps compare from throwing on a bad
        // position. A comment line is drawn whole from column 0, leading spaces included, so its
        // indentation survives.
        if (first != std::string::npos && s.compare(first, 2, "//") == 0) {
            drawText(comment, Face::Mono, s, x, base, st);
            continue;
        }
        while (i < s.size()) {
            size_t j = i;
            Mask* target = &punct;
            // Casting to unsigned char matters because the cctype calls are undefined for negative
            // values. Digits are accepted after the first character, so "k3" stays one identifier,
            // while "2*a" splits into a number, a sign and an identifier.
            if (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_') {
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
                target = isKeyword(s.substr(i, j - i)) ? &kw : &ident;
            } else if (std::isdigit(static_cast<unsigned char>(s[i]))) {
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
                target = &num;
            } else if (s.compare(i, 2, "//") == 0) {
                j = s.size();
                target = &comment;
            } else {
                // Spaces and signs advance by one character, which guarantees that the loop ends.
                j = i + 1;
            }
            drawText(*target, Face::Mono, s.substr(i, j - i), x + advance * static_cast<float>(i), base, st);
            i = j;
        }
    }
    // The blur works on a copy, since ident and kw are still needed sharp for the lettering. It
    // wraps, so light from the last rows spills onto the first ones and the seam stays hidden.
    Mask glow = ident;
    glow.maxWith(kw);
    blurWrapped(glow, 3);
    c.add(glow, cyan, 0.25f);
    c.paint(marks, ember);
    c.paint(punct, hex(0x7f97b8));
    c.paint(ident, ice);
    c.paint(kw, amber);
    c.paint(num, hex(0xff8a5c));
    c.paint(comment, hex(0x4f8f8a));
    return c;
}

// Glowing eyes looking to the left, towards the credits.
Canvas eyes()
{
    Canvas c(800, 600);
    for (Vec2 e : {leftEye, rightEye}) {
        Mask ball(800, 600), iris(800, 600), pupil(800, 600), spark(800, 600);
        Box box{static_cast<int>(e.x) - 60, static_cast<int>(e.y) - 40, static_cast<int>(e.x) + 60, static_cast<int>(e.y) + 40};
        // Grown 9 pixels beyond the holes that face() cuts, so the eyeball's own edge stays behind
        // the face and no gap shows around it.
        fillShape(ball, [&](Vec2 p) { return sdAlmond(p, e, 9); }, box);
        // Iris, pupil and spark all hang on this point, so changing the offset turns the gaze as a
        // whole.
        Vec2 look = e + Vec2{-7, 1};
        fillShape(iris, [&](Vec2 p) { return sdCircle(p, look, 13.5f); }, box);
        fillShape(pupil, [&](Vec2 p) { return sdCircle(p, look, 5.5f); }, box);
        fillShape(spark, [&](Vec2 p) { return sdCircle(p, look + Vec2{4, -4}, 2.2f); }, box);
        c.paint(ball, [&](float x, float y) {
            float d = length(Vec2{x, y} - e) / 40.0f;
            return mix(ice, hex(0x6fb7c8), clamp01(d * d));
        });
        // Noise sampled by angle and radius gives streaks that run outwards from the pupil. The
        // last fifth of the radius darkens to 45 percent, which sets the iris off from the white.
        c.paint(iris, [&](float x, float y) {
            Vec2 q = Vec2{x, y} - look;
            float r = length(q) / 13.5f, a = std::atan2(q.y, q.x);
            float fibre = 0.5f + 0.5f * gradientNoise(a * 6.0f, r * 2.0f, 91, 0);
            Rgba col = mix(hex(0xffd27a), ember, r * 0.8f + 0.2f * fibre);
            return scaled(col, 1.0f - 0.55f * smoothstep(0.8f, 1.0f, r));
        });
        c.paint(pupil, ink);
        c.paint(spark, hex(0xffffff), 0.9f);
    }
    return c;
}

// A minimum with a rounded joint. Once the distances differ by k or more it is the plain smaller
// one; where they are equal it is k / 4 lower, so skull and jaw with k = 30 swell by 7.5 pixels at
// the join. k must not be zero.
float smin(float a, float b, float k)
{
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return b + (a - b) * h - k * h * (1 - h);
}

// Peaks at 1 in the centre and falls to 1/e, about 0.37, at a distance of rx or ry along an axis;
// the radii are not standard deviations.
float gauss(Vec2 p, Vec2 c, float rx, float ry)
{
    float dx = (p.x - c.x) / rx, dy = (p.y - c.y) / ry;
    return std::exp(-(dx * dx + dy * dy));
}

// The ears sit 126 pixels either side of x = 610, right on the skull's edge, and use a small blend
// of 8 so that they keep their shape.
float sdHead(Vec2 p)
{
    float skull = sdEllipse(p, {610, 372}, {132, 160});
    float jaw = sdEllipse(p, {610, 470}, {98, 118});
    float head = smin(skull, jaw, 30);
    float ears = std::min(sdEllipse(p, {484, 424}, {12, 25}), sdEllipse(p, {736, 424}, {12, 25}));
    return smin(head, ears, 8);
}

float sdBody(Vec2 p)
{
    float neck = sdBox(p, {610, 585}, {52, 60}, 10);
    float shoulders = sdEllipse(p, {610, 740}, {270, 150});
    return smin(neck, shoulders, 40);
}

// A height field that face() only differentiates for its normals, so slopes matter and absolute
// values don't. Added bumps rise towards the viewer, subtracted ones sink.
float faceHeight(Vec2 p)
{
    float inside = clamp01(-sdHead(p) / 90.0f);
    // The root makes the surface steep at the outline and flat further in: 22.5 pixels inside
    // gives 0.25 and a height of 0.5, and from 90 pixels on it stays at 1.
    float h = std::sqrt(inside) * 1.0f;
    h += 0.22f * gauss(p, {610, 372}, 150, 22);                         // brow
    h -= 0.28f * (gauss(p, leftEye, 38, 26) + gauss(p, rightEye, 38, 26));  // sockets
    h += 0.35f * gauss(p, {610, 440}, 11, 50);                          // nose bridge
    h += 0.30f * gauss(p, {610, 478}, 18, 13);                          // nose tip
    h += 0.14f * (gauss(p, {540, 455}, 30, 22) + gauss(p, {680, 455}, 30, 22));  // cheekbones
    // The groove at y = 516 lies under the mouth stroke drawn in face(); move the two together.
    h += 0.10f * gauss(p, {610, 528}, 26, 8) - 0.12f * gauss(p, {610, 516}, 30, 3);  // lips, mouth line
    h += 0.12f * gauss(p, {610, 570}, 30, 16);                          // chin
    return h;
}

Canvas face()
{
    Canvas c(800, 600);
    Mask head(800, 600), body(800, 600), hair(800, 600), brows(800, 600), lids(800, 600), holes(800, 600),
        mouth(800, 600), collar(800, 600);
    fillShape(head, sdHead, {440, 180, 780, 600});
    fillShape(body, sdBody, {300, 480, 800, 600});
    // Taking the maximum keeps only what is both inside the skull and above the hairline, as y
    // grows downwards. Positive tufts push the outline out, so the box starts well above the
    // ellipse's top at y = 182.
    fillShape(hair, [](Vec2 p) {
        // Above a hairline that dips at the temples, inside a slightly larger skull.
        float line = 300 + 22 * std::cos((p.x - 610) / 42.0f) + 0.0009f * (p.x - 610) * (p.x - 610);
        // Tufts: the outline pushed in and out along the crown.
        float a = std::atan2(p.y - 372, p.x - 610);
        float tufts = 9 * fbm(a * 5.0f, 0.5f, 3, 6) + 5 * std::sin(a * 23.0f);
        return std::max(sdEllipse(p, {610, 356}, {140, 174}) - tufts, p.y - line - 12 * fbm(p.x / 30, 0, 3, 5));
    }, {440, 160, 780, 440});
    // Multiplying the x offsets by side mirrors the brows about x = 610: the inner ends land at
    // 582 and 638, the outer ones at 514 and 706.
    for (int side = -1; side <= 1; side += 2) {
        Vec2 e = side < 0 ? leftEye : rightEye;
        Vec2 inner = e + Vec2{-side * 30.0f, -26}, outer = e + Vec2{side * 38.0f, -30}, top = e + Vec2{side * 6.0f, -36};
        fillShape(brows, [&](Vec2 p) { return std::min(sdSegment(p, inner, top, 5.5f), sdSegment(p, top, outer, 4)); },
                  {static_cast<int>(e.x) - 60, static_cast<int>(e.y) - 60, static_cast<int>(e.x) + 60, static_cast<int>(e.y)});
        // The line runs 1.5 pixels outside the eye hole. Its lower half stays just clear of the
        // hole, while the thicker upper half reaches about 1.7 pixels into it, and that part is
        // cut away with the hole.
        fillShape(lids, [&](Vec2 p) {
            // Heavier upper lid: the ring of the almond, thickened above the centre.
            float ring = std::fabs(sdAlmond(p, e, 1.5f)) - (p.y < e.y ? 3.2f : 1.4f);
            return ring;
        }, {static_cast<int>(e.x) - 50, static_cast<int>(e.y) - 30, static_cast<int>(e.x) + 50, static_cast<int>(e.y) + 30});
    }
    fillShape(holes, [](Vec2 p) { return sdEyes(p, 0); }, {470, 360, 740, 450});
    fillShape(mouth, [](Vec2 p) {
        return sdSegment(p, {582, 516}, {638, 516}, 1.8f) - 1.2f * gauss(p, {610, 516}, 20, 10);
    }, {560, 500, 660, 530});
    // The nostrils share the mouth's mask because they take the same colour.
    fillShape(mouth, [](Vec2 p) { return std::min(sdEllipse(p, {598, 486}, {6, 3.2f}), sdEllipse(p, {622, 486}, {6, 3.2f})); },
              {580, 476, 640, 496});
    fillShape(collar, [](Vec2 p) { return sdPolygon(p, {{560, 560}, {610, 620}, {660, 560}, {700, 600}, {520, 600}}); },
              {500, 540, 720, 600});

    // Poster tones from shadow to light, in the demo's palette.
    const Rgba tones[] = {hex(0x0c1430), hex(0x263a66), hex(0x8a5a3c), hex(0xd08a4a), hex(0xf5c98a)};
    const Vec3 key = normalized({-0.75f, -0.35f, 0.6f});
    // Turns brightness into flat bands with narrow soft edges. For 0.6, t is 2.4 and f is 0, so
    // the result is plainly tones[2]; at 0.625 it is halfway to tones[3]. Capping i at 3 keeps i +
    // 1 inside the array when the brightness is 1.
    auto tone = [&](float lum) {
        float t = clamp01(lum) * 4;
        int i = std::min(3, static_cast<int>(t));
        float f = smoothstep(0.45f, 0.55f, t - i);
        return mix(tones[i], tones[i + 1], f);
    };
    c.paint(body, [&](float x, float y) {
        float rim = smoothstep(0.6f, 1.0f, (x - 610) / 260.0f + (600 - y) / 400.0f);
        return mix(hex(0x131f3e), cyan, rim * 0.5f);
    });
    c.paint(collar, hex(0x0a1228));
    c.paint(head, [&](float x, float y) {
        Vec2 p{x, y};
        float e = 1.5f;
        // Central differences over 3 pixels; the factor 60 sets how strong the relief looks
        // against the normal's z of 1.
        float dx = (faceHeight(p + Vec2{e, 0}) - faceHeight(p - Vec2{e, 0})) / (2 * e) * 60;
        float dy = (faceHeight(p + Vec2{0, e}) - faceHeight(p - Vec2{0, e})) / (2 * e) * 60;
        Vec3 n = normalized({-dx, -dy, 1});
        // y grows downwards on screen; the key light comes from the upper left.
        float diff = clamp01(n.x * key.x + n.y * key.y + n.z * key.z);
        float lum = 0.08f + 0.85f * diff;
        // Halftone dots in the half-lights, on a 45 degree screen.
        Vec2 q = rotated(p, 0.785398f) * (1.0f / 5.0f);
        float cell = length(Vec2{q.x - std::floor(q.x) - 0.5f, q.y - std::floor(q.y) - 0.5f});
        // Dots are absent from 0.55 upwards and grow to half a cell, where neighbours touch, at
        // 0.2.
        float dotR = 0.5f * smoothstep(0.55f, 0.2f, lum);
        // Darkening before the tone lookup lets a dot drop a whole band: 0.40 gives tones[2], but
        // 0.28 gives tones[1].
        if (cell < dotR) lum -= 0.12f;
        Rgba col = tone(lum);
        // Large only where the surface turns right and away from the viewer, the side opposite the
        // key light.
        float rim = clamp01(n.x) * (1 - n.z);
        col = mix(col, cyan, smoothstep(0.25f, 0.5f, rim) * 0.7f);
        return col;
    });
    c.paint(hair, [](float x, float y) {
        // Strands comb out from the crown; the key light catches their tops.
        Vec2 q = Vec2{x, y} - Vec2{590, 120};
        float a = std::atan2(q.y, q.x), r = length(q);
        float strand = 0.5f + 0.5f * std::sin(a * 140 + 4 * fbm(a * 6, r / 30, 3, 33));
        // A soft band of light about 170 pixels from the strands' origin, at full strength left of
        // x = 526 and gone from x = 646 on.
        float sheen = std::exp(-std::pow((r - 170) / 45.0f, 2.0f)) * clamp01(-(x - 610) / 120 + 0.3f);
        Rgba col = mix(hex(0x0a1024), hex(0x22365e), strand * 0.6f + sheen * 0.8f);
        col = mix(col, hex(0xb07040), sheen * strand * 0.45f);
        return mix(col, cyan, smoothstep(0.55f, 0.95f, (x - 610) / 150.0f) * 0.4f);
    });
    c.paint(brows, hex(0x0a1024));
    c.paint(lids, hex(0x0a1024));
    c.paint(mouth, hex(0x3a1a1a));
    // The eye holes are cut clean through, so the eyes show.
    Canvas out = c;
    // This has to follow all the painting, because a later layer would cover the holes again.
    // Scaling by coverage keeps their rims smooth, and with straight alpha the colours need no
    // change.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) out.at(x, y).a *= 1 - holes.at(x, y);
    return out;
}

}  // namespace

// The entries hold the drawing functions themselves, not finished canvases. Face and eyes need an
// alpha channel to be laid over each other; the code picture is opaque and does without.
void addDeadlinePictures(std::vector<Picture>& list)
{
    list.push_back({"data/deadline/code.png", Format::PngRgb, sourceCode});
    list.push_back({"data/deadline/ojos.png", Format::PngRgba, eyes});
    list.push_back({"data/deadline/cara.png", Format::PngRgba, face});
}

}  // namespace art
