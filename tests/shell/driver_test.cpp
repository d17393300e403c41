// The demo driver with recording effects in its table, on the offline
// backend (virtual clock, generated module rendered in lockstep, nothing
// written): which scene is current when, the seconds each is given, and the
// order of shutdown.
#include <algorithm>
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effects/effect.h"
#include "platform/offline/offline_platform.h"
#include "platform/platform.h"
#include "render/render_texture.h"
#include "render/step_mark.h"
#include "shell/bench_report.h"
#include "shell/demo_driver.h"
#include "shell/loading_screen.h"
#include "shell/scene_table.h"
#include "shell/step_timer.h"
#include "tests/platform/key_events.h"
#include "tests/shell/named_effects.h"
#include "tests/support/gl_record.h"
#include "tests/support/test_song.h"

namespace {

constexpr int Fps = 60;

struct Render {
    int order, row;
    float seconds;
    bool skipped;  // drawn while the platform skipped frames
};

// What the recording effects saw; they are deleted by the driver, so the
// log lives outside them.
std::vector<std::string> events;
std::map<std::string, std::vector<Render>> renders;
std::string escapeScene;  // this scene presses Escape...
size_t escapeAtRender = 0;  // ...during its render with this index
bool markSteps = false;     // renders mark the steps "draw", "blend" and "draw" again
std::string slowLoader;     // this scene's load takes at least SlowLoadMs
constexpr int SlowLoadMs = 30;

// The texture the boy scene copies its frames into, every frame.
constexpr int CaptureWidth = 64, CaptureHeight = 32;

// Logs every slot call.
class RecordingEffect : public Effect {
public:
    explicit RecordingEffect(std::string name) : name_(std::move(name)) {}
    ~RecordingEffect() override { events.push_back("delete " + name_); }

    void load() override
    {
        events.push_back("load " + name_);
        if (name_ == slowLoader) std::this_thread::sleep_for(std::chrono::milliseconds(SlowLoadMs));
        if (name_ == "boy") capture_ = std::make_unique<RenderTexture>(0, 0, CaptureWidth, CaptureHeight, 32);
    }
    void start() override { events.push_back("start " + name_); }
    void stop() override { events.push_back("stop " + name_); }
    void unload() override { events.push_back("unload " + name_); }
    void render(float seconds) override
    {
        std::vector<Render>& mine = renders[name_];
        mine.push_back({order, row, seconds, appSkippingFrames()});
        if (name_ == escapeScene && mine.size() == escapeAtRender + 1) pressKey(27);
        if (markSteps) {
            markStep("draw");
            markStep("blend");
            markStep("draw");
        }
        if (capture_) {
            glrec::detail::record("begin capture", {});
            capture_->beginCapture();
            capture_->endCapture(0);
            glrec::detail::record("end capture", {});
        }
    }

private:
    std::string name_;
    std::unique_ptr<RenderTexture> capture_;
};

void writeModule(int orderCount, int jumpFrom = -1, int jumpTo = -1)
{
    DemoSong song;
    song.orders = orderCount;
    song.jumpFrom = jumpFrom;
    song.jumpTo = jumpTo;
    ASSERT_TRUE(writeDemoSong(song, "."));
}

std::vector<std::string> eventsStartingWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        dir_ = std::filesystem::temp_directory_path() /
               ("brastelwick-driver-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        events.clear();
        renders.clear();
        escapeScene.clear();
        markSteps = false;
        slowLoader.clear();
        glrec::reset();
        resetFrameStats();
        OfflineSettings settings;
        settings.fps = Fps;
        std::string error;
        ASSERT_TRUE(useOfflinePlatform(settings, error)) << error;
    }
    void TearDown() override
    {
        std::string error;
        EXPECT_TRUE(endOfflinePlatform(error)) << error;
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    static int run(DemoOptions options = {})
    {
        options.fullScreen = false;
        return runDemo(options, namedEffects<RecordingEffect>);
    }

    static int runStretch(SongPosition from, SongPosition until)
    {
        DemoOptions options;
        options.hasFrom = true;
        options.from = from;
        options.hasUntil = true;
        options.until = until;
        return run(options);
    }

    std::filesystem::path dir_, old_;
};

TEST_F(DriverTest, PlaysEverySceneOnItsOrderAndEndsWhenTheSongReturnsToOrderZero)
{
    writeModule(14);
    EXPECT_EQ(run(), 0);

    EXPECT_EQ(eventsStartingWith("load "),
              (std::vector<std::string>{"load title", "load boy", "load flight", "load metaball", "load room",
                                        "load deadline", "load greetings"}));
    EXPECT_EQ(eventsStartingWith("start "),
              (std::vector<std::string>{"start title", "start metaball", "start flight", "start boy",
                                        "start deadline", "start room", "start greetings"}));
    // Reaching the terminator stops the last scene as well.
    EXPECT_EQ(eventsStartingWith("stop "),
              (std::vector<std::string>{"stop title", "stop metaball", "stop flight", "stop boy", "stop deadline",
                                        "stop room", "stop greetings"}));

    // Each scene covers exactly the orders from its start order to the next
    // one's; the frame that reads order 0 again is not rendered.
    const std::map<std::string, std::pair<int, int>> span = {
        {"title", {0, 0}},    {"metaball", {1, 2}}, {"flight", {3, 3}},     {"boy", {4, 5}},
        {"deadline", {6, 7}}, {"room", {8, 10}},    {"greetings", {11, 13}}};
    for (const auto& [name, orders] : span) {
        const std::vector<Render>& r = renders[name];
        ASSERT_FALSE(r.empty()) << name;
        EXPECT_EQ(r.front().order, orders.first) << name;
        EXPECT_EQ(r.back().order, orders.second) << name;
        // The seconds restart at the switch and grow with the virtual clock.
        EXPECT_FLOAT_EQ(r.front().seconds, 0.0f) << name;
        for (size_t i = 1; i < r.size(); ++i) ASSERT_GT(r[i].seconds, r[i - 1].seconds) << name;
        EXPECT_NEAR(r.back().seconds, (r.size() - 1) / static_cast<float>(Fps), 0.002f) << name;
    }
}

// The last order jumps back to order 1: the music never reads order 0
// again, and the show ends with its first time through, the last scene
// stopped as at the terminator. Started at order 11 as well.
TEST_F(DriverTest, ASongThatRepeatsFromALaterOrderEndsAfterItsFirstTimeThrough)
{
    writeModule(14, 13, 1);
    for (bool fromGreetings : {false, true}) {
        SCOPED_TRACE(fromGreetings ? "from order 11" : "from the start");
        events.clear();
        renders.clear();
        DemoOptions options;
        options.hasFrom = fromGreetings;
        options.from = {11, 0};
        EXPECT_EQ(run(options), 0);
        EXPECT_EQ(eventsStartingWith("stop ").back(), "stop greetings");
        const std::vector<Render>& r = renders["greetings"];
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.back().order, 13) << "the frame that hears the repeat is not rendered";
        EXPECT_GE(r.back().row, 30);
        // Orders 11 to 13 once, and never the order the song repeats from.
        for (const Render& x : r) EXPECT_GE(x.order, 11);
        EXPECT_NEAR(static_cast<double>(r.size()), 3 * 32 / DemoSong{}.rowsPerSecond() * Fps, 2.0);
    }
}

// --loop: at the song's wrap the last scene stops and the title starts
// again, its seconds from 0, instead of the run ending.
TEST_F(DriverTest, LoopPlaysTheShowAgainFromTheSongsWrap)
{
    writeModule(14);
    escapeScene = "title";
    escapeAtRender = 100;  // the first pass shows the title for about 72 frames
    DemoOptions options;
    options.loopShow = true;
    EXPECT_EQ(run(options), 0);

    EXPECT_EQ(eventsStartingWith("start "),
              (std::vector<std::string>{"start title", "start metaball", "start flight", "start boy",
                                        "start deadline", "start room", "start greetings", "start title"}));
    EXPECT_EQ(eventsStartingWith("stop ").back(), "stop greetings");
    const std::vector<Render>& title = renders["title"];
    size_t again = 1;
    while (again < title.size() && title[again].seconds >= title[again - 1].seconds) ++again;
    ASSERT_LT(again, title.size()) << "the title again";
    EXPECT_EQ(title[again].order, 0);
    EXPECT_EQ(title[again].row, 0);
    EXPECT_FLOAT_EQ(title[again].seconds, 0.0f);
    EXPECT_TRUE(renders["greetings"].back().order == 13);
}

TEST_F(DriverTest, AnOrderTheMusicSkipsKeepsTheCurrentSceneUntilThatExactOrderPlays)
{
    // Order 2 jumps to order 4: order 3 never plays, so the tunnel flight never
    // takes over and the metaball tunnel stays on through orders 4 and on.
    writeModule(14, 2, 4);
    escapeScene = "metaball";
    escapeAtRender = 300;  // orders 1, 2, then 4 and 5
    EXPECT_EQ(run(), 0);

    const std::vector<Render>& r = renders["metaball"];
    ASSERT_EQ(r.size(), escapeAtRender + 2);
    bool sawOrder4 = false;
    for (const Render& x : r) sawOrder4 |= x.order == 4;
    EXPECT_TRUE(sawOrder4);
    EXPECT_TRUE(renders["flight"].empty());
    EXPECT_TRUE(renders["boy"].empty());
}

TEST_F(DriverTest, EscapeEndsTheRunAfterTheCurrentFrameWithoutStoppingTheScene)
{
    writeModule(14);
    escapeScene = "flight";
    escapeAtRender = 3;
    EXPECT_EQ(run(), 0);

    // The key is taken by the next frame's pump; that frame is still drawn.
    EXPECT_EQ(renders["flight"].size(), escapeAtRender + 2);
    EXPECT_TRUE(renders["boy"].empty());
    EXPECT_EQ(eventsStartingWith("stop "), (std::vector<std::string>{"stop title", "stop metaball"}));
    // Every effect, current or never shown, is unloaded and destroyed, in order.
    EXPECT_EQ(eventsStartingWith("unload "),
              (std::vector<std::string>{"unload boy", "unload title", "unload flight", "unload metaball",
                                        "unload room", "unload deadline", "unload greetings"}));
    EXPECT_EQ(eventsStartingWith("delete "),
              (std::vector<std::string>{"delete boy", "delete title", "delete flight", "delete metaball",
                                        "delete room", "delete deadline", "delete greetings"}));
}

TEST_F(DriverTest, WithoutTheModuleTheTitleRunsUntilEscape)
{
    escapeScene = "title";
    escapeAtRender = 30;
    EXPECT_EQ(run(), 0);
    const std::vector<Render>& r = renders["title"];
    ASSERT_EQ(r.size(), escapeAtRender + 2);
    EXPECT_EQ(r.back().order, -1);
    EXPECT_TRUE(renders["metaball"].empty());
}

// A run from a position plays the whole show up to it with its frames
// skipped, so that everything the shown frames inherit is the whole show's.
TEST_F(DriverTest, FromAndUntilPlayOneStretchOfTheSong)
{
    writeModule(14);
    EXPECT_EQ(runStretch({4, 16}, {6, 8}), 0);

    EXPECT_EQ(eventsStartingWith("start "), (std::vector<std::string>{"start title", "start metaball", "start flight",
                                                                     "start boy", "start deadline"}));
    // Every frame before the first one at or past 4:16 is skipped, none after.
    std::vector<Render> all;
    for (const char* name : {"title", "metaball", "flight", "boy", "deadline"}) {
        ASSERT_FALSE(renders[name].empty()) << name;
        all.insert(all.end(), renders[name].begin(), renders[name].end());
    }
    size_t shown = 0;
    while (shown < all.size() && all[shown].skipped) ++shown;
    ASSERT_LT(shown, all.size());
    EXPECT_GT(shown, 0u);
    EXPECT_EQ(all[shown].order, 4);
    EXPECT_EQ(all[shown].row, 16) << "the song's rows last several frames";
    EXPECT_TRUE(all[shown - 1].order < 4 || all[shown - 1].row < 16);
    for (size_t i = shown; i < all.size(); ++i) EXPECT_FALSE(all[i].skipped) << i;
    // The seconds are those of the whole show: the boy scene started at order 4.
    const std::vector<Render>& boy = renders["boy"];
    EXPECT_FLOAT_EQ(boy.front().seconds, 0.0f);
    EXPECT_EQ(boy.front().order, 4);
    EXPECT_EQ(boy.front().row, 0);
    const std::vector<Render>& deadline = renders["deadline"];
    EXPECT_EQ(deadline.back().order, 6);
    EXPECT_LT(deadline.back().row, 8);
}

// While skipping, the scenes before the one that holds the start rasterise
// nowhere; that scene rasterises its capture area up to each copy, and
// nothing after it; from the start on the scissor is as it was.
TEST_F(DriverTest, SkippedFramesRasteriseOnlyWhatTheSceneThatHoldsTheStartCopies)
{
    writeModule(14);
    EXPECT_EQ(runStretch({5, 0}, {5, 4}), 0);

    const std::string nowhere = glrec::Call{"glScissor", {0, 0, 0, 0}, {}, {}}.text();
    const std::string area = glrec::Call{"glScissor", {0, 0, CaptureWidth, CaptureHeight}, {}, {}}.text();
    std::vector<std::string> scissors;  // what the scissor is at each capture's begin and end
    std::string scissor = "none";
    bool scissorOn = false;
    size_t firstCapture = 0, boxesBeforeBoy = 0;
    const auto& calls = glrec::calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        const glrec::Call& c = calls[i];
        if (c.name == "glScissor") {
            scissor = c.text();
            if (!firstCapture && scissor == area) ++boxesBeforeBoy;
        }
        if (c.is("glEnable", {GL_SCISSOR_TEST})) scissorOn = true;
        if (c.is("glDisable", {GL_SCISSOR_TEST})) scissorOn = false;
        if (c.name == "begin capture" || c.name == "end capture") {
            if (!firstCapture) firstCapture = i;
            scissors.push_back(c.name + " " + (scissorOn ? scissor : "off"));
        }
    }
    EXPECT_GT(glrec::find("glScissor"), 0) << "the loading screen is cut already";
    EXPECT_EQ(calls[static_cast<size_t>(glrec::find("glScissor"))].text(), nowhere);
    EXPECT_EQ(boxesBeforeBoy, 1u) << "the area from the boy scene's first frame on";
    const std::vector<Render>& boy = renders["boy"];
    ASSERT_EQ(scissors.size(), 2 * boy.size());
    for (size_t i = 0; i < boy.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "boy frame " << i << " at " << boy[i].order << ":" << boy[i].row);
        const std::string expected = boy[i].skipped ? area : "off";
        EXPECT_EQ(scissors[2 * i], "begin capture " + expected);
        EXPECT_EQ(scissors[2 * i + 1], "end capture " + (boy[i].skipped ? nowhere : "off"));
    }
    EXPECT_FALSE(boy.back().skipped);
    EXPECT_FALSE(glrec::isEnabled(GL_SCISSOR_TEST));
}

TEST_F(DriverTest, AStartPositionPastTheSongIsRefused)
{
    writeModule(14);
    DemoOptions options;
    options.hasFrom = true;
    options.from = {20, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(options), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--from 20:0"), std::string::npos);
    EXPECT_TRUE(renders.empty());
}

TEST_F(DriverTest, StepTimesGoToTheSceneOfTheirFrameOncePerFrame)
{
    writeModule(14);
    markSteps = true;
    BenchReport bench;
    StepTimer steps(bench);
    DemoOptions options;
    options.bench = &bench;
    options.steps = &steps;
    options.hasFrom = true;
    options.from = {2, 24};  // the metaball tunnel's last rows, then the flight
    options.hasUntil = true;
    options.until = {3, 8};
    EXPECT_EQ(run(options), 0);
    steps.finish();
    markStep("draw");  // the hook is gone: nothing counts, nothing breaks

    struct Scene {
        int entry;
        const char* name;
    };
    for (const Scene& scene : {Scene{1, "metaball"}, Scene{2, "flight"}}) {
        const std::vector<Render>& drawn = renders[scene.name];
        // The frames before the --from position are played, skipped, untimed.
        const size_t frames =
            static_cast<size_t>(std::count_if(drawn.begin(), drawn.end(), [](const Render& r) { return !r.skipped; }));
        ASSERT_GT(frames, 0u) << scene.name;
        EXPECT_EQ(bench.frameMicros[scene.entry].size(), frames) << scene.name;
        const std::vector<StepFigures>& s = bench.steps[scene.entry];
        ASSERT_EQ(s.size(), 4u) << scene.name;
        const char* const order[] = {"set-up", "draw", "blend", "swap"};
        uint64_t wall = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_STREQ(s[i].name, order[i]) << scene.name;
            // A step marked twice in a frame still ran in one frame.
            EXPECT_EQ(s[i].frames, frames) << scene.name << " " << s[i].name;
            wall += s[i].wallMicros;
        }
        uint64_t frameWall = 0;
        for (uint32_t us : bench.frameMicros[scene.entry]) frameWall += us;
        // The steps cover the frame from its first clock reading to past its
        // recording, and nothing is charged twice.
        EXPECT_GE(wall, frameWall) << scene.name;
        EXPECT_LT(wall, frameWall + frameWall / 10 + 10000) << scene.name;
    }
    EXPECT_TRUE(bench.steps[0].empty());
}

// Each load is timed for its own scene, and the report lists the loads in
// the order they ran, by the scenes' names.
TEST_F(DriverTest, TheReportTimesEachSceneLoadInLoadOrder)
{
    writeModule(14);
    slowLoader = "boy";
    BenchReport bench;
    DemoOptions options;
    options.bench = &bench;
    options.hasUntil = true;
    options.until = {0, 4};
    EXPECT_EQ(run(options), 0);
    EXPECT_GE(bench.loadMicros[sceneNumber<BoySurfaceEffect>()], SlowLoadMs * 1000u);

    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    bench.printJson(out);
    std::fclose(out);
    const std::string json(text, size);
    std::free(text);
    size_t at = json.find("\"loads\"");
    ASSERT_NE(at, std::string::npos) << json;
    for (const char* name : {"title", "boy's surface", "tunnel flight", "metaball tunnel", "character room",
                             "deadline", "greetings"}) {
        at = json.find(std::string("{\"scene\": \"") + name + "\", \"ms\": ", at);
        ASSERT_NE(at, std::string::npos) << name << " in load order in " << json;
        const double ms = std::strtod(json.c_str() + json.find("\"ms\": ", at) + 6, nullptr);
        if (std::string(name) == "boy's surface") {
            EXPECT_GE(ms, SlowLoadMs) << json;
        }
    }
}

TEST(FrameStats, TheTitleShowsTheFramesCountedAndTheModulePosition)
{
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;  // 60 frames a second
    appSleep(5000);  // the clock is well past zero after loading
    resetFrameStats();
    currentOrder = 4;
    currentRow = 16;
    // The last update time starts at 0, so the first frame sets the title.
    updateFrameStats();
    EXPECT_STREQ(frameStatsTitle(), "Current Frames Per Second: 1 (4, 16)");
    // At 60 frames a second the next change comes with the first frame more
    // than a second later: 61 frames counted.
    for (int i = 0; i < 60; ++i) {
        swapAppBuffers();
        updateFrameStats();
    }
    EXPECT_STREQ(frameStatsTitle(), "Current Frames Per Second: 1 (4, 16)");
    swapAppBuffers();
    updateFrameStats();
    EXPECT_STREQ(frameStatsTitle(), "Current Frames Per Second: 61 (4, 16)");
    EXPECT_TRUE(endOfflinePlatform(error)) << error;
}

}  // namespace
