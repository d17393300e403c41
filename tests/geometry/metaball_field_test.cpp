// Metaball field and blobs against the GL stand-in: blob values, boxes,
// the near cap and gradients by kind; the grid sum against value() point by
// point; marching cubes on hand-set grids (empty, full, exact iso values,
// one corner at each grid corner, the triangle cap, closed random
// surfaces); normals; drawing; ownership of the blobs.
// Depends on: geometry, render, gl_record, il_record, GoogleTest.
#include "geometry/metaball_field.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "geometry/blob.h"
#include "render/renderer.h"
#include "tests/support/gl_record.h"
#include "tests/support/metaball_reference.h"

namespace {

constexpr int N = MetaballField::GridSize;

int gridIndex(int x, int y, int z) { return x + N * y + N * N * z; }

void fillGrid(MetaballField& field, float value) {
    for (int i = 0; i < MetaballField::ValueCount; ++i) field.values()[i] = value;
}

Vector3 vertexPosition(const MeshVertex& v) { return {v.x, v.y, v.z}; }

std::vector<std::vector<unsigned>> triangleList(const MetaballField& field) {
    std::vector<std::vector<unsigned>> out;
    const unsigned* t = field.surfaceTriangles();
    for (int i = 0; i < field.surfaceTriangleCount(); ++i) out.push_back({t[3 * i], t[3 * i + 1], t[3 * i + 2]});
    return out;
}

template <typename B>
std::unique_ptr<Blob> makeBlob(float x, float y, float z, float strength) {
    auto blob = std::make_unique<B>();
    blob->setPosition(x, y, z, 1);
    blob->strength = strength;
    return blob;
}

// Point, line along x, y, z, point, ... by i.
Blob* newBlobOfKind(int i) {
    switch (i % 4) {
    case 0: return new PointBlob;
    case 1: return new LineBlobX;
    case 2: return new LineBlobY;
    default: return new LineBlobZ;
    }
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A source outside the four kinds: a constant inside a slab, so the field
// also sums blobs through the per-sample path. Counts its destructions.
struct SlabBlob : Blob {
    static inline int destroyed = 0;
    float level;
    explicit SlabBlob(float level_) : level(level_) {}
    ~SlabBlob() override { ++destroyed; }
    float value(float sx, float, float) const override { return sx >= 10 && sx <= 12 ? level : 0.0f; }
    void gradient(float, float, float, Vector3& out) const override { out = Vector3(0.5f, 0, 0); }
};

}  // namespace

// ---------------------------------------------------------------- blobs

TEST(BlobTest, ValueAndGradientByKind) {
    // Blob at (1, 2, 3), strength 2; each sample lies (3, 4) off the blob in
    // the two coordinates the kind measures and far off along its line.
    struct Case {
        const char* kind;
        std::unique_ptr<Blob> blob;
        Vector3 sample;
        Vector3 offset;  // sample - position, the ignored axis zeroed
    };
    Case cases[] = {
        {"point", makeBlob<PointBlob>(1, 2, 3, 2), {4, 6, 3}, {3, 4, 0}},
        {"point, all three axes", makeBlob<PointBlob>(1, 2, 3, 2), {1 + 2.4f, 2 + 3.2f, 3 + 3}, {2.4f, 3.2f, 3}},
        {"line along x", makeBlob<LineBlobX>(1, 2, 3, 2), {90, 5, 7}, {0, 3, 4}},
        {"line along y", makeBlob<LineBlobY>(1, 2, 3, 2), {4, -70, 7}, {3, 0, 4}},
        {"line along z", makeBlob<LineBlobZ>(1, 2, 3, 2), {4, 6, 500}, {3, 4, 0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const double d2 = dot(c.offset, c.offset);
        EXPECT_FLOAT_EQ(c.blob->value(c.sample.x, c.sample.y, c.sample.z), float(2 / d2));
        Vector3 g;
        c.blob->gradient(c.sample.x, c.sample.y, c.sample.z, g);
        // -(2 / d^3) (offset / d), the gradient of 1 / d2.
        const double d = std::sqrt(d2);
        const double k = -2 / (d * d * d);
        EXPECT_NEAR(g.x, k * c.offset.x / d, 1e-7);
        EXPECT_NEAR(g.y, k * c.offset.y / d, 1e-7);
        EXPECT_NEAR(g.z, k * c.offset.z / d, 1e-7);
    }
}

TEST(BlobTest, LineGradientsAreExactlyZeroAlongTheLine) {
    // Also when the sample sits level with the line's position on that axis.
    Vector3 g(9, 9, 9);
    makeBlob<LineBlobX>(1, 2, 3, 1)->gradient(1, 4, 3, g);
    EXPECT_TRUE(sameBits(g.x, 0.0f));
    EXPECT_LT(g.y, 0);
    makeBlob<LineBlobY>(1, 2, 3, 1)->gradient(4, 2, 3, g);
    EXPECT_TRUE(sameBits(g.y, 0.0f));
    makeBlob<LineBlobZ>(1, 2, 3, 1)->gradient(1, 5, 3, g);
    EXPECT_TRUE(sameBits(g.z, 0.0f));
}

TEST(BlobTest, GradientIgnoresStrengthAndBox) {
    auto strong = makeBlob<PointBlob>(5, 5, 5, 7);
    auto silent = makeBlob<PointBlob>(5, 5, 5, 0);
    silent->boxMaxX = 6;  // the sample lies outside this box
    Vector3 a, b;
    strong->gradient(9, 5, 5, a);
    silent->gradient(9, 5, 5, b);
    EXPECT_EQ(silent->value(9, 5, 5), 0.0f);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a.x, -2.0 / 64, 1e-8);
}

TEST(BlobTest, GradientOnTheCentreOrAxisIsZero) {
    Vector3 g(1, 1, 1);
    makeBlob<PointBlob>(3, 4, 5, 1)->gradient(3, 4, 5, g);
    EXPECT_EQ(g, Vector3(0, 0, 0));
    g = Vector3(1, 1, 1);
    makeBlob<LineBlobZ>(3, 4, 5, 1)->gradient(3, 4, 100, g);
    EXPECT_EQ(g, Vector3(0, 0, 0));
}

TEST(BlobTest, SamplesCloserThanOneTenthGetAHundredTimesTheStrength) {
    struct Case {
        float offset;
        float expected;
    };
    // d2 = offset^2 against 0.01 (offsets exact in binary).
    const Case cases[] = {{0, 300}, {0.0625f, 300}, {0.09375f, 300}, {0.125f, 192}, {0.5f, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_FLOAT_EQ(makeBlob<PointBlob>(2, 2, 2, 3)->value(2 + c.offset, 2, 2), c.expected);
        EXPECT_FLOAT_EQ(makeBlob<LineBlobY>(2, 2, 2, 3)->value(2, 40, 2 + c.offset), c.expected);
    }
    EXPECT_EQ(makeBlob<PointBlob>(2, 2, 2, 0)->value(2, 2, 2), 0.0f);
}

TEST(BlobTest, BoxBoundsCountAsInside) {
    auto blob = makeBlob<PointBlob>(0, 0, 0, 1);
    EXPECT_EQ(blob->boxMinX, -1000);
    EXPECT_EQ(blob->boxMaxZ, 1000);
    blob->boxMinX = 2, blob->boxMaxX = 5;
    blob->boxMinY = -3, blob->boxMaxY = 3;
    blob->boxMinZ = 1, blob->boxMaxZ = 1;
    struct Case {
        Vector3 p;
        bool inside;
    };
    const Case cases[] = {
        {{2, 0, 1}, true},      {{5, 0, 1}, true},      {{3.5f, -3, 1}, true}, {{3.5f, 3, 1}, true},
        {{1.99f, 0, 1}, false}, {{5.01f, 0, 1}, false}, {{3, -3.01f, 1}, false}, {{3, 3.01f, 1}, false},
        {{3, 0, 0.99f}, false}, {{3, 0, 1.01f}, false},
    };
    for (const Case& c : cases) {
        const float v = blob->value(c.p.x, c.p.y, c.p.z);
        if (c.inside)
            EXPECT_FLOAT_EQ(v, 1 / dot(c.p, c.p)) << c.p.x << " " << c.p.y << " " << c.p.z;
        else
            EXPECT_EQ(v, 0.0f) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST(BlobTest, TheBaseIsSilent) {
    Blob blob;
    blob.strength = 5;
    EXPECT_EQ(blob.value(1, 2, 3), 0.0f);
    Vector3 g(7, 8, 9);
    blob.gradient(1, 2, 3, g);
    EXPECT_EQ(g, Vector3(7, 8, 9));
}

// ---------------------------------------------------------------- field sum

// updateField must give, bit for bit, 0 plus every blob's value() in list
// order at each point, whatever shortcuts it takes.
TEST(MetaballFieldTest, UpdateFieldEqualsThePointByPointSum) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-4, 36), strength(-1, 5), edge(-2, 34);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        MetaballField field;
        for (int i = 0; i < 40; ++i) {
            // From round 2 on, runs of five of a kind: lines along z in a row are summed together.
            Blob* blob = newBlobOfKind(round < 2 ? i : i / 5);
            // Some on grid points (d2 = 0), some between them.
            if (i % 5 == 0)
                blob->setPosition(float(int(place(rng))), float(int(place(rng))), float(int(place(rng))), 1);
            else
                blob->setPosition(place(rng), place(rng), place(rng), 1);
            blob->strength = i % 7 == 0 ? 0.0f : i % 11 == 0 ? -0.0f : strength(rng);
            // Boxes that cut the grid, on and between grid lines, some empty.
            if (i % 3 == 0) {
                blob->boxMinX = edge(rng), blob->boxMaxX = blob->boxMinX + float(i % 9);
                blob->boxMinY = float(int(edge(rng))), blob->boxMaxY = blob->boxMinY + 10;
                blob->boxMinZ = edge(rng), blob->boxMaxZ = edge(rng);
            }
            field.addBlob(blob);
        }
        field.addBlob(new SlabBlob(0.25f));
        field.updateField();

        int mismatches = 0;
        for (int z = 0; z < N; ++z)
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x) {
                    float sum = 0;
                    for (const std::unique_ptr<Blob>& blob : field.blobs()) sum += blob->value(float(x), float(y), float(z));
                    if (!sameBits(sum, field.values()[gridIndex(x, y, z)]) && ++mismatches <= 5)
                        ADD_FAILURE() << "at " << x << "," << y << "," << z << ": " << field.values()[gridIndex(x, y, z)]
                                      << " instead of " << sum;
                }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(MetaballFieldTest, StartsEmptyWithItsOwnMaterial) {
    MetaballField field;
    EXPECT_EQ(field.gridSize(), 32);
    EXPECT_EQ(field.isoLevel(), 0.75f);
    EXPECT_EQ(field.nextVertexSlot(), 0);
    EXPECT_EQ(field.surfaceTriangleCount(), 0);
    EXPECT_TRUE(field.blobs().empty());
    EXPECT_EQ(field.vertexCount, 0);
    EXPECT_EQ(field.triangleCount, 0);
    ASSERT_NE(field.material, nullptr);
    EXPECT_EQ(field.material->ambient, Color(0.2f, 0.2f, 0.2f, 1));
    EXPECT_EQ(field.material->diffuse, Color(0.8f, 0.8f, 0.8f, 1));
    EXPECT_EQ(field.material->specular, Color(0, 0, 0, 1));
    EXPECT_EQ(field.material->shininess, 0);
    EXPECT_EQ(field.material->texture, nullptr);
    EXPECT_EQ(field.material->useCount, 0);
}

TEST(MetaballFieldTest, DestroysEveryBlobWithIt) {
    SlabBlob::destroyed = 0;
    {
        MetaballField field;
        for (int i = 0; i < 3; ++i) field.addBlob(new SlabBlob(1));
        EXPECT_EQ(field.blobs().size(), 3u);
    }
    EXPECT_EQ(SlabBlob::destroyed, 3);
}

// ---------------------------------------------------------------- marching cubes

TEST(MetaballFieldTest, NoBlobsPutEveryCubeBelowTheIsoLevel) {
    MetaballField field;
    fillGrid(field, 5);  // whatever was there before
    field.updateField();
    for (int i = 0; i < MetaballField::ValueCount; ++i) ASSERT_EQ(field.values()[i], 0.0f) << i;
    field.polygonize();
    EXPECT_EQ(field.surfaceTriangleCount(), 0);
    EXPECT_EQ(field.nextVertexSlot(), 31 * 31 * 31 * 12) << "every cube has index 255 and takes its 12 slots";
    EXPECT_EQ(field.nextVertexSlot(), 357492);
}

TEST(MetaballFieldTest, ValuesAtOrAboveTheIsoLevelMakeNothing) {
    for (float level : {0.75f, 0.76f, 1e30f, INFINITY}) {
        SCOPED_TRACE(level);
        MetaballField field;
        fillGrid(field, level);
        field.polygonize();
        EXPECT_EQ(field.surfaceTriangleCount(), 0);
        EXPECT_EQ(field.nextVertexSlot(), 0);
    }
}

TEST(MetaballFieldTest, ACornerExactlyAtTheIsoLevelIsNotBelowIt) {
    MetaballField field;
    fillGrid(field, 1);
    field.values()[gridIndex(10, 10, 10)] = 0.75f;
    field.polygonize();
    EXPECT_EQ(field.nextVertexSlot(), 0);
    EXPECT_EQ(field.surfaceTriangleCount(), 0);

    // The next float down is below: the eight cubes round the point light up.
    field.values()[gridIndex(10, 10, 10)] = std::nextafter(0.75f, 0.0f);
    field.polygonize();
    EXPECT_EQ(field.nextVertexSlot(), 8 * 12);
    EXPECT_EQ(field.surfaceTriangleCount(), 8);
}

// A grid corner belongs to one cube only, in which it is corner k. With that
// point alone below the iso level, the cube's index is 1 << k; its one
// triangle comes from the table, on the three edges that meet at corner k.
TEST(MetaballFieldTest, EachCornerAloneGivesTheTableTriangleOnItsEdges) {
    struct Case {
        int corner;
        int gx, gy, gz;  // the grid point
        unsigned a, b, c;  // the table's triangle
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 8, 3},      {1, 31, 0, 0, 0, 1, 9},   {2, 31, 0, 31, 1, 2, 10}, {3, 0, 0, 31, 3, 11, 2},
        {4, 0, 31, 0, 4, 7, 8},     {5, 31, 31, 0, 9, 5, 4},  {6, 31, 31, 31, 10, 6, 5}, {7, 0, 31, 31, 7, 6, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        MetaballField field;
        fillGrid(field, 1.75f);
        field.values()[gridIndex(c.gx, c.gy, c.gz)] = 0.5f;
        field.polygonize();
        ASSERT_EQ(field.surfaceTriangleCount(), 1);
        EXPECT_EQ(field.nextVertexSlot(), 12);
        const std::vector<unsigned> triangle = triangleList(field)[0];
        EXPECT_EQ(triangle, (std::vector<unsigned>{c.a, c.b, c.c}));

        // Each vertex lies 0.2 of the way from the low point to a neighbour
        // inside the grid: t = (0.75 - 0.5) / (1.75 - 0.5).
        const float toward[3][3] = {{c.gx ? -1.f : 1.f, 0, 0}, {0, c.gy ? -1.f : 1.f, 0}, {0, 0, c.gz ? -1.f : 1.f}};
        std::set<std::tuple<float, float, float>> expected, actual;
        for (const auto& d : toward) expected.insert({c.gx + 0.2f * d[0], c.gy + 0.2f * d[1], c.gz + 0.2f * d[2]});
        for (unsigned slot : triangle) {
            const MeshVertex& v = field.surfaceVertices()[slot];
            actual.insert({v.x, v.y, v.z});
        }
        EXPECT_EQ(actual, expected);
    }
}

TEST(MetaballFieldTest, TrianglesAreNumberedFromTheirCubesBase) {
    MetaballField field;
    fillGrid(field, 1);
    field.values()[gridIndex(0, 0, 0)] = 0.5f;     // cube (0, 0, 0), corner 0: slots 0-11
    field.values()[gridIndex(31, 31, 31)] = 0.5f;  // cube (30, 30, 30), corner 6: slots 12-23
    field.polygonize();
    EXPECT_EQ(field.nextVertexSlot(), 24);
    EXPECT_EQ(triangleList(field), (std::vector<std::vector<unsigned>>{{0, 8, 3}, {12 + 10, 12 + 6, 12 + 5}}));
    EXPECT_EQ(vertexPosition(field.surfaceVertices()[0]), Vector3(0.5f, 0, 0)) << "edge 0 at t = 0.5";
}

TEST(MetaballFieldTest, InterpolateEdgeFindsTheCrossingAndItsNormal) {
    MetaballField field;
    field.addBlob(makeBlob<PointBlob>(0.5f, 3, 0, 1).release());
    field.interpolateEdge(7, {0, 0, 0}, {1, 0, 0}, 0.5f, 1.0f);
    const MeshVertex& v = field.surfaceVertices()[7];
    EXPECT_EQ(vertexPosition(v), Vector3(0.5f, 0, 0));
    EXPECT_NEAR(v.nx, 0, 1e-6);
    EXPECT_NEAR(v.ny, 1, 1e-6) << "towards the blob, where the field grows";
    // Interpolated from the first point whichever side it is on.
    field.interpolateEdge(8, {2, 0, 0}, {2, 0, 1}, 1.75f, 0.5f);
    EXPECT_EQ(vertexPosition(field.surfaceVertices()[8]), Vector3(2, 0, 0.8f));
    // Slots past the buffer are ignored (the sanitizer build watches).
    field.interpolateEdge(MetaballField::VertexCapacity, {0, 0, 0}, {1, 0, 0}, 0.5f, 1.0f);
    field.interpolateEdge(-1, {0, 0, 0}, {1, 0, 0}, 0.5f, 1.0f);
    field.interpolateEdge(MetaballField::VertexCapacity - 1, {0, 0, 0}, {0, 1, 0}, 0.5f, 1.0f);
    EXPECT_EQ(vertexPosition(field.surfaceVertices()[MetaballField::VertexCapacity - 1]), Vector3(0, 0.5f, 0));
}

TEST(MetaballFieldTest, NonFiniteValuesKeepVerticesOnTheirEdge) {
    MetaballField field;
    field.interpolateEdge(0, {0, 0, 0}, {1, 0, 0}, -INFINITY, 1.0f);
    field.interpolateEdge(1, {0, 0, 0}, {1, 0, 0}, 0.5f, NAN);
    for (int slot : {0, 1}) {
        const MeshVertex& v = field.surfaceVertices()[slot];
        EXPECT_TRUE(v.x >= 0 && v.x <= 1) << slot;
        EXPECT_EQ(v.y, 0);
        EXPECT_TRUE(std::isfinite(v.nx) && std::isfinite(v.ny) && std::isfinite(v.nz));
    }
}

// A checkerboard cuts every cube into four triangles: 119 164 in all, more
// than the buffer holds. The excess is dropped; nothing else changes.
TEST(MetaballFieldTest, TrianglesPastTheBufferAreDropped) {
    MetaballField field;
    for (int z = 0; z < N; ++z)
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) field.values()[gridIndex(x, y, z)] = (x + y + z) % 2 ? 1.0f : 0.0f;
    field.polygonize();
    EXPECT_EQ(field.surfaceTriangleCount(), MetaballField::TriangleCapacity);
    EXPECT_EQ(field.droppedTriangles(), 29791 * 4 - MetaballField::TriangleCapacity);
    EXPECT_EQ(field.nextVertexSlot(), 357492) << "vertices are still made for every cube";
    const unsigned* t = field.surfaceTriangles();
    for (int i = 0; i < 3 * field.surfaceTriangleCount(); ++i)
        ASSERT_LT(t[i], unsigned(field.nextVertexSlot())) << "index " << i;
    // The last kept triangle belongs to cube 24 999 (4 per cube), slots from 299 988.
    EXPECT_GE(t[3 * MetaballField::TriangleCapacity - 1], 299988u);
    EXPECT_LT(t[3 * MetaballField::TriangleCapacity - 1], 300000u);

    // A smaller surface afterwards starts from an empty buffer again.
    fillGrid(field, 1);
    field.values()[0] = 0;
    field.polygonize();
    EXPECT_EQ(field.surfaceTriangleCount(), 1);
    EXPECT_EQ(field.droppedTriangles(), 0);
}

// Random bodies well inside the grid: the surface must close up, every
// triangle edge shared by exactly two triangles that run along it in
// opposite directions (consistent winding across cubes). Vertices are told
// apart by position: neighbouring cubes compute the same point for a shared
// edge.
TEST(MetaballFieldTest, RandomBodiesGiveClosedConsistentlyWoundSurfaces) {
    std::mt19937 rng(2024);
    std::set<int> casesSeen;
    for (double density : {0.2, 0.5, 0.8}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(::testing::Message() << "density " << density << " round " << round);
            MetaballField field;
            fillGrid(field, 1);
            std::bernoulli_distribution below(density);
            for (int z = 1; z < 15; ++z)
                for (int y = 1; y < 15; ++y)
                    for (int x = 1; x < 15; ++x)
                        if (below(rng)) field.values()[gridIndex(x, y, z)] = 0;
            for (int z = 0; z < 15; ++z)
                for (int y = 0; y < 15; ++y)
                    for (int x = 0; x < 15; ++x) {
                        int index = 0;
                        const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                                   {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
                        for (int k = 0; k < 8; ++k)
                            if (field.values()[gridIndex(x + corners[k][0], y + corners[k][1], z + corners[k][2])] < 0.75f)
                                index |= 1 << k;
                        casesSeen.insert(index);
                    }
            field.polygonize();
            ASSERT_GT(field.surfaceTriangleCount(), 0);
            ASSERT_EQ(field.droppedTriangles(), 0);

            using Point = std::tuple<float, float, float>;
            auto point = [&](unsigned slot) {
                const MeshVertex& v = field.surfaceVertices()[slot];
                return Point{v.x, v.y, v.z};
            };
            std::map<std::pair<Point, Point>, int> directed;
            for (const auto& tri : triangleList(field)) {
                const Point p[3] = {point(tri[0]), point(tri[1]), point(tri[2])};
                ASSERT_TRUE(p[0] != p[1] && p[1] != p[2] && p[0] != p[2]) << "degenerate triangle";
                for (int i = 0; i < 3; ++i) ++directed[{p[i], p[(i + 1) % 3]}];
            }
            int bad = 0;
            for (const auto& [edge, uses] : directed) {
                const auto back = directed.find({edge.second, edge.first});
                if (uses != 1 || back == directed.end() || back->second != 1) ++bad;
            }
            EXPECT_EQ(bad, 0) << "of " << directed.size() << " directed edges";
        }
    }
    EXPECT_EQ(casesSeen.size(), 256u) << "the random bodies should use every row of the tables";
}

// ---------------------------------------------------------------- against the plain walk

namespace {

// Values and surface of field, bit for bit those of the plain walk; ref
// holds the plain surface of the frames before (slots no triangle uses keep
// what earlier frames left in them, in both).
void expectThePlainWalk(const MetaballField& field, metaball_reference::Surface& ref, bool checkValues = true)
{
    if (checkValues) {
        EXPECT_EQ(metaball_reference::firstValueDifference(field), "");
    }
    metaball_reference::polygonize(field, ref);
    EXPECT_EQ(metaball_reference::firstDifference(field, ref), "");
}

}  // namespace

// Blobs of every kind moving over many frames, some boxed, some silent, one
// of them lost at a NaN place in the last round: the field's values and
// surfaces are the plain walk's, bit for bit, frame after frame.
TEST(MetaballFieldTest, MovingBlobsGiveThePlainWalksSurfaces)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> place(-2, 34), strength(0.5f, 6), step(-0.7f, 0.7f), edge(-2, 34);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        MetaballField field;
        metaball_reference::Surface ref;
        std::vector<Blob*> blobs;
        for (int i = 0; i < 12 + 6 * round; ++i) {
            Blob* blob = newBlobOfKind(i);
            blob->setPosition(place(rng), place(rng), place(rng), 1);
            blob->strength = i % 7 == 3 ? 0.0f : strength(rng) / float(1 + round);
            if (i % 3 == 1) {
                blob->boxMinX = edge(rng), blob->boxMaxX = blob->boxMinX + 12;
                blob->boxMinY = float(int(edge(rng))), blob->boxMaxY = blob->boxMinY + 15;
                blob->boxMinZ = edge(rng), blob->boxMaxZ = edge(rng) + 10;
            }
            field.addBlob(blob);
            blobs.push_back(blob);
        }
        if (round == 2) field.addBlob(makeBlob<PointBlob>(NAN, 10, 10, 1).release());
        for (int frame = 0; frame < 12; ++frame) {
            SCOPED_TRACE(frame);
            for (Blob* blob : blobs) {
                // Now and then right on a grid point.
                if (frame % 5 == 4)
                    blob->setPosition(std::round(blob->x), std::round(blob->y), std::round(blob->z), 1);
                else
                    blob->setPosition(blob->x + step(rng), blob->y + step(rng), blob->z + step(rng), 1);
            }
            field.updateField();
            field.polygonize();
            expectThePlainWalk(field, ref);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

namespace {

// Whole pages of [buffer, buffer + bytes) the system holds in memory.
size_t residentPages(const void* buffer, size_t bytes)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(buffer) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + bytes) & ~(page - 1);
    std::vector<unsigned char> held((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, held.data()) != 0) return SIZE_MAX;
    size_t count = 0;
    for (unsigned char h : held) count += h & 1;
    return count;
}

}  // namespace

// A released surface is empty, as after construction, with its vertex
// buffer's pages given back; the next frame's surface is the plain walk's
// from zeroed buffers, bit for bit (unused slots included).
TEST(MetaballFieldTest, ReleasingTheSurfaceEmptiesItAndGivesItsPagesBack)
{
    MetaballField field;
    field.addBlob(makeBlob<PointBlob>(16, 12, 16, 6).release());
    field.addBlob(makeBlob<LineBlobZ>(8, 20, 0, 3).release());
    const size_t vertexBytes = sizeof(MeshVertex) * MetaballField::VertexCapacity;
    field.updateField();
    field.polygonize();
    ASSERT_GT(field.surfaceTriangleCount(), 0);
    ASSERT_GT(residentPages(field.surfaceVertices(), vertexBytes), 0u);

    field.releaseSurfaceMemory();
    EXPECT_EQ(field.surfaceTriangleCount(), 0);
    EXPECT_EQ(field.nextVertexSlot(), 0);
    EXPECT_EQ(residentPages(field.surfaceVertices(), vertexBytes), 0u);
    metaball_reference::Surface fresh;
    EXPECT_EQ(metaball_reference::firstDifference(field, fresh), "");

    field.blobs()[0]->setPosition(15.5f, 12, 16, 1);
    field.updateField();
    field.polygonize();
    expectThePlainWalk(field, fresh);
}

// Grids set by hand, one after the other into the same field: the surface is
// the plain walk's whatever the values, also not-a-number, infinite, exactly
// at the iso level, or too many triangles.
TEST(MetaballFieldTest, HandSetGridsGiveThePlainWalksSurfaces)
{
    MetaballField field;
    field.addBlob(makeBlob<PointBlob>(16, 12, 16, 6).release());
    field.addBlob(makeBlob<LineBlobY>(8, 0, 20, 3).release());
    metaball_reference::Surface ref;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, 9);
    using Fill = float (*)(int x, int y, int z, int r);
    const struct {
        const char* what;
        Fill fill;
    } grids[] = {
        {"checkerboard", [](int x, int y, int z, int) { return (x + y + z) % 2 ? 1.0f : 0.0f; }},
        {"specials",
         [](int, int, int, int r) {
             const float v[] = {0.75f, NAN, INFINITY, -INFINITY, 0.2f, 1.5f, 0.7499999f, 0.75f, 3, 0};
             return v[r];
         }},
        {"mostly above", [](int x, int y, int, int r) { return r == 0 || (x == 31 && y == 31) ? 0.5f : 2.0f; }},
        {"slab", [](int, int y, int, int r) { return y < 10 ? 0.1f * float(r) : 1.0f; }},
        {"all below", [](int, int, int, int) { return 0.25f; }},
        {"graded", [](int x, int y, int z, int) { return float(x * y + z) / 64; }},
    };
    for (const auto& grid : grids) {
        SCOPED_TRACE(grid.what);
        for (int z = 0; z < N; ++z)
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x) field.values()[gridIndex(x, y, z)] = grid.fill(x, y, z, pick(rng));
        field.polygonize();
        expectThePlainWalk(field, ref, false);
    }
}

// ---------------------------------------------------------------- normals

TEST(MetaballFieldTest, NormalsPointWhereTheFieldGrows) {
    MetaballField field;
    field.addBlob(makeBlob<PointBlob>(16, 16, 16, 6).release());
    field.addBlob(makeBlob<LineBlobZ>(4, 4, 0, 0).release());  // no strength, still bends normals
    field.updateField();
    field.polygonize();
    ASSERT_GT(field.surfaceTriangleCount(), 100);

    // Every vertex: exactly normalAt of its position, a unit vector.
    int checked = 0;
    for (const auto& tri : triangleList(field))
        for (unsigned slot : tri) {
            const MeshVertex& v = field.surfaceVertices()[slot];
            const Vector3 n = field.normalAt(vertexPosition(v));
            ASSERT_TRUE(sameBits(v.nx, n.x) && sameBits(v.ny, n.y) && sameBits(v.nz, n.z)) << "slot " << slot;
            ASSERT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1, 1e-5);
            ++checked;
        }
    EXPECT_GT(checked, 300);

    // Near the ball alone the normal points at its centre.
    MetaballField ball;
    ball.addBlob(makeBlob<PointBlob>(16, 16, 16, 6).release());
    const Vector3 n = ball.normalAt({19, 20, 16});
    EXPECT_NEAR(n.x, -0.6, 1e-6);
    EXPECT_NEAR(n.y, -0.8, 1e-6);
    EXPECT_NEAR(n.z, 0, 1e-6);
}

TEST(MetaballFieldTest, TrianglesWindTheSameWayRoundTheNormals) {
    MetaballField field;
    field.addBlob(makeBlob<PointBlob>(12, 14, 16, 5).release());
    field.addBlob(makeBlob<PointBlob>(19, 16, 15, 4).release());
    field.updateField();
    field.polygonize();
    int agree = 0, disagree = 0;
    for (const auto& tri : triangleList(field)) {
        const MeshVertex& a = field.surfaceVertices()[tri[0]];
        const MeshVertex& b = field.surfaceVertices()[tri[1]];
        const MeshVertex& c = field.surfaceVertices()[tri[2]];
        const Vector3 u = vertexPosition(b) - vertexPosition(a), w = vertexPosition(c) - vertexPosition(a);
        const Vector3 face(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
        const float side = dot(face, Vector3(a.nx + b.nx + c.nx, a.ny + b.ny + c.ny, a.nz + b.nz + c.nz));
        (side > 0 ? agree : disagree)++;
    }
    EXPECT_GT(agree + disagree, 100);
    EXPECT_TRUE(agree == 0 || disagree == 0) << agree << " one way, " << disagree << " the other";
}

TEST(MetaballFieldTest, NormalsWithoutADirectionFallBackToUp) {
    MetaballField none;
    EXPECT_EQ(none.normalAt({3, 3, 3}), Vector3(0, 1, 0));

    MetaballField pair;  // the pulls cancel half way
    pair.addBlob(makeBlob<PointBlob>(10, 10, 10, 1).release());
    pair.addBlob(makeBlob<PointBlob>(14, 10, 10, 1).release());
    EXPECT_EQ(pair.normalAt({12, 10, 10}), Vector3(0, 1, 0));

    MetaballField lost;
    lost.addBlob(makeBlob<PointBlob>(NAN, 10, 10, 1).release());
    EXPECT_EQ(lost.normalAt({12, 10, 10}), Vector3(0, 1, 0));
}

// ---------------------------------------------------------------- drawing

class MetaballDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        glrec::reset();
        *theRenderer = Renderer();
    }
};

TEST_F(MetaballDrawTest, NothingIsDrawnBeforeTheFirstSurface) {
    MetaballField field;
    field.addBlob(makeBlob<PointBlob>(16, 16, 16, 5).release());
    field.updateField();
    field.draw(0);
    EXPECT_EQ(glrec::count("glVertex3fv"), 0u);
    EXPECT_EQ(glrec::count("glBegin"), glrec::count("glEnd"));
    EXPECT_EQ(glrec::count("glPushMatrix"), glrec::count("glPopMatrix"));
}

TEST_F(MetaballDrawTest, DrawsEachTriangleWithPlanarTextureAndTheFixedOffset) {
    // Below at (15, 5, 8), exactly at the iso level at (16, 5, 8): the edge
    // between them has its vertex at t = 1, on (16, 5, 8).
    MetaballField field;
    fillGrid(field, 1);
    field.values()[gridIndex(15, 5, 8)] = 0.5f;
    field.values()[gridIndex(16, 5, 8)] = 0.75f;
    field.polygonize();
    ASSERT_GT(field.surfaceTriangleCount(), 0);

    theRenderer->enableLighting();
    glrec::reset();
    field.draw(3.5f);

    const auto& calls = glrec::calls();
    std::vector<std::string> frame;
    for (const glrec::Call& c : calls)
        if (c.name != "glTexCoord2f" && c.name != "glNormal3fv" && c.name != "glVertex3fv") frame.push_back(c.text());
    EXPECT_EQ(frame, (std::vector<std::string>{"glMaterialfv(1032, 4609)[0.8, 0.8, 0.8, 1]",
                                               "glMaterialfv(1032, 4610)[0, 0, 0, 1]",
                                               "glMaterialfv(1032, 4608)[0.2, 0.2, 0.2, 1]", "glMaterialf(1032, 5633, 0)",
                                               "glPushMatrix()", "glTranslatef(-16, 0, -16)", "glBegin(4)", "glEnd()",
                                               "glPopMatrix()"}));

    // Per vertex, in triangle order: texture coordinates, normal, position.
    size_t i = glrec::find("glBegin") + 1;
    bool sawTarget = false;
    for (const auto& tri : triangleList(field))
        for (unsigned slot : tri) {
            const MeshVertex& v = field.surfaceVertices()[slot];
            ASSERT_TRUE(calls[i].is("glTexCoord2f", {v.x / 32.0f, v.z / 32.0f})) << calls[i].text();
            ASSERT_EQ(calls[i + 1].name, "glNormal3fv");
            EXPECT_EQ(calls[i + 1].data, (std::vector<double>{v.nx, v.ny, v.nz}));
            ASSERT_EQ(calls[i + 2].name, "glVertex3fv");
            EXPECT_EQ(calls[i + 2].data, (std::vector<double>{v.x, v.y, v.z}));
            if (calls[i + 2].data == std::vector<double>{16, 5, 8}) {
                sawTarget = true;
                EXPECT_TRUE(calls[i].is("glTexCoord2f", {0.5, 0.25}));
            }
            i += 3;
        }
    EXPECT_EQ(calls[i].name, "glEnd");
    EXPECT_TRUE(sawTarget) << "a vertex at (16, 5, 8), drawn at (0, 5, -8) after the translation";
}

TEST_F(MetaballDrawTest, UnlitTheMaterialGivesTheColour) {
    MetaballField field;
    field.draw(0);
    ASSERT_GE(glrec::calls().size(), 1u);
    EXPECT_EQ(glrec::calls()[0].text(), "glColor4fv()[0.8, 0.8, 0.8, 1]");
}
