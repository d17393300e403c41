// The show drawn at another size: the built program on the demo's own data
// captures a few moments of every scene at 800x600 and at 1600x1200; the
// large frame filtered down (a 2 x 2 box) must be the small one but for its
// finer edges, with nothing moved, cut off or missing, and exactly what
// --supersample 2 writes at 800x600. Depends on the
// program, its data set and ffmpeg (to read the PNG files).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

// The moments looked at, as frames of a 2 fps capture: two or three of
// each scene, where its layers (word mark, echo, inset, strip...) show.
struct Moment {
    const char* scene;
    int frame;
};
constexpr Moment Moments[] = {
    {"title", 17},           {"title", 21},           {"metaball tunnel", 46},  {"metaball tunnel", 80},
    {"tunnel flight", 100},  {"tunnel flight", 112},  {"boy's surface", 134},   {"boy's surface", 170},
    {"deadline", 196},       {"deadline", 226},       {"character room", 250},  {"character room", 300},
    {"character room", 314}, {"greetings", 344},      {"greetings", 384},       {"greetings", 410},
};

// Calibrated on the scenes drawn in views of their own, which scaled before
// the layers did (the deadline and the metaball tunnel): at most 0.05% of
// their pixels differ clearly, at edges filtered apart; the rest differ by
// up to 0.4% (lines, the halo's rings). Ten times the calibration: a layer
// drawn at its pixels instead of its units (the word mark, the deadline's
// panels) makes 0.8% to 14%.
constexpr double MostDifferingShare = 0.5;
// Cells of 25 by 25 pixels of the small frame: blank (a single colour, no
// channel spread over FlatSpread) in one frame and drawn on (a channel
// spread past DrawnSpread) in the other is something missing or moved. A
// faint edge that only one frame's filtering keeps is neither.
constexpr int Cell = 25;
constexpr int FlatSpread = 6, DrawnSpread = 48;

std::string readWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    int at(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

Picture readPng(const fs::path& png, int width, int height)
{
    const fs::path raw = png.string() + ".rgb";
    const pid_t ffmpeg = spawnProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", png.string(), "-f", "rawvideo",
                                       "-pix_fmt", "rgb24", raw.string()},
                                      png.parent_path(), png.parent_path() / "ffmpeg.out",
                                      png.parent_path() / "ffmpeg.err");
    Picture p;
    if (waitForProgram(ffmpeg) != 0) return p;
    const std::string bytes = readWhole(raw);
    if (bytes.size() != static_cast<size_t>(width) * height * 3) return p;
    p.width = width, p.height = height;
    p.rgb.assign(bytes.begin(), bytes.end());
    return p;
}

Picture halved(const Picture& large)
{
    Picture p;
    p.width = large.width / 2, p.height = large.height / 2;
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sum = large.at(2 * x, 2 * y, c) + large.at(2 * x + 1, 2 * y, c) +
                                large.at(2 * x, 2 * y + 1, c) + large.at(2 * x + 1, 2 * y + 1, c);
                p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + c] = static_cast<unsigned char>((sum + 2) / 4);
            }
    return p;
}

// The share of pixels, in percent, where a channel differs clearly: by
// more than ClearDifference of 255.
constexpr int ClearDifference = 48;
double differingShare(const Picture& a, const Picture& b)
{
    size_t differing = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c) differs = differs || std::abs(a.rgb[i + c] - b.rgb[i + c]) > ClearDifference;
        differing += differs;
    }
    return 100.0 * static_cast<double>(differing) / static_cast<double>(a.rgb.size() / 3);
}

// The widest spread of a channel over a cell.
int spread(const Picture& p, int cx, int cy)
{
    int widest = 0;
    for (int c = 0; c < 3; ++c) {
        int low = 255, high = 0;
        for (int y = cy * Cell; y < (cy + 1) * Cell; ++y)
            for (int x = cx * Cell; x < (cx + 1) * Cell; ++x) {
                low = std::min(low, p.at(x, y, c));
                high = std::max(high, p.at(x, y, c));
            }
        widest = std::max(widest, high - low);
    }
    return widest;
}

// The cells blank in one picture and drawn on in the other, as "x,y".
std::vector<std::string> blankInOneOnly(const Picture& a, const Picture& b)
{
    std::vector<std::string> cells;
    for (int cy = 0; cy < a.height / Cell; ++cy)
        for (int cx = 0; cx < a.width / Cell; ++cx) {
            const int sa = spread(a, cx, cy), sb = spread(b, cx, cy);
            if ((sa <= FlatSpread && sb >= DrawnSpread) || (sb <= FlatSpread && sa >= DrawnSpread))
                cells.push_back(std::to_string(cx) + "," + std::to_string(cy));
        }
    return cells;
}

class PictureSizeProgramTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        folder_ = fs::temp_directory_path() / ("brastelwick-size-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::string frames;
        for (const Moment& m : Moments) frames += (frames.empty() ? "" : ",") + std::to_string(m.frame);
        const std::vector<std::vector<std::string>> runs = {
            {"800x600", "--size", "800x600"}, {"1600x1200", "--size", "1600x1200"}, {"supersampled", "--supersample", "2"}};
        for (const std::vector<std::string>& run : runs) {
            std::vector<std::string> argv = {BRASTELWICK_PROGRAM, "--data",
                                             fs::path(BRASTELWICK_PROGRAM).parent_path().string(), "--capture", run[0],
                                             "--fps", "2", "--frames", frames};
            argv.insert(argv.end(), run.begin() + 1, run.end());
            status_ += waitForProgram(spawnProgram(argv, folder_, folder_ / (run[0] + ".out"), folder_ / (run[0] + ".err")));
        }
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static fs::path frame(const char* size, int n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", n);
        return folder_ / size / name;
    }

    static inline fs::path folder_;
    static inline int status_ = 0;
};

TEST_F(PictureSizeProgramTest, EveryScenesLargeFrameFilteredDownIsItsSmallFrame)
{
    ASSERT_EQ(status_, 0) << readWhole(folder_ / "1600x1200.err") << readWhole(folder_ / "800x600.err")
                          << readWhole(folder_ / "supersampled.err");
    for (const Moment& m : Moments) {
        SCOPED_TRACE(std::string(m.scene) + ", frame " + std::to_string(m.frame));
        const Picture small = readPng(frame("800x600", m.frame), 800, 600);
        const Picture large = readPng(frame("1600x1200", m.frame), 1600, 1200);
        ASSERT_FALSE(small.rgb.empty());
        ASSERT_FALSE(large.rgb.empty());
        const Picture down = halved(large);
        const double difference = differingShare(small, down);
        if (std::getenv("PICTURE_SIZE_DIFFERENCES")) std::printf("%s %d: %.3f\n", m.scene, m.frame, difference);
        EXPECT_LT(difference, MostDifferingShare);
        EXPECT_EQ(blankInOneOnly(small, down), std::vector<std::string>{});
        // Supersampled twice over is that same large frame, filtered alike.
        EXPECT_EQ(readPng(frame("supersampled", m.frame), 800, 600).rgb, down.rgb);
    }
}

}  // namespace
