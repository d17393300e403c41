// nafinfo run on small files, and the demo's three default models (when the
// data build made them): they load cleanly, every chunk is accounted for,
// and nafinfo reports the same counts. Depends on geometry, nafinfo, gtest.
#include <cmath>

#include "naf_bytes.h"
#include "render/material.h"

using namespace nafbytes;

namespace {

ToolRun runNafinfo(const std::string& arguments) { return runTool(NAFINFO_PATH, arguments); }

TEST(NafInfo, DescribesAGoodFileAndFailsOnBadOnes) {
    NafBytes naf;
    naf.header(2).material(0, 1).material(1, 0.5f).select(1);
    naf.mesh({NafBytes::vertex(-1, 2, 3), NafBytes::vertex(4, -5, 6), NafBytes::vertex(0, 0, -9)}, {{0, 1, 2}});
    naf.triangleMesh(7);
    TempFile good("good");
    good.write(naf.bytes);

    const ToolRun ok = runNafinfo(good.path());
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    const auto out = lines(ok.out);
    ASSERT_GE(out.size(), 6u) << ok.out;
    EXPECT_EQ(out[0], good.path() + ": 2 materials, 2 meshes, 6 vertices, 2 triangles");
    EXPECT_EQ(out[1], "  bounds (-1, -5, -9) to (7, 7, 7)");
    EXPECT_NE(ok.out.find("material 1: ambient (0.5, 0, 0, 1) diffuse (0, 0.5, 0, 1) specular (0, 0, 0.5, 1) "
                          "shininess 5, 2 meshes"),
              std::string::npos)
        << ok.out;
    EXPECT_NE(ok.out.find("mesh 0: 3 vertices, 1 triangles, material 1, bounds (-1, -5, -9) to (4, 2, 6)"),
              std::string::npos)
        << ok.out;
    // The loader's own colour echo is not mixed into the listing.
    EXPECT_EQ(ok.out.find("1.000000 0.000000 0.000000"), std::string::npos) << ok.out;

    NafBytes cut = naf;
    cut.bytes.resize(cut.size() - 1);
    TempFile bad("bad");
    bad.write(cut.bytes);
    const ToolRun truncated = runNafinfo(bad.path());
    EXPECT_EQ(truncated.exitCode, 1);
    EXPECT_NE(truncated.err.find(bad.path() + ": mesh 1 at byte"), std::string::npos) << truncated.err;

    const ToolRun missing = runNafinfo(good.path() + ".missing");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(".missing"), std::string::npos);

    EXPECT_EQ(runNafinfo("").exitCode, 2);
    // One bad file among good ones still fails the run, and all are listed.
    const ToolRun mixed = runNafinfo(good.path() + " " + bad.path() + " " + good.path());
    EXPECT_EQ(mixed.exitCode, 1);
    // The cut file lists one mesh fewer.
    EXPECT_EQ(lines(mixed.out).size(), 3 * out.size() - 1) << mixed.out;
}

// ---- The default content ----

// The chunk sequence of a NAF file counted straight from its bytes, so the
// loader is checked against something it does not share code with.
struct ChunkCount {
    bool wellFormed = false;
    int materials = 0, meshes = 0;
    long long vertices = 0, triangles = 0;
};

ChunkCount countChunks(const std::string& bytes) {
    ChunkCount c;
    size_t at = 0;
    auto int32 = [&](size_t offset) {
        int32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    if (bytes.size() < 16 || bytes.compare(0, 4, "OBJC") != 0) return c;
    c.materials = int32(8);
    at = 16 + 64 * static_cast<size_t>(c.materials);
    if (c.materials < 0 || at > bytes.size()) return c;
    for (int i = 0; i < c.materials; ++i)
        if (bytes.compare(16 + 64 * static_cast<size_t>(i), 4, "MTRL") != 0) return c;
    while (at < bytes.size()) {
        if (at + 8 > bytes.size()) return c;
        if (bytes.compare(at, 4, "mTRL") == 0) {
            at += 8;
        } else if (bytes.compare(at, 4, "MESH") == 0 && at + 12 <= bytes.size()) {
            const int32_t v = int32(at + 4), t = int32(at + 8);
            if (v < 0 || t < 0) return c;
            at += 12 + 32 * static_cast<size_t>(v) + 12 * static_cast<size_t>(t);
            ++c.meshes;
            c.vertices += v;
            c.triangles += t;
        } else {
            return c;
        }
    }
    c.wellFormed = at == bytes.size();
    return c;
}

class DefaultModels : public testing::TestWithParam<const char*> {};

TEST_P(DefaultModels, LoadCleanlyWithTheCountsNafinfoReports) {
    if (!GEOMETRY_DATA_BUILT) GTEST_SKIP() << "the data build is off (BRASTELWICK_DATA=OFF): no default models";
    const std::string path = std::string(GEOMETRY_DATA_DIR) + "/" + GetParam();
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " should have been made by the data build";

    const ChunkCount counted = countChunks(slurp(path));
    ASSERT_TRUE(counted.wellFormed) << path;
    EXPECT_GT(counted.materials, 0);
    EXPECT_GT(counted.meshes, 0);

    GroupNode node;
    const Loaded l = loadCaptured(node, path.c_str());
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.err, "");
    EXPECT_EQ(l.report.problems, 0);
    EXPECT_EQ(l.report.materialCount, counted.materials);
    ASSERT_EQ(static_cast<int>(node.children.size()), counted.meshes);
    EXPECT_EQ(lines(l.out).size(), 3u * static_cast<size_t>(counted.materials));
    long long vertices = 0, triangles = 0;
    for (size_t i = 0; i < node.children.size(); ++i) {
        const Mesh* mesh = meshAt(node, i);
        vertices += mesh->vertexCount;
        triangles += mesh->triangleCount;
        EXPECT_NE(mesh->material, nullptr) << "mesh " << i;
    }
    EXPECT_EQ(vertices, counted.vertices);
    EXPECT_EQ(triangles, counted.triangles);
    for (const Material* m : l.report.materials) EXPECT_NE(m, nullptr);

    // Smooth normals must survive the zero-length cut-off of the normaliser:
    // triangles too small for it would leave vertices without a normal (the
    // tunnel recomputes its normals every frame).
    long long used = 0, unlit = 0;
    for (size_t i = 0; i < node.children.size(); ++i) {
        Mesh* mesh = meshAt(node, i);
        mesh->computeNormals();
        std::vector<bool> inTriangle(static_cast<size_t>(mesh->vertexCount), false);
        for (int k = 0; k < 3 * mesh->triangleCount; ++k) inTriangle[mesh->triangles[k]] = true;
        for (int v = 0; v < mesh->vertexCount; ++v) {
            if (!inTriangle[static_cast<size_t>(v)]) continue;
            ++used;
            const MeshVertex& p = mesh->vertices()[v];
            if (std::abs(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz - 1) > 1e-3f) ++unlit;
        }
    }
    EXPECT_LE(unlit * 100, used) << unlit << " of " << used << " vertices get no normal from computeNormals";

    const ToolRun info = runNafinfo(path);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    ASSERT_FALSE(info.out.empty());
    EXPECT_EQ(lines(info.out)[0], path + ": " + std::to_string(counted.materials) + " materials, " +
                                      std::to_string(counted.meshes) + " meshes, " +
                                      std::to_string(counted.vertices) + " vertices, " +
                                      std::to_string(counted.triangles) + " triangles");
    releaseLoaded(node);
}

INSTANTIATE_TEST_SUITE_P(Demo, DefaultModels,
                         testing::Values("tunelati.naf", "grumbolt/grumbolt.naf", "grumbolt/habitagrumbolt.naf"));

}  // namespace
