// The measurements the music is held to, on signals whose answers are known:
// loudness against the broadcast reference, the loudness range of two
// levels, the bass share and width of plain tones, and onsets that find the
// hits of a click track but not a hit buried under a louder sound.
// Depends on music_analysis and GoogleTest.
#include "tools/musicgen/music_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int rate = 48000;

// Seconds of stereo; left(t) and right(t) give the samples.
template <typename Left, typename Right>
music::StereoAudio make(double seconds, Left left, Right right)
{
    music::StereoAudio a;
    a.rate = rate;
    for (size_t i = 0; i < size_t(seconds * rate); ++i) {
        const double t = double(i) / rate;
        a.left.push_back(float(left(t)));
        a.right.push_back(float(right(t)));
    }
    return a;
}

double sine(double hz, double t) { return std::sin(2 * std::numbers::pi * hz * t); }

TEST(MusicAnalysis, LoudnessOfAFullScaleToneInOneChannelIsMinusThreeLufs)
{
    const music::StereoAudio a = make(4, [](double t) { return sine(1000, t); }, [](double) { return 0.0; });
    const music::LoudnessMeter meter(a);
    EXPECT_NEAR(meter.loudness(rate, 3 * rate), -3.01, 0.1);
    // Ten times quieter in both channels: 20 dB down, 3 dB up.
    const music::StereoAudio b = make(4, [](double t) { return 0.1 * sine(1000, t); }, [](double t) { return 0.1 * sine(1000, t); });
    EXPECT_NEAR(music::LoudnessMeter(b).loudness(rate, 3 * rate), -20.0, 0.1);
}

TEST(MusicAnalysis, LoudnessRangeSpansTwoLevels)
{
    // Ten seconds at one level and ten seconds 12 dB lower, twice over.
    auto level = [](double t) { return std::fmod(t, 20.0) < 10.0 ? 0.25 : 0.0628; };
    const music::StereoAudio a = make(40, [&](double t) { return level(t) * sine(500, t); }, [&](double t) { return level(t) * sine(500, t); });
    EXPECT_NEAR(music::loudnessRange(music::LoudnessMeter(a).shortTerm()), 12.0, 0.5);
    const music::StereoAudio steady = make(10, [](double t) { return 0.25 * sine(500, t); }, [](double t) { return 0.25 * sine(500, t); });
    EXPECT_LT(music::loudnessRange(music::LoudnessMeter(steady).shortTerm()), 0.2);
}

TEST(MusicAnalysis, BassShareWidthAndPeakOfPlainTones)
{
    struct Case {
        const char* label;
        double (*left)(double), (*right)(double);
        double lowShare, sideToMid, peak;
    };
    const Case cases[] = {
        {"bass and treble alike, in the middle", [](double t) { return 0.3 * sine(60, t) + 0.3 * sine(1000, t); },
         [](double t) { return 0.3 * sine(60, t) + 0.3 * sine(1000, t); }, 0.5, -200.0, 0.6},
        {"bass left, treble right", [](double t) { return 0.5 * sine(60, t); }, [](double t) { return 0.5 * sine(1000, t); }, 0.5, 0.0,
         0.5},
        {"treble alone, half as loud on the right", [](double t) { return 0.8 * sine(2000, t); },
         [](double t) { return 0.4 * sine(2000, t); }, 0.0, 20 * std::log10(1.0 / 3.0), 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const music::MusicLevels levels = music::measureLevels(make(2, c.left, c.right));
        EXPECT_NEAR(levels.lowShare, c.lowShare, 0.03);
        if (c.sideToMid < -100)
            EXPECT_LT(levels.sideToMid, -100);
        else
            EXPECT_NEAR(levels.sideToMid, c.sideToMid, 0.2);
        EXPECT_NEAR(levels.peak, c.peak, 0.02);
    }
}

TEST(MusicAnalysis, OnsetsFindHitsThatAreHeard)
{
    // A hum, with a click every half second; then a loud tone from 2.1 s,
    // under which a faint click at 2.2 s rises alone in the top band.
    auto click = [](double since, double hz, double level) {
        return since >= 0 && since < 0.02 ? level * std::exp(-since / 0.004) * sine(hz, since) : 0.0;
    };
    auto signal = [&](double t) {
        const double clicks = t < 2.0 ? click(std::fmod(t, 0.5), 3000, 0.5) : 0.0;
        const double tone = t >= 2.1 && t < 2.5 ? 0.5 * sine(2900, t) : 0.0;
        return 0.1 * sine(110, t) + clicks + tone + click(t - 2.2, 9000, 0.005);
    };
    const music::OnsetMeter meter(make(3, signal, signal));
    for (double hit : {0.5, 1.0, 1.5}) EXPECT_GT(meter.strength(size_t(hit * rate)), 10.0) << hit << " s";
    for (double between : {0.25, 0.75, 1.25}) EXPECT_LT(meter.strength(size_t(between * rate)), 1.0) << between << " s";
    EXPECT_GT(meter.strength(size_t(2.1 * rate)), 10.0);
    EXPECT_LT(meter.strength(size_t(2.2 * rate)), 1.0) << "a click 40 dB under the tone is not heard";
}

}  // namespace
