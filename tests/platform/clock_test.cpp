// The clocks: the offline backend's virtual clock (frame times, each frame's
// share of the sound, pauses as frames), the real-time clock against the
// wall and the show clock over it (pauses, skipped frames), the real-time
// frame pace, and wrap-safe differences of clock readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/offline/virtual_clock.h"
#include "platform/platform.h"
#include "platform/realtime/frame_pacer.h"
#include "platform/realtime/realtime_platform.h"
#include "platform/realtime/show_clock.h"

namespace {

TEST(VirtualClock, ReadsFrameTimesOverTheRate)
{
    struct Case {
        int fps;
        uint64_t frame;
        uint32_t ms;
    };
    const Case cases[] = {
        {60, 0, 0}, {60, 1, 16}, {60, 2, 33}, {60, 3, 50}, {60, 59, 983}, {60, 60, 1000},
        {60, 216000, 3600000},  // an hour: computed from the index, no drift
        {30, 7, 233}, {25, 7, 280}, {1000, 1234, 1234}, {7, 3, 428},
    };
    for (const Case& c : cases) {
        VirtualClock clock(c.fps);
        for (uint64_t i = 0; i < c.frame; ++i) clock.advance();
        EXPECT_EQ(clock.frame(), c.frame);
        EXPECT_EQ(clock.millis(), c.ms) << c.frame << " frames at " << c.fps;
    }
}

TEST(VirtualClock, FramesShareTheSoundExactly)
{
    for (int fps : {1, 7, 24, 25, 30, 60, 144, 1000}) {
        VirtualClock clock(fps);
        uint64_t total = 0;
        int smallest = 1 << 30, largest = 0;
        for (int frame = 0; frame < fps * 3; ++frame, clock.advance()) {
            const int share = clock.soundFrames(44100);
            total += static_cast<uint64_t>(share);
            smallest = std::min(smallest, share);
            largest = std::max(largest, share);
        }
        EXPECT_EQ(total, 3u * 44100u) << fps << " fps";
        EXPECT_LE(largest - smallest, 1) << fps << " fps";
    }
    VirtualClock at60(60), at1000(1000);
    EXPECT_EQ(at60.soundFrames(44100), 735);
    EXPECT_EQ(at1000.soundFrames(44100), 44);
    for (int i = 0; i < 9; ++i) at1000.advance();
    EXPECT_EQ(at1000.soundFrames(44100), 45);
}

TEST(VirtualClock, PausesLastTheNearestWholeFrames)
{
    struct Case {
        int fps;
        uint32_t ms;
        uint64_t frames;
    };
    const Case cases[] = {{60, 1000, 60}, {60, 100, 6}, {60, 0, 0}, {30, 16, 0}, {30, 17, 1}, {10, 1000, 10},
                          {1000, 7, 7}, {25, 3600000, 90000}};
    for (const Case& c : cases) EXPECT_EQ(VirtualClock(c.fps).framesOfPause(c.ms), c.frames) << c.ms << " ms at " << c.fps;
}

TEST(RealtimeClock, AdvancesWithSleeps)
{
    useRealtimePlatform();
    const uint32_t start = appTime();
    const uint64_t wallStart = appWallMicros();
    appSleep(20);
    EXPECT_GE(appTimeBetween(start, appTime()), 20u);
    EXPECT_GE(appWallMicros() - wallStart, 20000u);
    const uint64_t cpu = appThreadCpuMicros();
    volatile uint64_t sink = 0;
    for (int i = 0; i < 20000000; ++i) sink = sink + static_cast<uint64_t>(i);
    EXPECT_GT(appThreadCpuMicros(), cpu);
}

// At 60 Hz (16666 us): a swap that came back at once is followed by a
// sleep to the end of the refresh; one that waited for the display is not.
// The lead is the median of the frames' start-to-swap times; a pause (the
// loading screen's second) is no frame.
TEST(FramePacer, SleepsOnlyWhereTheSwapDidNotWait)
{
    struct Case {
        uint64_t took;  // from the frame's start to the swap's return
        uint64_t sleep;
    };
    const Case synced[] = {{4000, 12666}, {16500, 0}, {12000, 4666}, {13000, 0}, {30000, 0}, {2000000, 0}};
    FramePacer pacer;
    pacer.start(true, 60, 1000000);
    uint64_t now = 1000000;
    for (const Case& c : synced) {
        EXPECT_EQ(pacer.swapped(now + c.took), c.sleep) << "a frame of " << c.took << " us";
        now += c.took + c.sleep;
        pacer.frameStarts(now);
    }
    EXPECT_EQ(pacer.leadMicros(), 13000u) << "the median of 4000, 16500, 12000, 13000, 30000";

    FramePacer unsynced;
    unsynced.start(false, 60, 0);
    EXPECT_EQ(unsynced.swapped(1000), 0u) << "without vertical sync frames come as fast as they are drawn";
    EXPECT_EQ(unsynced.leadMicros(), 1000u);
    FramePacer unknownRate;
    unknownRate.start(true, 0, 0);
    EXPECT_EQ(unknownRate.swapped(1000), 15666u) << "an unknown refresh counts as 60 Hz";
}

// Every reading in a frame is for the moment the frame is expected on
// screen, a lead (13 ms here) after its start, however far into the drawing
// it is taken; past that moment, for now.
TEST(FramePacer, ReadingsInAFrameAreForTheMomentItIsShown)
{
    FramePacer pacer;
    pacer.start(false, 60, 0);
    uint64_t start = 0;
    for (int k = 0; k < 5; ++k) {
        pacer.swapped(start + 13000);
        start += 16000;
        pacer.frameStarts(start);
    }
    ASSERT_EQ(pacer.leadMicros(), 13000u);
    struct Case {
        uint64_t into;  // the reading this long after the frame's start
        uint64_t until;
    };
    const Case cases[] = {{0, 13000}, {500, 12500}, {9000, 4000}, {13000, 0}, {40000, 0}};
    for (const Case& c : cases) EXPECT_EQ(pacer.untilShownMicros(start + c.into), c.until) << c.into << " us in";
    // The moment meant by the last reading, 40 ms in, holds for a frame
    // started before it.
    pacer.frameStarts(start + 20000);
    EXPECT_EQ(pacer.untilShownMicros(start + 20000), 20000u);
}

// Frames alternating 1 ms and 40 ms from start to swap (a software
// rasteriser finishing each slow frame in the fast one's swap): the lead
// holds between the two instead of flipping to the other one every frame.
TEST(FramePacer, AlternatingFramesDoNotFlipTheLead)
{
    FramePacer pacer;
    pacer.start(false, 60, 0);
    uint64_t now = 0;
    for (int k = 0; k < 40; ++k) {
        now += k % 2 ? 1000 : 40000;
        pacer.swapped(now);
        pacer.frameStarts(now);
        if (k >= 8) {
            EXPECT_EQ(pacer.leadMicros(), 20500u) << "after frame " << k;
        }
    }
}

TEST(ClockDifference, IsWrapSafe)
{
    struct Case {
        uint32_t earlier, later, between;
    };
    const Case cases[] = {
        {0, 0, 0}, {100, 250, 150}, {0xFFFFFFF0u, 0x10u, 0x20u}, {0xFFFFFFFFu, 0, 1}, {5, 4, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(appTimeBetween(c.earlier, c.later), c.between) << c.earlier << " -> " << c.later;
    static_assert(appTimeBetween(0xFFFFFF00u, 0x100u) == 0x200u);
}

// The real-time show clock on a wall clock the test moves: a pause holds it
// still, skipped frames run it on virtual frames without wall time, and
// after either it carries on from where it stood.
uint32_t fakeWall = 0;

TEST(ShowClock, HoldsStillInAPauseAndRunsOnVirtualFramesWhileSkipping)
{
    fakeWall = 0xFFFFF000u;  // wraps on the way
    ShowClock clock([] { return fakeWall; });
    EXPECT_EQ(clock.now(), 0u);
    fakeWall += 500;
    EXPECT_EQ(clock.now(), 500u);

    clock.pause(true);
    fakeWall += 10000;
    EXPECT_EQ(clock.now(), 500u) << "held in the pause";
    clock.pause(false);
    EXPECT_EQ(clock.now(), 500u);
    fakeWall += 20;
    EXPECT_EQ(clock.now(), 520u) << "on from where it stood";

    clock.beginVirtual();
    for (int i = 0; i < 25; ++i) clock.advanceFrame();
    clock.advanceSleep(1000);
    fakeWall += 7;  // skipping takes wall time the show does not see
    EXPECT_EQ(clock.now(), 520u + 25 * 1000 / ShowClock::VirtualFps + 1000);
    clock.endVirtual();
    const uint32_t reached = 520u + 2500 + 1000;
    EXPECT_EQ(clock.now(), reached);
    fakeWall += 30;
    EXPECT_EQ(clock.now(), reached + 30);

    // A pause asked for while skipping holds the clock where the skip ends.
    clock.beginVirtual();
    clock.pause(true);
    clock.advanceFrame();
    clock.endVirtual();
    fakeWall += 400;
    EXPECT_EQ(clock.now(), reached + 30 + 100);
    EXPECT_TRUE(clock.paused());
}

}  // namespace
