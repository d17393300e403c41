// The character room's shots of orders 8 and 9 as the audience sees them:
// the real program captures them from the generated data, and in every shot
// the share of near-black pixels stays under a bound. Before order 10 the
// scene draws only the character's model on black, so this is what the
// models make of its cameras. Which shot a frame belongs to comes from the
// scene's own shot table, the frame's music position from the module.
// Depends on: the built program and data, effects (shot table), DevIL,
// the platform's module inspector, GoogleTest.
#include <IL/il.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "effects/character_room_effect.h"
#include "platform/module_inspector.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int Fps = 10;               // a cut holds one row, 0.12 s: every row gets a frame
constexpr int LoadingFrames = 8;      // the first loading frame and one after each scene's load
constexpr int FirstOrder = 8, LastOrder = 9;

// Luminance below this (of 255) counts as near black: what the eye takes
// for the black around the model.
constexpr int NearBlack = 16;
// No shot of the character on black may be mostly black, and no single
// frame all but black. (With the figure alone, the low orbit averaged 0.95
// with frames at 0.997, the dolly up his right side 0.89, the cuts on rows
// 114 and 124 reached 0.98; with his stage the shots average 0.11 to 0.36.)
constexpr double ShotBound = 0.45;
// The high cuts look over the stage into the dark: on rows 114 and 124
// level at y = 80, over the figure's head (70), where the stage rises only
// behind the figure, and on rows 118 and 127 from behind, down past his
// front; they set the bound for single frames. (Rows 114 and 124: 0.875
// with the stage before its engine and towers, 0.60 with them; rows 118
// and 127: 0.59.)
constexpr double FrameBound = 0.65;
constexpr int HighCutRows[] = {114, 124};

struct Sample {
    int frame, order, row, shot;
    double black = 0;
};

// The frames of orders 8 and 9 in a capture started at order 8, with their
// position and shot. Row 112 of order 9 keeps the shot before it; frames
// next to a change of shot are left out, so that timing by a frame cannot
// put one in the wrong shot.
std::vector<Sample> framesOfTheShots(const std::string& module)
{
    std::ifstream file(module, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ModuleInspector music(bytes);
    // When each row starts, from the start of the first order on.
    struct RowStart {
        double at;
        int order, row;
    };
    std::vector<RowStart> starts;
    const double origin = music.setPosition(FirstOrder, 0);
    for (int order = FirstOrder; order <= LastOrder + 1; ++order) {
        const int rows = order <= LastOrder ? music.patternRows(music.orderPattern(order)) : 1;
        for (int row = 0; row < rows; ++row) starts.push_back({music.setPosition(order, row) - origin, order, row});
    }
    std::vector<Sample> all;
    size_t current = 0;
    // Frames are numbered as in the whole show: frame k of the song's part
    // shows song time k / Fps.
    const int firstFrame = static_cast<int>(std::ceil(origin * Fps - 1e-9));
    for (int k = 0;; ++k) {
        const double at = static_cast<double>(firstFrame + k) / Fps - origin;
        while (current + 1 < starts.size() && starts[current + 1].at <= at) ++current;
        const RowStart& now = starts[current];
        if (now.order > LastOrder) break;
        // A frame right on a row's start may show either row, by how the
        // music's rendering is chunked.
        if (at - now.at < 0.01) continue;
        int shot = characterRoomShotFor(now.order, now.row);
        if (shot < 0 && !all.empty()) shot = all.back().shot;
        all.push_back({LoadingFrames + Fps + firstFrame + k, now.order, now.row, shot});
    }
    std::vector<Sample> kept;
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        if (all[i - 1].shot == all[i].shot && all[i + 1].shot == all[i].shot) kept.push_back(all[i]);
    }
    return kept;
}

// The share of near-black pixels of a captured frame, or -1 when it cannot
// be read.
double nearBlackShare(const fs::path& png)
{
    const ILuint image = ilGenImage();
    ilBindImage(image);
    double share = -1;
    if (ilLoadImage(png.c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        const ILubyte* p = ilGetData();
        const size_t pixels = static_cast<size_t>(ilGetInteger(IL_IMAGE_WIDTH)) * ilGetInteger(IL_IMAGE_HEIGHT);
        size_t black = 0;
        for (size_t i = 0; i < pixels; ++i, p += 3) {
            if (299 * p[0] + 587 * p[1] + 114 * p[2] < 1000 * NearBlack) ++black;
        }
        share = pixels ? static_cast<double>(black) / static_cast<double>(pixels) : -1;
    }
    ilDeleteImage(image);
    return share;
}

TEST(RoomFrames, NoShotOfTheCharacterOnBlackIsMostlyBlack)
{
    if (!DATA_BUILT) GTEST_SKIP() << "the data build is off (BRASTELWICK_DATA=OFF): no models to look at";
    const fs::path root = DATA_ROOT;
    std::vector<Sample> samples = framesOfTheShots((root / "data" / "beq2.it").string());
    ASSERT_FALSE(samples.empty());

    const fs::path out = fs::temp_directory_path() / ("room_frames_" + std::to_string(getpid()));
    fs::remove_all(out);
    std::string frames;
    for (const Sample& s : samples) frames += (frames.empty() ? "" : ",") + std::to_string(s.frame);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path log = out.string() + ".log";
    const int status = waitForProgram(spawnProgram({BRASTELWICK_PROGRAM, "--capture", out.string(), "--fps",
                                                    std::to_string(Fps), "--from", std::to_string(FirstOrder),
                                                    "--until", std::to_string(LastOrder + 1), "--frames", frames},
                                                   root, "/dev/null", log));
    ASSERT_EQ(status, 0) << "see " << log;

    ilInit();
    struct Shot {
        int frames = 0;
        double sum = 0;
        const Sample* worst = nullptr;
    };
    std::map<int, Shot> shots;
    std::vector<int> cutRows;
    for (Sample& s : samples) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", s.frame);
        s.black = nearBlackShare(out / name);
        ASSERT_GE(s.black, 0) << (out / name);
        Shot& shot = shots[s.shot];
        ++shot.frames;
        shot.sum += s.black;
        if (!shot.worst || s.black > shot.worst->black) shot.worst = &s;
        if (s.shot == 6) cutRows.push_back(s.row);
    }
    // Every shot was seen, the high cuts among them.
    for (int shot = 0; shot <= 6; ++shot) EXPECT_GT(shots[shot].frames, 0) << "shot " << shot;
    for (int row : HighCutRows) EXPECT_NE(std::find(cutRows.begin(), cutRows.end(), row), cutRows.end()) << "row " << row;

    for (const auto& [number, shot] : shots) {
        const double mean = shot.sum / shot.frames;
        const Sample& w = *shot.worst;
        std::printf("shot %d: %d frames, near-black %.3f on average, %.3f at worst (%d:%d)\n", number, shot.frames, mean,
                    w.black, w.order, w.row);
        EXPECT_LT(mean, ShotBound) << "shot " << number << " over " << shot.frames << " frames";
        EXPECT_LT(w.black, FrameBound) << "shot " << number << ": frame " << w.frame << " at " << w.order << ":" << w.row;
    }
    fs::remove_all(out);
    fs::remove(log);
}

}  // namespace
