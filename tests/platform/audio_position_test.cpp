// The audible position: the estimate of the frame being heard from what the
// output tells (injected times), the wall pacing of clockless outputs, the
// stamp ring, and a real-time check on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/realtime/audio_position.h"
#include "platform/realtime/device_music.h"
#include "platform/realtime/realtime_platform.h"
#include "platform/realtime/wall_pacing.h"
#include "tests/support/test_song.h"

namespace {

constexpr int Rate = 44100;
constexpr uint64_t BufferMicros = 1024 * 1000000ull / Rate;  // 23219 us

// Callbacks every buffer from t = 1 s, each delivering 1024 frames with the
// newest 2048 still queued; the frame heard at t is then (t - 1 s) * rate.
// A callback the scheduler delays says the frame is older than it is.
TEST(AudibleClock, FollowsTheCallbacksAndIgnoresLateOnes)
{
    AudibleClock clock;
    clock.reset(Rate);
    EXPECT_EQ(clock.heardAt(5000000), 0.0) << "nothing heard before the first callback";
    auto expected = [](uint64_t t) { return (static_cast<double>(t) - 1e6) * Rate * 1e-6; };
    uint64_t end = 2048;
    for (int k = 0; k < 12; ++k, end += 1024) {
        const uint64_t on = 1000000 + static_cast<uint64_t>(k) * BufferMicros;
        const uint64_t late = k == 6 ? 9000 : 0;  // one callback 9 ms late
        clock.delivered(end, on + late, 2048);
    }
    struct Case {
        uint64_t t;
        double heard;
    };
    const uint64_t last = 1000000 + 11 * BufferMicros;
    const Case cases[] = {
        {last, expected(last)},
        {last + 10000, expected(last + 10000)},  // between callbacks: on with the clock
        {last + 5 * BufferMicros, static_cast<double>(end - 1024)},  // a stalled output: held at what it has
    };
    for (const Case& c : cases) EXPECT_NEAR(clock.heardAt(c.t), c.heard, 2.0) << "at " << c.t;
    EXPECT_EQ(clock.deliveredFrames(), end - 1024);
}

// A server's reports outrank the callbacks' guess and scatter both ways: the
// median holds. An exact schedule outranks both. The estimate never goes
// back, whatever the evidence says.
TEST(AudibleClock, PrefersReportsThenTheScheduleAndNeverGoesBack)
{
    AudibleClock clock;
    clock.reset(Rate);
    for (int k = 0; k < 20; ++k)
        clock.delivered(4096 + 1024 * static_cast<uint64_t>(k), 1000000 + k * BufferMicros, 2048);
    const uint64_t t = 1000000 + 19 * BufferMicros;
    const double guessed = clock.heardAt(t);
    // The server says 441 frames (10 ms) less is heard than the guess; one
    // report is far off.
    const double offsets[] = {-441, -440, -442, +900, -441};
    for (int i = 0; i < 5; ++i)
        clock.reported(guessed + offsets[i] + 44.1 * (i - 4), t - static_cast<uint64_t>((4 - i) * 1000));
    EXPECT_NEAR(clock.heardAt(t + 20000), guessed + 882 - 441, 2.0) << "the median report, run on 20 ms";
    const double before = clock.heardAt(t + 30000);
    clock.scheduled(1000, t + 30000);  // far behind: the schedule rules, but the estimate holds
    EXPECT_DOUBLE_EQ(clock.heardAt(t + 30000), before);
    EXPECT_DOUBLE_EQ(clock.heardAt(t + 29000), before) << "a reading for an earlier time";
    clock.scheduled(static_cast<uint64_t>(before) + 441, t + 40000);
    EXPECT_NEAR(clock.heardAt(t + 50000), before + 882, 1.0);
    EXPECT_EQ(clock.heardAt(t + 500000), static_cast<double>(clock.deliveredFrames())) << "never past what it has";
}

// A reading for a moment ahead (the frame being drawn on screen later) runs
// on past what the output has been given so far: it will be given more by
// then. Only what is estimated for now is bounded by the frames delivered.
TEST(AudibleClock, ReadsAheadPastWhatIsDeliveredByTheLead)
{
    AudibleClock clock;
    clock.reset(Rate);
    for (int k = 0; k < 10; ++k)
        clock.delivered(2048 + 2048 * static_cast<uint64_t>(k), 1000000 + 2 * k * BufferMicros, 2048);
    const uint64_t t = 1000000 + 18 * BufferMicros;  // the last callback
    const double now = clock.heardAt(t, t);
    ASSERT_NEAR(now, clock.deliveredFrames() - 2048.0, 2.0);
    struct Case {
        uint64_t lead, stall;  // read ahead by lead, stall after the last callback
        double heard;          // frames past what is heard at t
    };
    const Case cases[] = {
        {40000, 0, 1764},                 // within what was delivered
        {80000, 0, 3528},                 // past it: 2048 frames are delivered ahead
        {80000, 30000, 1323 + 3528},      // later between callbacks
        {100000, 100000, 2048 + 4410},    // stalled: bounded now, then on by the lead
    };
    for (const Case& c : cases)
        EXPECT_NEAR(clock.heardAt(t + c.stall + c.lead, t + c.stall), now + c.heard, 2.0)
            << "lead " << c.lead << " after " << c.stall;
}

// Chunks of 100 frames from frame 1000, each stamped with the position
// after it; music decoded ahead and thrown away (a jump) leaves the chunk
// it began in cut short, and what comes after is stamped afresh.
TEST(PositionStamps, FindTheChunkOfAFrameAndForgetWhatWasThrownAway)
{
    PositionStamps stamps;
    stamps.reset(1000, {0, 0});
    for (int k = 1; k <= 6; ++k) stamps.push(1000 + 100 * static_cast<uint64_t>(k), {0, k});
    struct Case {
        uint64_t frame;
        int row;
    };
    const Case before[] = {{0, 0}, {999, 0}, {1000, 1}, {1099, 1}, {1100, 2}, {1599, 6}, {5000, 6}};
    for (const Case& c : before) EXPECT_EQ(stamps.at(c.frame).row, c.row) << "frame " << c.frame;

    stamps.cut(1250);  // within the third chunk
    stamps.push(1300, {4, 0});
    stamps.push(1400, {4, 1});
    const Case after[] = {{1150, 2}, {1200, 3}, {1249, 3}, {1250, 0}, {1299, 0}, {1300, 1}, {1450, 1}};
    for (const Case& c : after) EXPECT_EQ(stamps.at(c.frame), (MusicPosition{c.frame >= 1250 ? 4 : 0, c.row}))
        << "frame " << c.frame;
    stamps.cut(1400);  // at a chunk's end: nothing to cut
    EXPECT_EQ(stamps.at(1399), (MusicPosition{4, 1}));
}

// A driver that sleeps 2.7% longer than each buffer: the pacing skips the
// music it runs behind, so song time keeps to the wall; one that comes back
// early waits, and one back after a long stop starts over.
TEST(WallPacing, KeepsTheMusicToTheWallClock)
{
    WallPacing pacing;
    uint64_t now = 1000000, handed = 0;
    for (int k = 0; k < 1000; ++k) {
        const WallPacing::Step step = pacing.next(now, Rate, 1024);
        EXPECT_EQ(step.waitMicros, 0u);
        handed += step.skipFrames + 1024;
        now += BufferMicros * 1027 / 1000;
    }
    const double wallFrames = (now - 1000000) * Rate * 1e-6;
    EXPECT_NEAR(static_cast<double>(handed), wallFrames, 1024 + 64) << "song frames against wall frames";

    struct Case {
        uint64_t at;  // micros
        uint64_t wait, skip;
    };
    WallPacing fresh;
    fresh.next(0, Rate, 1024);  // the next buffer is due at 23220 us
    const Case cases[] = {
        {10000, 23220 - WallPacing::AheadMicros - 10000, 0},  // early: waits for its time, less the margin
        {45000, 0, 0},               // due at 46440: within the margin
        {79660, 0, 441},             // due at 69660: 10 ms of music did not play
        {79660 + 60000000, 0, 0},    // back after a minute: starts over, skips nothing
    };
    for (const Case& c : cases) {
        const WallPacing::Step step = fresh.next(c.at, Rate, 1024);
        EXPECT_NEAR(static_cast<double>(step.waitMicros), static_cast<double>(c.wait), 1.0) << "at " << c.at;
        EXPECT_NEAR(static_cast<double>(step.skipFrames), static_cast<double>(c.skip), 1.0) << "at " << c.at;
    }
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
    auto linear = [&] {
        const MusicReading music = musicRead(module);
        return music.order * song.rows + music.row;
    };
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

// 10 ms rows on the dummy driver: the position for a moment 90 ms ahead,
// past what the device has been given (up to one 46 ms buffer), is already
// decoded, so it is the one read when that moment comes, rather than held
// at the newest delivered (four to nine rows short).
TEST(AudiblePosition, TheMomentAFrameIsShownIsDecodedWhenItIsDrawn)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    DeviceMusic music(appWallMicros, 2048);
    const bool device = music.open(Rate);
    unsetenv("SDL_AUDIODRIVER");
    if (!device) GTEST_SKIP() << "SDL has no dummy audio driver";
    const TestSong song{3, 200, 250, 1};
    const std::string path = writeTestModule(song);
    MusicModule* module = musicLoadSong(path.c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(music.play(*module));
    auto linear = [&](MusicPosition p) { return p.order * song.rows + p.row; };
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> errors;  // rows read ahead short of those read then
    for (int i = 0; i < 10; ++i) {
        const uint64_t drawn = appWallMicros();
        const int ahead = linear(music.position(*module, drawn, 90000));
        std::this_thread::sleep_for(std::chrono::milliseconds(90 + 7 * i));
        const uint64_t shown = appWallMicros();
        const int then = linear(music.position(*module, shown, 0));
        errors.push_back(then - ahead - static_cast<double>(shown - drawn - 90000) / 10000.0);
    }
    music.close();
    destroyMusicModule(module);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    std::sort(errors.begin(), errors.end());
    EXPECT_LE(std::abs(errors[errors.size() / 2]), 1.5) << "rows, median";
}

}  // namespace
