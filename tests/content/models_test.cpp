// Tests of the NAF writer and of the three generated models: byte layout
// read back by hand, rejected models, round trips through the demo's own
// reader, bounds, normals against winding, and the scenes' cameras checked
// against the geometry (the tunnel flight never nears or sees past its
// wall, whose normals stay smooth as the scene breathes it, the room flight
// stays clear of everything, the character's low shots pass between its
// feet, the character's spot is free), and the colour the character leaves
// current for the pictures drawn after it.
// Depends on nafwriter, the model kit (builders, flight paths), geometry (the
// NAF reader, Mesh over the GL stand-in) and GoogleTest.
#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "geometry/naf_loader.h"
#include "render/material.h"
#include "tools/modelgen/flight_paths.h"
#include "tools/modelgen/grumbolt_model.h"
#include "tools/modelgen/mesh_builder.h"
#include "tools/modelgen/room_model.h"
#include "tools/modelgen/tunnel_model.h"
#include "tools/nafwriter/naf_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

namespace {

// ---------------------------------------------------------------------------
// Writer layout

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

float f32At(const std::vector<uint8_t>& bytes, size_t at) { return std::bit_cast<float>(u32At(bytes, at)); }

std::string tagAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4);
}

NafVertex vertex(float base)
{
    NafVertex v;
    v.u = base;
    v.v = base + 0.5f;
    v.nx = base + 1;
    v.ny = base + 1.5f;
    v.nz = base + 2;
    v.x = base + 2.5f;
    v.y = base + 3;
    v.z = base + 3.5f;
    return v;
}

// Two materials, three meshes using materials 1, 1 and 0.
NafModel smallModel()
{
    NafModel model;
    NafMaterial first;
    first.ambient = {0.1f, 0.2f, 0.3f, 0.4f};
    first.diffuse = {0.5f, 0.6f, 0.7f, 0.8f};
    first.specular = {0.9f, 1.0f, 1.1f, 1.2f};
    first.shininess = 33;
    NafMaterial second = first;
    second.shininess = -2.5f;
    model.materials = {first, second};

    NafMesh a;
    a.material = 1;
    a.vertices = {vertex(0), vertex(10), vertex(20)};
    a.indices = {0, 1, 2};
    NafMesh b;
    b.material = 1;
    b.vertices = {vertex(30), vertex(40), vertex(50), vertex(60)};
    b.indices = {0, 1, 2, 2, 3, 0};
    NafMesh c;
    c.material = 0;
    model.meshes = {a, b, c};
    return model;
}

TEST(NafWriter, LaysOutHeaderMaterialsSelectorsAndMeshesByteByByte)
{
    const NafModel model = smallModel();
    const std::vector<uint8_t> bytes = encodeNaf(model);

    // Header.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(tagAt(bytes, 0), "OBJC");
    EXPECT_EQ(u32At(bytes, 4), 0u);
    EXPECT_EQ(u32At(bytes, 8), 2u);
    EXPECT_EQ(u32At(bytes, 12), 0u);
    EXPECT_EQ(bytes[8], 2);  // little-endian: the low byte first

    // Material records, 64 bytes each.
    for (size_t m = 0; m < 2; ++m) {
        const size_t at = 16 + 64 * m;
        EXPECT_EQ(tagAt(bytes, at), "MTRL");
        EXPECT_EQ(u32At(bytes, at + 4), m);
        const float expected[12] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
        for (int k = 0; k < 12; ++k) EXPECT_EQ(f32At(bytes, at + 8 + 4 * k), expected[k]) << "material " << m << " float " << k;
        EXPECT_EQ(f32At(bytes, at + 56), model.materials[m].shininess);
        EXPECT_EQ(u32At(bytes, at + 60), 0u);
    }

    // mTRL 1, MESH a, MESH b (same material: no selector), mTRL 0, MESH c.
    size_t at = 16 + 2 * 64;
    EXPECT_EQ(tagAt(bytes, at), "mTRL");
    EXPECT_EQ(u32At(bytes, at + 4), 1u);
    at += 8;
    for (const NafMesh* mesh : {&model.meshes[0], &model.meshes[1]}) {
        EXPECT_EQ(tagAt(bytes, at), "MESH");
        EXPECT_EQ(u32At(bytes, at + 4), mesh->vertices.size());
        EXPECT_EQ(u32At(bytes, at + 8), mesh->indices.size() / 3);
        for (size_t v = 0; v < mesh->vertices.size(); ++v) {
            const NafVertex& expected = mesh->vertices[v];
            const float fields[8] = {expected.u, expected.v, expected.nx, expected.ny,
                                     expected.nz, expected.x, expected.y, expected.z};
            for (int k = 0; k < 8; ++k) EXPECT_EQ(f32At(bytes, at + 12 + 32 * v + 4 * k), fields[k]);
        }
        const size_t triangles = at + 12 + 32 * mesh->vertices.size();
        for (size_t i = 0; i < mesh->indices.size(); ++i) EXPECT_EQ(u32At(bytes, triangles + 4 * i), mesh->indices[i]);
        at = triangles + 4 * mesh->indices.size();
    }
    EXPECT_EQ(tagAt(bytes, at), "mTRL");
    EXPECT_EQ(u32At(bytes, at + 4), 0u);
    EXPECT_EQ(tagAt(bytes, at + 8), "MESH");
    EXPECT_EQ(u32At(bytes, at + 12), 0u);
    EXPECT_EQ(u32At(bytes, at + 16), 0u);
    EXPECT_EQ(bytes.size(), at + 20);  // an empty mesh chunk is 12 bytes, nothing follows
}

TEST(NafWriter, WritesTheEncodedBytesToTheFile)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("models_test_small_" + std::to_string(::getpid()) + ".naf");
    ASSERT_TRUE(writeNaf(smallModel(), path.string()));
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, encodeNaf(smallModel()));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
    std::filesystem::remove(path);
}

TEST(NafWriter, RejectsModelsTheFormatCannotCarry)
{
    struct Case {
        const char* name;
        std::function<void(NafModel&)> spoil;
        const char* says;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"negative material", [](NafModel& m) { m.meshes[0].material = -1; }, "material -1"},
        {"material past the table", [](NafModel& m) { m.meshes[2].material = 2; }, "material 2 of 2"},
        {"index equal to the vertex count", [](NafModel& m) { m.meshes[0].indices[2] = 3; }, "triangle index 3"},
        {"index count not a multiple of 3", [](NafModel& m) { m.meshes[1].indices.push_back(0); }, "multiple of 3"},
        {"NaN position", [nan](NafModel& m) { m.meshes[1].vertices[2].y = nan; }, "non-finite"},
        {"infinite shininess",
         [](NafModel& m) { m.materials[1].shininess = std::numeric_limits<float>::infinity(); }, "non-finite"},
    };
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("models_test_rejected_" + std::to_string(::getpid()) + ".naf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NafModel model = smallModel();
        c.spoil(model);
        EXPECT_NE(validateNaf(model).find(c.says), std::string::npos) << validateNaf(model);
        EXPECT_TRUE(encodeNaf(model).empty());
        std::filesystem::remove(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(writeNaf(model, path.string()));
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(NafWriter, ReportsAnUnwritablePath)
{
    const std::string path = "/nonexistent-folder/models.naf";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeNaf(smallModel(), path));
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// Read back through the demo's reader

NafColor nafColorOf(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// What GroupNode::loadNaf makes of the bytes, as a model again, with what it
// wrote on stderr. A mesh whose material is no entry of the file's table (a
// bad selection, or none) gets -1, and an empty table entry the writer's
// default material; either way the model no longer matches what was written.
struct ReadBack {
    NafModel model;
    std::string errors;
};

ReadBack readThroughTheDemo(const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("models_test_" + std::to_string(::getpid()) + ".naf");
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    GroupNode node;
    NafLoadReport report;
    testing::internal::CaptureStderr();
    const bool read = node.loadNaf(path.string().c_str(), &report, GroupNode::Echo::quiet);
    ReadBack back;
    back.errors = testing::internal::GetCapturedStderr();
    std::filesystem::remove(path);
    if (!read && back.errors.empty()) back.errors = "not read";

    for (const Material* m : report.materials) {
        NafMaterial material;
        if (m) {
            material.ambient = nafColorOf(m->ambient);
            material.diffuse = nafColorOf(m->diffuse);
            material.specular = nafColorOf(m->specular);
            material.shininess = m->shininess;
        }
        back.model.materials.push_back(material);
    }
    for (SceneObject* child : node.children) {
        const auto* mesh = static_cast<const Mesh*>(child);
        NafMesh out;
        const auto entry = std::find(report.materials.begin(), report.materials.end(), mesh->material);
        out.material = mesh->material && entry != report.materials.end()
                           ? static_cast<int>(entry - report.materials.begin())
                           : -1;
        for (int i = 0; i < mesh->vertexCount; ++i) {
            const MeshVertex& v = mesh->vertices()[i];
            out.vertices.push_back({v.u, v.v, v.nx, v.ny, v.nz, v.x, v.y, v.z});
        }
        out.indices.assign(mesh->triangles, mesh->triangles + 3 * static_cast<size_t>(mesh->triangleCount));
        back.model.meshes.push_back(std::move(out));
        delete child;
    }
    releaseNafMaterials();
    return back;
}

void expectSameModel(const NafModel& a, const NafModel& b)
{
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t i = 0; i < a.materials.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a.materials[i], &b.materials[i], sizeof(NafMaterial)), 0) << "material " << i;
    }
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (size_t i = 0; i < a.meshes.size(); ++i) {
        EXPECT_EQ(a.meshes[i].material, b.meshes[i].material) << "mesh " << i;
        EXPECT_EQ(a.meshes[i].indices, b.meshes[i].indices) << "mesh " << i;
        ASSERT_EQ(a.meshes[i].vertices.size(), b.meshes[i].vertices.size()) << "mesh " << i;
        if (a.meshes[i].vertices.empty()) continue;  // data() may be null
        EXPECT_EQ(std::memcmp(a.meshes[i].vertices.data(), b.meshes[i].vertices.data(),
                              a.meshes[i].vertices.size() * sizeof(NafVertex)),
                  0)
            << "mesh " << i;
    }
}

// The file's size when a selector precedes only the first mesh and each
// change of material: one byte more means a selector too many.
size_t tightSize(const NafModel& model)
{
    size_t size = nafHeaderBytes + nafMaterialBytes * model.materials.size();
    int current = -1;
    for (const NafMesh& mesh : model.meshes) {
        if (mesh.material != current) size += nafSelectorBytes;
        current = mesh.material;
        size += nafMeshHeaderBytes + nafVertexBytes * mesh.vertices.size() +
                nafTriangleBytes * (mesh.indices.size() / 3);
    }
    return size;
}

TEST(NafWriter, WritesWhatTheDemosReaderReadsBackExactly)
{
    const std::vector<uint8_t> bytes = encodeNaf(smallModel());
    const ReadBack back = readThroughTheDemo(bytes);
    EXPECT_EQ(back.errors, "");
    expectSameModel(back.model, smallModel());
    EXPECT_EQ(bytes.size(), tightSize(smallModel()));
}

// ---------------------------------------------------------------------------
// Geometry helpers for the model checks

Vector3 positionOf(const NafVertex& v) { return {v.x, v.y, v.z}; }
Vector3 normalOf(const NafVertex& v) { return {v.nx, v.ny, v.nz}; }

struct Triangle {
    Vector3 p0, p1, p2;
    Vector3 normal;     // average of the stored vertex normals, as the scene would light it
    int mesh;
};

std::vector<Triangle> trianglesOf(const NafModel& model, float normalSign)
{
    std::vector<Triangle> out;
    for (size_t m = 0; m < model.meshes.size(); ++m) {
        const NafMesh& mesh = model.meshes[m];
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const NafVertex& a = mesh.vertices[mesh.indices[t]];
            const NafVertex& b = mesh.vertices[mesh.indices[t + 1]];
            const NafVertex& c = mesh.vertices[mesh.indices[t + 2]];
            out.push_back({positionOf(a), positionOf(b), positionOf(c),
                           (normalOf(a) + normalOf(b) + normalOf(c)) * normalSign, static_cast<int>(m)});
        }
    }
    return out;
}

Vector3 faceNormal(const Triangle& t) { return crossOf(t.p1 - t.p0, t.p2 - t.p0); }

float pointTriangleDistance(const Vector3& p, const Triangle& t)
{
    // Closest point on a triangle (Ericson, Real-Time Collision Detection 5.1.5).
    const Vector3 ab = t.p1 - t.p0, ac = t.p2 - t.p0, ap = p - t.p0;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return lengthOf(ap);
    const Vector3 bp = p - t.p1;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return lengthOf(bp);
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return lengthOf(ap - ab * (d1 / (d1 - d3)));
    const Vector3 cp = p - t.p2;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return lengthOf(cp);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return lengthOf(ap - ac * (d2 / (d2 - d6)));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        return lengthOf(bp - (t.p2 - t.p1) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    }
    const float denominator = 1 / (va + vb + vc);
    return lengthOf(ap - ab * (vb * denominator) - ac * (vc * denominator));
}

struct Hit {
    const Triangle* triangle = nullptr;
    float distance = std::numeric_limits<float>::infinity();
};

Hit castRay(const std::vector<Triangle>& triangles, const Vector3& origin, const Vector3& direction)
{
    Hit hit;
    for (const Triangle& t : triangles) {
        // Möller-Trumbore, both faces.
        const Vector3 e1 = t.p1 - t.p0, e2 = t.p2 - t.p0;
        const Vector3 h = crossOf(direction, e2);
        const float a = dot(e1, h);
        if (std::fabs(a) < 1e-12f) continue;
        const float f = 1 / a;
        const Vector3 s = origin - t.p0;
        const float u = f * dot(s, h);
        if (u < 0 || u > 1) continue;
        const Vector3 q = crossOf(s, e1);
        const float v = f * dot(direction, q);
        if (v < 0 || u + v > 1) continue;
        const float distance = f * dot(e2, q);
        if (distance > 1e-4f && distance < hit.distance) hit = {&t, distance};
    }
    return hit;
}

// Directions spread evenly over the sphere (a Fibonacci lattice).
std::vector<Vector3> sphereDirections(int count)
{
    std::vector<Vector3> out;
    const float golden = pi * (3 - std::sqrt(5.0f));
    for (int i = 0; i < count; ++i) {
        const float y = 1 - 2 * (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        const float r = std::sqrt(1 - y * y);
        out.push_back({r * std::cos(golden * i), y, r * std::sin(golden * i)});
    }
    return out;
}

float nearestDistance(const std::vector<Triangle>& triangles, const Vector3& p, int onlyMesh = -1)
{
    float best = std::numeric_limits<float>::infinity();
    for (const Triangle& t : triangles) {
        if (onlyMesh >= 0 && t.mesh != onlyMesh) continue;
        // Cheap rejection by the distance to the first corner minus the longest edge.
        const float reach = std::max({lengthOf(t.p1 - t.p0), lengthOf(t.p2 - t.p0)});
        if (lengthOf(p - t.p0) - reach > best) continue;
        best = std::min(best, pointTriangleDistance(p, t));
    }
    return best;
}

// Seen from `eye`, every face a ray hits first must be front-facing
// (counter-clockwise, so it survives back-face culling) and lit (its normal
// towards the eye). In an enclosed scene every ray must hit. Returns the hits.
int expectFacesTheViewer(const std::vector<Triangle>& scene, const Vector3& eye, const std::vector<Vector3>& directions,
                         const char* where, bool enclosed)
{
    int misses = 0, wrongWinding = 0, wrongNormal = 0;
    for (const Vector3& direction : directions) {
        const Hit hit = castRay(scene, eye, direction);
        if (!hit.triangle) {
            ++misses;
            continue;
        }
        const Vector3 toEye = direction * -1.0f;
        const float facing = dot(unitOf(faceNormal(*hit.triangle)), toEye);
        if (facing <= 0) ++wrongWinding;
        // Near a silhouette smooth normals may turn away: only clear views count.
        if (facing > 0.3f && dot(hit.triangle->normal, toEye) <= 0) ++wrongNormal;
    }
    if (enclosed) {
        EXPECT_EQ(misses, 0) << where << " eye (" << eye.x << ", " << eye.y << ", " << eye.z << ") sees out";
    }
    EXPECT_EQ(wrongWinding, 0) << where << " eye (" << eye.x << ", " << eye.y << ", " << eye.z << ")";
    EXPECT_EQ(wrongNormal, 0) << where << " eye (" << eye.x << ", " << eye.y << ", " << eye.z << ")";
    return static_cast<int>(directions.size()) - misses;
}

// ---------------------------------------------------------------------------
// The generated models

class GeneratedModels : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tunnel_ = new NafModel(buildTunnelModel());
        character_ = new NafModel(buildGrumboltModel());
        room_ = new NafModel(buildRoomModel());
    }
    static void TearDownTestSuite()
    {
        delete tunnel_;
        delete character_;
        delete room_;
    }

    struct Named {
        const char* name;
        const NafModel* model;
        float windingSign;  // +1: stored normals agree with the winding; -1: stored inside out
    };
    static std::vector<Named> all() { return {{"tunnel", tunnel_, 1}, {"character", character_, -1}, {"room", room_, 1}}; }

    static inline NafModel* tunnel_ = nullptr;
    static inline NafModel* character_ = nullptr;
    static inline NafModel* room_ = nullptr;
};

TEST_F(GeneratedModels, SurviveTheRoundTripAndComeOutTheSameEveryTime)
{
    const NafModel again[] = {buildTunnelModel(), buildGrumboltModel(), buildRoomModel()};
    const std::vector<Named> models = all();
    for (size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(models[i].name);
        const std::vector<uint8_t> bytes = encodeNaf(*models[i].model);
        ASSERT_FALSE(bytes.empty()) << validateNaf(*models[i].model);
        EXPECT_EQ(bytes, encodeNaf(again[i]));
        const ReadBack back = readThroughTheDemo(bytes);
        EXPECT_EQ(back.errors, "");
        expectSameModel(back.model, *models[i].model);
        EXPECT_GE(back.model.materials.size(), 3u);
        EXPECT_EQ(bytes.size(), tightSize(*models[i].model));
    }
}

TEST_F(GeneratedModels, HaveUnitNormalsThatAgreeWithTheirWinding)
{
    for (const Named& named : all()) {
        SCOPED_TRACE(named.name);
        size_t badLength = 0;
        for (const NafMesh& mesh : named.model->meshes) {
            for (const NafVertex& v : mesh.vertices) {
                if (std::fabs(lengthOf(normalOf(v)) - 1) > 1e-4f) ++badLength;
            }
        }
        EXPECT_EQ(badLength, 0u);

        size_t degenerate = 0, disagreeing = 0;
        for (const Triangle& t : trianglesOf(*named.model, named.windingSign)) {
            const Vector3 f = faceNormal(t);
            if (dot(f, f) <= 0) ++degenerate;
            if (dot(unitOf(f), unitOf(t.normal)) <= 0.2f) ++disagreeing;
        }
        EXPECT_EQ(degenerate, 0u);
        EXPECT_EQ(disagreeing, 0u);
    }
}

TEST_F(GeneratedModels, CharacterStandsOnTheOriginAboutAHundredAndTwentyTall)
{
    // The figure is what stands within its footprint, from the claws of his
    // left hand to the nut on his staff, toes to exhaust pipes; the stage
    // around it rises higher, but stays under the hall's beams.
    Bounds bounds, whole = boundsOf(character_->meshes);
    for (const NafMesh& mesh : character_->meshes) {
        for (const NafVertex& v : mesh.vertices) {
            if (std::fabs(v.x) <= 60 && std::fabs(v.z) <= 22) bounds.add(positionOf(v));
        }
    }
    EXPECT_LT(whole.high.y, roomCeiling - 14);
    EXPECT_NEAR(bounds.low.y, -50, 1);
    EXPECT_NEAR(bounds.high.y, 70, 3);
    EXPECT_NEAR(bounds.high.y - bounds.low.y, 120, 4);
    // The feet straddle the origin.
    Vector3 sum;
    int count = 0;
    for (const NafMesh& mesh : character_->meshes) {
        for (const NafVertex& v : mesh.vertices) {
            if (v.y < -47 && std::fabs(v.x) < 30) {
                sum = sum + positionOf(v);
                ++count;
            }
        }
    }
    ASSERT_GT(count, 0);
    EXPECT_NEAR(sum.x / count, 0, 3);
    EXPECT_NEAR(sum.z / count, 0, 8);
}

TEST_F(GeneratedModels, CharacterIsInsideOutUntilTheSceneFlipsIt)
{
    // Flipped as the scene flips it, every face seen from around the
    // character and from its shots faces the camera and is lit.
    const std::vector<Triangle> flipped = trianglesOf(*character_, -1);
    const Vector3 centre{0, 10, 0};
    const Vector3 shotEyes[] = {{20, 62, -30}, {60, 15, -60}, {85, 80, -90}, {100, 100, 100}, {-10, 62, -45}, {0, 55, 25}};
    std::vector<Vector3> eyes(std::begin(shotEyes), std::end(shotEyes));
    for (const Vector3& d : sphereDirections(14)) eyes.push_back(centre + d * 150);
    int hits = 0;
    for (const Vector3& eye : eyes) {
        std::vector<Vector3> towards;
        for (const Vector3& d : sphereDirections(40)) towards.push_back(unitOf(centre + Vector3(d.x * 30, d.y * 55, d.z * 15) - eye));
        hits += expectFacesTheViewer(flipped, eye, towards, "character", false);
    }
    EXPECT_GT(hits, static_cast<int>(eyes.size()) * 20);  // the rays did find the character

    // Stored as is, the same faces are dark: the normals point inwards.
    const std::vector<Triangle> stored = trianglesOf(*character_, 1);
    const Hit hit = castRay(stored, {20, 62, -30}, unitOf(Vector3(0, 58, 0) - Vector3(20, 62, -30)));
    ASSERT_NE(hit.triangle, nullptr);
    EXPECT_LT(dot(hit.triangle->normal, Vector3(20, 62, -30) - hit.triangle->p0), 0);
}

TEST_F(GeneratedModels, CharacterDrawnUnlitLeavesWhiteForThePicturesAfterIt)
{
    // Unlit, every mesh makes its diffuse the current colour, and the doors
    // drawn next modulate their pictures by whatever the last mesh left.
    ASSERT_FALSE(character_->meshes.empty());
    for (const NafMesh& mesh : character_->meshes) EXPECT_FALSE(mesh.indices.empty()) << "material " << mesh.material;
    const NafColor& last = character_->materials.at(character_->meshes.back().material).diffuse;
    EXPECT_GE(std::min({last.r, last.g, last.b}), 0.98f) << last.r << " " << last.g << " " << last.b;
    EXPECT_EQ(last.a, 1.0f);
}

TEST_F(GeneratedModels, CharacterLowShotsPassBetweenTheFeetClearOfTheNearPlane)
{
    // The near plane's corners lie 1.29 from the eye (60 degrees, aspect 1,
    // near 1); everything must stay a margin beyond them.
    const float halfView = std::tan(characterFieldOfView * pi / 360);
    const float nearCorner = characterNearClip * std::sqrt(1 + 2 * halfView * halfView);
    const float margin = 1.0f;
    const float clearance = nearCorner + margin;

    // The orbit's angle is wherever the music has the clock, so all of it
    // counts, and the rise may leave from any point of it.
    std::vector<Vector3> orbit, rise;
    for (int k = 0; k < 720; ++k) orbit.push_back(lowOrbitEye(2 * pi * static_cast<float>(k) / 720));
    for (int k = 0; k < 120; ++k) {
        const Vector3 from = lowOrbitEye(2 * pi * static_cast<float>(k) / 120);
        for (float d = 0; d <= riseSeconds + 0.5f; d += 0.1f) rise.push_back(from + riseRate * d);
    }
    // The orbit must still be a shot of the feet: it comes right up to them.
    const float anyDistance = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<Vector3> eyes;
        float closeUp;  // the closest approach is below this
    };
    const Case cases[] = {
        {"low orbit", orbit, 6},
        {"cuts at ankle height", std::vector<Vector3>(std::begin(lowCutEyes), std::end(lowCutEyes)), anyDistance},
        {"rise from the orbit", rise, anyDistance},
    };
    const std::vector<Triangle> character = trianglesOf(*character_, -1);
    for (const Case& c : cases) {
        float closest = std::numeric_limits<float>::infinity();
        Vector3 worst;
        for (const Vector3& eye : c.eyes) {
            const float distance = nearestDistance(character, eye);
            if (distance < closest) {
                closest = distance;
                worst = eye;
            }
        }
        EXPECT_GT(closest, clearance) << c.name << ": eye (" << worst.x << ", " << worst.y << ", " << worst.z << ")";
        EXPECT_LT(closest, c.closeUp) << c.name;
    }
}

TEST_F(GeneratedModels, TunnelWallIsTheFirstMeshAndEnclosesTheWholeFlight)
{
    const std::vector<Triangle> scene = trianglesOf(*tunnel_, 1);
    std::vector<Triangle> wall;
    std::copy_if(scene.begin(), scene.end(), std::back_inserter(wall), [](const Triangle& t) { return t.mesh == 0; });
    ASSERT_FALSE(wall.empty());
    const Path path = tunnelFlightPath();
    const std::vector<Vector3> directions = sphereDirections(24);
    // The eye runs along path(0.02 t) and reaches the last point at t = 41.7 s.
    for (float t = 0; t <= 42; t += 3.5f) {
        const Vector3 eye = path.getPoint(tunnelFlightRate * t);
        expectFacesTheViewer(scene, eye, directions, "tunnel", true);
        // The wall alone closes every view, whatever the detail meshes do.
        for (const Vector3& direction : directions) {
            EXPECT_NE(castRay(wall, eye, direction).triangle, nullptr) << "t " << t;
        }
    }
}

TEST_F(GeneratedModels, TunnelCameraNeverComesNearTheWalls)
{
    // Worst case: the shake moves the eye by up to 0.2475 on each axis, the
    // near plane's corners lie 1.29 from the eye (60 degrees, aspect 1,
    // near 1), and the breathing wall moves 0.8 along its normals.
    const float shake = tunnelShake * std::sqrt(3.0f);
    const float halfView = std::tan(tunnelFieldOfView * pi / 360);
    const float nearCorner = tunnelNearClip * std::sqrt(1 + 2 * halfView * halfView);
    const float margin = 0.25f;
    const float clearance = shake + nearCorner + margin;

    const std::vector<Triangle> scene = trianglesOf(*tunnel_, 1);
    const Path path = tunnelFlightPath();
    float closestWall = std::numeric_limits<float>::infinity(), closestDetail = closestWall;
    for (float t = 0; t <= 50; t += 0.1f) {
        const Vector3 eye = path.getPoint(tunnelFlightRate * t);
        closestWall = std::min(closestWall, nearestDistance(scene, eye, 0));
        for (int detail = 1; detail < static_cast<int>(tunnel_->meshes.size()); ++detail) {
            closestDetail = std::min(closestDetail, nearestDistance(scene, eye, detail));
        }
    }
    EXPECT_GT(closestWall, clearance + tunnelWallBreath);
    EXPECT_GT(closestDetail, clearance);
    EXPECT_LT(closestWall, 6);  // a tunnel, not a hall: the walls stay close
}

// The scene moves every wall vertex along its stored normal by a wave that
// runs through space, then recomputes the normals from the triangles (the
// toolkit's own computeNormals here). Across any edge they must turn little,
// or the sphere map shows saw-tooth glints along the triangles.
TEST_F(GeneratedModels, TunnelWallNormalsStaySmoothAsTheWallBreathes)
{
    const NafMesh& wall = tunnel_->meshes.at(0);
    static_assert(sizeof(NafVertex) == sizeof(MeshVertex));
    std::vector<MeshVertex> rest(wall.vertices.size()), live(wall.vertices.size());
    std::memcpy(rest.data(), wall.vertices.data(), rest.size() * sizeof(MeshVertex));
    live = rest;
    Mesh mesh;
    mesh.setFrame(live.data(), static_cast<int>(live.size()), 0);
    unsigned* indices = new unsigned[wall.indices.size()];
    std::copy(wall.indices.begin(), wall.indices.end(), indices);
    mesh.setTriangles(indices, static_cast<int>(wall.indices.size() / 3));

    const auto normalAt = [&](uint32_t i) { return Vector3(live[i].nx, live[i].ny, live[i].nz); };
    float worst = 0;
    // Over one period of the breathing, at a tenth of it apart.
    const float period = 2 * pi / tunnelBreathRate;
    for (int k = 0; k < 10; ++k) {
        const float t = period * static_cast<float>(k) / 10;
        for (size_t i = 0; i < rest.size(); ++i) {
            const MeshVertex& r = rest[i];
            const double m = tunnelWallBreath * std::sin(tunnelBreathRate * t + tunnelBreathWave * (r.x + r.y + r.z));
            live[i].x = static_cast<float>(r.x + m * r.nx);
            live[i].y = static_cast<float>(r.y + m * r.ny);
            live[i].z = static_cast<float>(r.z + m * r.nz);
        }
        mesh.computeNormals();
        for (size_t f = 0; f + 2 < wall.indices.size(); f += 3) {
            for (int e = 0; e < 3; ++e) {
                const float c = dot(normalAt(wall.indices[f + e]), normalAt(wall.indices[f + (e + 1) % 3]));
                worst = std::max(worst, std::acos(std::clamp(c, -1.0f, 1.0f)) * 180 / pi);
            }
        }
    }
    // A tube of evenly spaced rings and sides turns them by up to 48 degrees;
    // the wave itself, sampled this finely, by about 20.
    EXPECT_LT(worst, 21.0f);
}

TEST_F(GeneratedModels, RoomIsAboutTwelveHundredByThreeHundredAroundTheOrigin)
{
    const Bounds bounds = boundsOf(room_->meshes);
    const Vector3 size = bounds.high - bounds.low;
    EXPECT_NEAR(size.x, 1200, 100);
    EXPECT_NEAR(size.y, 300, 10);
    EXPECT_NEAR(size.z, 1200, 100);
    const Vector3 centre = lerpOf(bounds.low, bounds.high, 0.5f);
    EXPECT_NEAR(centre.x, 0, 10);
    EXPECT_NEAR(centre.y, 0, 10);
    EXPECT_NEAR(centre.z, 0, 10);
}

TEST_F(GeneratedModels, RoomFlightStaysClearAndAlwaysSeesTheRoomFromInside)
{
    // The room and the character (flipped, as the scene draws it).
    std::vector<Triangle> room = trianglesOf(*room_, 1);
    std::vector<Triangle> scene = room;
    for (const Triangle& t : trianglesOf(*character_, -1)) scene.push_back(t);

    const Path path = roomFlightPath();
    float closest = std::numeric_limits<float>::infinity();
    // The shot covers the path in 20 s (path(0.05 d)); the inset flies it backwards.
    for (float u = 0; u <= 1; u += 0.0025f) closest = std::min(closest, nearestDistance(scene, path.getPoint(u)));
    EXPECT_GT(closest, 20);

    const std::vector<Vector3> directions = sphereDirections(24);
    for (float d = 0; d <= 20; d += 1.25f) {
        expectFacesTheViewer(scene, path.getPoint(roomFlightRate * d), directions, "room", true);
    }
}

TEST_F(GeneratedModels, CharacterStandsOnTheFreePlinthTop)
{
    const std::vector<Triangle> room = trianglesOf(*room_, 1);
    for (const Triangle& t : room) {
        for (const Vector3& p : {t.p0, t.p1, t.p2, (t.p0 + t.p1 + t.p2) * (1.0f / 3)}) {
            const bool inSpot = std::fabs(p.x) < 45 && std::fabs(p.z) < 35 && p.y > roomPlinthTop + 0.5f && p.y < 80;
            EXPECT_FALSE(inSpot) << "room geometry at (" << p.x << ", " << p.y << ", " << p.z << ")";
            if (inSpot) return;
        }
    }
    // Straight down from each boot the plinth top is right there.
    for (float x : {-11.0f, 11.0f}) {
        const Hit hit = castRay(room, {x, -45, -3}, {0, -1, 0});
        ASSERT_NE(hit.triangle, nullptr);
        EXPECT_NEAR(-45 - hit.distance, roomPlinthTop, 0.5f);
        EXPECT_GT(hit.triangle->normal.y, 0);
    }
}

}  // namespace
