// Mesh: smooth normals, flips, scaling, frame selection, the GL calls of
// each drawing operation, and writeChunk read back by loadNaf.
// Depends on geometry, gl_record, gtest.
#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "geometry/group_node.h"

#include "gl_record.h"
#include "naf_bytes.h"
#include "tests/support/plain_normals.h"
#include "tests/support/vector_paths.h"
#include "render/material.h"
#include "render/renderer.h"

using namespace nafbytes;

namespace {

MeshVertex at(float x, float y, float z) { return {0, 0, 7, 7, 7, x, y, z}; }  // normal deliberately stale

Vector3 normalOf(const MeshVertex& v) { return {v.nx, v.ny, v.nz}; }

// A mesh over arrays the test owns (vertices) or hands over (indices).
struct OwnedMesh {
    OwnedMesh(std::vector<MeshVertex> v, const std::vector<unsigned>& indices) : vertices(std::move(v)) {
        mesh.setFrame(vertices.data(), static_cast<int>(vertices.size()), 0);
        auto* copy = new unsigned[indices.size()];
        std::copy(indices.begin(), indices.end(), copy);
        mesh.setTriangles(copy, static_cast<int>(indices.size() / 3));
    }
    std::vector<MeshVertex> vertices;
    Mesh mesh;
};

void expectNear(const Vector3& got, const Vector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
}

TEST(MeshNormals, EveryTriangleWeighsTheSameWhateverItsSize) {
    // Vertex 0 is shared by a large triangle facing +z and a small one facing +x.
    OwnedMesh m({at(0, 0, 0), at(10, 0, 0), at(0, 10, 0), at(0, 0.5f, 0), at(0, 0, 0.5f)}, {0, 1, 2, 0, 3, 4});
    m.mesh.computeNormals();
    const float h = std::sqrt(0.5f);
    expectNear(normalOf(m.vertices[0]), {h, 0, h});
    expectNear(normalOf(m.vertices[1]), {0, 0, 1});
    expectNear(normalOf(m.vertices[2]), {0, 0, 1});
    expectNear(normalOf(m.vertices[3]), {1, 0, 0});
    expectNear(normalOf(m.vertices[4]), {1, 0, 0});
}

TEST(MeshNormals, DegenerateTrianglesAddNothing) {
    // Triangle 1 has two equal positions, triangle 2 three; vertices 3 and 4
    // belong to nothing else, vertex 5 to nothing at all.
    OwnedMesh m({at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(2, 2, 2), at(2, 2, 2), at(5, 5, 5)},
                {0, 1, 2, 0, 3, 4, 3, 4, 3});
    m.mesh.computeNormals();
    for (int i : {0, 1, 2}) expectNear(normalOf(m.vertices[i]), {0, 0, 1});
    for (int i : {3, 4, 5}) EXPECT_EQ(normalOf(m.vertices[i]), (Vector3{0, 0, 0})) << i;
}

TEST(MeshNormals, ClockwiseTrianglesFaceTheOtherWay) {
    OwnedMesh m({at(0, 0, 0), at(0, 1, 0), at(1, 0, 0)}, {0, 1, 2});
    m.mesh.computeNormals();
    for (const MeshVertex& v : m.vertices) expectNear(normalOf(v), {0, 0, -1});
}

TEST(MeshNormals, TrianglesWithIndicesPastTheVerticesAreSkipped) {
    // A hand-filled mesh with a bad index must not write outside its array.
    OwnedMesh m({at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {0, 1, 2, 0, 1, 3});
    EXPECT_EQ(m.mesh.firstBadTriangle(), 1);
    m.mesh.computeNormals();
    for (const MeshVertex& v : m.vertices) expectNear(normalOf(v), {0, 0, 1});
}

// The same float, bit for bit; any NaN matches any NaN, since which sign and
// payload a NaN result carries depends on the order the compiler gives the
// operands of a commutative operation, not on the arithmetic.
bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

bool sameVertex(const MeshVertex& a, const MeshVertex& b) {
    return sameFloat(a.u, b.u) && sameFloat(a.v, b.v) && sameFloat(a.nx, b.nx) && sameFloat(a.ny, b.ny) &&
           sameFloat(a.nz, b.nz) && sameFloat(a.x, b.x) && sameFloat(a.y, b.y) && sameFloat(a.z, b.z);
}

// computeNormals must give, bit for bit, the normals of the plain walk one
// triangle after the other, however it batches the work: scattering faces to
// corners, and gathering them once the mesh keeps its topology (which the
// mesh is left with). Each pass starts from stale normals.
void expectThePlainNormals(Mesh& mesh, const char* what) {
    std::vector<MeshVertex> plain(mesh.vertices(), mesh.vertices() + mesh.vertexCount);
    plainNormals(plain.data(), mesh.vertexCount, mesh.triangles, mesh.triangleCount);
    for (const bool gathered : {false, true}) {
        SCOPED_TRACE(gathered ? "gathered" : "scattered");
        for (int i = 0; i < mesh.vertexCount; ++i) mesh.vertices()[i].nx = mesh.vertices()[i].ny = mesh.vertices()[i].nz = 7;
        if (gathered)
            mesh.keepNormalTopology();
        else
            mesh.setTriangles(mesh.triangles, mesh.triangleCount);  // its own array again: no topology
        mesh.computeNormals();
        int mismatches = 0;
        for (int i = 0; i < mesh.vertexCount; ++i)
            if (!sameVertex(plain[i], mesh.vertices()[i]) && ++mismatches <= 3)
                ADD_FAILURE() << what << ": vertex " << i << " (" << mesh.vertices()[i].nx << ", "
                              << mesh.vertices()[i].ny << ", " << mesh.vertices()[i].nz << ") instead of ("
                              << plain[i].nx << ", " << plain[i].ny << ", " << plain[i].nz << ")";
        EXPECT_EQ(mismatches, 0) << what;
    }
}

// Random meshes with everything a batch could get wrong: counts that are no
// multiple of a batch, shared and repeated indices, indices past the end,
// equal and far-off positions, not-a-number, faces that cancel out.
void expectRandomMeshesGetThePlainNormals() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-3, 3);
    for (int round = 0; round < 7; ++round) {
        const int vertexCount = 5 + 37 * round;
        std::uniform_int_distribution<unsigned> index(0, static_cast<unsigned>(vertexCount) + (round % 2 ? 2 : 0));
        std::vector<MeshVertex> vertices;
        for (int i = 0; i < vertexCount; ++i) {
            const int kind = i % 17;
            vertices.push_back(kind == 3    ? at(1, 1, 1)
                               : kind == 5  ? at(NAN, 0, 1)
                               : kind == 7  ? at(3e19f, -3e19f, 1)
                               : kind == 11 ? at(0.01f * coord(rng), 0, 0.01f * coord(rng))
                                            : at(coord(rng), coord(rng), coord(rng)));
        }
        std::vector<unsigned> indices;
        // The last round is sparse: no vertex meets many faces, and the gathered sums take fixed strides.
        for (int t = 0; t < (round == 6 ? 45 : 61 + 70 * round); ++t) {
            const unsigned a = index(rng), b = t % 9 == 0 ? a : index(rng), c = index(rng);
            indices.insert(indices.end(), {a, b, c});
            if (t % 13 == 0) indices.insert(indices.end(), {a, c, b});  // the same face the other way round
        }
        OwnedMesh m(vertices, indices);
        expectThePlainNormals(m.mesh, ("round " + std::to_string(round)).c_str());
    }
}

TEST(MeshNormals, BatchesGiveThePlainNormalsBitForBit) { expectRandomMeshesGetThePlainNormals(); }

// The default tunnel model, as loaded and with its walls pushed about, the
// way the tunnel flight breathes them.
void expectTheTunnelModelGetsThePlainNormals() {
    const std::string path = std::string(GEOMETRY_DATA_DIR) + "/tunelati.naf";
    GroupNode model;
    ASSERT_TRUE(loadCaptured(model, path.c_str()).ok) << path;
    ASSERT_FALSE(model.children.empty()) << path;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> push(-0.8f, 0.8f);
    for (SceneObject* child : model.children) {
        Mesh& mesh = *dynamic_cast<Mesh*>(child);
        expectThePlainNormals(mesh, "as loaded");
        for (int i = 0; i < mesh.vertexCount; ++i) {
            MeshVertex& v = mesh.vertices()[i];
            const float m = push(rng);
            v.x += m * v.nx, v.y += m * v.ny, v.z += m * v.nz;
        }
        expectThePlainNormals(mesh, "pushed");
    }
    for (SceneObject* child : model.children) delete child;
}

TEST(MeshNormals, TheTunnelModelGetsThePlainNormals) {
    if (!GEOMETRY_DATA_BUILT) GTEST_SKIP() << "the data build is off (BRASTELWICK_DATA=OFF): no default models";
    expectTheTunnelModelGetsThePlainNormals();
}

// The SSE2 fallback and the wider path the processor takes by default each
// give the plain normals, on the random meshes (tails and odd counts) and on
// the tunnel model (long runs of whole vector groups).
TEST(MeshNormals, EveryVectorPathGivesThePlainNormals) {
    for (const VectorPath path : runnableVectorPaths()) {
        SCOPED_TRACE(vectorPathName(path));
        ForcedVectorPath forced(path);
        expectRandomMeshesGetThePlainNormals();
        if (GEOMETRY_DATA_BUILT) expectTheTunnelModelGetsThePlainNormals();
    }
}

// A kept topology belongs to the index array and vertex count it was built
// for: new indices, even in the old array's place, or fewer vertices are
// normalised as they are.
TEST(MeshNormals, TheTopologyIsForgottenWhenTheTrianglesOrVerticesChange) {
    OwnedMesh m({at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(0, 0, 1)}, {0, 1, 2});
    m.mesh.keepNormalTopology();
    m.mesh.setTriangles(new unsigned[3]{0, 1, 3}, 1);
    m.mesh.computeNormals();
    expectNear(normalOf(m.vertices[3]), {0, -1, 0});
    expectNear(normalOf(m.vertices[2]), {0, 0, 0});

    m.mesh.keepNormalTopology();
    m.mesh.triangles[2] = 2;
    m.mesh.keepNormalTopology();  // rewritten in place: built again
    m.mesh.computeNormals();
    expectNear(normalOf(m.vertices[2]), {0, 0, 1});

    m.mesh.setFrame(m.vertices.data(), 2, 0);  // the triangle now leaves the vertices
    m.vertices[0].nx = 7;
    m.mesh.computeNormals();
    expectNear(normalOf(m.vertices[0]), {0, 0, 0});
}

TEST(MeshNormals, FlippingTwiceRestoresEveryNormalExactly) {
    std::vector<MeshVertex> v = {{0, 0, 0.1f, -0.2f, 0.3f, 1, 2, 3},
                                 {0, 0, 0, -0.0f, 1e-30f, 4, 5, 6},
                                 {0, 0, -7.5f, 3.25f, std::numeric_limits<float>::denorm_min(), 7, 8, 9}};
    const std::vector<MeshVertex> original = v;
    Mesh mesh;
    mesh.setFrame(v.data(), 3, 0);
    mesh.flipNormals();
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].nx, -original[i].nx);
        EXPECT_EQ(v[i].nz, -original[i].nz);
        EXPECT_EQ(v[i].x, original[i].x);
    }
    mesh.flipNormals();
    EXPECT_EQ(std::memcmp(v.data(), original.data(), v.size() * sizeof(MeshVertex)), 0);
}

TEST(MeshScale, ScalesPositionsAndLeavesNormals) {
    OwnedMesh m({{0.5f, 0.25f, 0, 1, 0, 1, -2, 3}}, {});
    m.mesh.scaleVertices(2.5f);
    EXPECT_EQ(m.vertices[0].x, 2.5f);
    EXPECT_EQ(m.vertices[0].y, -5);
    EXPECT_EQ(m.vertices[0].z, 7.5f);
    EXPECT_EQ(normalOf(m.vertices[0]), (Vector3{0, 1, 0}));
    EXPECT_EQ(m.vertices[0].u, 0.5f);
}

TEST(MeshFrames, FrameNumbersTruncateTowardZeroAndWrap) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float frame;
        int count, want;
    };
    const Case cases[] = {
        {2.7f, 1, 0},   {2.7f, 3, 2},  {3.0f, 3, 0},   {7.9f, 4, 3},  {-0.5f, 3, 0}, {-1, 3, 2},
        {-2.7f, 3, 1},  {-7.9f, 4, 1}, {0, 0, 0},      {5, -2, 0},    {inf, 3, 0},  {-inf, 3, 0},
        {std::numeric_limits<float>::quiet_NaN(), 3, 0}, {16777216.0f, 5, 1},  // 2^24 = 5 * 3355443 + 1
        {-3e9f, 7, static_cast<int>((7 - static_cast<long long>(3e9f) % 7) % 7)},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapFrame(c.frame, c.count), c.want) << c.frame << " of " << c.count;
    for (float huge : {1e30f, -1e30f, 3.4e38f, -2147483648.0f, 2147483648.0f}) {
        const int got = wrapFrame(huge, 7);
        EXPECT_GE(got, 0) << huge;
        EXPECT_LT(got, 7) << huge;
    }
}

class MeshDraw : public testing::Test {
protected:
    void SetUp() override {
        *theRenderer = Renderer();
        glrec::reset();
    }
    void TearDown() override { *theRenderer = Renderer(); }

    OwnedMesh m{{at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(1, 1, 0)}, {0, 1, 2, 2, 1, 3}};
};

TEST_F(MeshDraw, DrawsTheInterleavedArrayWithOneDrawElements) {
    m.mesh.draw(0);
    ASSERT_EQ(glrec::names(), (std::vector<std::string>{"glInterleavedArrays", "glDrawElements"}));
    const glrec::Call& arrays = glrec::calls()[0];
    EXPECT_EQ(arrays.args, (std::vector<double>{GL_T2F_N3F_V3F, 0}));
    EXPECT_EQ(arrays.pointers.at(0), m.vertices.data());
    const glrec::Call& elements = glrec::calls()[1];
    EXPECT_EQ(elements.args, (std::vector<double>{GL_TRIANGLES, 6, GL_UNSIGNED_INT}));
    EXPECT_EQ(elements.pointers.at(0), m.mesh.triangles);
    EXPECT_EQ(elements.data, (std::vector<double>{0, 1, 2, 2, 1, 3}));
}

TEST_F(MeshDraw, AnyFrameNumberDrawsTheOnlyFrame) {
    for (float frame : {2.7f, -2.7f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        glrec::reset();
        m.mesh.draw(frame);
        ASSERT_EQ(glrec::count("glInterleavedArrays"), 1u);
        EXPECT_EQ(glrec::calls()[0].pointers.at(0), m.vertices.data()) << frame;
    }
}

TEST_F(MeshDraw, AppliesItsMaterialFirst) {
    Material material;
    material.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    m.mesh.material = &material;
    m.mesh.draw(0);
    ASSERT_EQ(glrec::names(), (std::vector<std::string>{"glColor4fv", "glInterleavedArrays", "glDrawElements"}));
    EXPECT_EQ(glrec::calls()[0].data, (std::vector<double>{0.1f, 0.2f, 0.3f, 0.4f}));

    glrec::reset();
    theRenderer->enableLighting();
    glrec::reset();
    m.mesh.draw(0);
    EXPECT_EQ(glrec::names(), (std::vector<std::string>{"glMaterialfv", "glMaterialfv", "glMaterialfv",
                                                        "glMaterialf", "glInterleavedArrays", "glDrawElements"}));
}

TEST_F(MeshDraw, WireframeIsOneLineLoopPerTriangle) {
    m.mesh.drawWireframe(0);
    std::vector<std::string> want;
    for (int t = 0; t < 2; ++t)
        want.insert(want.end(), {"glBegin(2)", "glNormal3f(0, 1, 0)", "glVertex3fv", "glVertex3fv", "glVertex3fv",
                                 "glEnd"});
    std::vector<std::string> got;
    std::vector<std::vector<double>> points;
    for (const glrec::Call& c : glrec::calls()) {
        got.push_back(c.name == "glVertex3fv" || c.name == "glEnd" ? c.name : c.text());
        if (c.name == "glVertex3fv") points.push_back(c.data);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(points, (std::vector<std::vector<double>>{
                          {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}));
}

TEST_F(MeshDraw, ShadowVolumeWallsOnlyForTrianglesFacingTheLight) {
    // The first triangle faces +z, the light is above it at z = 5; the
    // second is the same triangle wound the other way.
    OwnedMesh s({at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)}, {0, 1, 2, 0, 2, 1});
    const Vector3 light{0, 0, 5};
    s.mesh.drawShadowVolume(0, &light);
    const auto& calls = glrec::calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().text(), "glBegin(7)");
    EXPECT_EQ(calls.back().name, "glEnd");
    std::vector<Vector3> corners;
    for (const glrec::Call& c : calls)
        if (c.name == "glVertex3f")
            corners.push_back({static_cast<float>(c.args[0]), static_cast<float>(c.args[1]),
                               static_cast<float>(c.args[2])});
    ASSERT_EQ(corners.size(), 12u);  // three walls of four corners, for one triangle
    auto pushed = [&light](Vector3 p) {
        Vector3 d = p - light;
        const float len = std::sqrt(dot(d, d));
        return p + d * (20 / len);
    };
    const Vector3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int e = 0; e < 3; ++e) {
        const Vector3 a = p[e], b = p[(e + 1) % 3];
        expectNear(corners[4 * e], a);
        expectNear(corners[4 * e + 1], pushed(a));
        expectNear(corners[4 * e + 2], pushed(b));
        expectNear(corners[4 * e + 3], b);
    }
}

TEST(MeshChunk, WriteChunkReadsBackThroughLoadNaf) {
    std::vector<MeshVertex> cube;
    for (int i = 0; i < 8; ++i)
        cube.push_back({i * 0.125f, 1 - i * 0.125f, 0, 0, 1, float(i & 1), float((i >> 1) & 1), float(i >> 2)});
    const std::vector<unsigned> faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    OwnedMesh a(cube, faces);
    a.mesh.computeNormals();
    Mesh empty;

    TempFile file("chunk");
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const char header[16] = {'O', 'B', 'J', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::fwrite(header, 1, sizeof header, out);
    a.mesh.writeChunk(out);
    empty.writeChunk(out);
    a.mesh.writeChunk(out);
    std::fclose(out);
    EXPECT_EQ(std::filesystem::file_size(file.path()), 16u + 2 * (12 + 32 * 8 + 12 * 12) + 12);

    GroupNode node;
    const Loaded l = loadCaptured(node, file.c_str());
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.err, "");
    ASSERT_EQ(node.children.size(), 3u);
    for (size_t i : {0u, 2u}) {
        const Mesh* back = meshAt(node, i);
        ASSERT_EQ(back->vertexCount, 8);
        ASSERT_EQ(back->triangleCount, 12);
        EXPECT_EQ(std::memcmp(back->vertices(), a.vertices.data(), 8 * sizeof(MeshVertex)), 0);
        EXPECT_EQ(std::vector<unsigned>(back->triangles, back->triangles + 36), faces);
    }
    EXPECT_EQ(meshAt(node, 1)->vertexCount, 0);
    EXPECT_EQ(meshAt(node, 1)->triangleCount, 0);
    releaseLoaded(node);
}

TEST(MeshArrays, SetTrianglesReleasesWhatItReplacesAndSetFrameKeepsTheCallers) {
    // Run under ASan: a leak, double free or use after free fails here.
    std::vector<MeshVertex> v = {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)};
    {
        Mesh mesh;
        mesh.setTriangles(new unsigned[3]{0, 1, 2}, 1);
        mesh.setTriangles(new unsigned[6]{0, 1, 2, 2, 1, 0}, 2);
        mesh.setTriangles(mesh.triangles, 2);
        mesh.setFrame(v.data(), 3, 0);
        mesh.setFrame(v.data() + 1, 2, 5);  // no such frame: ignored
        EXPECT_EQ(mesh.vertices(), v.data());
        EXPECT_EQ(mesh.vertexCount, 3);
        EXPECT_EQ(mesh.triangleCount, 2);
    }
    EXPECT_EQ(v[2].y, 1);  // still the caller's, untouched
}

}  // namespace
