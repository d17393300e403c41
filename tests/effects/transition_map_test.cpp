// Transition maps and sequences: the circle-span table, classification and
// the key test, thresholds checked by hand on 9 x 9 pairs and against a ring
// walk written out separately on random pictures, the render rules at the
// edges of the fraction range, the blend rounding, and the sequence's
// positions and capacity.
// Depends on: effects (transition_map), GoogleTest.
#include "effects/transition_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Map = TransitionMap;

struct Rgb3 {
    unsigned char r, g, b;
};

// A picture: width x height x 3 bytes, row 0 first.
struct Picture {
    int width, height;
    std::vector<unsigned char> bytes;

    Picture(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3, 0) {}
    void set(int x, int y, Rgb3 c)
    {
        unsigned char* p = &bytes[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    Rgb3 at(int x, int y) const
    {
        const unsigned char* p = &bytes[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    const unsigned char* data() const { return bytes.data(); }
};

bool operator==(Rgb3 a, Rgb3 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

constexpr Rgb3 Black{0, 0, 0};
constexpr Rgb3 Red{200, 30, 40};
constexpr Rgb3 Blue{20, 60, 220};

// '#' is shape (in the given colour), anything else background.
Picture fromRows(const std::vector<std::string>& rows, Rgb3 colour)
{
    Picture p(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (rows[y][x] == '#') p.set(x, y, colour);
    return p;
}

Picture rendered(const Map& map, float fraction)
{
    Picture out(map.width(), map.height());
    std::fill(out.bytes.begin(), out.bytes.end(), 0x5a);  // neither black nor a picture colour
    map.render(out.bytes.data(), fraction);
    return out;
}

// A deterministic generator for the random pictures (not the demo's).
struct TestRandom {
    uint32_t state;
    int below(int n)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    }
};

void disc(Picture& p, int cx, int cy, int radius, Rgb3 c)
{
    for (int y = std::max(0, cy - radius); y <= std::min(p.height - 1, cy + radius); ++y)
        for (int x = std::max(0, cx - radius); x <= std::min(p.width - 1, cx + radius); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) p.set(x, y, c);
}

// Two pictures with some discs in both, some in one only, touching the
// edges often.
std::pair<Picture, Picture> randomPair(int width, int height, uint32_t seed, int discs)
{
    TestRandom rnd{seed};
    Picture a(width, height), b(width, height);
    for (int i = 0; i < discs; ++i) {
        const int cx = rnd.below(width), cy = rnd.below(height), r = 1 + rnd.below(std::max(2, width / 6));
        const Rgb3 c{static_cast<unsigned char>(1 + rnd.below(255)), static_cast<unsigned char>(rnd.below(256)),
                     static_cast<unsigned char>(rnd.below(256))};
        switch (rnd.below(3)) {
        case 0: disc(a, cx, cy, r, c); disc(b, cx, cy, r, c); break;
        case 1: disc(a, cx, cy, r, c); break;
        default: disc(b, cx, cy, r, c); break;
        }
    }
    return {std::move(a), std::move(b)};
}

// The nearest ratio as the ring walk is described: rings 1 up to the search
// radius - 1, top, bottom, then right and left on each row between, both
// classes in one scan with the near class tested first at each point.
std::optional<int> referenceRatio(const std::vector<uint8_t>& classes, int w, int h, int x, int y, uint8_t nearCode,
                                  uint8_t farCode)
{
    const int radius = std::min(100, static_cast<int>(std::sqrt(double(w) * w + double(h) * h)));
    std::optional<std::pair<int, int>> p, q;
    for (int i = 1; i < radius && !(p && q); ++i) {
        std::vector<std::pair<int, int>> ring{{x, std::max(0, y - i)}, {x, std::min(h - 1, y + i)}};
        for (int r = y - i + 1; r <= y + i - 1; ++r) {
            if (r < 0) continue;
            if (r > h - 1) break;
            const int s = static_cast<int>(std::sqrt(double(i * i - (r - y) * (r - y))));
            ring.push_back({std::min(w - 1, x + s), r});
            ring.push_back({std::max(0, x - s), r});
        }
        for (auto [px, py] : ring) {
            const uint8_t v = classes[static_cast<size_t>(py) * w + px];
            if (!p && v == nearCode) p = {{px, py}};
            else if (!q && v == farCode) q = {{px, py}};
            if (p && q) break;
        }
    }
    if (!p || !q) return std::nullopt;
    const double dP = std::hypot(p->first - x, p->second - y), dQ = std::hypot(q->first - x, q->second - y);
    return static_cast<int>(251 * dP / (dP + dQ));
}

// Every value the map should hold, from the classes computed here.
void expectThresholdsLikeReference(const Picture& a, const Picture& b)
{
    const int w = a.width, h = a.height;
    std::vector<uint8_t> classes(static_cast<size_t>(w) * h);
    bool firstHasShape = false, differs = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool ka = a.at(x, y) == Black, kb = b.at(x, y) == Black;
            classes[static_cast<size_t>(y) * w + x] = ka ? (kb ? 255 : 253) : (kb ? 252 : 254);
            firstHasShape |= !ka;
            differs |= ka != kb;
        }
    const Map map(w, h, a.data(), b.data(), 0);
    ASSERT_EQ(map.thresholdsBuilt(), firstHasShape && differs);
    int checked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t c = classes[static_cast<size_t>(y) * w + x];
            ASSERT_EQ(map.pixelClass(x, y), c) << x << "," << y;
            uint8_t expected = c;
            if (map.thresholdsBuilt() && c == 253)
                expected = static_cast<uint8_t>(referenceRatio(classes, w, h, x, y, 254, 255).value_or(251));
            if (map.thresholdsBuilt() && c == 252)
                expected = static_cast<uint8_t>(referenceRatio(classes, w, h, x, y, 255, 254).value_or(0));
            ASSERT_EQ(map.value(x, y), expected) << "pixel " << x << "," << y << " class " << int(c);
            checked += c == 252 || c == 253;
        }
    EXPECT_GT(checked, 0);
}

TEST(CircleSpans, RowHalfWidthsOfEachRadius)
{
    const std::span<const int> five = circleSpans(5);
    EXPECT_EQ(std::vector<int>(five.begin(), five.end()), (std::vector<int>{0, 3, 4, 4, 4, 5, 4, 4, 4, 3, 0}));
    const std::span<const int> one = circleSpans(1);
    EXPECT_EQ(std::vector<int>(one.begin(), one.end()), (std::vector<int>{0, 1, 0}));
    const std::span<const int> last = circleSpans(99);
    ASSERT_EQ(last.size(), 199u);
    EXPECT_EQ(last[99], 99);
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(last[99 + 44], 88);  // trunc(sqrt(99^2 - 44^2)) = trunc(88.68)
    // Kept once computed: the same storage every time.
    EXPECT_EQ(circleSpans(5).data(), five.data());
    for (int radius : {0, -1, 100, 1000}) EXPECT_TRUE(circleSpans(radius).empty()) << radius;
}

TEST(TransitionMapClasses, FourCodesFromTheKeyTestAndTheSearchRadius)
{
    // Key 255 packs the bytes (255, 0, 0): byte 0 is the low byte.
    Picture a(2, 2), b(2, 2);
    const Rgb3 key{255, 0, 0}, notKey{0, 0, 255};
    a.set(0, 0, key), b.set(0, 0, key);        // background in both
    a.set(1, 0, notKey), b.set(1, 0, notKey);  // shape in both
    a.set(0, 1, key), b.set(0, 1, notKey);     // appearing
    a.set(1, 1, notKey), b.set(1, 1, key);     // disappearing
    const Map map(2, 2, a.data(), b.data(), 255);
    EXPECT_EQ(map.pixelClass(0, 0), Map::Background);
    EXPECT_EQ(map.pixelClass(1, 0), Map::Shared);
    EXPECT_EQ(map.pixelClass(0, 1), Map::Appearing);
    EXPECT_EQ(map.pixelClass(1, 1), Map::Disappearing);
    EXPECT_EQ(map.searchRadius(), 2);  // trunc(sqrt(8))

    struct Size {
        int w, h, radius;
    };
    for (Size s : {Size{9, 9, 12}, Size{256, 256, 100}, Size{70, 70, 98}, Size{71, 71, 100}, Size{1, 1, 1}}) {
        Picture p(s.w, s.h);
        EXPECT_EQ(Map(s.w, s.h, p.data(), p.data(), 0).searchRadius(), s.radius) << s.w << "x" << s.h;
    }
}

TEST(TransitionMapClasses, EmptyOrMissingPicturesRenderNothing)
{
    Picture p(4, 4);
    std::vector<unsigned char> out(48, 7);
    for (const Map& map : {Map(0, 4, p.data(), p.data(), 0), Map(4, -1, p.data(), p.data(), 0),
                           Map(4, 4, nullptr, p.data(), 0), Map(4, 4, p.data(), nullptr, 0)}) {
        map.render(out.data(), 0.5f);
        EXPECT_EQ(out, std::vector<unsigned char>(48, 7));
    }
}

TEST(TransitionMapThresholds, IdenticalPicturesKeepTheirCodesAndShowThePicture)
{
    Picture a = fromRows({"..##.....", ".####....", "..##...#.", ".......##"}, Red);
    a.set(3, 1, {255, 255, 255});
    a.set(8, 3, {1, 0, 0});
    const Map map(a.width, a.height, a.data(), a.data(), 0);
    EXPECT_FALSE(map.thresholdsBuilt());
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            EXPECT_EQ(map.value(x, y), map.pixelClass(x, y));
            EXPECT_EQ(map.pixelClass(x, y), a.at(x, y) == Black ? Map::Background : Map::Shared);
        }
    for (float f : {0.0f, 0.1f, 0.5f, 0.77f, 0.999f}) {
        const Picture out = rendered(map, f);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const Rgb3 want = a.at(x, y), got = out.at(x, y);
                // The cross-fade of a pixel with itself may lose one step.
                EXPECT_LE(want.r - got.r, 1) << f;
                EXPECT_GE(want.r - got.r, 0) << f;
                EXPECT_LE(want.g - got.g, 1) << f;
                EXPECT_GE(want.g - got.g, 0) << f;
                EXPECT_LE(want.b - got.b, 1) << f;
                EXPECT_GE(want.b - got.b, 0) << f;
                if (want == Black) {
                    EXPECT_TRUE(got == Black);
                }
            }
    }
}

TEST(TransitionMapThresholds, FirstPictureAllKeyIsBlackThroughout)
{
    const Picture a(9, 9);
    const Picture b = fromRows({"#########", "#########", "#.......#", "#.......#", "#...#...#", "#.......#",
                                "#.......#", "#########", "#########"},
                               Blue);
    const Map map(9, 9, a.data(), b.data(), 0);
    EXPECT_FALSE(map.thresholdsBuilt());
    EXPECT_EQ(map.value(4, 4), Map::Appearing);
    for (float f : {0.0f, 0.3f, 0.6f, 0.9999f}) {
        const Picture out = rendered(map, f);
        EXPECT_EQ(out.bytes, std::vector<unsigned char>(out.bytes.size(), 0)) << f;
    }
}

// Shared (S) at (4,4); appearing (A) at (5,4) and (6,4); disappearing (D) at
// (4,5) and (4,6); everything else background.
//   (5,4): ring 1 top (5,3) is background, dQ = 1; left (4,4) shared, dP = 1:
//          trunc(251 / 2) = 125.
//   (6,4): ring 1 top (6,3) background, dQ = 1; shared first on ring 2 at
//          its row-4 left point (4,4), dP = 2: trunc(251 * 2 / 3) = 167.
//   (4,5): ring 1 top (4,4) shared, dQ = 1; right (5,5) background, dP = 1: 125.
//   (4,6): ring 1 bottom (4,7) background, dP = 1; ring 2 top (4,4) shared,
//          dQ = 2: trunc(251 / 3) = 83.
struct HandCase : ::testing::Test {
    Picture a = fromRows({".........", ".........", ".........", ".........", "....#....", "....#....",
                          "....#....", ".........", "........."},
                         Red);
    Picture b = fromRows({".........", ".........", ".........", ".........", "....###..", ".........",
                          ".........", ".........", "........."},
                         Blue);
    Map map{9, 9, a.data(), b.data(), 0};
};

TEST_F(HandCase, ThresholdsFromTheFirstPointsOnTheRings)
{
    ASSERT_TRUE(map.thresholdsBuilt());
    EXPECT_EQ(map.value(5, 4), 125);
    EXPECT_EQ(map.value(6, 4), 167);
    EXPECT_EQ(map.value(4, 5), 125);
    EXPECT_EQ(map.value(4, 6), 83);
    EXPECT_EQ(map.value(4, 4), Map::Shared);
    EXPECT_EQ(map.value(0, 0), Map::Background);
    EXPECT_EQ(map.pixelClass(6, 4), Map::Appearing);
    EXPECT_EQ(map.pixelClass(4, 6), Map::Disappearing);
}

TEST_F(HandCase, RenderSwitchesPixelsAtTheirThresholds)
{
    // g = trunc(251 f): appearing shows once g > v, disappearing goes once g >= v.
    struct Step {
        int g;
        bool appearing54, appearing64, disappearing45, disappearing46;
    };
    for (Step s : {Step{0, false, false, true, true}, Step{83, false, false, true, false},
                   Step{124, false, false, true, false}, Step{125, false, false, false, false},
                   Step{126, true, false, false, false}, Step{167, true, false, false, false},
                   Step{168, true, true, false, false}, Step{250, true, true, false, false}}) {
        const Picture out = rendered(map, (s.g + 0.5f) / 251);
        EXPECT_TRUE(out.at(5, 4) == (s.appearing54 ? Blue : Black)) << "g " << s.g;
        EXPECT_TRUE(out.at(6, 4) == (s.appearing64 ? Blue : Black)) << "g " << s.g;
        EXPECT_TRUE(out.at(4, 5) == (s.disappearing45 ? Red : Black)) << "g " << s.g;
        EXPECT_TRUE(out.at(4, 6) == (s.disappearing46 ? Red : Black)) << "g " << s.g;
        EXPECT_TRUE(out.at(0, 0) == Black);
        EXPECT_TRUE(out.at(8, 8) == Black);
    }
}

TEST(TransitionMapThresholds, FirstPointInRingOrderNotTheNearest)
{
    // Appearing (4,4); shared at (4,2) and (5,3). Ring 1 holds only
    // background (top (4,3), dQ = 1). Ring 2 visits its top (4,2) before the
    // nearer (5,3), so dP = 2, not sqrt 2: trunc(251 * 2 / 3) = 167, not 147.
    const Picture a = fromRows({".........", ".........", "....#....", ".....#...", ".........", ".........",
                                ".........", ".........", "........."},
                               Red);
    const Picture b = fromRows({".........", ".........", "....#....", ".....#...", "....#....", ".........",
                                ".........", ".........", "........."},
                               Red);
    const Map map(9, 9, a.data(), b.data(), 0);
    EXPECT_EQ(map.value(4, 4), 167);
}

TEST(TransitionMapThresholds, CornerPixelSkipsRowsAboveAndClampsColumns)
{
    // Appearing block x, y <= 1 at the top-left corner; shared at (2,1).
    // (0,0): ring 1 sees only itself and appearing pixels; ring 2 finds
    // background at its bottom (0,2), dQ = 2; ring 3 (rows -2 and -1 skipped,
    // left points clamped to column 0) finds the shared pixel at its row-1
    // right point (2,1), dP = sqrt 5: trunc(251 * 2.236 / 4.236) = 132.
    const Picture a = fromRows({".........", "..#......", ".........", ".........", ".........", ".........",
                                ".........", ".........", "........."},
                               Red);
    const Picture b = fromRows({"##.......", "###......", ".........", ".........", ".........", ".........",
                                ".........", ".........", "........."},
                               Red);
    const Map map(9, 9, a.data(), b.data(), 0);
    EXPECT_EQ(map.value(0, 0), 132);
    EXPECT_EQ(map.nearestRatio(0, 0, Map::Shared, Map::Background), 132);
}

TEST(TransitionMapThresholds, NothingFoundGivesLastForAppearingAndFirstForDisappearing)
{
    // No shared shape anywhere: the appearing square cannot find its near
    // class and gets 251 (never shown within a transition); the vanishing one
    // cannot find its far class and gets 0 (gone from the start).
    const Picture a = fromRows({"##.......", "##.......", ".........", ".........", "........."}, Red);
    const Picture b = fromRows({".........", ".........", ".........", ".......##", ".......##"}, Blue);
    const Map map(9, 5, a.data(), b.data(), 0);
    ASSERT_TRUE(map.thresholdsBuilt());
    EXPECT_EQ(map.value(0, 0), 0);
    EXPECT_EQ(map.value(8, 4), 251);
    EXPECT_EQ(map.nearestRatio(8, 4, Map::Shared, Map::Background), std::nullopt);
    for (float f : {0.0f, 0.5f, 0.9999f}) {
        const Picture out = rendered(map, f);
        EXPECT_EQ(out.bytes, std::vector<unsigned char>(out.bytes.size(), 0)) << f;
    }
}

TEST(TransitionMapThresholds, BeyondTheSearchRadiusCountsAsNothingFound)
{
    // 150 x 3, shared pixel at (0,1): appearing pixels up to 99 columns away
    // reach it, those further off do not.
    Picture a(150, 3), b(150, 3);
    a.set(0, 1, Red), b.set(0, 1, Red);
    b.set(120, 1, Blue);
    b.set(50, 1, Blue);
    b.set(99, 1, Blue);
    b.set(100, 1, Blue);
    const Map map(150, 3, a.data(), b.data(), 0);
    EXPECT_EQ(map.searchRadius(), 100);
    EXPECT_EQ(map.value(120, 1), 251);
    // The last ring, 99, still counts: trunc(251 * 99 / 100) = 248; one
    // column further is out of reach.
    EXPECT_EQ(map.value(99, 1), 248);
    EXPECT_EQ(map.value(100, 1), 251);
    // (50,1): background above at 1, shared at 50: trunc(251 * 50 / 51) = 246.
    EXPECT_EQ(map.value(50, 1), 246);
}

TEST(TransitionMapThresholds, FractionZeroShowsOnlyWhatDisappearsLater)
{
    // 150 x 3. The left square vanishes with no shared shape within reach
    // (threshold 0: black at once); the right block shrinks towards its
    // shared part (threshold above 0: still shown). Appearing pixels are black.
    Picture a(150, 3), b(150, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 140; x < 150; ++x) a.set(x, y, Red);
        for (int x = 145; x < 150; ++x) b.set(x, y, Blue);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) a.set(x, y, Red);
    b.set(70, 1, Blue);
    const Map map(150, 3, a.data(), b.data(), 0);
    // (142,0): background first at ring 3's row-0 left point (139,0) and
    // shared at its right point (145,0): trunc(251 * 3 / 6) = 125.
    EXPECT_EQ(map.value(142, 0), 125);
    EXPECT_EQ(map.value(0, 0), 0);
    const Picture out = rendered(map, 0);
    EXPECT_TRUE(out.at(0, 0) == Black);
    EXPECT_TRUE(out.at(1, 1) == Black);
    EXPECT_TRUE(out.at(142, 0) == Red);
    EXPECT_TRUE(out.at(70, 1) == Black);   // appearing
    EXPECT_TRUE(out.at(147, 2) == Red);    // shared, fraction 0: the first picture
    EXPECT_TRUE(out.at(100, 2) == Black);  // background
}

TEST(TransitionMapThresholds, MatchTheRingWalkOnRandomPictures)
{
    struct Case {
        int w, h, discs;
        uint32_t seed;
    };
    for (Case c : {Case{32, 32, 12, 1}, Case{61, 23, 20, 7}, Case{17, 90, 15, 99}, Case{160, 40, 9, 1234},
                   Case{96, 96, 30, 42}, Case{120, 110, 6, 5}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " seed " + std::to_string(c.seed));
        const auto [a, b] = randomPair(c.w, c.h, c.seed, c.discs);
        expectThresholdsLikeReference(a, b);
        expectThresholdsLikeReference(b, a);
    }
}

TEST(TransitionMapRender, CrossFadeTruncatesEachByte)
{
    Picture a(1, 1), b(1, 1);
    a.set(0, 0, {10, 100, 255});
    b.set(0, 0, {21, 0, 254});
    const Map map(1, 1, a.data(), b.data(), 0);
    struct Blend {
        float f;
        Rgb3 want;
    };
    for (Blend s : {Blend{0.0f, {10, 100, 255}}, Blend{0.5f, {15, 50, 254}}, Blend{0.25f, {12, 75, 254}},
                    Blend{0.75f, {18, 25, 254}}}) {
        const Rgb3 got = rendered(map, s.f).at(0, 0);
        EXPECT_EQ(got.r, s.want.r) << s.f;
        EXPECT_EQ(got.g, s.want.g) << s.f;
        EXPECT_EQ(got.b, s.want.b) << s.f;
    }
}

class MorphSequenceTest : public ::testing::Test {
protected:
    // Picture k: a bar of length k + 1 on row 1, in a colour of its own.
    std::vector<Picture> pictures(int n)
    {
        std::vector<Picture> out;
        for (int k = 0; k < n; ++k) {
            Picture p(40, 3);
            for (int x = 0; x <= k && x < 40; ++x) p.set(x, 1, {static_cast<unsigned char>(10 + k), 50, 90});
            out.push_back(std::move(p));
        }
        return out;
    }
    std::vector<unsigned char> sentinel = std::vector<unsigned char>(40 * 3 * 3, 0xab);
};

TEST_F(MorphSequenceTest, EachAddAfterTheFirstBuildsTheMapFromThePrevious)
{
    const std::vector<Picture> p = pictures(4);
    MorphSequence seq(40, 3, 0);
    EXPECT_FALSE(seq.add(nullptr));
    EXPECT_TRUE(seq.add(p[0].data()));
    EXPECT_EQ(seq.count(), 0);
    EXPECT_TRUE(seq.add(p[1].data()));
    EXPECT_TRUE(seq.add(p[2].data()));
    EXPECT_TRUE(seq.add(p[3].data()));
    ASSERT_EQ(seq.count(), 3);
    for (int k = 0; k < 3; ++k) {
        // Map k: bar k + 1 long, then k + 2: one appearing pixel at x = k + 1.
        EXPECT_EQ(seq.map(k)->pixelClass(k + 1, 1), TransitionMap::Appearing) << k;
        EXPECT_EQ(seq.map(k)->pixelClass(k, 1), TransitionMap::Shared) << k;
    }
    EXPECT_EQ(seq.map(3), nullptr);
    EXPECT_EQ(seq.map(-1), nullptr);

    // Position 1.5 is map 1 at half way: the shared pixels cross-fade 11 -> 12.
    std::vector<unsigned char> out = sentinel;
    seq.render(out.data(), 1.5f);
    EXPECT_EQ(out[(40 + 0) * 3], 11);  // trunc(0.5 * 11 + 0.5 * 12)
    std::vector<unsigned char> direct = sentinel;
    seq.map(1)->render(direct.data(), 0.5f);
    EXPECT_EQ(out, direct);
}

TEST_F(MorphSequenceTest, PositionsOutsideTheMapsLeaveTheBufferAlone)
{
    const std::vector<Picture> p = pictures(3);
    MorphSequence seq(40, 3, 0);
    for (const Picture& q : p) seq.add(q.data());
    ASSERT_EQ(seq.count(), 2);
    for (float position : {2.0f, 2.5f, 3.0f, 1e9f, -0.5f, -3.0f, std::nanf(""), INFINITY}) {
        std::vector<unsigned char> out = sentinel;
        seq.render(out.data(), position);
        EXPECT_EQ(out, sentinel) << position;
    }
    std::vector<unsigned char> out = sentinel;
    seq.render(out.data(), 1.9999f);
    EXPECT_NE(out, sentinel);

    MorphSequence single(40, 3, 0);
    single.add(p[0].data());
    out = sentinel;
    single.render(out.data(), 0.0f);
    EXPECT_EQ(out, sentinel);
}

TEST_F(MorphSequenceTest, HoldsThirtyMapsAndIgnoresFurtherPictures)
{
    const std::vector<Picture> p = pictures(33);
    MorphSequence seq(40, 3, 0);
    for (int k = 0; k < 31; ++k) EXPECT_TRUE(seq.add(p[k].data())) << k;
    EXPECT_EQ(seq.count(), 30);
    EXPECT_FALSE(seq.add(p[31].data()));
    EXPECT_FALSE(seq.add(p[32].data()));
    EXPECT_EQ(seq.count(), 30);
    // The last map still ends at picture 30 (bar 31 long).
    EXPECT_EQ(seq.map(29)->pixelClass(30, 1), TransitionMap::Appearing);
    EXPECT_EQ(seq.map(29)->pixelClass(31, 1), TransitionMap::Background);
    std::vector<unsigned char> out = sentinel;
    seq.render(out.data(), 30.5f);
    EXPECT_EQ(out, sentinel);
}

}  // namespace
