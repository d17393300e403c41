// PictureScissor against the GL stand-in: no calls while a picture's
// texels are unknown or reach every edge, and, for boxes and mappings of
// every kind, no pixel left out whose linear sample could read a visible
// texel; the same for the bands of reachedRows, which never meet and keep
// to whole tiles. Depends on render, gl_record, GoogleTest.
#include "render/picture_scissor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render/texture.h"
#include "tests/support/gl_record.h"

namespace {

VisibleTexels box(int width, int height, int left, int bottom, int right, int top)
{
    VisibleTexels v;
    v.width = width, v.height = height, v.left = left, v.bottom = bottom, v.right = right, v.top = top;
    return v;
}

// Whether the linear sample of the pixel whose centre maps to texture
// coordinate u (0..1 over n texels, repeating) reads a texel in first..last.
bool readsVisible(double u, int n, int first, int last)
{
    const double p = u * n - 0.5;
    const long base = static_cast<long>(std::floor(p));
    for (long t : {base, base + 1}) {
        const long wrapped = ((t % n) + n) % n;
        if (wrapped >= first && wrapped <= last) return true;
    }
    return false;
}

}  // namespace

TEST(PictureScissor, NoCallsWithoutKnownTexelsOrWhenTheyReachEveryEdge)
{
    glrec::reset();
    {
        const PictureScissor unknown(VisibleTexels{}, 0, 800, 0, 600);
        EXPECT_FALSE(unknown.on());
        const PictureScissor sides(box(64, 32, 0, 5, 63, 31), 0, 800, 0, 600);
        EXPECT_FALSE(sides.on());
        // One edge is enough: its samples reach round the repeat to the other.
        const PictureScissor corner(box(64, 32, 0, 0, 10, 10), 0, 800, 0, 600);
        EXPECT_FALSE(corner.on());
    }
    EXPECT_TRUE(glrec::calls().empty());

    // With the stand-in nothing can be read back: unknown.
    Texture picture;
    picture.glName = 4;
    EXPECT_FALSE(measureVisibleTexels(picture).known());
    Texture none;
    EXPECT_FALSE(measureVisibleTexels(none).known());
}

TEST(PictureScissor, OnWhileItLivesAndOffAfter)
{
    glrec::reset();
    {
        const PictureScissor eyes(box(800, 600, 508, 173, 711, 218), 0, 800, 0, 600);
        ASSERT_TRUE(eyes.on());
        EXPECT_EQ(glrec::texts(), (std::vector<std::string>{
                                      "glEnable(3089)", "glScissor(" + std::to_string(eyes.x) + ", " + std::to_string(eyes.y) +
                                                            ", " + std::to_string(eyes.width) + ", " +
                                                            std::to_string(eyes.height) + ")"}));
        EXPECT_LT(eyes.width * eyes.height, 800 * 600 / 20);
    }
    EXPECT_EQ(glrec::calls().back().text(), "glDisable(3089)");

    // Nothing visible at all: an empty scissor.
    glrec::reset();
    const PictureScissor blank(box(16, 16, 16, 16, -1, -1), 0, 800, 0, 600);
    EXPECT_TRUE(blank.on());
    EXPECT_EQ(blank.width * blank.height, 0);
}

// Random boxes and mappings (shifted, magnified, minified, mirrored, partly
// off screen): every pixel outside the scissor has a sample that reads only
// clear texels.
TEST(PictureScissor, NoPixelLeftOutCouldShowAVisibleTexel)
{
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> size(8, 300);
    std::uniform_real_distribution<float> place(-120, 900), extent(40, 900);
    int scissored = 0;
    for (int round = 0; round < 300; ++round) {
        glrec::reset();
        const int w = size(rng), h = size(rng);
        std::uniform_int_distribution<int> col(0, w - 1), row(0, h - 1);
        int l = col(rng), r = col(rng), b = row(rng), t = row(rng);
        if (l > r) std::swap(l, r);
        if (b > t) std::swap(b, t);
        const VisibleTexels v = box(w, h, l, b, r, t);
        float s0 = place(rng), s1 = s0 + extent(rng), t0 = place(rng), t1 = t0 + extent(rng) * 0.7f;
        if (round % 3 == 1) std::swap(s0, s1);
        if (round % 4 == 2) std::swap(t0, t1);
        const PictureScissor cut(v, s0, s1, t0, t1);
        if (!cut.on()) continue;
        ++scissored;
        for (int px = -140; px < 1040; ++px) {
            const double u = ((px + 0.5) - s0) / (s1 - s0);
            if (u < 0 || u > 1) continue;  // off the quad
            const bool insideX = px >= cut.x && px < cut.x + cut.width;
            if (!insideX) {
                ASSERT_FALSE(readsVisible(u, w, l, r)) << "round " << round << ", pixel column " << px;
            }
        }
        for (int py = -140; py < 1040; ++py) {
            const double u = ((py + 0.5) - t0) / (t1 - t0);
            if (u < 0 || u > 1) continue;
            const bool insideY = py >= cut.y && py < cut.y + cut.height;
            if (!insideY) {
                ASSERT_FALSE(readsVisible(u, h, b, t)) << "round " << round << ", pixel row " << py;
            }
        }
    }
    EXPECT_GT(scissored, 100);
}

namespace {

// Runs across the whole width of 16 columns unless they name their own.
VisibleRows rows(int height, std::vector<VisibleRows::Run> runs)
{
    VisibleRows v;
    v.width = 16, v.height = height, v.runs = std::move(runs);
    for (VisibleRows::Run& r : v.runs)
        if (r.right == 0) r.right = 15;
    return v;
}

std::vector<RowSpan> spansOf(const ReachedRows& r)
{
    return {r.spans.begin(), r.spans.begin() + r.count};
}

}  // namespace

TEST(ReachedRows, BandsOfWholeTilesMergedWrappedOrNoneAtAll)
{
    struct Case {
        const char* what;
        VisibleRows visible;
        float t0, t1;
        bool whole;
        std::vector<RowSpan> spans;
    };
    std::vector<VisibleRows::Run> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({10 * i, 10 * i + 1});
    // Windows 800 wide: a run across the picture reaches every column, and
    // a pixel and a tile more each side.
    const Case cases[] = {
        {"unknown", VisibleRows{}, 0, 600, true, {}},
        {"nothing visible", rows(600, {}), 0, 600, false, {}},
        {"one band, to its tiles", rows(600, {{300, 310}}), 0, 600, false, {{256, 64, -64, 896}}},
        {"two bands in one tile merge", rows(600, {{130, 135}, {150, 160}}), 0, 600, false, {{128, 64, -64, 896}}},
        {"bands on adjacent tiles stay two", rows(600, {{100, 130}, {200, 250}}), 0, 600, false,
         {{64, 128, -64, 896}, {192, 64, -64, 896}}},
        {"the bottom row reaches the top one", rows(600, {{0, 20}}), 0, 600, false,
         {{-64, 128, -64, 896}, {576, 64, -64, 896}}},
        {"upside down", rows(600, {{300, 310}}), 600, 0, false, {{256, 64, -64, 896}}},
        {"moved down by 100", rows(600, {{300, 310}}), -100, 500, false, {{192, 64, -64, 896}}},
        // Columns 4 to 7 of 16 reach 3 to 9, pixels 150 to 450, whole tiles 128 to 512.
        {"as wide as its columns", rows(600, {{300, 310, 4, 7}}), 0, 600, false, {{256, 64, 128, 384}}},
        {"merged, as wide as both", rows(600, {{130, 135, 4, 5}, {150, 160, 9, 10}}), 0, 600, false,
         {{128, 64, 128, 512}}},
        {"more runs than fit", rows(600, nine), 0, 600, true, {}},
    };
    for (const Case& c : cases) {
        const ReachedRows r = reachedRows(c.visible, 0, 800, c.t0, c.t1, 64);
        EXPECT_EQ(r.whole, c.whole) << c.what;
        EXPECT_EQ(spansOf(r), c.spans) << c.what;
    }
}

TEST(ReachedRows, NoPixelLeftOutCouldShowAVisibleTexelAndNoRowIsInTwoBands)
{
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> size(8, 600), runCount(1, ReachedRows::MostRuns), tile(1, 64);
    std::uniform_real_distribution<float> place(-200, 700), extent(40, 900);
    int banded = 0;
    for (int round = 0; round < 300; ++round) {
        const int h = size(rng);
        std::uniform_int_distribution<int> row(0, h - 1);
        std::vector<int> ends;
        for (int i = 0, n = 2 * runCount(rng); i < n; ++i) ends.push_back(row(rng));
        std::sort(ends.begin(), ends.end());
        std::uniform_int_distribution<int> column(0, 15);
        std::vector<VisibleRows::Run> runs;
        for (size_t i = 0; i + 1 < ends.size(); i += 2)
            if (runs.empty() || ends[i] > runs.back().last + 1) {
                int l = column(rng), r = column(rng);
                if (l > r) std::swap(l, r);
                runs.push_back({ends[i], ends[i + 1], l, std::max(r, 1)});
            }
        float t0 = place(rng), t1 = t0 + extent(rng), s0 = place(rng), s1 = s0 + extent(rng);
        if (round % 3 == 1) std::swap(t0, t1);
        if (round % 5 == 2) std::swap(s0, s1);
        const int step = tile(rng);
        const ReachedRows r = reachedRows(rows(h, runs), s0, s1, t0, t1, step);
        ASSERT_FALSE(r.whole) << "round " << round;
        ++banded;
        for (int i = 0; i < r.count; ++i) {
            const RowSpan& s = r.spans[size_t(i)];
            EXPECT_EQ(((s.y % step) + step) % step, 0) << "round " << round;
            EXPECT_EQ(s.height % step, 0) << "round " << round;
            if (i > 0) {
                const RowSpan& below = r.spans[size_t(i - 1)];
                EXPECT_GE(s.y, below.y + below.height) << "round " << round;
            }
        }
        // Rows and columns a step apart, and every row, against every run.
        for (int py = -240; py < 1140; ++py)
            for (int px = -240; px < 1140; px += (py % 7 == 0 ? 1 : 37)) {
                const double v = ((py + 0.5) - t0) / (t1 - t0), u = ((px + 0.5) - s0) / (s1 - s0);
                if (u < 0 || u > 1 || v < 0 || v > 1) continue;
                bool inside = false;
                for (int i = 0; i < r.count; ++i) {
                    const RowSpan& s = r.spans[size_t(i)];
                    inside = inside || (py >= s.y && py < s.y + s.height && px >= s.x && px < s.x + s.width);
                }
                if (inside) continue;
                for (const VisibleRows::Run& run : runs)
                    ASSERT_FALSE(readsVisible(v, h, run.first, run.last) && readsVisible(u, 16, run.left, run.right))
                        << "round " << round << ", pixel " << px << ", " << py;
            }
    }
    EXPECT_EQ(banded, 300);
}
