// The show started over: each scene of the scene list, loaded from the
// default data set and played through its orders, then stopped and put back
// by its row's rewind, plays those orders again call for call, though its
// first run left its own state behind. Both runs start from the same world
// outside the scene, as the driver puts it back itself. Runs in the build
// folder. Depends on: effects, geometry, render, gl_record, il_record,
// GoogleTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/random.h"
#include "render/renderer.h"
#include "tests/effects/listed_scenes.h"
#include "tests/support/gl_record.h"

namespace {

// A frame on every row, the clock as the song's tempo runs it, since the
// scenes' events fire on single rows; every eighth frame is recorded and
// compared (recording the metaball tunnel's every frame takes minutes under
// the sanitizers).
constexpr float RowSeconds = 2.5f * music::songSpeed / music::songTempo;
constexpr int RecordedRows = 8;

struct Frame {
    int order, row;
    uint64_t calls;  // digest of the frame's GL calls
};

// FNV-1a over each call's name and numbers.
uint64_t digestOfCalls()
{
    uint64_t digest = 14695981039346656037u;
    const auto add = [&](const void* bytes, size_t size) {
        const auto* byte = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i) digest = (digest ^ byte[i]) * 1099511628211u;
    };
    for (const glrec::Call& call : glrec::calls()) {
        add(call.name.data(), call.name.size() + 1);
        add(call.args.data(), call.args.size() * sizeof(double));
        add(call.data.data(), call.data.size() * sizeof(double));
    }
    return digest;
}

// Both runs start from the same GL stand-in, renderer caches and random
// draws; the DevIL stand-in keeps the pictures the scene holds.
std::vector<Frame> playThrough(Effect& effect, const ListedScene& scene)
{
    glrec::reset();
    *theRenderer = Renderer();
    theRenderer->init(800, 600, 32, 0);
    randomSeed(1);
    effect.start();
    std::vector<Frame> frames;
    int rows = 0;
    for (int order = scene.firstOrder; order <= scene.lastOrder; ++order)
        for (int row = 0; row < music::patternRows; ++row, ++rows) {
            glrec::reset();
            const bool recorded = row % RecordedRows == 0;
            glrec::setRecording(recorded);
            effect.setSync(order, row);
            effect.render(RowSeconds * static_cast<float>(rows));
            if (recorded) frames.push_back({order, row, digestOfCalls()});
        }
    effect.stop();
    return frames;
}

class SceneRewindTest : public ::testing::TestWithParam<ListedScene> {};

TEST_P(SceneRewindTest, ARewoundScenePlaysAsItFirstDid)
{
    if (!haveDefaultDataSet()) GTEST_SKIP() << "no default data set in the working folder";
    const ListedScene& scene = GetParam();
    std::unique_ptr<Effect> effect = loadListedScene(scene);
    const std::vector<Frame> first = playThrough(*effect, scene);
    SceneMakers[scene.entry].effect.rewind(*effect);
    const std::vector<Frame> again = playThrough(*effect, scene);

    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(again[i].calls, first[i].calls) << "order " << first[i].order << ", row " << first[i].row;
}

INSTANTIATE_TEST_SUITE_P(EveryScene, SceneRewindTest, ::testing::ValuesIn(listedScenes()), listedSceneTestName);

}  // namespace
