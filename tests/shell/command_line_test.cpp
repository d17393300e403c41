// The command line and the benchmark report's statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/bench_report.h"
#include "shell/command_line.h"

namespace {

bool parse(std::vector<const char*> args, CommandLine& cl, std::string& error)
{
    args.insert(args.begin(), "brastelwick");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), cl, error);
}

TEST(CommandLine, NoArgumentsMeanTheDemoAsDesigned)
{
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse({}, cl, error));
    EXPECT_FALSE(cl.window);
    EXPECT_FALSE(cl.bench);
    EXPECT_FALSE(cl.hasFrom);
    EXPECT_FALSE(cl.hasUntil);
    EXPECT_TRUE(cl.captureDir.empty());
    EXPECT_EQ(cl.fps, 60);
}

TEST(CommandLine, ReadsEveryOption)
{
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse({"--window", "--capture", "out", "--fps", "30", "--from", "4", "--until", "6:32", "--frames",
                       "0,10-12", "--video", "demo.mp4"},
                      cl, error))
        << error;
    EXPECT_TRUE(cl.window);
    EXPECT_EQ(cl.captureDir, "out");
    EXPECT_EQ(cl.videoPath, "demo.mp4");
    EXPECT_EQ(cl.fps, 30);
    EXPECT_TRUE(cl.hasFrom);
    EXPECT_EQ(cl.from.order, 4);
    EXPECT_EQ(cl.from.row, 0);
    EXPECT_TRUE(cl.hasUntil);
    EXPECT_EQ(cl.until.order, 6);
    EXPECT_EQ(cl.until.row, 32);
    ASSERT_EQ(cl.frames.size(), 2u);
    EXPECT_EQ(cl.frames[1].first, 10u);
    EXPECT_EQ(cl.frames[1].last, 12u);
}

TEST(CommandLine, RefusesWhatItCannotUse)
{
    const std::vector<std::vector<const char*>> bad = {
        {"--fullscreen"},                 // unknown
        {"--fps", "0"},                   // no frames at all
        {"--fps", "-5"},
        {"--fps", "sixty"},
        {"--capture"},                    // missing value
        {"--capture", ""},
        {"--from", "4:"},
        {"--from", ":4"},
        {"--from", "4:300"},              // no such row in any pattern
        {"--until", "x"},
        {"--frames", "5-2", "--capture", "d"},
        {"--frames", "1,,2", "--capture", "d"},
        {"--frames", "1"},                // nothing to write them to
        {"--bench", "--capture", "d"},    // the benchmark writes nothing
    };
    for (const auto& args : bad) {
        CommandLine cl;
        std::string error;
        std::string joined;
        for (const char* a : args) joined += std::string(a) + " ";
        EXPECT_FALSE(parse(args, cl, error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

TEST(FrameList, ParsesSinglesAndRanges)
{
    std::vector<FrameRange> ranges;
    ASSERT_TRUE(parseFrameList("0,10,100-120", ranges));
    auto listed = [&](uint64_t frame) {
        for (const FrameRange& r : ranges)
            if (frame >= r.first && frame <= r.last) return true;
        return false;
    };
    for (uint64_t in : {0, 10, 100, 110, 120}) EXPECT_TRUE(listed(in)) << in;
    for (uint64_t out : {1, 9, 11, 99, 121, 100000}) EXPECT_FALSE(listed(out)) << out;
    for (const char* bad : {"", "a", "5-3", "1,,2", "-4", "3-", "1-2-3", "7,", " 7", "99999999999999999999"}) {
        std::vector<FrameRange> kept = {{4, 5}};
        EXPECT_FALSE(parseFrameList(bad, kept)) << bad;
        ASSERT_EQ(kept.size(), 1u) << "a refused list leaves the old one: " << bad;
    }
}

TEST(BenchReport, PercentilesByNearestRank)
{
    std::vector<uint32_t> v;
    for (uint32_t i = 100; i >= 1; --i) v.push_back(i);
    EXPECT_EQ(percentile(v, 0.5), 50u);
    EXPECT_EQ(percentile(v, 0.99), 99u);
    EXPECT_EQ(percentile(v, 1.0), 100u);
    EXPECT_EQ(percentile({7}, 0.99), 7u);
    EXPECT_EQ(percentile({}, 0.5), 0u);
}

}  // namespace
