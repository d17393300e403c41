// Every scene at another picture size: loaded from the default data set
// and played through its orders with the picture at half and at twice the
// demo's 800 by 600, it makes the calls it makes at 800 by 600, the same
// vertices in the same units, but for the rectangles the GL takes in pixels
// (viewports, scissors and the captures' copies), which are as
// much smaller or larger as the picture. So the halo, the strip, the word
// mark, the insets and the echo cover the same share of the frame at every
// size. Runs in the build folder. Depends on: effects, geometry, render,
// gl_record, il_record, GoogleTest.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_size.h"
#include "render/random.h"
#include "render/renderer.h"
#include "tests/effects/listed_scenes.h"
#include "tests/support/gl_record.h"

namespace {

constexpr float RowSeconds = 2.5f * music::songSpeed / music::songTempo;
constexpr int RecordedRows = 16;

// The calls whose arguments from `first` on, `count` of them, are pixels.
struct PixelCall {
    const char* name;
    size_t first, count;
};
constexpr PixelCall PixelCalls[] = {
    {"glViewport", 0, 4},
    {"glScissor", 0, 4},
    {"glCopyTexImage2D", 3, 4},
    {"glCopyTexSubImage2D", 4, 4},
};
// A scissor round a picture's visible texels is rounded outwards by a
// pixel each way at either size.
constexpr double PixelSlack = 2;

const PixelCall* pixelCall(const std::string& name)
{
    for (const PixelCall& p : PixelCalls)
        if (name == p.name) return &p;
    return nullptr;
}

// The scene loaded and played with the picture pictureWidth pixels wide,
// every RecordedRows'th row's calls kept.
std::vector<std::vector<glrec::Call>> playAt(const ListedScene& scene, int pictureWidth)
{
    appPictureWidth = pictureWidth;  // the captures take their size as they are made
    std::unique_ptr<Effect> effect = loadListedScene(scene);
    SceneMakers[scene.entry].effect.rewind(*effect);  // the run state an earlier play left
    glrec::reset();
    *theRenderer = Renderer();
    theRenderer->init(800, 600, 32, 0);
    randomSeed(1);
    effect->start();
    std::vector<std::vector<glrec::Call>> frames;
    int rows = 0;
    for (int order = scene.firstOrder; order <= scene.lastOrder; ++order)
        for (int row = 0; row < music::patternRows; ++row, ++rows) {
            glrec::reset();
            const bool recorded = row % RecordedRows == 0;
            glrec::setRecording(recorded);
            effect->setSync(order, row);
            effect->render(RowSeconds * static_cast<float>(rows));
            if (recorded) frames.push_back(glrec::calls());
        }
    effect->stop();
    effect->unload();
    appPictureWidth = 0;
    return frames;
}

// Where `scaled` is not `base` with its pixels times `scale`; empty when it is.
std::string mismatch(const glrec::Call& base, const glrec::Call& scaled, double scale)
{
    if (base.name != scaled.name || base.args.size() != scaled.args.size())
        return base.text() + " became " + scaled.text();
    const PixelCall* pixels = pixelCall(base.name);
    for (size_t i = 0; i < base.args.size(); ++i) {
        const bool inPixels = pixels && i >= pixels->first && i < pixels->first + pixels->count;
        const double expected = inPixels ? base.args[i] * scale : base.args[i];
        if (std::abs(scaled.args[i] - expected) > (inPixels ? PixelSlack : 0))
            return base.text() + " became " + scaled.text();
    }
    if (base.data != scaled.data) return base.text() + " drew other values: " + scaled.text();
    return {};
}

class SceneScaleTest : public ::testing::TestWithParam<ListedScene> {};

TEST_P(SceneScaleTest, AtHalfAndTwiceTheSizeOnlyThePixelRectanglesChange)
{
    if (!haveDefaultDataSet()) GTEST_SKIP() << "no default data set in the working folder";
    const ListedScene& scene = GetParam();
    const std::vector<std::vector<glrec::Call>> base = playAt(scene, 0);
    for (const int width : {400, 1600}) {
        SCOPED_TRACE(std::to_string(width) + " pixels wide");
        const std::vector<std::vector<glrec::Call>> scaled = playAt(scene, width);
        ASSERT_EQ(scaled.size(), base.size());
        for (size_t f = 0; f < base.size(); ++f) {
            ASSERT_EQ(scaled[f].size(), base[f].size()) << "recorded frame " << f;
            for (size_t i = 0; i < base[f].size(); ++i)
                ASSERT_EQ(mismatch(base[f][i], scaled[f][i], width / 800.0), "") << "recorded frame " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScene, SceneScaleTest, ::testing::ValuesIn(listedScenes()), listedSceneTestName);

}  // namespace
