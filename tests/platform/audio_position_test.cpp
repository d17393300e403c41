// The audible position: the estimate of the frame being heard from the
// device timing (injected clock), the stamp ring, and a real-time check on
// SDL's dummy audio driver, which consumes audio at the real rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/audio_position.h"
#include "platform/platform.h"
#include "platform/realtime_platform.h"
#include "tests/platform/test_module.h"

namespace {

// HEARD CLOCK TESTS

TEST(PositionStamps, LooksUpTheChunkHoldingAFrame)
{
    PositionStamps stamps;
    stamps.reset(1000, {4, 7});
    EXPECT_EQ(stamps.at(5000), (MusicPosition{4, 7})) << "nothing decoded yet";
    // Chunks of 64 frames; the row changes inside the third.
    stamps.push(1064, {4, 7});
    stamps.push(1128, {4, 7});
    stamps.push(1192, {4, 8});
    stamps.push(1256, {5, 0});
    struct Case {
        uint64_t frame;
        MusicPosition position;
    };
    const Case cases[] = {
        {0, {4, 7}}, {999, {4, 7}}, {1000, {4, 7}}, {1127, {4, 7}}, {1128, {4, 8}},
        {1191, {4, 8}}, {1192, {5, 0}}, {1255, {5, 0}}, {9999, {5, 0}},
    };
    for (const Case& c : cases) {
        const MusicPosition got = stamps.at(c.frame);
        EXPECT_EQ(got, c.position) << "frame " << c.frame << " gave " << got.order << ", " << got.row;
    }
}

TEST(PositionStamps, KeepsTheNewestWhenFull)
{
    PositionStamps stamps;
    stamps.reset(0, {0, 0});
    const int pushed = static_cast<int>(PositionStamps::Capacity) + 10;
    for (int i = 0; i < pushed; ++i) stamps.push(static_cast<uint64_t>(i + 1) * 64, {0, i});
    EXPECT_EQ(stamps.at(64 * 5).row, 10) << "older than the ring: the oldest kept";
    EXPECT_EQ(stamps.at(64 * 20).row, 20);
    EXPECT_EQ(stamps.at(64 * static_cast<uint64_t>(pushed) - 1).row, pushed - 1);
}

// 10 ms rows behind an 8192-frame (186 ms) device buffer: a position read
// from the decoder would run up to 18 rows ahead of what is heard.
TEST(AudiblePosition, LagsTheDecoderByTheDeviceBuffer)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    useRealtimePlatform({.deviceBufferFrames = 8192});
    const bool device = soundInit(44100, 64, 2);
    unsetenv("SDL_AUDIODRIVER");
    if (!device) GTEST_SKIP() << "SDL has no dummy audio driver";
    const TestSong song{3, 200, 250, 1};
    ASSERT_EQ(song.framesPerRow(), 441);
    const std::string path = writeTestModule(song);
    MusicModule* module = musicLoadSong(path.c_str());
    ASSERT_NE(module, nullptr);
    auto linear = [&] { return musicGetOrder(module) * song.rows + musicGetRow(module); };
    ASSERT_TRUE(musicPlaySong(module));

    // Anchor: the moment row 1 is first reported, 10 ms into the sound.
    const uint64_t giveUp = appWallMicros() + 3000000;
    while (linear() == 0 && appWallMicros() < giveUp) appSleep(1);
    const uint64_t anchor = appWallMicros();
    ASSERT_GE(linear(), 1);

    std::vector<double> errors;  // reported minus expected, in rows
    for (int i = 0; i < 15; ++i) {
        appSleep(67);
        const uint64_t before = appWallMicros();
        const int reported = linear();
        const uint64_t after = appWallMicros();
        if (after - before > 3000) continue;  // descheduled mid-reading
        const double expected = 1.0 + static_cast<double>((before + after) / 2 - anchor) / 10000.0;
        errors.push_back(reported - expected);
    }
    musicFreeSong(module);
    soundClose();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());

    ASSERT_GE(errors.size(), 8u);
    std::vector<double> sizes;
    for (double e : errors) sizes.push_back(std::abs(e));
    std::sort(sizes.begin(), sizes.end());
    // Compensated, the error is the driver's drift and scheduling (a row or
    // two); uncompensated its median would be about 9 rows.
    EXPECT_LE(sizes[sizes.size() / 2], 5.0) << "median error in rows";
    EXPECT_LE(sizes.back(), 15.0) << "largest error in rows";
}

}  // namespace
