// How a capture is split into stretches for processes of their own, on the
// generated song: adjacent stretches that cover the run, no more than asked,
// the costly scenes in shorter ones. And how their captures are joined: only
// when every one is whole and follows the one before it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/offline/capture_join.h"
#include "platform/offline/wav_writer.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "platform/stop_signals.h"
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

// --- Joining ------------------------------------------------------------------
// Parts made by hand at 10 frames a second (4410 sample frames each): tiny
// frame files whose pixels say their number, and sound whose samples count
// on from part to part, so that a joined capture shows what went where.

constexpr int JoinFps = 10;
constexpr uint64_t SoundPerFrame = 44100 / JoinFps;

std::string frameFile(uint64_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(frame));
    return name;
}

std::string readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a part holds, and how it departs from a whole one.
struct PartMade {
    uint64_t first, frames;
    int64_t soundShort = 0;  // sample frames fewer than its frames carry (negative: more)
    int64_t missing = -1;    // a frame whose file is not there
    int64_t extra = -1;      // a frame file beyond its frames
};

class JoinTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("brastelwick-join-" + std::to_string(getpid()) + "-" +
                                                        testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "shots");
        settings_.directory = (dir_ / "shots").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The parts in folders of their own; frames the filter drops have no
    // file, as a stretch writes them.
    std::vector<CapturePart> makeParts(const std::vector<PartMade>& made)
    {
        std::vector<CapturePart> parts;
        int16_t sample = 0;
        for (size_t i = 0; i < made.size(); ++i) {
            const PartMade& m = made[i];
            const std::filesystem::path folder = dir_ / ("part" + std::to_string(i));
            std::filesystem::create_directories(folder);
            for (uint64_t f = m.first; f < m.first + m.frames + (m.extra >= 0); ++f) {
                const uint64_t frame = f < m.first + m.frames ? f : static_cast<uint64_t>(m.extra);
                if (static_cast<int64_t>(frame) == m.missing || (settings_.frameFilter && !settings_.frameFilter(frame)))
                    continue;
                std::string error;
                EXPECT_TRUE(writePng((folder / frameFile(frame)).string(), 4, 2, 3,
                                     std::vector<uint8_t>(24, static_cast<uint8_t>(frame)), error))
                    << error;
            }
            const int64_t sound = static_cast<int64_t>(m.frames * SoundPerFrame) - m.soundShort;
            std::vector<int16_t> samples(static_cast<size_t>(sound) * 2);
            for (int16_t& v : samples) v = sample++;
            WavWriter wav;
            std::string error;
            EXPECT_TRUE(wav.open((folder / "audio.wav").string(), 44100, error)) << error;
            wav.write(samples.data(), static_cast<int>(sound));
            EXPECT_TRUE(wav.close(error)) << error;
            parts.push_back({folder.string(), m.first, m.frames});
        }
        return parts;
    }

    std::vector<std::string> shots() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "shots"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
    CaptureSettings settings_;
};

TEST_F(JoinTest, PartsJoinOnlyWhenEachIsWholeAndFollowsTheOneBefore)
{
    const struct {
        const char* what;
        std::vector<PartMade> parts;
        const char* fault;  // in the message; null: they join
    } cases[] = {
        {"parts that follow one another", {{0, 3}, {3, 2}, {5, 4}}, nullptr},
        {"a part that showed no frame", {{0, 3}, {3, 0}, {3, 2}}, nullptr},
        {"the last part's sound ending within its last frame", {{0, 3}, {3, 2, SoundPerFrame - 1}}, nullptr},
        {"a gap between two parts", {{0, 3}, {4, 2}}, "gap"},
        {"two parts that overlap", {{0, 3}, {2, 2}}, "overlap"},
        {"a frame file missing", {{0, 3}, {3, 3, 0, 4}}, "has no"},
        {"a frame file beyond its frames", {{0, 3, 0, -1, 7}, {3, 2}}, "besides"},
        {"a part's sound a sample frame short", {{0, 3, 1}, {3, 2}}, "sample frames"},
        {"a part's sound a sample frame long", {{0, 3}, {3, 2, -1}}, "sample frames"},
        {"the last part's sound short by more than its last frame", {{0, 3}, {3, 2, SoundPerFrame + 1}},
         "sample frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CapturePart> parts = makeParts(c.parts);
        std::string error;
        const bool joined = joinCaptures(parts, settings_, JoinFps, error);
        if (c.fault) {
            EXPECT_FALSE(joined);
            EXPECT_NE(error.find(c.fault), std::string::npos) << error;
            EXPECT_TRUE(shots().empty()) << "nothing is written";
        } else {
            ASSERT_TRUE(joined) << error;
            std::vector<std::string> expected;
            int64_t sound = 0;
            for (const PartMade& m : c.parts) {
                for (uint64_t f = m.first; f < m.first + m.frames; ++f) expected.push_back(frameFile(f));
                sound += static_cast<int64_t>(m.frames * SoundPerFrame) - m.soundShort;
            }
            expected.push_back("audio.wav");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(shots(), expected);
            // Each part's samples follow the last one's: 0, 1, 2, ... throughout.
            const std::string wav = readBytes(dir_ / "shots" / "audio.wav");
            ASSERT_EQ(wav.size(), 44 + static_cast<size_t>(sound) * 4);
            bool counting = true;
            for (int64_t i = 0; i < sound * 2 && counting; ++i) {
                int16_t v;
                std::memcpy(&v, wav.data() + 44 + i * 2, 2);
                counting = v == static_cast<int16_t>(i);
            }
            EXPECT_TRUE(counting) << "the sounds in the parts' order";
        }
        std::filesystem::remove_all(dir_ / "shots");
        std::filesystem::create_directories(dir_ / "shots");
        for (size_t i = 0; i < parts.size(); ++i) std::filesystem::remove_all(parts[i].folder);
    }
}

// With --frames the stretches write only the frames kept: the join expects
// just those, and moves them.
TEST_F(JoinTest, AFilteredCaptureJoinsTheFramesItKeeps)
{
    settings_.frameFilter = [](uint64_t frame) { return frame % 3 == 1; };
    const std::vector<CapturePart> parts = makeParts({{0, 4}, {4, 4}});
    std::string error;
    ASSERT_TRUE(joinCaptures(parts, settings_, JoinFps, error)) << error;
    EXPECT_EQ(shots(), (std::vector<std::string>{"audio.wav", frameFile(1), frameFile(4), frameFile(7)}));
    const std::vector<uint8_t> four = encodePng(4, 2, 3, std::vector<uint8_t>(24, 4));
    EXPECT_EQ(readBytes(dir_ / "shots" / frameFile(4)), std::string(four.begin(), four.end()));

    // A part that wrote a frame the filter drops is not what was asked.
    std::filesystem::remove_all(dir_ / "shots");
    std::filesystem::create_directories(dir_ / "shots");
    const std::vector<CapturePart> more = makeParts({{0, 4}, {4, 4}});
    std::string made;
    ASSERT_TRUE(writePng((std::filesystem::path(more[1].folder) / frameFile(5)).string(), 4, 2, 3,
                         std::vector<uint8_t>(24, 5), made));
    EXPECT_FALSE(joinCaptures(more, settings_, JoinFps, error));
    EXPECT_TRUE(shots().empty());
}

// The frames of a video are fed to the encoder one by one; a stop signal
// noted meanwhile ends the encoding with neither the video nor its
// temporary files left.
TEST_F(JoinTest, AStopSignalDuringTheEncodingLeavesNoVideo)
{
    settings_.directory.clear();
    settings_.videoFile = (dir_ / "v.mp4").string();
    const std::vector<CapturePart> parts = makeParts({{0, 3}, {3, 3}});
    catchStopSignals();
    std::raise(SIGTERM);
    std::string error;
    const bool joined = joinCaptures(parts, settings_, JoinFps, error);
    resetStopSignals();
    EXPECT_FALSE(joined);
    EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().rfind("v.mp4", 0), std::string::npos) << e.path();
}

}  // namespace
