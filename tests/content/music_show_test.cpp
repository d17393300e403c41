// The demo's music as an audience hears it, rendered once through the
// platform's offline output: a hit on every row on which a scene fires an
// event (the rows read from the scenes' own tables), and levels with relief,
// a bass that leaves room, a stereo image and headroom.
// Depends on show_audio, music_analysis, scene_events and GoogleTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "effects/scene_events.h"
#include "tests/content/show_audio.h"
#include "tools/musicgen/music_analysis.h"

namespace {

constexpr int rate = 48000;

// An onset is a rise of at least this much in some band at the row's start
// (see OnsetMeter), and no weaker by more than the margin than the onsets of
// the rows around it that are no event themselves: a hit that the rhythm
// around it does not bury. Where every row around is an event, each has
// only to rise.
constexpr double onsetDb = 5.0;
constexpr double neighbourMarginDb = 3.0;
constexpr int neighbourRows = 4;  // on each side

// The levels of the whole show.
constexpr double leastLoudnessRange = 8.0, mostLoudnessRange = 20.0;  // LU
constexpr double mostLowShare = 0.45, leastLowShare = 0.15;          // of the energy below 120 Hz
constexpr double leastSideToMid = -12.0, mostSideToMid = -3.0;       // dB
constexpr double mostPeak = 0.89;                                    // 1 dB below full scale

class MusicShow : public testing::Test {
protected:
    static void SetUpTestSuite() { show = new ShowAudio(renderShowAudio(MUSIC_FILE, rate)); }
    static void TearDownTestSuite()
    {
        delete show;
        show = nullptr;
    }
    void SetUp() override
    {
        if (!std::filesystem::exists(MUSIC_FILE)) GTEST_SKIP() << MUSIC_FILE << " is not built (data build off)";
        ASSERT_EQ(show->problem, "");
    }
    static ShowAudio* show;
};
ShowAudio* MusicShow::show = nullptr;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

TEST_F(MusicShow, EverySceneEventRowStartsWithAHit)
{
    const music::OnsetMeter meter(show->audio);
    std::map<std::pair<int, int>, double> strength;
    for (const ShowRow& r : show->rows) strength[{r.order, r.row}] = meter.strength(r.frame);
    ASSERT_EQ(strength.size(), size_t(show->orders * show->rowsPerOrder)) << "every row of every order plays once";

    const std::vector<SceneEvent> events = sceneEvents(show->orders, show->rowsPerOrder);
    auto isEvent = [&](int order, int row) {
        return std::any_of(events.begin(), events.end(), [&](const SceneEvent& e) { return e.order == order && e.row == row; });
    };
    int misses = 0;
    for (const SceneEvent& e : events) {
        const double s = strength.at({e.order, e.row});
        std::vector<double> around;
        for (int d = -neighbourRows; d <= neighbourRows; ++d) {
            const auto it = strength.find({e.order, e.row + d});
            if (it != strength.end() && !isEvent(e.order, e.row + d)) around.push_back(it->second);
        }
        const double typical = around.empty() ? 0.0 : median(around);
        const bool hit = s >= onsetDb && s >= typical - neighbourMarginDb;
        misses += hit ? 0 : 1;
        EXPECT_TRUE(hit) << e.order << ":" << e.row << " (" << e.what << "): onset " << s << " dB, rows around it "
                         << typical << " dB";
    }
    std::printf("%zu event rows, %d without a hit\n", events.size(), misses);
}

TEST_F(MusicShow, LevelsHaveReliefRoomWidthAndHeadroom)
{
    const music::MusicLevels levels = music::measureLevels(show->audio);
    const music::LoudnessMeter meter(show->audio);
    std::printf("loudness range %.1f LU, below 120 Hz %.1f%%, side to mid %.1f dB, peak %.2f dBFS\nloudness per order (LUFS):",
                levels.loudnessRange, 100 * levels.lowShare, levels.sideToMid, 20 * std::log10(levels.peak));
    for (size_t i = 0; i < show->rows.size(); ++i) {
        if (show->rows[i].row != 0) continue;
        size_t end = show->audio.left.size();
        for (size_t j = i + 1; j < show->rows.size(); ++j)
            if (show->rows[j].row == 0) {
                end = show->rows[j].frame;
                break;
            }
        std::printf(" %d: %.1f", show->rows[i].order, meter.loudness(show->rows[i].frame, end));
    }
    std::printf("\n");
    EXPECT_GE(levels.loudnessRange, leastLoudnessRange) << "quiet breaks against drops";
    EXPECT_LE(levels.loudnessRange, mostLoudnessRange);
    EXPECT_LE(levels.lowShare, mostLowShare) << "the bass leaves room for the rest";
    EXPECT_GE(levels.lowShare, leastLowShare) << "and is still there";
    EXPECT_GE(levels.sideToMid, leastSideToMid) << "a stereo image";
    EXPECT_LE(levels.sideToMid, mostSideToMid) << "not a hole in the middle";
    EXPECT_LT(levels.peak, mostPeak) << "headroom, no clipping";
}

// The list the music follows holds the rows that the scenes' tables name,
// including the ones the music once missed, and not those the scenes skip.
TEST(SceneEvents, ComeFromTheScenesTables)
{
    const std::vector<SceneEvent> events = sceneEvents(14, 128);
    auto listed = [&](int order, int row) {
        return std::any_of(events.begin(), events.end(), [&](const SceneEvent& e) { return e.order == order && e.row == row; });
    };
    const std::pair<int, int> expected[] = {{0, 101}, {2, 65}, {5, 123}, {9, 113}, {7, 124}, {10, 70}, {3, 120}, {4, 50}};
    for (const auto& [order, row] : expected) EXPECT_TRUE(listed(order, row)) << order << ":" << row;
    // Row 112 of order 9 selects no shot, so its cut never shows; the final
    // image and the hold rows of the title fade rather than strike.
    const std::pair<int, int> absent[] = {{9, 112}, {13, 64}, {0, 30}, {6, 4}};
    for (const auto& [order, row] : absent) EXPECT_FALSE(listed(order, row)) << order << ":" << row;
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), [](const SceneEvent& a, const SceneEvent& b) {
        return a.order != b.order ? a.order < b.order : a.row < b.row;
    }));
    EXPECT_TRUE(std::adjacent_find(events.begin(), events.end(), [](const SceneEvent& a, const SceneEvent& b) {
                    return a.order == b.order && a.row == b.row;
                }) == events.end());
}

}  // namespace
