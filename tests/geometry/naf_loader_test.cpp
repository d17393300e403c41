// GroupNode::loadNaf on files built byte by byte: the well-formed cases with
// their exact messages, and the truncated and corrupt files the reader must
// survive with one line on stderr. Depends on geometry, gl_record, gtest.
#include <climits>
#include <cstdio>

#include "archive/pack_file.h"
#include "archive/pack_format.h"
#include "naf_bytes.h"
#include "render/material.h"

using namespace nafbytes;

namespace {

// What a mesh gets when its selection is out of range.
// AnOutOfRangeSelectionGivesOneSharedDefaultMaterial compares these exactly, along with zero
// shininess and no texture, so a change to the loader's fallback must be made here too.
const Color defaultAmbient{0.2f, 0.2f, 0.2f, 1}, defaultDiffuse{0.8f, 0.8f, 0.8f, 1}, defaultSpecular{0, 0, 0, 1};

// Each test gets a fresh node and a fresh file name. load() replaces the file's content but only
// appends to the node's children, so a test that loads in a loop must call releaseLoaded between
// rounds or its child counts add up.
class NafLoad : public testing::Test {
protected:
    // Runs after a failed ASSERT as well, so a test may stop early without leaking. Because every
    // remaining child is deleted here, a test may add only heap objects to the node, and must take
    // out any child it deletes itself.
    void TearDown() override { releaseLoaded(node); }

    // Writes the bytes over whatever the file held, then loads it with output captured and colours
    // echoed. The file stays on disk afterwards, so a test can load the same bytes again through
    // loadCaptured.
    Loaded load(const NafBytes& naf) {
        file.write(naf.bytes);
        return loadCaptured(node, file.c_str());
    }
    // The one diagnostic line a bad file gets, naming the file.
    void expectOneLineNamingFile(const Loaded& l) {
        // A failing ASSERT leaves only this helper, not the test that called it. It is needed
        // before errLines[0] is read, since a silent load gives an empty vector.
        const auto errLines = lines(l.err);
        ASSERT_EQ(errLines.size(), 1u) << l.err;
        EXPECT_EQ(errLines[0].rfind(file.path() + ": ", 0), 0u) << l.err;
        EXPECT_EQ(l.report.problems, 1);
    }
    // An index past the children throws from at(), and a child that is not a Mesh gives null.
    // Tests therefore assert the child count before they follow the pointer.
    Mesh* mesh(size_t i) { return meshAt(node, i); }

    // Picks a unique name but creates nothing on disk until load() writes to it.
    TempFile file{"naf"};
    GroupNode node;
};

// Material 1 is selected first and material 0 later, so a loader that used file order instead of
// the index would fail. The second mesh has no selection of its own and must inherit the first
// one's.
TEST_F(NafLoad, ReadsMaterialsAndMeshesOfAWellFormedFile) {
    NafBytes naf;
    naf.header(2)
        .material(0, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 1.0f, 0.25f, 0.5f}, 12.5f)
        .material(1, 0.5f)
        .select(1)
        .mesh({NafBytes::vertex(1, 2, 3), {0.5f, 0.125f, 0, 1, 0, -1, -2, -3}, NafBytes::vertex(7, 8, 9),
               NafBytes::vertex(4, 5, 6)},
              {{0, 1, 2}, {3, 2, 1}})
        .triangleMesh(2)
        .select(0)
        .triangleMesh(3);
    const Loaded l = load(naf);

    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.err, "");
    EXPECT_EQ(l.report.problems, 0);
    // One line per colour, in the order ambient, diffuse, specular, with six decimals and without
    // alpha: two materials give six lines. The 0.4 alpha of the first ambient colour appears
    // nowhere here, though it is checked in the material below.
    EXPECT_EQ(l.out,
              "0.100000 0.200000 0.300000\n0.500000 0.600000 0.700000\n0.900000 1.000000 0.250000\n"
              "0.500000 0.000000 0.000000\n0.000000 0.500000 0.000000\n0.000000 0.000000 0.500000\n");
    // ASSERT rather than EXPECT, because the lines below index into the children and the
    // materials.
    ASSERT_EQ(node.children.size(), 3u);
    EXPECT_EQ(l.report.meshesAdded, 3);
    ASSERT_EQ(l.report.materialCount, 2);
    ASSERT_EQ(l.report.materials.size(), 2u);

    const Material* m0 = l.report.materials[0];
    const Material* m1 = l.report.materials[1];
    ASSERT_NE(m0, nullptr);
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m0->ambient, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(m0->diffuse, (Color{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(m0->specular, (Color{0.9f, 1.0f, 0.25f, 0.5f}));
    EXPECT_EQ(m0->shininess, 12.5f);
    EXPECT_EQ(m0->texture, nullptr);

    EXPECT_EQ(mesh(0)->material, m1);
    EXPECT_EQ(mesh(1)->material, m1);
    EXPECT_EQ(mesh(2)->material, m0);
    // Two meshes follow select(1) and one follows select(0), so the counts are 2 and 1.
    EXPECT_EQ(m1->useCount, 2);
    EXPECT_EQ(m0->useCount, 1);

    // The first mesh, field by field as written.
    const Mesh* first = mesh(0);
    ASSERT_EQ(first->vertexCount, 4);
    ASSERT_EQ(first->triangleCount, 2);
    EXPECT_EQ(first->frameCount, 1);
    // Vertex 1 was written as {0.5, 0.125, 0, 1, 0, -1, -2, -3}. The distinct values show a
    // shifted field: the first two land in u and v, the fourth in ny, the last three in x, y and
    // z.
    const MeshVertex& v1 = first->vertices()[1];
    EXPECT_EQ(v1.u, 0.5f);
    EXPECT_EQ(v1.v, 0.125f);
    EXPECT_EQ(v1.ny, 1);
    EXPECT_EQ(v1.x, -1);
    EXPECT_EQ(v1.y, -2);
    EXPECT_EQ(v1.z, -3);
    EXPECT_EQ(first->vertices()[3].x, 4);
    // Two triangles of three indices each make six values, stored flat. The second triangle is
    // written as 3, 2, 1 so that reordered corners would show.
    const std::vector<unsigned> indices(first->triangles, first->triangles + 6);
    EXPECT_EQ(indices, (std::vector<unsigned>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(mesh(2)->vertices()[0].x, 3);

    // The node itself is left alone.
    EXPECT_EQ(node.x, 0);
    // Loading must only add children: position, rotation and texture keep the values of a new
    // node.
    EXPECT_EQ(node.w, 1);
    EXPECT_EQ(node.rotation, (Vector3{0, 0, 0}));
    EXPECT_EQ(node.texture, nullptr);
}

// The tools read quietly: the same meshes and materials, no colours echoed
// on stdout, and the problems still on stderr.
TEST_F(NafLoad, AQuietReadEchoesNoColoursButStillReportsProblems) {
    NafBytes naf;
    naf.header(2).material(0, 1).material(1, 0.5f).select(1).triangleMesh(2).select(7).triangleMesh(3);
    const Loaded loud = load(naf);
    EXPECT_EQ(lines(loud.out).size(), 6u);
    // Without this the quiet load would append to the loud one's two meshes and the count of 2
    // below would fail. It also frees the loud load's materials, so loud.report must not be
    // followed from here on.
    releaseLoaded(node);

    const Loaded quiet = loadCaptured(node, file.c_str(), GroupNode::Echo::quiet);
    EXPECT_TRUE(quiet.ok);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, loud.err);
    EXPECT_EQ(quiet.err, file.path() + ": Error Naf\n");
    EXPECT_EQ(quiet.report.problems, 1);
    ASSERT_EQ(node.children.size(), 2u);
    EXPECT_EQ(mesh(0)->material, quiet.report.materials[1]);
    EXPECT_EQ(mesh(0)->vertices()[0].x, 2);
    EXPECT_EQ(quiet.report.materials[1]->diffuse, (Color{0, 0.5f, 0, 1}));
    EXPECT_EQ(mesh(1)->vertices()[0].x, 3);
}

// Four ways to miss the leading tag: no bytes, three bytes of a four-byte tag, the right letters
// in lower case, and a tag that is valid only later in a file. The match is thus exact and
// case-sensitive.
TEST_F(NafLoad, AFileThatIsNotNafFailsWithTheHeaderMessage) {
    for (const NafBytes& naf : {NafBytes{}, NafBytes{}.tag("OBJ"), NafBytes{}.tag("objc").i32(0).i32(0).i32(0),
                                NafBytes{}.tag("MESH").i32(0).i32(0)}) {
        const Loaded l = load(naf);
        EXPECT_FALSE(l.ok);
        // Only the empty file gets the extra words; the three-byte file gets the plain message.
        const char* detail = naf.bytes.empty() ? " (the file is empty)" : "";
        EXPECT_EQ(l.err, file.path() + ": Error, type of chunk is not OBJC" + detail + "\n");
        EXPECT_EQ(l.out, "");
        EXPECT_TRUE(node.children.empty());
    }
}

// The name is built from the fixture's unique path, so no such file should exist. Only the prefix
// of the message is checked, as its wording is left open.
TEST_F(NafLoad, AMissingFileFailsWithOneLine) {
    const std::string missing = file.path() + ".missing";
    const Loaded l = loadCaptured(node, missing.c_str());
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(lines(l.err).size(), 1u);
    EXPECT_EQ(l.err.rfind(missing + ": ", 0), 0u) << l.err;
    EXPECT_TRUE(node.children.empty());
}

// The bad record is as long as a real one: 4 bytes of tag, 4 of index and 56 of body make 64. Only
// the tag can give it away, and the message must quote it. The well-formed mesh after it must not
// be added.
TEST_F(NafLoad, AMaterialRecordWithAnotherTagFailsAndAddsNothing) {
    NafBytes naf;
    naf.header(2).material(0, 1).tag("MTRX").i32(1).raw(std::string(56, '\0').data(), 56).triangleMesh();
    const Loaded l = load(naf);
    EXPECT_FALSE(l.ok);
    expectOneLineNamingFile(l);
    EXPECT_NE(l.err.find("MTRX"), std::string::npos) << l.err;
    EXPECT_TRUE(node.children.empty());
}

// With two materials the valid indices are 0 and 1, so 2 is the first one past the end; the
// extremes catch a check that overflows or ignores the sign. One bad selection costs one message,
// however many meshes follow it.
TEST_F(NafLoad, AnOutOfRangeSelectionGivesOneSharedDefaultMaterial) {
    for (int32_t bad : {2, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(bad);
        NafBytes naf;
        naf.header(2).material(0, 1).material(1, 2).select(bad).triangleMesh().triangleMesh().triangleMesh();
        // A valid selection after the bad one must end the fallback's use: the fourth mesh takes
        // material 1, and the fallback's use count stays at 3.
        naf.select(1).triangleMesh();
        const Loaded l = load(naf);
        EXPECT_TRUE(l.ok);
        EXPECT_EQ(l.err, file.path() + ": Error Naf\n");
        ASSERT_EQ(node.children.size(), 4u);
        Material* fallback = mesh(0)->material;
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(mesh(1)->material, fallback);
        EXPECT_EQ(mesh(2)->material, fallback);
        EXPECT_EQ(mesh(3)->material, l.report.materials[1]);
        EXPECT_NE(fallback, l.report.materials[0]);
        EXPECT_NE(fallback, l.report.materials[1]);
        EXPECT_EQ(fallback->ambient, defaultAmbient);
        EXPECT_EQ(fallback->diffuse, defaultDiffuse);
        EXPECT_EQ(fallback->specular, defaultSpecular);
        EXPECT_EQ(fallback->shininess, 0);
        EXPECT_EQ(fallback->texture, nullptr);
        EXPECT_EQ(fallback->useCount, 3);
        releaseLoaded(node);
    }
}

// The fallback belongs to the selection, not to the file: two bad selections give two messages and
// two separate materials, each used once.
TEST_F(NafLoad, EachBadSelectionMakesItsOwnFallback) {
    NafBytes naf;
    naf.header(1).material(0, 1).select(5).triangleMesh().select(-3).triangleMesh();
    const Loaded l = load(naf);
    EXPECT_EQ(l.err, file.path() + ": Error Naf\n" + file.path() + ": Error Naf\n");
    ASSERT_EQ(node.children.size(), 2u);
    EXPECT_NE(mesh(0)->material, mesh(1)->material);
    EXPECT_EQ(mesh(0)->material->useCount, 1);
    EXPECT_EQ(mesh(1)->material->useCount, 1);
}

// Tags are case-sensitive, so "mesh" is unknown. The length of an unknown chunk cannot be known,
// so nothing after it is read and the third mesh is lost. The load still counts as a success,
// unlike a bad material tag.
TEST_F(NafLoad, AnUnknownTagStopsReadingButKeepsTheMeshesSoFar) {
    NafBytes naf;
    naf.header(1).material(0, 1).select(0).triangleMesh(1).triangleMesh(2).tag("mesh").triangleMesh(3);
    const Loaded l = load(naf);
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.err, file.path() + ": Error loading NAF file\n");
    ASSERT_EQ(node.children.size(), 2u);
    EXPECT_EQ(mesh(1)->vertices()[0].x, 2);
    EXPECT_EQ(l.report.materials[0]->useCount, 2);
}

// Files that are well formed but small, in a table: what they add.
TEST_F(NafLoad, SmallWellFormedFiles) {
    struct Case {
        const char* name;
        NafBytes naf;
        size_t meshes;
        size_t stdoutLines;
    };
    const Case cases[] = {
        {"no materials, nothing else", NafBytes{}.header(0), 0, 0},
        {"ends after its materials", NafBytes{}.header(2).material(0, 1).material(1, 2), 0, 6},
        {"an empty mesh", NafBytes{}.header(0).mesh({}, {}), 1, 0},
        {"meshes and no materials", NafBytes{}.header(0).triangleMesh().triangleMesh(), 2, 0},
        {"a selection and no mesh", NafBytes{}.header(1).material(0, 1).select(0), 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(c.naf);
        EXPECT_TRUE(l.ok);
        EXPECT_EQ(l.err, "");
        EXPECT_EQ(node.children.size(), c.meshes);
        EXPECT_EQ(lines(l.out).size(), c.stdoutLines);
        // None of the cases puts a selection before a mesh, so every mesh that is added must have
        // no material, and no fallback is made for it.
        for (size_t i = 0; i < node.children.size(); ++i) EXPECT_EQ(mesh(i)->material, nullptr);
        releaseLoaded(node);
    }
    // The empty mesh is 12 bytes and holds nothing.
    load(NafBytes{}.header(0).mesh({}, {}).triangleMesh(4));
    ASSERT_EQ(node.children.size(), 2u);
    EXPECT_EQ(mesh(0)->vertexCount, 0);
    EXPECT_EQ(mesh(0)->triangleCount, 0);
    EXPECT_EQ(mesh(1)->vertices()[0].x, 4);
}

// Also covers a mesh that comes before any selection: it has no material, even though the table is
// filled. Selecting alone does not raise a use count, so material 0 stays at 0.
TEST_F(NafLoad, OnlyTheLastOfTwoSelectionsCounts) {
    NafBytes naf;
    naf.header(2).material(0, 1).material(1, 2).triangleMesh().select(0).select(1).triangleMesh();
    const Loaded l = load(naf);
    ASSERT_EQ(node.children.size(), 2u);
    EXPECT_EQ(mesh(0)->material, nullptr);
    EXPECT_EQ(mesh(1)->material, l.report.materials[1]);
    EXPECT_EQ(l.report.materials[0]->useCount, 0);
    EXPECT_EQ(l.report.materials[1]->useCount, 1);
}

TEST_F(NafLoad, TheLaterOfTwoRecordsWithOneIndexWins) {
    // Index 0 twice: entry 1 stays empty, and selecting it gives no material.
    NafBytes naf;
    // Both records are read and echoed, hence six lines, but the second replaces the first:
    // ambient.r is 2, not 1. Entry 1 is in range though empty, so selecting it is no error and
    // makes no fallback.
    naf.header(2).material(0, 1).material(0, 2).select(0).triangleMesh().select(1).triangleMesh();
    const Loaded l = load(naf);
    EXPECT_EQ(l.err, "");
    EXPECT_EQ(lines(l.out).size(), 6u);
    ASSERT_EQ(node.children.size(), 2u);
    const Material* chosen = mesh(0)->material;
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen, l.report.materials[0]);
    EXPECT_EQ(chosen->ambient.r, 2);
    EXPECT_EQ(l.report.materials[1], nullptr);
    EXPECT_EQ(mesh(1)->material, nullptr);
}

TEST_F(NafLoad, UseCountsFollowTheMeshes) {
    NafBytes naf;
    naf.header(3).material(0, 1).material(1, 2).material(2, 3);
    naf.select(2).triangleMesh().triangleMesh().select(0).triangleMesh().select(2).triangleMesh();
    const Loaded l = load(naf);
    ASSERT_EQ(node.children.size(), 4u);
    EXPECT_EQ(l.report.materials[0]->useCount, 1);
    EXPECT_EQ(l.report.materials[1]->useCount, 0);
    // Two meshes after the first select(2) and one after the second: the count carries on when a
    // material is selected again.
    EXPECT_EQ(l.report.materials[2]->useCount, 3);
    // Meshes going away do not lower it.
    delete node.children.back();
    // The pointer must leave the list too, or TearDown would delete the mesh a second time.
    node.children.pop_back();
    EXPECT_EQ(l.report.materials[2]->useCount, 3);
}

TEST_F(NafLoad, LoadingTwiceAppendsTwice) {
    // Must come from new, as TearDown deletes it with the loaded meshes. It takes child 0, which
    // moves the loaded meshes to 1 to 4.
    SceneObject* before = new Mesh;
    node.addChild(before);
    NafBytes naf;
    naf.header(1).material(0, 1).select(0).triangleMesh(1).triangleMesh(2);
    const Loaded first = load(naf);
    const Loaded second = loadCaptured(node, file.c_str());
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(second.ok);
    ASSERT_EQ(node.children.size(), 5u);
    EXPECT_EQ(node.children[0], before);
    EXPECT_EQ(mesh(1)->vertices()[0].x, 1);
    EXPECT_EQ(mesh(2)->vertices()[0].x, 2);
    EXPECT_EQ(mesh(3)->vertices()[0].x, 1);
    EXPECT_EQ(mesh(4)->vertices()[0].x, 2);
    // Each load made its own material.
    EXPECT_NE(mesh(1)->material, mesh(3)->material);
    // The second report describes only its own load: its material counts two uses, not four.
    EXPECT_EQ(mesh(3)->material, second.report.materials[0]);
    EXPECT_EQ(second.report.materials[0]->useCount, 2);
    EXPECT_NE(mesh(1)->vertices(), mesh(3)->vertices());
}

// ---- Truncated and corrupt files ----

// A file cut at every length: the meshes wholly inside the cut stay, the cut
// one goes, one line says so, and nothing is read out of bounds.
TEST_F(NafLoad, AFileCutAnywhereKeepsTheWholeMeshesAndSaysWhereItEnded) {
    NafBytes naf;
    naf.header(2).material(0, 1).material(1, 2);
    // The header takes 16 bytes and each material 64, so this is 144. The selection adds 8, making
    // selectEnd 152.
    const size_t materialsEnd = naf.size();
    std::vector<size_t> meshEnds;
    naf.select(1);
    const size_t selectEnd = naf.size();
    for (int i = 0; i < 3; ++i) {
        // The marks 1, 2 and 3 identify the meshes, so the checks below see which ones survived
        // and not just how many.
        naf.triangleMesh(static_cast<float>(i + 1));
        meshEnds.push_back(naf.size());
    }
    // Starts at 1 because an empty file has its own message, and stops before the full length,
    // which is not a cut.
    for (size_t cut = 1; cut < naf.size(); ++cut) {
        SCOPED_TRACE(cut);
        NafBytes part;
        part.bytes.assign(naf.bytes.begin(), naf.bytes.begin() + static_cast<long>(cut));
        const Loaded l = load(part);
        if (cut < 4) {
            EXPECT_EQ(l.err, file.path() + ": Error, type of chunk is not OBJC\n");
            EXPECT_FALSE(l.ok);
        } else if (cut < materialsEnd) {
            // Inside the header or the materials a cut fails the load. From materialsEnd on it
            // only costs the unfinished chunk, and the load succeeds.
            EXPECT_FALSE(l.ok);
            expectOneLineNamingFile(l);
        } else {
            EXPECT_TRUE(l.ok);
            const bool onABoundary = cut == materialsEnd || cut == selectEnd ||
                                     std::find(meshEnds.begin(), meshEnds.end(), cut) != meshEnds.end();
            // A file that ends exactly between two chunks looks complete, so it must stay silent.
            if (onABoundary) {
                EXPECT_EQ(l.err, "");
            } else {
                expectOneLineNamingFile(l);
            }
            // Counts the meshes that end at or before the cut. Cutting exactly at the first mesh's
            // end gives 1; one byte less gives 0.
            size_t whole = 0;
            while (whole < meshEnds.size() && meshEnds[whole] <= cut) ++whole;
            ASSERT_EQ(node.children.size(), whole);
            for (size_t i = 0; i < whole; ++i) EXPECT_EQ(mesh(i)->vertices()[0].x, static_cast<float>(i + 1));
            if (whole > 0) {
                // The mesh that was cut must not have been counted as a user of its material.
                EXPECT_EQ(l.report.materials[1]->useCount, static_cast<int>(whole));
            }
        }
        releaseLoaded(node);
    }
}

TEST_F(NafLoad, TheMessageForACutMeshNamesItAndTheEnd) {
    NafBytes naf;
    naf.header(0).triangleMesh().triangleMesh();
    // Takes 5 of the 12 index bytes of the last mesh, so its vertices are whole and only its
    // triangle is cut. Meshes are numbered from 0, which makes it "mesh 1".
    naf.bytes.resize(naf.size() - 5);
    const Loaded l = load(naf);
    expectOneLineNamingFile(l);
    EXPECT_NE(l.err.find("mesh 1"), std::string::npos) << l.err;
    EXPECT_NE(l.err.find("cut short by the end of the file"), std::string::npos) << l.err;
    EXPECT_EQ(node.children.size(), 1u);
}

// Counts the file cannot hold are refused before any allocation: a count of
// two thousand million vertices must not even be tried (ASan would fail the
// allocation, and without it the reads would run off the end).
TEST_F(NafLoad, CountsTheFileCannotHoldAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        int32_t vertices, triangles;
    };
    const Case cases[] = {
        {"huge vertex count", INT_MAX, 1},      {"huge triangle count", 3, INT_MAX},
        {"both huge", INT_MAX, INT_MAX},        {"one vertex too many", 4, 1},
        {"negative vertex count", -1, 1},       {"negative triangle count", 3, -1},
        {"most negative counts", INT_MIN, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NafBytes naf;
        // The body that follows always holds three vertices and one triangle, so only the counts
        // are wrong. For "one vertex too many" the file falls just one vertex short. INT_MIN times
        // an even record size wraps to 0 in 32 bits, so a size check in that width would let the
        // last case through.
        naf.header(0).triangleMesh(1).tag("MESH").i32(c.vertices).i32(c.triangles);
        const MeshVertex filler = NafBytes::vertex(1, 1, 1);
        for (int i = 0; i < 3; ++i) naf.raw(&filler, sizeof filler);
        naf.u32(0).u32(1).u32(2);
        const Loaded l = load(naf);
        EXPECT_TRUE(l.ok);
        expectOneLineNamingFile(l);
        EXPECT_NE(l.err.find("mesh 1"), std::string::npos) << l.err;
        ASSERT_EQ(node.children.size(), 1u);
        // The good mesh before the refused one must survive.
        EXPECT_EQ(mesh(0)->vertices()[0].x, 1);
        releaseLoaded(node);
    }
}

TEST_F(NafLoad, BadMaterialCountsFail) {
    // Each of these must be refused before the first record is read, which the empty stdout shows.
    // A count of 3 needs 192 bytes, and the two records here supply 128.
    for (int32_t count : {-1, INT_MIN, INT_MAX, 3}) {
        SCOPED_TRACE(count);
        NafBytes naf;
        naf.header(count).material(0, 1).material(1, 2);  // room for two records at most
        const Loaded l = load(naf);
        EXPECT_FALSE(l.ok);
        expectOneLineNamingFile(l);
        EXPECT_EQ(l.out, "");
        EXPECT_TRUE(node.children.empty());
    }
}

TEST_F(NafLoad, AMeshWithAnIndexPastItsVerticesIsDropped) {
    // With three vertices the valid indices are 0 to 2, so 3 is the first bad one. 0xFFFFFFFF
    // would be -1 if read as signed and would pass a check against the upper bound alone.
    for (uint32_t bad : {3u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        NafBytes naf;
        naf.header(1).material(0, 1).select(0).triangleMesh(1);
        naf.mesh({NafBytes::vertex(2, 0, 0), NafBytes::vertex(0, 2, 0), NafBytes::vertex(0, 0, 2)},
                 {{0, 1, 2}, {2, bad, 0}});
        naf.triangleMesh(3);
        const Loaded l = load(naf);
        EXPECT_TRUE(l.ok);
        expectOneLineNamingFile(l);
        EXPECT_NE(l.err.find("mesh 1"), std::string::npos) << l.err;
        EXPECT_NE(l.err.find("triangle 1"), std::string::npos) << l.err;
        // Reading went on in step after the dropped mesh.
        ASSERT_EQ(node.children.size(), 2u);
        EXPECT_EQ(mesh(0)->vertices()[0].x, 1);
        EXPECT_EQ(mesh(1)->vertices()[0].x, 3);
        // Two, not three: the dropped mesh adds no use, and the selection stays in force for the
        // mesh after it.
        EXPECT_EQ(l.report.materials[0]->useCount, 2);
        releaseLoaded(node);
    }
}

// With no vertices even index 0 is out of range. Unlike the empty mesh in SmallWellFormedFiles,
// this one has a triangle and must be dropped.
TEST_F(NafLoad, AnIndexWithNoVerticesAtAllIsCaughtToo) {
    NafBytes naf;
    naf.header(0).mesh({}, {{0, 0, 0}});
    const Loaded l = load(naf);
    EXPECT_TRUE(l.ok);
    expectOneLineNamingFile(l);
    EXPECT_TRUE(node.children.empty());
}

TEST_F(NafLoad, AMaterialRecordOutsideTheTableIsReadWholeAndStoredNowhere) {
    for (int32_t bad : {2, -1, INT_MAX}) {
        SCOPED_TRACE(bad);
        NafBytes naf;
        naf.header(2).material(0, 1).material(bad, 2).select(0).triangleMesh().select(1).triangleMesh();
        const Loaded l = load(naf);
        EXPECT_TRUE(l.ok);
        expectOneLineNamingFile(l);
        // The stray record is echoed like any other, so two records still give six lines.
        EXPECT_EQ(lines(l.out).size(), 6u);
        ASSERT_EQ(l.report.materials.size(), 2u);
        ASSERT_NE(l.report.materials[0], nullptr);
        EXPECT_EQ(l.report.materials[0]->ambient.r, 1);
        EXPECT_EQ(l.report.materials[1], nullptr);
        // The chunks after it were read in step.
        ASSERT_EQ(node.children.size(), 2u);
        EXPECT_EQ(mesh(0)->material, l.report.materials[0]);
        // Entry 1 was never filled. Selecting it is in range, so the mesh gets no material rather
        // than a fallback, and no second message appears.
        EXPECT_EQ(mesh(1)->material, nullptr);
        releaseLoaded(node);
    }
}

// The demo reads its models from the pack, where a stream ends at its
// entry's size rather than at the end of a file.
TEST_F(NafLoad, ReadsThroughThePackArchiveAndStopsAtTheEntrysEnd) {
    NafBytes naf;
    naf.header(1).material(0, 1).select(0).triangleMesh(1).triangleMesh(2);
    NafBytes cut = naf;
    // The last 12 bytes are the indices, so 20 bytes reach 8 bytes into the last vertex of mesh 1.
    cut.bytes.resize(cut.size() - 20);
    auto member = [](const char* name, const NafBytes& b) {
        return PackMember{name, std::vector<unsigned char>(b.bytes.begin(), b.bytes.end())};
    };
    std::string error;
    // The cut model is followed by another entry's bytes, which it must not read.
    const auto layout = packLayout({member("data/whole.naf", naf), member("data/cut.naf", cut),
                                    member("data/next.naf", naf)}, error);
    ASSERT_FALSE(layout.empty()) << error;
    const auto gz = packGzip(layout);
    TempFile pack("pack");
    pack.write(std::vector<char>(gz.begin(), gz.end()));
    ASSERT_EQ(packOpenArchive(pack.c_str()), 0);

    const Loaded whole = loadCaptured(node, "data/whole.naf");
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(node.children.size(), 2u);
    const Loaded partial = loadCaptured(node, "data/cut.naf");
    // Closed before the checks below, so that a failing ASSERT among them cannot leave the archive
    // open for later tests.
    packCloseArchive();

    EXPECT_TRUE(partial.ok);
    const auto errLines = lines(partial.err);
    ASSERT_EQ(errLines.size(), 1u) << partial.err;
    EXPECT_EQ(errLines[0].rfind("data/cut.naf: mesh 1 at byte", 0), 0u) << partial.err;
    // The node was not released between the loads: two meshes from the whole model, then the one
    // that survived the cut.
    ASSERT_EQ(node.children.size(), 3u);
    EXPECT_EQ(mesh(1)->vertices()[0].x, 2);
    EXPECT_EQ(mesh(2)->vertices()[0].x, 1);
}

}  // namespace
