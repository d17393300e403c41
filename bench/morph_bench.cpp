// The credits morph: building the 19 transition maps of the slideshow (the
// load cost, ring searches included), the plain ring search without the
// distance bound for comparison, and one frame of a transition (the per-frame
// cost). Run from a folder holding data/creditos/ to use the demo's own
// pictures; elsewhere, credits-like stand-ins (lettering blobs over a shared
// bar) are drawn instead.
// Depends on Google Benchmark, DevIL (IL) and effects/transition_map.h.
#include "effects/transition_map.h"

#include <IL/il.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int Size = 256;
using Picture = std::vector<unsigned char>;

constexpr const char* CreditsFiles[] = {
    "code", "code",  "wendrake", "hesk",  "garrum", "silvo", "fenwarry", "quobe", "orrin",  "gfx3d",
    "gfx3d", "vespik", "drune",  "gfx2d", "gfx2d",  "tamsel", "music",   "music", "tamsel", "base",
};

// A 256 x 256 RGB picture read with DevIL, or empty.
Picture decode(const std::string& path)
{
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    Picture out;
    if (ilLoadImage(path.c_str()) && ilGetInteger(IL_IMAGE_WIDTH) == Size && ilGetInteger(IL_IMAGE_HEIGHT) == Size &&
        ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        const unsigned char* data = ilGetData();
        out.assign(data, data + Size * Size * 3);
    }
    ilDeleteImages(1, &image);
    return out;
}

// Stand-in credits: a bar every picture shares, and a few blobs of
// "lettering" placed from the picture's own seed.
Picture standIn(uint32_t seed)
{
    Picture p(Size * Size * 3, 0);
    auto fill = [&](int x0, int y0, int x1, int y1, int cx, int cy, int r2) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (r2 < 0 || (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2) {
                    unsigned char* q = &p[(y * Size + x) * 3];
                    q[0] = 60, q[1] = 170, q[2] = 200;
                }
    };
    fill(40, 188, 216, 196, 0, 0, -1);
    for (int i = 0; i < 9; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int cx = 30 + static_cast<int>(seed >> 8) % 196, cy = 40 + static_cast<int>(seed >> 20) % 130;
        const int r = 8 + static_cast<int>(seed >> 4) % 22;
        fill(std::max(0, cx - r), std::max(0, cy - r), std::min(Size, cx + r + 1), std::min(Size, cy + r + 1), cx, cy,
             r * r);
    }
    return p;
}

const std::vector<Picture>& credits(bool& real)
{
    static std::vector<Picture> pictures;
    static bool fromData = false;
    if (pictures.empty()) {
        ilInit();
        fromData = std::filesystem::exists("data/creditos/code.png");
        for (const char* name : CreditsFiles) {
            Picture p = fromData ? decode(std::string("data/creditos/") + name + ".png") : Picture{};
            if (p.empty()) {
                if (fromData) std::fprintf(stderr, "data/creditos/%s.png: unreadable, using a stand-in\n", name);
                p = standIn(static_cast<uint32_t>(std::hash<std::string>{}(name)));
            }
            pictures.push_back(std::move(p));
        }
    }
    real = fromData;
    return pictures;
}

MorphSequence buildSequence(const std::vector<Picture>& pictures)
{
    MorphSequence seq(Size, Size, 0);
    for (const Picture& p : pictures) seq.add(p.data());
    return seq;
}

void BM_BuildCreditsMaps(benchmark::State& state)
{
    bool real = false;
    const std::vector<Picture>& pictures = credits(real);
    for (auto _ : state) {
        MorphSequence seq = buildSequence(pictures);
        benchmark::DoNotOptimize(seq.count());
    }
    state.SetLabel(real ? "data/creditos, 19 maps" : "stand-ins, 19 maps");
}
BENCHMARK(BM_BuildCreditsMaps)->Unit(benchmark::kMillisecond);

// The searches of the threshold pass from ring 1, as a build without the
// distance bound would run them, for the appearing and disappearing pixels
// of every map.
void BM_PlainRingSearches(benchmark::State& state)
{
    bool real = false;
    const std::vector<Picture>& pictures = credits(real);
    const MorphSequence seq = buildSequence(pictures);
    for (auto _ : state) {
        long sum = 0;
        for (int k = 0; k < seq.count(); ++k) {
            const TransitionMap& map = *seq.map(k);
            if (!map.thresholdsBuilt()) continue;
            for (int y = 0; y < Size; ++y)
                for (int x = 0; x < Size; ++x) {
                    const uint8_t c = map.pixelClass(x, y);
                    if (c == TransitionMap::Appearing)
                        sum += map.nearestRatio(x, y, TransitionMap::Shared, TransitionMap::Background).value_or(251);
                    else if (c == TransitionMap::Disappearing)
                        sum += map.nearestRatio(x, y, TransitionMap::Background, TransitionMap::Shared).value_or(0);
                }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(real ? "data/creditos" : "stand-ins");
}
BENCHMARK(BM_PlainRingSearches)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RenderTransitionFrame(benchmark::State& state)
{
    bool real = false;
    const MorphSequence seq = buildSequence(credits(real));
    Picture frame(Size * Size * 3);
    float position = 2.0f;
    for (auto _ : state) {
        seq.render(frame.data(), position);
        benchmark::DoNotOptimize(frame.data());
        position += 0.01f;
        if (position >= 3.0f) position = 2.0f;
    }
    state.SetItemsProcessed(state.iterations() * Size * Size);
}
BENCHMARK(BM_RenderTransitionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
