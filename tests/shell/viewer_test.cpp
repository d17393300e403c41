// The viewer's keys in real time, pressed by putting key events into SDL's
// queue, on the offscreen video and dummy audio drivers, with effects that
// paint each frame a colour of its own: a pause holds order, row and
// picture; Right plays ahead to the next order's row 0; Home starts the show
// afresh, as does --loop, after a run from a later position too; Left
// replays the scene up to the previous order; L keeps the music inside the
// scene's orders; Tab lays the overlay over what is presented; Q ends the
// show; M, + and - set the music's gain; S and F12 write the picture as
// drawn; F and Alt+Enter cover the desktop and go back to the window.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "effects/effect.h"
#include "platform/gl_window.h"
#include "platform/platform.h"
#include "platform/realtime/realtime_platform.h"
#include "platform/realtime/realtime_present_hook.h"
#include "render/random.h"
#include "shell/demo_driver.h"
#include "shell/loading_screen.h"
#include "tests/effects/scratch_data.h"
#include "tests/platform/key_events.h"
#include "tests/shell/named_effects.h"
#include "tests/support/test_song.h"

namespace {

struct Render {
    int order, row;
    float seconds;
    bool skipped;
    uint64_t wallMicros;
    bool fog;         // as the frame found it
    bool scissor;     // as the frame found it
    uint32_t random;  // the generator's state, as the frame found it
    size_t index;     // among the renders of every scene
};

// A square of the picture in the back buffer, as GL reads it.
std::vector<uint8_t> square(int x, int y)
{
    std::vector<uint8_t> rgb(16 * 16 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 16, 16, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

struct Present {
    size_t renders;  // frames rendered before it
    std::vector<uint8_t> middle, topLeft;
};

std::vector<std::string> events;
std::map<std::string, std::vector<Render>> renders;
std::vector<Present> presents;
size_t renderCount = 0;
int rewinds = 0;
// The test's script: called after each render with the scene's name and
// the render's index within that scene, and before each present.
std::function<void(const std::string&, size_t)> onRender;
std::function<void()> onPresent;

// Paints each frame a colour of its own.
class PaintingEffect : public Effect {
public:
    explicit PaintingEffect(std::string name) : name_(std::move(name)) {}
    void load() override {}
    void start() override { events.push_back("start " + name_); }
    void stop() override { events.push_back("stop " + name_); }
    void unload() override {}
    void render(float seconds) override
    {
        const bool fog = glIsEnabled(GL_FOG), scissor = glIsEnabled(GL_SCISSOR_TEST);
        glClearColor(static_cast<float>(renderCount % 50) / 50.0f, 0.5f, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        std::vector<Render>& mine = renders[name_];
        mine.push_back({order, row, seconds, appSkippingFrames(), appWallMicros(), fog, scissor, randomState(),
                        renderCount});
        ++renderCount;
        if (onRender) onRender(name_, mine.size() - 1);
    }

private:
    std::string name_;
};

DemoEffects paintingEffects()
{
    DemoEffects e = namedEffects<PaintingEffect>();
    e.rewindScenes = [] { ++rewinds; };
    return e;
}

size_t count(const std::string& event)
{
    size_t n = 0;
    for (const std::string& e : events) n += e == event;
    return n;
}

// The first render of `scene` drawn on screen (not skipped) from `from` on.
size_t firstShown(const std::string& scene, size_t from = 0)
{
    const std::vector<Render>& r = renders[scene];
    while (from < r.size() && r[from].skipped) ++from;
    return from;
}

// Whether a present shows the colour its last render painted.
bool showsItsPaint(const Present& p)
{
    if (p.renders == 0) return false;
    const int red = static_cast<int>((p.renders - 1) % 50 * 255 / 50);
    return std::abs(p.middle[0] - red) <= 1 && std::abs(p.middle[1] - 128) <= 1 && std::abs(p.middle[2] - 64) <= 1;
}

class ViewerTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        scratch_.emplace("brastelwick-viewer");
        forget();
        useRealtimePlatform();
        setRealtimePresentHook([] {
            presents.push_back({renderCount, square(392, 292), square(0, 600 - 16)});
            if (onPresent) onPresent();
        });
    }
    void TearDown() override
    {
        setRealtimePresentHook(nullptr);
        scratch_.reset();
    }

    // What the last run recorded and the script it ran, gone.
    static void forget()
    {
        events.clear();
        renders.clear();
        presents.clear();
        renderCount = 0;
        rewinds = 0;
        onRender = nullptr;
        onPresent = nullptr;
    }

    // The song: fast by default (32 rows in 1.2 s), or slow enough that a
    // tenth of a second holds less than a row.
    static void play(bool slow = false, DemoOptions options = {})
    {
        DemoSong song;
        if (slow) {
            song.speed = 6;
            song.tempo = 125;
        }
        ASSERT_TRUE(writeDemoSong(song, "."));
        options.fullScreen = false;
        EXPECT_EQ(runDemo(options, paintingEffects), 0);
    }

    std::optional<ScratchData> scratch_;
};

TEST_F(ViewerTest, PauseHoldsOrderRowAndPicture)
{
    constexpr size_t PauseAt = 20, PausedPresents = 40;
    size_t heldPresents = 0;
    bool resumed = false;
    onRender = [](const std::string& scene, size_t i) {
        if (scene == "title" && i == PauseAt) pressKey(' ');
        if (scene == "title" && i == PauseAt + 10) pressKey(27);
    };
    onPresent = [&] {
        // Presents with no new frame drawn since the show began are the
        // paused loop's.
        if (presents.size() < 2 || presents.back().renders == 0 ||
            presents.back().renders != presents[presents.size() - 2].renders)
            return;
        if (++heldPresents == PausedPresents && !resumed) {
            resumed = true;
            pressKey(' ');
        }
        // What is in the back buffer after a present is no picture to rely
        // on: the next pass of the pause must draw the held frame again.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    play();

    const std::vector<Render>& r = renders["title"];
    ASSERT_GT(r.size(), PauseAt + 2);
    // The key is taken before the next frame, which is drawn on the stopped
    // clock and held; the one after it comes once the pause is over.
    const Render& held = r[PauseAt + 1];
    const Render& after = r[PauseAt + 2];
    EXPECT_GT(after.wallMicros - held.wallMicros, PausedPresents * 10000u) << "the pause lasted";
    EXPECT_LT(after.seconds - held.seconds, 0.05f) << "the clock stood still";
    EXPECT_EQ(after.order, held.order);
    // Run on, the music would have played the whole pause (ten rows and
    // more); paused, it moves only by what the output still held when it
    // stopped (a buffer, 1.2 rows of this song) and the next frame's lead.
    const double pauseRows = (after.wallMicros - held.wallMicros) * 1e-6 * DemoSong{}.rowsPerSecond();
    ASSERT_GT(pauseRows, 10.0);
    EXPECT_LE(after.row - held.row, 3) << "the music stood still";
    EXPECT_GE(heldPresents, PausedPresents);

    // Every present of the pause shows the held frame: those after it and
    // before the next frame is drawn.
    std::vector<const Present*> paused;
    const Present* before = nullptr;
    for (const Present& p : presents) {
        if (p.renders == PauseAt + 2) paused.push_back(&p);
        if (p.renders == PauseAt + 1) before = &p;
    }
    ASSERT_GT(paused.size(), PausedPresents);
    for (const Present* p : paused) EXPECT_EQ(p->middle, paused.front()->middle) << "present " << p - presents.data();
    ASSERT_NE(before, nullptr);
    EXPECT_NE(before->middle, paused.front()->middle) << "frames do differ";
}

TEST_F(ViewerTest, RightPlaysAheadToTheNextOrdersRowZeroAndHomeStartsAfresh)
{
    size_t shownMetaball = 0;
    onRender = [&](const std::string& scene, size_t i) {
        // A later scene leaves GL state and random draws behind.
        if (scene == "metaball") {
            glEnable(GL_FOG);
            randomNext();
        }
        if (scene == "title" && i == 5 && count("start title") == 1) pressViewerKey(ViewerKey::Right);
        if (scene == "metaball" && !renders[scene].back().skipped && ++shownMetaball == 4)
            pressViewerKey(ViewerKey::Home);
        if (scene == "title" && count("start title") == 2 && renders[scene].size() > 40) pressKey(27);
    };
    play(true);

    const std::vector<Render>& title = renders["title"];
    const std::vector<Render>& metaball = renders["metaball"];
    ASSERT_FALSE(metaball.empty());
    // Between the key and order 1 every frame is played skipped.
    for (size_t i = 7; i < title.size() && title[i].order == 0 && title[i].seconds > title[i - 1].seconds; ++i) {
        EXPECT_TRUE(title[i].skipped) << i;
    }
    const size_t landed = firstShown("metaball");
    ASSERT_LT(landed, metaball.size());
    EXPECT_EQ(landed, 0u) << "the scene starts with the first frame shown";
    EXPECT_EQ(metaball[landed].order, 1);
    EXPECT_EQ(metaball[landed].row, 0);
    EXPECT_NEAR(metaball[landed].seconds, 0.0f, 0.001f);

    // Home: the title again from 0:0, its seconds from 0, the scenes' run
    // state, the GL state and the random draws put back as the show began.
    ASSERT_EQ(count("start title"), 2u);
    EXPECT_EQ(rewinds, 1);
    size_t again = 0;
    while (again < title.size() && !(title[again].order == 0 && title[again].row == 0 && again > 6 &&
                                     title[again].seconds < title[again - 1].seconds))
        ++again;
    ASSERT_LT(again, title.size());
    EXPECT_LT(title[again].seconds, 0.05f);
    EXPECT_FALSE(title[again].skipped);
    EXPECT_TRUE(metaball.back().fog);
    EXPECT_FALSE(title[again].fog);
    EXPECT_EQ(title[again].random, title[0].random);
    EXPECT_EQ(count("start flight"), 0u);
}

// However the show starts over, and whatever came before it (a run from a
// later position, whose skipped frames were cut down to nothing): the title
// begins in the state the show began in, its frames shown and painted.
TEST_F(ViewerTest, TheShowStartsOverAsItBeganAfterARunFromALaterPosition)
{
    constexpr size_t TitleFramesAfter = 12;  // far fewer than an order of the slow song holds
    struct Case {
        const char* how;
        bool hasFrom;
        SongPosition from;
        bool loopShow;   // starts over at the song's end, no key pressed
        bool pressLeft;  // else Home
    };
    const Case cases[] = {
        {"Home, no --from", false, {}, false, false},
        {"Home after --from 1:0", true, {1, 0}, false, false},
        {"Left back to order 0 after --from 1:0", true, {1, 0}, false, true},
        {"--loop at the song's end after --from", true, {DemoSong{}.orders - 1, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        forget();
        size_t shownMetaball = 0, again = 0;
        onRender = [&](const std::string& scene, size_t) {
            const bool shown = !renders[scene].back().skipped;
            // A later scene leaves GL state and random draws behind.
            if (scene == "metaball") {
                glEnable(GL_FOG);
                randomNext();
            }
            if (scene == "metaball" && shown && ++shownMetaball == 4 && !c.loopShow)
                pressViewerKey(c.pressLeft ? ViewerKey::Left : ViewerKey::Home);
            if (scene == "title" && shown && count("start title") == 2 && ++again == TitleFramesAfter) pressKey(27);
            if (count("start title") > 2 || (scene == "flight" && !c.loopShow)) pressKey(27);  // went wrong
        };
        DemoOptions options;
        options.hasFrom = c.hasFrom;
        options.from = c.from;
        options.loopShow = c.loopShow;
        play(true, options);

        ASSERT_EQ(count("start title"), 2u);
        const std::vector<Render>& title = renders["title"];
        ASSERT_FALSE(renders["metaball"].empty());
        const size_t lastMetaball = renders["metaball"].back().index;
        size_t restart = 0;
        while (restart < title.size() && title[restart].index < lastMetaball) ++restart;
        ASSERT_GE(title.size() - restart, TitleFramesAfter);
        EXPECT_LT(title[restart].seconds, 0.05f);
        EXPECT_EQ(title[restart].random, title[0].random);
        size_t skipped = 0, fogged = 0, cut = 0;
        for (size_t i = restart; i < title.size(); ++i) {
            skipped += title[i].skipped;
            fogged += title[i].fog;
            cut += title[i].scissor;
        }
        EXPECT_EQ(skipped, 0u);
        EXPECT_EQ(fogged, 0u) << "the fog the tunnel left";
        EXPECT_EQ(cut, 0u) << "the scissor test of the skip's cut";
        size_t painted = 0;
        for (const Present& p : presents) painted += p.renders > title[restart].index && showsItsPaint(p);
        EXPECT_GE(painted, TitleFramesAfter - 1) << "the frames after the new start are seen";
    }
}

// Left into a scene's second order: the scene starts afresh at its first
// order and plays up to the position skipped, so it arrives there with the
// seconds the show gives it.
TEST_F(ViewerTest, LeftIntoASceneReplaysItsEarlierOrdersSkipped)
{
    size_t shown = 0, rightsInMetaball = 0, fromLeft = 0;
    onRender = [&](const std::string& scene, size_t i) {
        if (scene == "title" && i == 5) pressViewerKey(ViewerKey::Right);
        if (scene == "metaball" && !renders[scene].back().skipped && ++shown % 4 == 0 && rightsInMetaball < 2 &&
            count("start metaball") == 1) {
            ++rightsInMetaball;
            pressViewerKey(ViewerKey::Right);
        }
        if (scene == "flight" && !renders[scene].back().skipped && count("start metaball") == 1) {
            fromLeft = renders["metaball"].size();
            pressViewerKey(ViewerKey::Left);
        }
        if (count("start metaball") == 2 && scene == "metaball" && !renders[scene].back().skipped && ++shown > 100)
            pressKey(27);
        if (scene == "flight" && count("start metaball") == 2) pressKey(27);  // went on past the scene
    };
    play();

    ASSERT_EQ(count("start metaball"), 2u);
    EXPECT_EQ(rewinds, 1);
    const std::vector<Render>& metaball = renders["metaball"];
    ASSERT_TRUE(fromLeft > 0 && metaball[fromLeft - 1].order == 2) << "the first run reached order 2";
    ASSERT_LT(fromLeft, metaball.size());

    EXPECT_EQ(metaball[fromLeft].order, 1);
    EXPECT_EQ(metaball[fromLeft].row, 0);
    EXPECT_LT(metaball[fromLeft].seconds, 0.05f) << "afresh, from the scene's first order";
    const size_t arrived = firstShown("metaball", fromLeft);
    ASSERT_LT(arrived, metaball.size());
    for (size_t i = fromLeft; i < arrived; ++i) EXPECT_EQ(metaball[i].order, 1) << i;
    EXPECT_EQ(metaball[arrived].order, 2);
    EXPECT_EQ(metaball[arrived].row, 0);
    const DemoSong song;
    EXPECT_NEAR(metaball[arrived].seconds, song.rows / song.rowsPerSecond(), 0.02) << "an order's song time in";
}

TEST_F(ViewerTest, LoopKeepsTheMusicInsideTheScenesOrders)
{
    size_t shown = 0;
    onRender = [&](const std::string& scene, size_t i) {
        if (scene == "title" && i == 5) pressViewerKey(ViewerKey::Right);
        if (scene == "metaball" && !renders[scene].back().skipped && ++shown == 3) pressKey('l');
        if (count("start metaball") == 3 && scene == "metaball" && renders[scene].back().row > 4) pressKey(27);
        if (scene == "flight") pressKey(27);  // the loop failed
    };
    play();

    EXPECT_EQ(count("start flight"), 0u);
    EXPECT_GE(count("start metaball"), 3u) << "started on order 1, then again on each loop";
    bool sawOrder2 = false;
    for (const Render& r : renders["metaball"]) {
        EXPECT_TRUE(r.order == 1 || r.order == 2) << r.order << ":" << r.row;
        sawOrder2 |= r.order == 2;
    }
    EXPECT_TRUE(sawOrder2) << "the loop holds both of the scene's orders";
}

TEST_F(ViewerTest, TabLaysTheOverlayOverWhatIsPresented)
{
    onRender = [](const std::string& scene, size_t i) {
        if (scene == "title" && i == 10) pressViewerKey(ViewerKey::Tab);
        if (scene == "title" && i == 40) pressKey(27);
    };
    play();

    size_t before = 0, with = 0;
    for (const Present& p : presents) {
        if (p.renders == 0 || p.renders > 40) continue;
        // The painted colour fills the frame; the overlay's box darkens its
        // top left.
        if (p.renders <= 10) {
            EXPECT_EQ(p.topLeft, p.middle) << "frame " << p.renders;
            ++before;
        } else if (p.renders >= 13) {
            EXPECT_NE(p.topLeft, p.middle) << "frame " << p.renders;
            EXPECT_LT(p.topLeft[0] + p.topLeft[1] + p.topLeft[2], p.middle[0] + p.middle[1] + p.middle[2]);
            ++with;
        }
    }
    EXPECT_GT(before, 5u);
    EXPECT_GT(with, 20u);
}

// A key pressed one frame is taken by the next frame's pump, once the
// events before it are gone: the script waits for an empty queue.
TEST_F(ViewerTest, QEndsTheShowAsEscapeDoes)
{
    onRender = [](const std::string& scene, size_t i) {
        if (scene == "title" && i == 10) pressKey('q');
        if (scene == "metaball") pressKey(27);  // Q was not taken
    };
    play();
    EXPECT_EQ(renders.count("metaball"), 0u);
    EXPECT_LT(renders["title"].size(), 40u) << "the show ran on after Q";
}

TEST_F(ViewerTest, MuteAndTheVolumeKeysStepTheMusicsGain)
{
    struct Step {
        int key;
        int volume;
        bool muted;
    };
    // From a starting volume of 35: steps of 10, held within 0 to 100, and
    // the volume kept across a mute.
    const std::vector<Step> steps = {
        {'-', 25, false}, {'m', 25, true}, {'+', 35, true}, {'m', 35, false}, {'=', 45, false},
        {'-', 35, false}, {'-', 25, false}, {'-', 15, false}, {'-', 5, false}, {'-', 0, false},
        {'-', 0, false},  {'+', 10, false},
    };
    RealtimeSettings settings;
    settings.volume = 35;
    useRealtimePlatform(settings);
    size_t next = 0;
    std::vector<RealtimeSound> seen;
    onRender = [&](const std::string&, size_t) {
        if (eventsPending() || seen.size() == steps.size()) return;
        if (next > 0) seen.push_back(realtimeSound());
        if (next == steps.size()) {
            pressKey(27);
            return;
        }
        pressKey(steps[next++].key);
    };
    testing::internal::CaptureStderr();
    play(true);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(seen.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(seen[i].volume, steps[i].volume) << "after key " << i;
        EXPECT_EQ(seen[i].muted, steps[i].muted) << "after key " << i;
    }
    EXPECT_NE(err.find("sound: volume 25, muted\n"), std::string::npos) << err;
    EXPECT_NE(err.find("sound: volume 0\n"), std::string::npos) << err;
}

// The first pixel of a PNG file this program wrote: its one IDAT inflated,
// the top row's filter byte skipped ("up" leaves the top row as it is).
struct PngLook {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> first;  // RGB
};

PngLook lookAt(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    PngLook look;
    const auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 | static_cast<uint8_t>(bytes[at + 3]);
    };
    if (bytes.size() < 33 || bytes.compare(1, 3, "PNG") != 0) return look;
    look.width = be32(16);
    look.height = be32(20);
    const size_t idat = bytes.find("IDAT");
    if (idat == std::string::npos) return look;
    std::vector<uint8_t> row(1 + 3);
    uLongf size = row.size();
    const uint32_t length = be32(idat - 4);
    // Only the start is wanted: a buffer error means the rest did not fit.
    const int result = uncompress(row.data(), &size, reinterpret_cast<const Bytef*>(bytes.data() + idat + 4), length);
    if (result == Z_OK || result == Z_BUF_ERROR) look.first.assign(row.begin() + 1, row.end());
    return look;
}

TEST_F(ViewerTest, TheScreenshotKeysWriteThePictureAsDrawnWithoutTheOverlay)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "shots";
    std::filesystem::create_directory(folder);
    RealtimeSettings settings;
    settings.screenshotFolder = folder.string();
    useRealtimePlatform(settings);
    onRender = [](const std::string& scene, size_t i) {
        if (scene == "title" && i == 5) pressViewerKey(ViewerKey::Tab);
        if (scene == "title" && i == 10) pressKey('s');
        if (scene == "metaball" && i == 3) pressViewerKey(ViewerKey::F12);
        if (scene == "metaball" && i == 10) pressKey(27);
    };
    testing::internal::CaptureStderr();
    play(true);
    const std::string err = testing::internal::GetCapturedStderr();

    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 2u) << err;
    for (const std::filesystem::path& file : files) {
        EXPECT_NE(err.find("screenshot: " + file.string() + "\n"), std::string::npos) << err;
        // The name holds the order and row it was taken at; some frame
        // painted there has the file's colour, the overlay's box absent.
        int order = -1, row = -1;
        ASSERT_EQ(std::sscanf(file.filename().c_str(), "brastelwick-%d-%d.png", &order, &row), 2) << file;
        const PngLook look = lookAt(file);
        EXPECT_EQ(look.width, 800u);
        EXPECT_EQ(look.height, 600u);
        ASSERT_EQ(look.first.size(), 3u) << file;
        bool painted = false;
        for (const auto& [scene, list] : renders)
            for (const Render& r : list) {
                const int red = static_cast<int>(r.index % 50 * 255 / 50);
                painted |= r.order == order && r.row == row && std::abs(look.first[0] - red) <= 1 &&
                           std::abs(look.first[1] - 128) <= 1 && std::abs(look.first[2] - 64) <= 1;
            }
        EXPECT_TRUE(painted) << file << " " << int(look.first[0]) << "," << int(look.first[1]) << ","
                             << int(look.first[2]);
    }
}

TEST_F(ViewerTest, FAndAltEnterCoverTheDesktopAndGoBackToTheWindow)
{
    int desktopWidth = 0, desktopHeight = 0;
    struct Seen {
        bool covers;
        int width, height;
    };
    std::vector<Seen> seen;
    const std::vector<std::pair<int, bool>> keys = {{'f', false}, {'f', false}, {'\r', true}, {'\r', true}};
    size_t next = 0;
    onRender = [&](const std::string&, size_t) {
        if (eventsPending() || seen.size() == keys.size()) return;
        if (next == 0) windowDesktopSize(desktopWidth, desktopHeight);
        if (next > 0) {
            int w = 0, h = 0;
            windowDrawableSize(w, h);
            seen.push_back({windowCoversDesktop(), w, h});
        }
        if (next == keys.size()) {
            pressKey(27);
            return;
        }
        pressKey(keys[next].first, keys[next].second);
        ++next;
    };
    play(true);
    ASSERT_EQ(seen.size(), keys.size());
    ASSERT_GT(desktopWidth, 0);
    for (size_t i = 0; i < seen.size(); ++i) {
        const bool full = i % 2 == 0;
        EXPECT_EQ(seen[i].covers, full) << "after key " << i;
        EXPECT_EQ(seen[i].width, full ? desktopWidth : 800) << "after key " << i;
        EXPECT_EQ(seen[i].height, full ? desktopHeight : 600) << "after key " << i;
    }
}

}  // namespace
