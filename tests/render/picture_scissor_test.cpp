// PictureScissor against the GL stand-in: no calls while a picture's
// texels are unknown or reach every edge, and, for boxes and mappings of
// every kind, no pixel left out whose linear sample could read a visible
// texel. Depends on render, gl_record, GoogleTest.
#include "render/picture_scissor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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
