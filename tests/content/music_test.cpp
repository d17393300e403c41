// Tests of the demo's music: the generated data/beq2.it is loaded with
// the platform's module inspector and checked for its shape and tempo, for
// playing every order in sequence and looping back to the first, for
// headroom, for a silent end before the loop and for drum hits on the accent
// rows; the generator must give the same bytes every time. Depends on
// musiccompose, module_inspector and GoogleTest.
#include "tools/itwriter/it_writer.h"
#include "tools/musicgen/composition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/module_inspector.h"

namespace {

constexpr int rate = 48000;

std::vector<uint8_t> musicFile() {
    std::ifstream in(MUSIC_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MusicFile : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = musicFile();
        if (bytes.empty()) GTEST_SKIP() << MUSIC_FILE << " is not built (data build off)";
        mod = std::make_unique<ModuleInspector>(bytes);
        ASSERT_TRUE(mod->ok()) << mod->problem();
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<ModuleInspector> mod;
};

TEST_F(MusicFile, HasFourteenOrdersOf128RowsAtTheDemoTempo) {
    ASSERT_EQ(mod->orders(), music::songOrders);
    int totalRows = 0;
    for (int order = 0; order < music::songOrders; ++order) {
        const int pattern = mod->orderPattern(order);
        ASSERT_GE(pattern, 0);
        ASSERT_LT(pattern, mod->patterns());
        EXPECT_EQ(mod->patternRows(pattern), 128) << "order " << order;
        totalRows += mod->patternRows(pattern);
    }
    EXPECT_EQ(mod->speed(), 6);
    EXPECT_EQ(mod->tempo(), 128);
    const double rowsPerSecond = totalRows / mod->durationSeconds();
    EXPECT_GT(rowsPerSecond, 8.3);
    EXPECT_LT(rowsPerSecond, 8.7);
}

TEST_F(MusicFile, PlaysEveryOrderAndRowInSequenceThenLoopsToTheStart) {
    mod->setRepeatCount(-1);
    std::vector<int> orders;
    std::vector<std::vector<bool>> rowsSeen(music::songOrders, std::vector<bool>(128, false));
    std::vector<float> buffer(2 * 240);  // 5 ms, shorter than a row
    const double songSeconds = mod->durationSeconds();
    for (double t = 0; t < songSeconds + 3.0; t += 0.005) {
        const int order = mod->order(), row = mod->row();
        if (orders.empty() || orders.back() != order) orders.push_back(order);
        if (order >= 0 && order < music::songOrders && row >= 0 && row < 128 && orders.size() <= size_t(music::songOrders)) {
            rowsSeen[size_t(order)][size_t(row)] = true;
        }
        ASSERT_EQ(mod->readStereo(rate, 240, buffer.data()), 240u) << "playback stopped at " << t << " s";
    }
    std::vector<int> expected;
    for (int o = 0; o < music::songOrders; ++o) expected.push_back(o);
    expected.push_back(0);
    EXPECT_EQ(orders, expected);
    for (int o = 0; o < music::songOrders; ++o) {
        EXPECT_EQ(std::count(rowsSeen[size_t(o)].begin(), rowsSeen[size_t(o)].end(), true), 128) << "order " << o;
    }
}

TEST_F(MusicFile, KeepsHeadroomAndFadesOutBeforeTheLoop) {
    std::vector<float> song;
    std::vector<float> buffer(2 * 4800);
    for (;;) {
        const size_t got = mod->readStereo(rate, 4800, buffer.data());
        if (got == 0) break;
        song.insert(song.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(2 * got));
    }
    ASSERT_GT(song.size(), size_t(2 * rate * 200));
    float peak = 0;
    for (float v : song) peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 0.89f);  // at least 1 dB below full scale
    EXPECT_GT(peak, 0.3f);   // and not needlessly quiet
    // The last half second, just before the song starts over, is silent.
    double tail = 0;
    const size_t tailSamples = size_t(rate);  // stereo: half a second
    for (size_t i = song.size() - tailSamples; i < song.size(); ++i) tail += double(song[i]) * song[i];
    EXPECT_LT(std::sqrt(tail / double(tailSamples)), 1e-3);
}

// Snare and clap alone: every accent row of the drum orders starts a hit,
// and no other row of their first 48 rows does (later rows hold rolls).
TEST_F(MusicFile, SnareAndClapHitOnTheAccentRows) {
    mod->soloChannels({music::accentChannels.begin(), music::accentChannels.end()});
    // After a seek nothing from earlier rows sounds, so the first 20 ms show
    // only what the row itself strikes.
    auto hitEnergy = [&](int order, int row) {
        mod->setPosition(order, row);
        std::vector<float> buffer(2 * 960);
        mod->readStereo(rate, 960, buffer.data());
        double sum = 0;
        for (float v : buffer) sum += double(v) * v;
        return std::sqrt(sum / double(buffer.size()));
    };
    // Orders with drums, and where their steady beat ends (rolls, cuts and
    // the final chord come after).
    struct DrumOrder {
        int order, endRow;
    };
    constexpr DrumOrder drumOrders[] = {{1, 112}, {2, 112}, {3, 112}, {4, 112}, {5, 112}, {7, 112},
                                        {8, 112}, {9, 112}, {10, 112}, {11, 112}, {12, 112}, {13, 64}};
    for (const auto [order, endRow] : drumOrders) {
        for (int row = 0; row < endRow; ++row) {
            const bool accent = std::find(music::accentRows.begin(), music::accentRows.end(), row % 64) != music::accentRows.end();
            if (!accent && row >= 48) continue;
            const double energy = hitEnergy(order, row);
            if (accent) {
                EXPECT_GT(energy, 0.01) << "order " << order << " row " << row;
            } else {
                EXPECT_LT(energy, 1e-4) << "order " << order << " row " << row;
            }
        }
    }
}

TEST(MusicGenerator, ComposesTheSameBytesEveryTime) {
    const std::vector<uint8_t> first = it::writeModule(music::composeSong());
    const std::vector<uint8_t> second = it::writeModule(music::composeSong());
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);
    EXPECT_EQ(it::moduleProblem(music::composeSong()), "");
    const std::vector<uint8_t> built = musicFile();
    if (!built.empty()) {
        EXPECT_TRUE(built == first) << MUSIC_FILE << " differs from a fresh composition";
    }
}

}  // namespace
