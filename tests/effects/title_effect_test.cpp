// Title effect against the recording GL and DevIL stand-ins: grid layout,
// start cells, flash seeding by row band and its random draws, cell decay,
// the name and logo fades and what each frame draws.
// Depends on: effects, render, gl_record, il_record, GoogleTest.
#include "effects/title_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "render/random.h"
#include "render/renderer.h"
#include "tests/effects/recorded_quads.h"
#include "tests/support/effect_test_world.h"
#include "tests/support/gl_record.h"
#include "tests/support/reference_random.h"
#include "tests/support/il_record.h"

namespace {

// The grid after `tries` seeding tries from generator state `seed`, on a
// grid that starts dark.
std::vector<float> replaySeeding(uint32_t seed, int tries, uint32_t* endState = nullptr)
{
    ReferenceRandom ref{seed};
    std::vector<float> grid(4800, 0.0f);
    for (int i = 0; i < tries; ++i) {
        const int cell = ref.next() % 4800;
        if (grid[cell] <= 0) grid[cell] = float((ref.next() % 10) * 0.1);
    }
    if (endState) *endState = ref.state;
    return grid;
}

// The cells a start lights from generator state `seed`: ten draws.
std::set<int> startCells(uint32_t seed, uint32_t* endState = nullptr)
{
    ReferenceRandom ref{seed};
    std::set<int> cells;
    for (int i = 0; i < 10; ++i) cells.insert(ref.next() % 4800);
    if (endState) *endState = ref.state;
    return cells;
}

class TitleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEffectTestWorld();
        titleRunState = TitleRunState{};
        title = std::make_unique<TitleEffect>();
        title->load();
        glrec::reset();
    }

    void frame(float t, int row)
    {
        title->setSync(0, row);
        title->render(t);
    }

    std::vector<float> intensities() const
    {
        std::vector<float> out;
        for (const FlashCell& c : title->flashGrid) out.push_back(c.intensity);
        return out;
    }

    std::unique_ptr<TitleEffect> title;
};

// Index into glrec::calls() of the bind of `texture`, or -1.
long bindOf(const Texture& texture, size_t from = 0)
{
    const auto& calls = glrec::calls();
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].is("glBindTexture", {GL_TEXTURE_2D, static_cast<double>(texture.glName)})) return long(i);
    return -1;
}

// The quad batch that follows a call index.
const RecordedBatch* batchAfter(const std::vector<RecordedBatch>& batches, long call)
{
    for (const RecordedBatch& b : batches)
        if (long(b.beginCall) > call) return &b;
    return nullptr;
}

void expectPictureQuad(const RecordedBatch& batch, double x, double y, double w, double h, double alpha)
{
    ASSERT_EQ(batch.vertices.size(), 4u);
    const double expected[4][4] = {{x, y, 0, 1}, {x, y + h, 0, 0}, {x + w, y + h, 1, 0}, {x + w, y, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        const RecordedVertex& v = batch.vertices[i];
        EXPECT_EQ(v.x, expected[i][0]) << "vertex " << i;
        EXPECT_EQ(v.y, expected[i][1]) << "vertex " << i;
        EXPECT_EQ(v.s, expected[i][2]) << "vertex " << i;
        EXPECT_EQ(v.t, expected[i][3]) << "vertex " << i;
        EXPECT_EQ(v.r, 1);
        EXPECT_FLOAT_EQ(float(v.a), float(alpha)) << "vertex " << i;
    }
}

}  // namespace

TEST_F(TitleTest, LoadReadsThePicturesInOrder)
{
    ilrec::reset();
    ilrec::scriptTextureNames({11, 12, 13});
    TitleEffect t;
    t.load();

    std::vector<std::string> loads;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilutGLLoadImage") loads.push_back(c.path);
    EXPECT_EQ(loads, (std::vector<std::string>{"data/inicio/fondo.png", "data/inicio/bwk.png",
                                               "data/inicio/nombredemo.png"}));
    EXPECT_EQ(t.background->glName, 11);
    EXPECT_EQ(t.logo->glName, 12);
    EXPECT_EQ(t.name->glName, 13);
    EXPECT_EQ(ilrec::lifetimeCount("ilInit"), 1u) << "the image library starts once per process";
}

TEST_F(TitleTest, MissingPicturesAreDrawnUntextured)
{
    ilrec::reset();
    for (const char* path : {"data/inicio/fondo.png", "data/inicio/bwk.png", "data/inicio/nombredemo.png"})
        ilrec::failPath(path);
    TitleEffect t;
    t.load();
    EXPECT_EQ(t.background->glName, -1);
    glrec::reset();
    t.setSync(0, 40);
    t.render(1.0f);
    EXPECT_EQ(glrec::count("glBindTexture"), 0u);
    EXPECT_EQ(recordedQuadBatches().size(), 3u) << "background, name and logo still drawn";
}

TEST_F(TitleTest, LoadLaysOutEightyRowsAtTheWindowSize)
{
    ASSERT_EQ(title->flashGrid.size(), 4800u);
    struct Size {
        int w, h;
    };
    for (Size s : {Size{800, 600}, Size{1024, 768}, Size{640, 480}}) {
        appWidth = s.w;
        appHeight = s.h;
        TitleEffect t;
        t.load();
        for (int b : {0, 1, 39, 40, 79})
            for (int a : {0, 1, 7, 59}) {
                const FlashCell& c = t.flashGrid[b * 60 + a];
                EXPECT_FLOAT_EQ(c.x, float(a) * float(s.w) / 60.0f) << s.w << " cell " << a << "," << b;
                EXPECT_FLOAT_EQ(c.y, float(b) * float(s.h) / 40.0f) << s.h << " cell " << a << "," << b;
                EXPECT_EQ(c.z, 0);
                EXPECT_EQ(c.intensity, 0);
            }
    }
    // At 800 x 600 the last row hangs well below the screen.
    EXPECT_FLOAT_EQ(title->flashGrid[79 * 60].y, 1185);
}

TEST_F(TitleTest, StartSetsStateAndLightsTheCellsOfTenDraws)
{
    *theRenderer = Renderer();  // depth test believed on
    randomSeed(12345);
    uint32_t endState = 0;
    const std::set<int> expected = startCells(12345, &endState);

    title->start();

    EXPECT_EQ(randomState(), endState) << "start draws exactly ten numbers";
    for (int i = 0; i < 4800; ++i)
        EXPECT_EQ(title->flashGrid[i].intensity, expected.count(i) ? 1.0f : 0.0f) << "cell " << i;
    EXPECT_TRUE(glrec::isEnabled(GL_CULL_FACE));
    EXPECT_EQ(glrec::count("glBlendFunc"), 1u);
    EXPECT_TRUE(glrec::calls()[glrec::find("glBlendFunc")].is("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(glrec::count("glDisable"), 1u);
    EXPECT_TRUE(glrec::calls()[glrec::find("glDisable")].is("glDisable", {GL_DEPTH_TEST}));
    EXPECT_FALSE(theRenderer->depthTest());
}

// The show played again (--loop, the viewer's restart) starts the title a
// second time: the cells its first pass left lit are dark again.
TEST_F(TitleTest, AStartAfterAPlayThroughLightsOnlyTheStartCells)
{
    title->start();
    for (int row = 0; row < 128; row += 8) frame(float(row) * 0.1f, row);
    ASSERT_GT(std::count_if(title->flashGrid.begin(), title->flashGrid.end(), [](const FlashCell& c) { return c.intensity > 0; }),
              100);

    randomSeed(4242);
    const std::set<int> expected = startCells(4242);
    title->start();

    for (int i = 0; i < 4800; ++i)
        EXPECT_EQ(title->flashGrid[i].intensity, expected.count(i) ? 1.0f : 0.0f) << "cell " << i;
}

TEST_F(TitleTest, SeedingTriesFollowTheRowBands)
{
    const std::map<int, int> triesByRow = {{0, 0},     {47, 0},     {48, 20},    {75, 20},    {76, 200},
                                           {100, 200}, {101, 300},  {114, 300},  {115, 400},  {127, 400}};
    for (auto [row, tries] : triesByRow) {
        EXPECT_EQ(titleFlashTries(row), tries) << "row " << row;

        // One first frame (no decay yet) on a dark grid, replayed by hand.
        titleRunState = TitleRunState{};
        for (FlashCell& c : title->flashGrid) c.intensity = 0;
        const uint32_t seed = 777u + uint32_t(row);
        randomSeed(seed);
        uint32_t endState = 0;
        const std::vector<float> expected = replaySeeding(seed, tries, &endState);

        frame(0.0f, row);

        EXPECT_EQ(randomState(), endState) << "row " << row;
        EXPECT_EQ(intensities(), expected) << "row " << row;
    }
}

TEST_F(TitleTest, ALitCellIsNeverRelit)
{
    for (FlashCell& c : title->flashGrid) c.intensity = 0.05f;
    randomSeed(99);
    ReferenceRandom ref{99};
    for (int i = 0; i < 400; ++i) ref.next();  // one draw per try: the cell pick only

    frame(0.0f, 120);

    EXPECT_EQ(randomState(), ref.state);
    for (float v : intensities()) ASSERT_EQ(v, 0.05f);
}

TEST_F(TitleTest, ASeedOfZeroLeavesTheCellDark)
{
    // A generator state whose first try picks a cell and draws 0 for it,
    // and no later try of the frame lights it.
    uint32_t seed = 0, endState = 0;
    int cell = -1;
    std::vector<float> expected;
    while (cell < 0) {
        ReferenceRandom ref{++seed};
        const int pick = ref.next() % 4800;
        if (ref.next() % 10 != 0) continue;
        expected = replaySeeding(seed, 20, &endState);
        if (expected[pick] == 0) cell = pick;
    }
    randomSeed(seed);

    frame(0.0f, 48);

    EXPECT_EQ(randomState(), endState);
    EXPECT_EQ(title->flashGrid[cell].intensity, 0.0f);
    EXPECT_EQ(intensities(), expected);
    // Only the cells with a non-zero seed are drawn.
    size_t lit = 0;
    for (float v : expected) lit += v > 0;
    const auto batches = recordedQuadBatches();
    ASSERT_EQ(batches.size(), 4u) << "background, name, logo and the cells";
    EXPECT_EQ(batches.back().vertices.size(), 4 * lit);
}

TEST_F(TitleTest, CellsFadeByTheFrameTimeAfterBeingDrawn)
{
    FlashCell& visible = title->flashGrid[3 * 60 + 7];
    FlashCell& below = title->flashGrid[79 * 60 + 59];
    visible.intensity = 1.0f;
    below.intensity = 0.5f;

    frame(0.25f, 0);  // first frame: the grid clock starts, nothing fades
    EXPECT_EQ(visible.intensity, 1.0f);
    EXPECT_EQ(below.intensity, 0.5f);

    glrec::reset();
    frame(1.75f, 0);  // 1.5 s later
    EXPECT_NEAR(visible.intensity, 0.7f, 1e-6);
    EXPECT_NEAR(below.intensity, 0.2f, 1e-6);

    // Drawn with the alpha it had before this frame's fade, at its grid
    // place, 13 x 15 pixels; the cell below the screen is drawn too.
    const auto batches = recordedQuadBatches();
    ASSERT_FALSE(batches.empty());
    const RecordedBatch& grid = batches.back();
    ASSERT_EQ(grid.vertices.size(), 8u);
    const float x = 7.0f * 800.0f / 60.0f;
    const double expected[4][2] = {{x, 45}, {x, 60}, {x + 13, 60}, {x + 13, 45}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(float(grid.vertices[i].x), float(expected[i][0]));
        EXPECT_EQ(grid.vertices[i].y, expected[i][1]);
        EXPECT_EQ(grid.vertices[i].a, 1.0);
    }
    EXPECT_EQ(grid.vertices[4].y, 1185);
    EXPECT_FLOAT_EQ(float(grid.vertices[4].a), 0.5f);

    glrec::reset();
    frame(3.25f, 0);  // 0.2 falls below 0: dark, not drawn, and unclamped
    EXPECT_NEAR(below.intensity, -0.1f, 1e-6);
    frame(3.5f, 0);
    EXPECT_NEAR(below.intensity, -0.1f, 1e-6) << "a dark cell does not fade further";
}

TEST_F(TitleTest, LitCellsAreDrawnInOneUntexturedBlendedBatch)
{
    title->start();
    glrec::reset();
    frame(0.0f, 0);

    const auto batches = recordedQuadBatches();
    ASSERT_EQ(batches.size(), 2u) << "background and one batch of cells";
    std::set<int> lit;
    for (int i = 0; i < 4800; ++i)
        if (title->flashGrid[i].intensity > 0) lit.insert(i);
    EXPECT_EQ(batches[1].vertices.size(), 4 * lit.size());
    const auto& calls = glrec::calls();
    long disable = -1, blend = -1;
    for (size_t i = batches[0].endCall; i < batches[1].beginCall; ++i) {
        if (calls[i].is("glDisable", {GL_TEXTURE_2D})) disable = long(i);
        if (calls[i].is("glEnable", {GL_BLEND})) blend = long(i);
    }
    EXPECT_GE(disable, 0);
    EXPECT_GE(blend, 0);
    EXPECT_EQ(glrec::count("glPushMatrix"), glrec::count("glPopMatrix"));
    EXPECT_EQ(glrec::count("glPushMatrix"), 4u) << "one overlay for the background, one for the grid";
    EXPECT_TRUE(calls.back().is("glEnable", {GL_TEXTURE_2D}));

    // With no cell lit the grid draws nothing and leaves the blend alone.
    for (FlashCell& c : title->flashGrid) c.intensity = 0;
    glrec::reset();
    frame(0.5f, 0);
    EXPECT_EQ(recordedQuadBatches().size(), 1u);
    EXPECT_EQ(glrec::count("glPushMatrix"), 2u);
    EXPECT_FALSE(glrec::isEnabled(GL_BLEND));
}

TEST_F(TitleTest, NameAndLogoFadeOnTheirRows)
{
    // The first frame comes half a second in, so a fade that counts from 0
    // instead of from the first frame shows.
    struct Step {
        float t;
        int row;
        float name, logo;
    };
    const Step steps[] = {
        {0.5f, 0, 0, 0},       {1.0f, 5, 0, 0},
        {2.0f, 10, 0.3f, 0},   // first name frame: 0.2 x (2.0 - 0.5) at once
        {2.5f, 15, 0.4f, 0},   {3.0f, 20, 0.5f, 0.5f},  // first logo frame likewise
        {4.0f, 30, 0.5f, 0.7f},                         // the name holds at row 30
        {5.0f, 35, 0.3f, 0.9f}, {6.0f, 40, 0.1f, 0.9f},  // the logo holds at row 40
        {8.0f, 45, -0.3f, 0.5f},                        // unclamped below 0
        {12.0f, 50, -1.1f, -0.3f},
    };
    for (const Step& s : steps) {
        glrec::reset();
        frame(s.t, s.row);
        EXPECT_NEAR(titleRunState.nameAlpha, s.name, 1e-5) << "t " << s.t << " row " << s.row;
        EXPECT_NEAR(titleRunState.logoAlpha, s.logo, 1e-5) << "t " << s.t << " row " << s.row;

        const auto batches = recordedQuadBatches();
        const long nameBind = bindOf(*title->name), logoBind = bindOf(*title->logo);
        EXPECT_EQ(nameBind >= 0, s.row >= 10) << "row " << s.row;
        EXPECT_EQ(logoBind >= 0, s.row >= 20) << "row " << s.row;
        if (nameBind >= 0) expectPictureQuad(*batchAfter(batches, nameBind), 100, 450, 409, 68, s.name);
        if (logoBind >= 0) expectPictureQuad(*batchAfter(batches, logoBind), 450, 100, 326, 26, s.logo);
    }
}

TEST_F(TitleTest, AFrameDrawsBackgroundNameLogoThenGridInOverlays)
{
    struct Size {
        int w, h;
    };
    for (Size s : {Size{800, 600}, Size{1024, 768}}) {
        appWidth = s.w;
        appHeight = s.h;
        titleRunState = TitleRunState{};
        title->load();
        title->start();
        glrec::reset();
        frame(1.0f, 40);

        const long bg = bindOf(*title->background), nm = bindOf(*title->name), lg = bindOf(*title->logo);
        ASSERT_GE(bg, 0);
        EXPECT_LT(bg, nm);
        EXPECT_LT(nm, lg);
        const auto batches = recordedQuadBatches();
        ASSERT_EQ(batches.size(), 4u);
        expectPictureQuad(batches[0], 0, 0, s.w, s.h, 1.0);
        EXPECT_GT(long(batches[3].beginCall), lg) << "cells on top of everything";
        // Every picture is drawn in window pixels: one ortho per overlay.
        EXPECT_EQ(glrec::count("glOrtho"), 4u);
        for (const glrec::Call& c : glrec::calls()) {
            if (c.name != "glOrtho") continue;
            EXPECT_EQ(c.args, (std::vector<double>{0, double(s.w), double(s.h), 0, -1, 1}));
        }
        // The grid is drawn at the whole-pixel cell size of this window.
        const RecordedVertex* v = batches[3].vertices.data();
        EXPECT_NEAR(v[2].x - v[0].x, s.w / 60, 1e-4);
        EXPECT_NEAR(v[1].y - v[0].y, s.h / 40, 1e-4);
    }
}
