// Tests of the Impulse Tracker writer: every module it writes is loaded back
// through the platform's module inspector and checked for layout, pattern
// contents, sample playback and song looping. Depends on itwriter,
// module_inspector and GoogleTest.
#include "tools/itwriter/it_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>

#include "platform/module_inspector.h"

namespace {

// Frames per second for the renders below, so the sample windows in the tests read as time: 2400
// is 50 ms, 21600 is 450 ms.
constexpr int renderRate = 48000;

// Played at C-5, the result sounds at c5Speed / period Hz. The sine starts at phase zero and peaks
// at half scale, about 16384 in 16 bits and 64 in 8. Only the vector that matches the depth is
// filled; the other stays empty.
it::Sample sineSample(bool sixteenBit, int period, int length, int c5Speed = 44100) {
    it::Sample s;
    s.name = "sine";
    s.c5Speed = c5Speed;
    s.sixteenBit = sixteenBit;
    for (int i = 0; i < length; ++i) {
        const double v = std::sin(2.0 * std::numbers::pi * i / period) * 0.5;
        if (sixteenBit) {
            s.pcm16.push_back(static_cast<int16_t>(std::lround(v * 32767)));
        } else {
            s.pcm8.push_back(static_cast<int8_t>(std::lround(v * 127)));
        }
    }
    return s;
}

// One pattern, one order, one note on the first row.
it::Module oneNote(const it::Sample& sample, uint8_t note = it::note(5, 0)) {
    it::Module m;
    m.samples.push_back(sample);
    it::Pattern p(64, 1);
    // Instrument numbers count from 1, so 1 is the sample pushed above; 64 is the highest volume
    // the writer accepts, and command 0 means no effect.
    p.at(0, 0) = {note, 1, 64, 0, 0};
    m.patterns.push_back(p);
    m.orders = {0};
    return m;
}

// The check is non-fatal, so a module that failed to load is still handed back and the caller's
// own expectations run on it.
std::unique_ptr<ModuleInspector> load(const it::Module& m) {
    const std::vector<uint8_t> bytes = it::writeModule(m);
    auto mod = std::make_unique<ModuleInspector>(bytes);
    EXPECT_TRUE(mod->ok()) << mod->problem();
    return mod;
}

// Keeps asking because one read may deliver fewer frames than requested. A read of 0 ends the
// loop, and the buffer is then cut to what arrived, so the result can be shorter than the time
// asked for.
std::vector<float> renderMono(ModuleInspector& mod, double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * renderRate));
    size_t done = 0;
    while (done < out.size()) {
        const size_t got = mod.readMono(renderRate, out.size() - done, out.data() + done);
        if (got == 0) break;
        done += got;
    }
    out.resize(done);
    return out;
}

// The sum is divided by the full window width even when v ends inside it, so missing frames count
// as silence. An empty window gives 0.
double rms(const std::vector<float>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < v.size(); ++i) sum += double(v[i]) * v[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Frequency from rising zero crossings over a steady stretch.
double frequency(const std::vector<float>& v, size_t from, size_t to) {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to && i < v.size(); ++i) {
        // Strictly negative before and zero or more after, so a sample that lands exactly on zero
        // is counted once.
        if (v[i - 1] < 0 && v[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    // N crossings span N - 1 periods. At 441 Hz the window 2400 to 21600 lasts 0.4 s and holds
    // about 176 crossings, hence 175 periods between first and last. Fewer than two crossings give
    // 0, which fails a comparison with a real pitch.
    return crossings > 1 ? double(crossings - 1) * renderRate / double(last - first) : 0.0;
}

// Values in orders index patternRows, and the channel count applies to each pattern of the case.
struct LayoutCase {
    const char* label;
    std::vector<uint8_t> orders;
    std::vector<int> patternRows;
    int channels;
    int samples;
    int speed;
    int tempo;
};

TEST(ItWriter, LayoutMatchesWhatLibopenmptReads) {
    const LayoutCase cases[] = {
        {"minimal", {0}, {64}, 1, 1, 6, 125},
        {"demo-like", {0, 1, 1, 2, 0}, {128, 128, 128}, 12, 9, 6, 128},
        {"short rows, fast", {1, 0}, {32, 200}, 64, 3, 3, 200},
        {"repeated pattern", {0, 0, 0}, {96}, 4, 2, 8, 90},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.label);
        it::Module m;
        m.initialSpeed = c.speed;
        m.initialTempo = c.tempo;
        m.orders = c.orders;
        for (int rows : c.patternRows) {
            it::Pattern p(rows, c.channels);
            // The note sits in the last channel, so the highest channel holds data and the channel
            // count read back has to reach it.
            p.at(0, c.channels - 1) = {it::note(4, 7), 1, 32, 0, 0};
            m.patterns.push_back(p);
        }
        // Even samples are 16-bit and odd ones 8-bit, so a case with two or more samples mixes
        // both depths in one file.
        for (int s = 0; s < c.samples; ++s) m.samples.push_back(sineSample(s % 2 == 0, 64, 1000));
        ASSERT_EQ(it::moduleProblem(m), "");
        auto mod = load(m);
        EXPECT_EQ(mod->orders(), int(c.orders.size()));
        EXPECT_EQ(mod->patterns(), int(c.patternRows.size()));
        EXPECT_EQ(mod->channels(), c.channels);
        EXPECT_EQ(mod->samples(), c.samples);
        EXPECT_EQ(mod->speed(), c.speed);
        EXPECT_EQ(mod->tempo(), c.tempo);
        int totalRows = 0;
        for (size_t i = 0; i < c.patternRows.size(); ++i) {
            EXPECT_EQ(mod->patternRows(int(i)), c.patternRows[i]);
        }
        for (size_t o = 0; o < c.orders.size(); ++o) {
            EXPECT_EQ(mod->orderPattern(int(o)), c.orders[o]);
            // Rows are added per order, not per pattern, so repeats count again: the demo-like
            // case plays 5 orders of 128 rows, 640 in total.
            totalRows += c.patternRows[c.orders[o]];
        }
        // Tempo gives 2 * tempo / 5 ticks per second and speed is the ticks per row. At tempo 128
        // and speed 6 that is 8.53 rows per second, so 640 rows last 75 s.
        const double rowsPerSecond = 2.0 * c.tempo / (5.0 * c.speed);
        // libopenmpt rounds each tick to whole samples.
        EXPECT_NEAR(mod->durationSeconds(), totalRows / rowsPerSecond, totalRows / rowsPerSecond * 1e-3);
    }
}

TEST(ItWriter, PatternCellsSurviveThePacking) {
    // Runs of equal values exercise the "same as last" mask bits, changes in
    // between exercise the explicit ones.
    it::Module m;
    for (int s = 0; s < 5; ++s) m.samples.push_back(sineSample(true, 50, 200));
    it::Pattern p(128, 9);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        // A linear congruential generator with a fixed seed, so a failure repeats exactly. The
        // unsigned product wraps by design, and the upper 16 bits are used because the low bits of
        // such a generator cycle quickly. The result lies in 0 to n - 1. Adding or removing a call
        // changes the cells that follow.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (auto& cell : p.cells) {
        // About a third of the cells stay at their defaults, which leaves gaps the reader must
        // restore as empty.
        if (next(3) == 0) continue;
        const uint32_t kind = next(10);
        // Half of the draws (kind 5 to 9) give the same C-5 to build runs; kinds 2 to 4 give a
        // note from 1 to 120, the full range the writer accepts.
        cell.note = kind == 0 ? it::NoteOff : kind == 1 ? it::NoteCut : kind < 5 ? uint8_t(1 + next(120)) : it::note(5, 0);
        if (next(2)) cell.instrument = uint8_t(1 + next(2));
        if (next(2)) cell.volume = next(2) ? 64 : uint8_t(next(65));
        if (next(2)) {
            constexpr char letters[] = "ACDHJT";
            cell.command = it::command(letters[next(6)]);
            cell.param = next(2) ? 0x21 : uint8_t(next(256));
        }
        if (cell.command == it::command('T') && cell.param < 0x20) cell.param = 0x20;  // low T values are slides
    }
    m.patterns.push_back(p);
    m.orders = {0};
    auto mod = load(m);
    for (int row = 0; row < p.rows; ++row) {
        for (int ch = 0; ch < p.channels; ++ch) {
            SCOPED_TRACE("row " + std::to_string(row) + " channel " + std::to_string(ch));
            const it::Cell& c = p.at(row, ch);
            const ModuleCell read = mod->cell(0, row, ch);
            EXPECT_EQ(read.note, c.note);
            EXPECT_EQ(read.instrument, c.instrument);
            const bool hasVolume = c.volume != it::VolumeNone;
            // Volume 0 is a real setting and differs from no volume: the first must read back as
            // "v" with value 0, the second as no volume effect.
            if (!hasVolume) {
                EXPECT_EQ(read.volumeEffect, 0);
            } else {
                EXPECT_EQ(read.volumeEffectLetter, "v");
                EXPECT_EQ(read.volume, c.volume);
            }
            // Commands count from 1 for A, so 4 becomes 'D'; a cell without a command reads back
            // as a dot.
            const std::string effect = c.command ? std::string(1, char('A' + c.command - 1)) : ".";
            EXPECT_EQ(read.effectLetter, effect);
            if (c.command) {
                EXPECT_EQ(read.parameter, c.param);
            }
        }
    }
}

TEST(ItWriter, SamplesPlayAtTheirPitchInBothDepths) {
    struct Case {
        const char* label;
        bool sixteenBit;
        int c5Speed;
        uint8_t note;
        double hz;
    };
    // A 100-sample period at 44100 Hz is 441 Hz at C-5.
    const Case cases[] = {
        {"16-bit C-5", true, 44100, it::note(5, 0), 441.0},
        {"8-bit C-5", false, 44100, it::note(5, 0), 441.0},
        {"16-bit C-6", true, 44100, it::note(6, 0), 882.0},
        {"16-bit half rate", true, 22050, it::note(5, 0), 220.5},
        {"8-bit A-4", false, 44100, it::note(4, 9), 441.0 * std::pow(2.0, -3.0 / 12.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The sample has 44100 frames, so even at C-6, where it is consumed at 88200 per second,
        // it lasts the 0.5 s rendered below.
        auto mod = load(oneNote(sineSample(c.sixteenBit, 100, 44100, c.c5Speed), c.note));
        const std::vector<float> out = renderMono(*mod, 0.5);
        ASSERT_GE(out.size(), size_t(renderRate / 2));
        // Half-scale sine through the default mixer: clearly audible, never clipping.
        EXPECT_GT(rms(out, 2400, 21600), 0.05);
        // One percent is far less than a semitone (about 6 percent), so a wrong note or rate
        // cannot pass. The A-4 case, three semitones below C-5, expects about 370.8 Hz.
        EXPECT_NEAR(frequency(out, 2400, 21600), c.hz, c.hz * 0.01);
    }
}

TEST(ItWriter, LoopedSampleKeepsSoundingAndPlainOneStops) {
    it::Sample plain = sineSample(true, 100, 4410);  // 0.1 s
    it::Sample looped = plain;
    looped.loopStart = 0;
    // The end is exclusive: 4400 holds 44 periods of 100 samples.
    looped.loopEnd = 4400;  // whole periods, so the loop joins at a zero crossing
    auto plainMod = load(oneNote(plain));
    auto loopedMod = load(oneNote(looped));
    const std::vector<float> a = renderMono(*plainMod, 1.0);
    const std::vector<float> b = renderMono(*loopedMod, 1.0);
    EXPECT_GT(rms(a, 1000, 4000), 0.05);
    // The plain sample ends after 4800 output frames, so the window from 12000 (0.25 s) lies well
    // past it, while the one above lies inside it.
    EXPECT_LT(rms(a, 12000, 48000), 1e-4);
    EXPECT_GT(rms(b, 12000, 48000), 0.05);
    EXPECT_NEAR(frequency(b, 12000, 48000), 441.0, 4.0);
}

// Each channel of a stereo sample reaches its own side of a centred channel.
TEST(ItWriter, StereoSamplePlaysEachChannelOnItsSide) {
    it::Sample sample = sineSample(true, 100, 44100);
    // Half the period puts the right channel an octave higher, so swapped or mixed channels would
    // show up in the frequencies. The lengths match because the writer refuses a shorter right
    // channel.
    sample.pcm16Right = sineSample(true, 50, 44100).pcm16;
    auto mod = load(oneNote(sample));
    std::vector<float> left(renderRate / 2), right(renderRate / 2);
    ASSERT_EQ(mod->readStereo(renderRate, left.size(), left.data(), right.data()), left.size());
    EXPECT_GT(rms(left, 2400, 21600), 0.02);
    EXPECT_GT(rms(right, 2400, 21600), 0.02);
    EXPECT_NEAR(frequency(left, 2400, 21600), 441.0, 4.4);
    EXPECT_NEAR(frequency(right, 2400, 21600), 882.0, 8.8);
}

TEST(ItWriter, SongRestartsFromTheFirstOrder) {
    it::Module m;
    m.initialTempo = 250;
    m.initialSpeed = 1;  // 100 rows per second
    for (int i = 0; i < 3; ++i) m.patterns.push_back(it::Pattern(32, 2));
    // The orders differ from the pattern numbers, so the positions expected below, 0, 1, 2, cannot
    // be confused with patterns 2, 0, 1.
    m.orders = {2, 0, 1};
    auto mod = load(m);
    mod->setRepeatCount(-1);
    // One pass is 3 patterns of 32 rows at 100 rows per second, 0.96 s, even with repeating
    // switched on.
    EXPECT_NEAR(mod->durationSeconds(), 0.96, 0.01);
    std::vector<int> visited;
    std::vector<float> buffer(240);  // 5 ms steps
    // 300 steps cover 1.5 s. Orders begin at 0, 0.32, 0.64, 0.96 and 1.28 s, so the song wraps
    // once and reaches its second order again.
    for (int step = 0; step < 300; ++step) {
        // The position is noted before each read and only when it changes, so an order is listed
        // once per visit.
        if (visited.empty() || visited.back() != mod->order()) visited.push_back(mod->order());
        ASSERT_EQ(mod->readMono(renderRate, buffer.size(), buffer.data()), buffer.size());
    }
    const std::vector<int> expected = {0, 1, 2, 0, 1};
    // Fatal, because the comparison below takes five elements from visited.
    ASSERT_GE(visited.size(), expected.size());
    EXPECT_EQ(std::vector<int>(visited.begin(), visited.begin() + 5), expected);
}

TEST(ItWriter, RefusesModulesItCannotWrite) {
    // The baseline each case spoils in one respect. Its loop spans the whole sample, so an end of
    // 1000 is accepted while 1001 is refused.
    auto good = [] {
        it::Module m = oneNote(sineSample(true, 100, 1000));
        m.samples[0].loopStart = 0;
        m.samples[0].loopEnd = 1000;
        return m;
    };
    struct Case {
        const char* label;
        void (*spoil)(it::Module&);
    };
    const Case cases[] = {
        {"no orders", [](it::Module& m) { m.orders.clear(); }},
        {"order past the patterns", [](it::Module& m) { m.orders.push_back(1); }},
        {"too few rows", [](it::Module& m) { m.patterns[0] = it::Pattern(16, 1); }},
        {"too many rows", [](it::Module& m) { m.patterns[0] = it::Pattern(201, 1); }},
        {"too many channels", [](it::Module& m) { m.patterns[0] = it::Pattern(64, 65); }},
        {"cells missing", [](it::Module& m) { m.patterns[0].cells.pop_back(); }},
        {"sample number too high", [](it::Module& m) { m.patterns[0].at(1, 0).instrument = 2; }},
        {"note out of range", [](it::Module& m) { m.patterns[0].at(1, 0).note = 121; }},
        {"volume too high", [](it::Module& m) { m.patterns[0].at(1, 0).volume = 65; }},
        {"loop past the end", [](it::Module& m) { m.samples[0].loopEnd = 1001; }},
        {"loop backwards", [](it::Module& m) { m.samples[0].loopEnd = 0; }},
        {"no playback rate", [](it::Module& m) { m.samples[0].c5Speed = 0; }},
        {"right channel shorter", [](it::Module& m) { m.samples[0].pcm16Right.assign(999, 0); }},
        {"stereo in 8 bits", [](it::Module& m) {
             // The right channel has the full length here, which leaves the 8-bit depth as the
             // reason for refusal.
             m.samples[0] = sineSample(false, 100, 1000);
             m.samples[0].pcm16Right.assign(1000, 0);
         }},
        {"tempo too low", [](it::Module& m) { m.initialTempo = 31; }},
    };
    // Shows that the baseline is accepted, so each refusal below comes from the case's own change.
    ASSERT_EQ(it::moduleProblem(good()), "");
    const std::string path = ::testing::TempDir() + "itwriter_refused.it";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        it::Module m = good();
        c.spoil(m);
        EXPECT_NE(it::moduleProblem(m), "");
        // A leftover file would make the existence check fail; with it gone, that check shows the
        // refused save created nothing.
        std::remove(path.c_str());
        EXPECT_FALSE(it::saveModule(m, path));
        EXPECT_FALSE(std::ifstream(path).good());
        // Even a refused module serializes without reading out of bounds.
        EXPECT_FALSE(it::writeModule(m).empty());
    }
}

TEST(ItWriter, SavesTheSameBytesItWrites) {
    const it::Module m = oneNote(sineSample(false, 80, 3000));
    const std::string path = ::testing::TempDir() + "itwriter_saved.it";
    ASSERT_TRUE(it::saveModule(m, path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(saved, it::writeModule(m));
    // The module is valid here, so the false result comes from the file that cannot be opened.
    EXPECT_FALSE(it::saveModule(m, "/nonexistent-dir/x.it"));
}

}  // namespace
