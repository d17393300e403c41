// How a capture is split into stretches for processes of their own, on the
// generated song: adjacent stretches that cover the run, no more than asked,
// the costly scenes in shorter ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/capture_jobs.h"
#include "tests/support/test_song.h"

namespace {

class PlanTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("brastelwick-plan-" + std::to_string(getpid()));
        ASSERT_TRUE(writeDemoSong(song_, dir_.string()));
        module_ = musicLoadSong((dir_ / "data/beq2.it").c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        musicFreeSong(module_);
        std::filesystem::remove_all(dir_);
    }

    // Rows from the start of the song to p.
    int rowsTo(SongPosition p) const { return p.order * song_.rows + p.row; }

    DemoSong song_;
    std::filesystem::path dir_;
    MusicModule* module_ = nullptr;
};

CaptureSettings pngs()
{
    CaptureSettings c;
    c.directory = "shots";
    return c;
}

DemoOptions stretch(SongPosition from, SongPosition until)
{
    DemoOptions o;
    o.hasFrom = true;
    o.from = from;
    o.hasUntil = true;
    o.until = until;
    return o;
}

TEST_F(PlanTest, StretchesFollowOneAnotherAndCoverTheRun)
{
    for (const DemoOptions& whole : {DemoOptions{}, stretch({2, 5}, {9, 17})}) {
        for (int count : {2, 5, 8}) {
            SCOPED_TRACE(testing::Message() << count << " stretches" << (whole.hasFrom ? " of part" : ""));
            const std::vector<Stretch> s = planStretches(module_, whole, count, pngs());
            ASSERT_EQ(s.size(), static_cast<size_t>(count));
            EXPECT_EQ(s.front().hasFrom, whole.hasFrom);
            if (whole.hasFrom) {
                EXPECT_EQ(rowsTo(s.front().from), rowsTo(whole.from));
            }
            EXPECT_EQ(s.back().hasUntil, whole.hasUntil);
            if (whole.hasUntil) {
                EXPECT_EQ(rowsTo(s.back().until), rowsTo(whole.until));
            }
            for (size_t i = 0; i + 1 < s.size(); ++i) {
                ASSERT_TRUE(s[i].hasUntil && s[i + 1].hasFrom) << i;
                EXPECT_EQ(rowsTo(s[i].until), rowsTo(s[i + 1].from)) << i;
                const int from = i > 0 || whole.hasFrom ? rowsTo(s[i].from) : 0;
                EXPECT_LT(from, rowsTo(s[i].until)) << i;
            }
        }
    }
}

TEST_F(PlanTest, ARunOfFewRowsGetsFewerStretches)
{
    DemoOptions whole = stretch({3, 0}, {3, 3});
    const std::vector<Stretch> s = planStretches(module_, whole, 8, pngs());
    ASSERT_EQ(s.size(), 3u);
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(rowsTo(s[i].until) - rowsTo(s[i].from), 1) << i;
    whole.until = {3, 1};
    EXPECT_EQ(planStretches(module_, whole, 8, pngs()).size(), 1u);
    EXPECT_EQ(planStretches(module_, DemoOptions{}, 1, pngs()).size(), 1u);
}

// The greetings (orders 11 on) cost several times what the title costs a
// frame, and every stretch also pays for the show before it.
TEST_F(PlanTest, CostlyScenesGetShorterStretches)
{
    const std::vector<Stretch> s = planStretches(module_, DemoOptions{}, 6, pngs());
    ASSERT_EQ(s.size(), 6u);
    const int first = rowsTo(s[0].until);
    const int last = song_.orders * song_.rows - rowsTo(s.back().from);
    EXPECT_GT(first, last) << "the stretch with the title is the longer";
}

}  // namespace
