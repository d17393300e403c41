// The title and the loading screen drawn by Mesa through the real platform
// layer, GL and DevIL, from stand-in pictures written into a temporary
// folder: pixels of the background, the name and logo at their alphas and
// rectangles, the flash cells, and the loading bar.
// Depends on: effects, shell (loading screen), render, platform, GL, DevIL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "effects/title_effect.h"
#include "platform/offline/offline_platform.h"
#include "platform/platform.h"
#include "render/random.h"
#include "render/renderer.h"
#include "shell/loading_screen.h"
#include "tests/effects/frame_pictures.h"

namespace {

namespace fs = std::filesystem;

constexpr Rgb White{255, 255, 255};

// a over b with alpha a, as the blend (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) gives.
Rgb over(Rgb top, Rgb bottom, double alpha)
{
    auto mix = [alpha](int t, int b) { return int(t * alpha + b * (1 - alpha) + 0.5); };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
}

::testing::AssertionResult near(Rgb seen, Rgb expected, int tolerance = 3)
{
    if (std::abs(seen.r - expected.r) <= tolerance && std::abs(seen.g - expected.g) <= tolerance &&
        std::abs(seen.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "saw (" << seen.r << ", " << seen.g << ", " << seen.b << "), expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// One window and one folder of stand-in pictures for the whole suite.
class RenderedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string error;
        ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
        startImageLibrary();
        oldDir = fs::current_path();
        dir = fs::temp_directory_path() / ("title_render_" + std::to_string(getpid()));
        ASSERT_TRUE(writeStandInPictures(dir.string()));
        fs::current_path(dir);
        ASSERT_TRUE(createAppWindow("Brastelwick", 800, 600, 32, AppFlagOpenGL));
        theRenderer->init(800, 600, 32, 0);
    }
    static void TearDownTestSuite()
    {
        destroyAppWindow();
        fs::current_path(oldDir);
        fs::remove_all(dir);
    }
    void SetUp() override
    {
        ASSERT_TRUE(appRunning) << "no GL window";
        theRenderer->clear();
    }

    static fs::path oldDir, dir;
};
fs::path RenderedTest::oldDir, RenderedTest::dir;

class TitleRenderedTest : public RenderedTest {
protected:
    void SetUp() override
    {
        RenderedTest::SetUp();
        titleRunState = TitleRunState{};
        randomSeed(1);
        title.load();
        title.start();
    }

    Frame frame(float t, int row)
    {
        theRenderer->clear();
        title.setSync(0, row);
        title.render(t);
        return readFrame(800, 600);
    }

    // Only the given cell lit, at the given intensity.
    void lightOnly(int column, int gridRow, float intensity)
    {
        for (FlashCell& c : title.flashGrid) c.intensity = 0;
        title.flashGrid[gridRow * 60 + column].intensity = intensity;
    }

    static Rgb background(int y) { return y < 300 ? standIn::BackgroundTop : standIn::BackgroundBottom; }

    TitleEffect title;
};

}  // namespace

TEST_F(TitleRenderedTest, BackgroundFillsTheWindowUprightWithTheStartCellsWhite)
{
    const Frame f = frame(0.0f, 0);
    // Away from the cells the picture is all there is, top half over bottom.
    // (The outermost rows are left out: linear filtering with repeat wrap
    // mixes in the far edge of the two-tone stand-in there.)
    auto lit = [&](int x, int y) {
        for (const FlashCell& c : title.flashGrid)
            if (c.intensity > 0 && x >= c.x - 1 && x <= c.x + 14 && y >= c.y - 1 && y <= c.y + 16) return true;
        return false;
    };
    int checked = 0;
    for (int y : {6, 150, 290, 310, 450, 593})
        for (int x : {0, 200, 400, 600, 799}) {
            if (lit(x, y)) continue;
            EXPECT_TRUE(near(f.at(x, y), background(y))) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 25);
    // The ten start cells: white on screen, 13 x 15 pixels each.
    int visible = 0;
    for (const FlashCell& c : title.flashGrid) {
        if (c.intensity <= 0 || c.y >= 600) continue;
        ++visible;
        const int x = int(c.x + 0.5f), y = int(c.y);
        EXPECT_TRUE(near(f.at(x + 6, y + 7), White)) << "cell at " << c.x << "," << c.y;
        EXPECT_TRUE(near(f.at(x + 1, y), White));
        EXPECT_TRUE(near(f.at(x + 11, y + 14), White));
    }
    EXPECT_GT(visible, 0) << "no start cell on screen; pick another seed";
}

TEST_F(TitleRenderedTest, NameAndLogoShowInTheirRectanglesAtTheirAlphas)
{
    frame(0.0f, 0);
    lightOnly(30, 10, 0.5f);  // a cell at (400, 150)
    Frame f = frame(2.0f, 10);  // name: 0.2 x 2 s at once
    const Rgb name04 = over(standIn::Name, standIn::BackgroundBottom, 0.4);
    EXPECT_TRUE(near(f.at(300, 484), name04));
    // The name's rectangle: x 100 to 508, y 450 to 517.
    for (auto [x, y, inside] : {std::tuple{100, 450, true}, {508, 517, true}, {99, 484, false}, {509, 484, false},
                                {300, 449, false}, {300, 518, false}})
        EXPECT_TRUE(near(f.at(x, y), inside ? name04 : standIn::BackgroundBottom)) << x << "," << y;
    EXPECT_TRUE(near(f.at(613, 113), standIn::BackgroundTop)) << "no logo before row 20";
    // The cell: 13 x 15 pixels from (400, 150), half white.
    const Rgb cell = over(White, standIn::BackgroundTop, 0.5);
    for (auto [x, y, inside] : {std::tuple{400, 150, true}, {412, 164, true}, {406, 157, true}, {413, 157, false},
                                {406, 165, false}, {399, 157, false}, {406, 149, false}})
        EXPECT_TRUE(near(f.at(x, y), inside ? cell : standIn::BackgroundTop)) << x << "," << y;

    lightOnly(30, 10, 0);
    f = frame(3.0f, 20);  // name 0.6; logo's first frame: 0.2 x 3 s
    EXPECT_TRUE(near(f.at(300, 484), over(standIn::Name, standIn::BackgroundBottom, 0.6)));
    const Rgb logo06 = over(standIn::Logo, standIn::BackgroundTop, 0.6);
    // The logo's rectangle: x 450 to 775, y 100 to 125.
    for (auto [x, y, inside] : {std::tuple{450, 100, true}, {775, 125, true}, {613, 113, true}, {449, 113, false},
                                {776, 113, false}, {613, 99, false}, {613, 126, false}})
        EXPECT_TRUE(near(f.at(x, y), inside ? logo06 : standIn::BackgroundTop)) << x << "," << y;
}

TEST_F(TitleRenderedTest, SeededCellsShowAtTheirIntensity)
{
    frame(0.0f, 0);
    for (FlashCell& c : title.flashGrid) c.intensity = 0;
    const Frame f = frame(0.5f, 120);  // 400 tries
    // Each lit cell was drawn with its seed, then faded by 0.5 s x 0.2.
    int seen = 0;
    for (const FlashCell& c : title.flashGrid) {
        if (c.intensity == 0 || c.y >= 600) continue;  // dark cells keep exactly 0
        const int x = int(c.x + 0.5f) + 6, y = int(c.y) + 7;
        if (x >= 100 && x < 509 && y >= 450 && y < 518) continue;  // under the name
        const double drawn = c.intensity + 0.1;
        EXPECT_TRUE(near(f.at(x, y), over(White, background(y), drawn))) << "cell at " << c.x << "," << c.y;
        ++seen;
    }
    EXPECT_GT(seen, 50);
}

TEST_F(RenderedTest, LoadingScreenShowsItsPictureAndTheBar)
{
    LoadingScreen screen;
    screen.load();
    screen.start();
    const ProgressBarRect track = progressBarTrack(800, 600);
    for (int k = 0; k <= 7; ++k) {
        theRenderer->clear();
        screen.render(0.0f);
        const Frame f = readFrame(800, 600);
        EXPECT_TRUE(near(f.at(10, 10), standIn::Loader, 6));
        EXPECT_TRUE(near(f.at(790, 590), standIn::Loader, 6));
        EXPECT_TRUE(near(f.at(track.x - 2, track.y + 1), standIn::Loader, 6));
        const int length = screen.progressBarLength(track.width);
        EXPECT_EQ(length, (k * track.width * 2 + 7) / 14) << "after " << k << " advances";
        const int y = track.y + track.height / 2;
        const Rgb trackGrey{64, 64, 64};
        EXPECT_TRUE(near(f.at(track.x, y), length > 0 ? White : trackGrey));
        EXPECT_TRUE(near(f.at(track.x + track.width - 1, y), length == track.width ? White : trackGrey));
        if (length > 1) {
            EXPECT_TRUE(near(f.at(track.x + length - 1, y), White));
        }
        if (length < track.width) {
            EXPECT_TRUE(near(f.at(track.x + length, y), trackGrey));
        }
        screen.advance();
    }
}
