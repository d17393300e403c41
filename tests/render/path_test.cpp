// Path: tangents, sampling (scaled by the point count), clamping, the
// one-point and empty paths; the cross product and normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/path.h"

namespace {

// Compares each component to within 1e-6, as the sampled values carry float rounding.
void expectNear(const Vector3& got, const Vector3& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
}

// Leaves autoTangents at its default, under which the tangents are ready once the points are
// added, with no call to computeTangents().
Path pathOf(std::initializer_list<Vector3> points)
{
    Path path;
    for (const Vector3& p : points) path.addPoint(p);
    return path;
}

// An inner tangent is half the chord between its neighbours, (2 - 0) / 2 = 1. Sampling multiplies
// t by the point count: 0.625 * 4 = 2.5 is halfway along segment 2, where the cubic gives 2.5 + (1
// - 0.5) / 8 = 2.5625. From t = 0.75 on, the last point is held.
TEST(PathTest, FourPointsOnALine)
{
    const Path path = pathOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    ASSERT_EQ(path.pointCount(), 4);
    const std::vector<Vector3> tangents = {{0.5f, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}};
    EXPECT_EQ(path.tangents(), tangents);
    const struct {
        float t, x;
    } samples[] = {{0, 0}, {0.125f, 0.4375f}, {0.25f, 1}, {0.375f, 1.5f}, {0.625f, 2.5625f}, {0.75f, 3}, {0.8f, 3}, {1, 3},
                   {-0.5f, 0}, {7, 3}};
    for (const auto& s : samples) {
        SCOPED_TRACE(s.t);
        expectNear(path.getPoint(s.t), {s.x, 0, 0});
    }
}

// First and last points coincide, so both ends take their neighbours from across the seam: ((1, 0,
// 0) - (0, 1, 0)) / 2 = (0.5, -0.5, 0).
TEST(PathTest, ClosedSquareSharesItsSeamTangent)
{
    const Path path = pathOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
    const std::vector<Vector3> tangents = {{0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}};
    EXPECT_EQ(path.tangents(), tangents);
}

// The ends have one neighbour each: (0, 2, 0) / 2 = (0, 1, 0) at the start and (0, 0, 4) / 2 = (0,
// 0, 2) at the finish.
TEST(PathTest, OpenEndsUseHalfTheEndChord)
{
    const Path path = pathOf({{0, 0, 0}, {0, 2, 0}, {0, 2, 4}});
    const std::vector<Vector3> tangents = {{0, 1, 0}, {0, 1, 2}, {0, 0, 2}};
    EXPECT_EQ(path.tangents(), tangents);
}

TEST(PathTest, SegmentsAreCoveredInStepsOfOneOverN)
{
    // Three points: segment 0 for t in [0, 1/3], segment 1 for [1/3, 2/3].
    const Path path = pathOf({{0, 0, 0}, {0, 0, 3}, {0, 0, 6}});
    expectNear(path.getPoint(1.0f / 3), {0, 0, 3});
    // 0.5 * 3 = 1.5 is the middle of segment 1: 4.5 + (3 - 1.5) / 8 = 4.6875.
    expectNear(path.getPoint(0.5f), {0, 0, 4.6875f});  // tangents 3 and 1.5
    expectNear(path.getPoint(2.0f / 3 + 1e-6f), {0, 0, 6});
}

TEST(PathTest, OnePointAndEmptyPaths)
{
    const Path one = pathOf({{4, 5, 6}});
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) expectNear(one.getPoint(t), {4, 5, 6});
    const Path empty;
    EXPECT_EQ(empty.pointCount(), 0);
    expectNear(empty.getPoint(0.5f), {0, 0, 0});
}

// Ordered comparisons with NaN are false, so a clamp made of them alone can let it through to the
// choice of segment.
TEST(PathTest, NotANumberCountsAsStart)
{
    const Path path = pathOf({{1, 0, 0}, {2, 0, 0}});
    expectNear(path.getPoint(std::numeric_limits<float>::quiet_NaN()), {1, 0, 0});
}

TEST(PathTest, ManualTangents)
{
    Path path;
    path.autoTangents = false;
    path.addPoint({0, 0, 0});
    path.addPoint({1, 0, 0});
    EXPECT_TRUE(path.tangents().empty());
    // 0.25 * 2 = 0.5, halfway between the two points.
    expectNear(path.getPoint(0.25f), {0.5f, 0, 0});  // no tangents yet: a plain blend
    path.computeTangents();
    EXPECT_EQ(path.tangents().size(), 2u);
}

TEST(VectorTest, CrossProduct)
{
    const struct {
        Vector3 a, b, out;
    } cases[] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}}};
    for (const auto& c : cases) {
        Vector3 out;
        cross(c.a, c.b, out);
        EXPECT_EQ(out, c.out);
        Vector3 a = c.a;
        // Passing the same vector as input and result only works if no component is written before
        // all of them have been read.
        cross(a, c.b, a);  // the result may overwrite an input
        EXPECT_EQ(a, c.out);
    }
}

// Pins the cut-off between lengths 0.03 and 0.032 (squared, 0.0009 and 0.001024): below it the
// result is the zero vector, above it a unit vector.
TEST(VectorTest, NormalizeCollapsesShortVectors)
{
    const struct {
        Vector3 in, out;
    } cases[] = {{{0.03f, 0, 0}, {0, 0, 0}}, {{3, 4, 0}, {0.6f, 0.8f, 0}}, {{0, 0, -2}, {0, 0, -1}}, {{0, 0, 0}, {0, 0, 0}},
                 {{0.032f, 0, 0}, {1, 0, 0}}};
    for (const auto& c : cases) {
        Vector3 v = c.in;
        normalize(v);
        expectNear(v, c.out);
    }
}

}  // namespace
