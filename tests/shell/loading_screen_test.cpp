// Loading screen against the recording GL and DevIL stand-ins: the picture
// quad at any window size, the colour and blend state it leaves, and the
// progress bar after each advance.
// Depends on: shell/loading_screen, render, gl_record, il_record, GoogleTest.
#include "shell/loading_screen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/renderer.h"
#include "tests/effects/recorded_quads.h"
#include "tests/support/effect_test_world.h"
#include "tests/support/gl_record.h"
#include "tests/support/il_record.h"

namespace {

class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEffectTestWorld();
        screen.load();
        screen.start();
    }

    // One loading frame, as the driver draws it.
    std::vector<RecordedBatch> drawFrame()
    {
        glrec::reset();
        screen.render(0.0f);
        return recordedQuadBatches();
    }

    LoadingScreen screen;
};

// The bar's track and fill, as drawn in the batch after the picture.
struct DrawnBar {
    double trackX, trackY, trackWidth, trackHeight;
    double fillWidth;  // -1: no fill drawn
};

DrawnBar drawnBar(const RecordedBatch& batch)
{
    const auto& v = batch.vertices;
    DrawnBar bar{v.at(0).x, v.at(0).y, v.at(2).x - v.at(0).x, v.at(1).y - v.at(0).y, -1};
    if (v.size() >= 8) bar.fillWidth = v[6].x - v[4].x;
    return bar;
}

}  // namespace

TEST_F(LoadingScreenTest, LoadsItsPicture)
{
    std::vector<std::string> loads;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilutGLLoadImage") loads.push_back(c.path);
    EXPECT_EQ(loads, (std::vector<std::string>{"data/loaderfondo.jpg"}));
    EXPECT_GT(screen.background.glName, 0);
    EXPECT_EQ(screen.material.diffuse, Color(1, 1, 1, 1));
}

TEST_F(LoadingScreenTest, PictureCoversTheWindowWhateverItsSize)
{
    struct Size {
        int w, h;
    };
    for (Size s : {Size{800, 600}, Size{1024, 768}, Size{320, 200}, Size{1920, 1080}}) {
        appWidth = s.w;
        appHeight = s.h;
        const auto batches = drawFrame();
        ASSERT_GE(batches.size(), 1u);
        const auto& v = batches[0].vertices;
        ASSERT_EQ(v.size(), 4u);
        const double expected[4][4] = {{0, 0, 0, 1}, {0, double(s.h), 0, 0}, {double(s.w), double(s.h), 1, 0},
                                       {double(s.w), 0, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].x, expected[i][0]) << s.w << "x" << s.h << " vertex " << i;
            EXPECT_EQ(v[i].y, expected[i][1]) << s.w << "x" << s.h << " vertex " << i;
            EXPECT_EQ(v[i].s, expected[i][2]) << s.w << "x" << s.h << " vertex " << i;
            EXPECT_EQ(v[i].t, expected[i][3]) << s.w << "x" << s.h << " vertex " << i;
        }
        // Pixel space of this window: the identity projection, then the
        // ortho mapping with y down.
        const long ortho = glrec::find("gluOrtho2D");
        ASSERT_GE(ortho, 0);
        EXPECT_EQ(glrec::calls()[ortho].args, (std::vector<double>{0, double(s.w), double(s.h), 0}));
        EXPECT_LT(ortho, long(batches[0].beginCall));
        // The bar stays inside the window.
        ASSERT_EQ(batches.size(), 2u);
        const DrawnBar bar = drawnBar(batches[1]);
        EXPECT_GE(bar.trackX, 0);
        EXPECT_LE(bar.trackX + bar.trackWidth, s.w);
        EXPECT_GE(bar.trackY, 0);
        EXPECT_LE(bar.trackY + bar.trackHeight, s.h);
        EXPECT_GT(bar.trackWidth, 0);
        EXPECT_GT(bar.trackHeight, 0);
    }
}

TEST_F(LoadingScreenTest, PictureIsWhiteTexturedAndBlendingStaysOn)
{
    // Lighting left on by earlier drawing: start turns it off, so the
    // material gives the current colour and no GL material.
    *theRenderer = Renderer();
    theRenderer->enableLighting();
    glrec::reset();
    screen.start();
    EXPECT_EQ(glrec::texts(), (std::vector<std::string>{"glDisable(2896)"}));

    const auto batches = drawFrame();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(glrec::count("glMaterialfv"), 0u);
    for (const RecordedVertex& v : batches[0].vertices) {
        EXPECT_EQ(v.r, 1);
        EXPECT_EQ(v.g, 1);
        EXPECT_EQ(v.b, 1);
        EXPECT_EQ(v.a, 1);
    }
    const auto& calls = glrec::calls();
    const long bind = glrec::find("glBindTexture");
    ASSERT_GE(bind, 0);
    EXPECT_TRUE(calls[bind].is("glBindTexture", {GL_TEXTURE_2D, double(screen.background.glName)}));
    EXPECT_LT(bind, long(batches[0].beginCall));
    long blend = -1;
    for (size_t i = 0; i < batches[0].beginCall; ++i)
        if (calls[i].is("glEnable", {GL_BLEND})) blend = long(i);
    EXPECT_GE(blend, 0) << "blending on before the picture";
    EXPECT_EQ(glrec::count("glBlendFunc"), 0u) << "the blend function is not the loading screen's business";

    // The bar is drawn untextured after the picture; afterwards blending is
    // still on and texturing, binding and colour are as the picture had them.
    bool untexturedBar = false;
    for (size_t i = batches[0].endCall; i < batches[1].beginCall; ++i)
        untexturedBar |= calls[i].is("glDisable", {GL_TEXTURE_2D});
    EXPECT_TRUE(untexturedBar);
    for (const glrec::Call& c : calls) EXPECT_FALSE(c.is("glDisable", {GL_BLEND}));
    EXPECT_TRUE(glrec::isEnabled(GL_BLEND));
    EXPECT_TRUE(glrec::isEnabled(GL_TEXTURE_2D));
    long lastBind = -1, lastColour = -1;
    for (size_t i = batches[1].endCall; i < calls.size(); ++i) {
        if (calls[i].name == "glBindTexture") lastBind = long(i);
        if (calls[i].name.starts_with("glColor")) lastColour = long(i);
    }
    ASSERT_GE(lastBind, 0);
    EXPECT_EQ(calls[lastBind].args, calls[bind].args);
    ASSERT_GE(lastColour, 0);
    EXPECT_EQ(calls[lastColour].data, (std::vector<double>{1, 1, 1, 1}));
}

TEST_F(LoadingScreenTest, BarGrowsOneStepPerLoadedSceneAndIsFullAfterTheLast)
{
    const ProgressBarRect track = progressBarTrack(800, 600);
    for (int k = 0; k <= 8; ++k) {
        const DrawnBar bar = drawnBar(drawFrame().at(1));
        EXPECT_EQ(bar.trackX, track.x);
        EXPECT_EQ(bar.trackY, track.y);
        EXPECT_EQ(bar.trackWidth, track.width);
        EXPECT_EQ(bar.trackHeight, track.height);
        const double expected = std::round(std::min(k, 7) * track.width / 7.0);
        EXPECT_EQ(bar.fillWidth, k == 0 ? -1 : expected) << "after " << k << " advances";
        screen.advance();
    }
}

TEST_F(LoadingScreenTest, StepCountIsSettable)
{
    const ProgressBarRect track = progressBarTrack(800, 600);
    screen.setProgressSteps(3);
    screen.advance();
    EXPECT_EQ(drawnBar(drawFrame().at(1)).fillWidth, std::round(track.width / 3.0));
    screen.advance();
    screen.advance();
    EXPECT_EQ(drawnBar(drawFrame().at(1)).fillWidth, track.width);

    // No scenes to load: one advance fills it, nothing divides by zero.
    LoadingScreen empty;
    empty.setProgressSteps(0);
    empty.advance();
    EXPECT_EQ(empty.progressBarLength(track.width), track.width);
}

TEST_F(LoadingScreenTest, BarFillIsWhiteOverADimTrack)
{
    screen.advance();
    const auto batches = drawFrame();
    const auto& v = batches.at(1).vertices;
    ASSERT_EQ(v.size(), 8u);
    EXPECT_LT(v[0].r, 0.5);
    EXPECT_EQ(v[0].a, 1);
    EXPECT_EQ(v[4].r, 1);
    EXPECT_EQ(v[4].g, 1);
    EXPECT_EQ(v[4].b, 1);
    EXPECT_EQ(v[4].a, 1);
}
