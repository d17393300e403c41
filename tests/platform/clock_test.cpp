// The virtual clock (frame index over the frame rate, sleeps on top) and
// wrap-safe differences of clock readings.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/app_clock.h"

namespace {

class VirtualClock : public testing::Test {
protected:
    void TearDown() override { appUseRealClock(); }
};

TEST_F(VirtualClock, ReadsFrameTimesOverTheRate)
{
    struct Case {
        double fps;
        uint64_t frame;
        uint32_t ms;
    };
    const Case cases[] = {
        {60, 0, 0}, {60, 1, 16}, {60, 2, 33}, {60, 3, 50}, {60, 59, 983}, {60, 60, 1000},
        {60, 216000, 3600000},  // an hour: computed from the index, no drift
        {30, 7, 233}, {25, 7, 280}, {1000, 1234, 1234},
        {59.94, 1, 16}, {12.5, 3, 240},
    };
    for (const Case& c : cases) {
        appUseVirtualClock(c.fps);
        EXPECT_TRUE(appClockIsVirtual());
        for (uint64_t i = 0; i < c.frame; ++i) appAdvanceFrame();
        EXPECT_EQ(appFrameIndex(), c.frame);
        EXPECT_EQ(appTime(), c.ms) << c.frame << " frames at " << c.fps;
    }
}

TEST_F(VirtualClock, SleepsAdvanceWithoutWaiting)
{
    appUseVirtualClock(60);
    const uint64_t wallBefore = appWallMicros();
    appSleep(1000);
    EXPECT_EQ(appTime(), 1000u);
    EXPECT_EQ(appFrameIndex(), 0u) << "a sleep is not a frame";
    appAdvanceFrame();
    appAdvanceFrame();
    EXPECT_EQ(appTime(), 1033u);
    appSleep(7);
    appAdvanceFrame();
    EXPECT_EQ(appTime(), 1057u);  // 3 frames = 50 ms, plus 1007 ms of sleeps
    appSleep(3600000);
    EXPECT_LT(appWallMicros() - wallBefore, 500000u) << "an hour's sleep took real time";
    appUseVirtualClock(60);
    EXPECT_EQ(appTime(), 0u) << "a new virtual clock starts from zero";
}

TEST(RealClock, AdvancesWithSleeps)
{
    appUseRealClock();
    EXPECT_FALSE(appClockIsVirtual());
    const uint32_t start = appTime();
    appSleep(20);
    EXPECT_GE(appTimeBetween(start, appTime()), 20u);
    const uint64_t cpu = appThreadCpuMicros();
    volatile uint64_t sink = 0;
    for (int i = 0; i < 20000000; ++i) sink = sink + static_cast<uint64_t>(i);
    EXPECT_GT(appThreadCpuMicros(), cpu);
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

}  // namespace
