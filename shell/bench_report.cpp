#include "shell/bench_report.h"

#include <algorithm>
#include <cmath>

namespace {
// Scene table entries and load slots, named for the report.
constexpr const char* EntryNames[SceneTableSize] = {"title", "metaball tunnel", "tunnel flight", "boy's surface",
                                                    "deadline", "character room", "greetings", "-"};
constexpr const char* LoadNames[7] = {"title", "boy's surface", "tunnel flight", "metaball tunnel",
                                      "character room", "deadline", "greetings"};

double mean(const std::vector<uint32_t>& v)
{
    if (v.empty()) return 0;
    double sum = 0;
    for (uint32_t x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

// One scene's line of the report.
struct SceneFigures {
    size_t frames = 0;
    double medianMs = 0, p99Ms = 0, worstMs = 0, cpuMs = 0;
};

SceneFigures figuresOf(const std::vector<uint32_t>& frameUs, const std::vector<uint32_t>& cpuUs)
{
    if (frameUs.empty()) return {};
    return {frameUs.size(), percentile(frameUs, 0.5) / 1000.0, percentile(frameUs, 0.99) / 1000.0,
            *std::max_element(frameUs.begin(), frameUs.end()) / 1000.0, mean(cpuUs) / 1000.0};
}
}  // namespace

void BenchReport::recordFrame(int entry, uint64_t frameUs, uint64_t cpuUs)
{
    if (entry < 0 || entry >= SceneTableSize) return;
    frameMicros[entry].push_back(static_cast<uint32_t>(std::min<uint64_t>(frameUs, UINT32_MAX)));
    cpuMicros[entry].push_back(static_cast<uint32_t>(std::min<uint64_t>(cpuUs, UINT32_MAX)));
}

void BenchReport::recordLoad(int loadIndex, uint64_t us)
{
    if (loadIndex >= 0 && loadIndex < SceneTableSize) loadMicros[loadIndex] = us;
}

uint32_t percentile(std::vector<uint32_t> samples, double fraction)
{
    if (samples.empty()) return 0;
    size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    rank = std::clamp<size_t>(rank, 1, samples.size());
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(rank - 1), samples.end());
    return samples[rank - 1];
}

void BenchReport::print(std::FILE* out) const
{
    std::fprintf(out, "%-16s %7s %10s %10s %10s %12s\n", "scene", "frames", "median ms", "p99 ms", "worst ms",
                 "cpu ms/frame");
    for (int i = 0; i < SceneTableSize; ++i) {
        const SceneFigures s = figuresOf(frameMicros[i], cpuMicros[i]);
        if (s.frames == 0) continue;
        std::fprintf(out, "%-16s %7zu %10.2f %10.2f %10.2f %12.2f\n", EntryNames[i], s.frames, s.medianMs, s.p99Ms,
                     s.worstMs, s.cpuMs);
    }
    std::fprintf(out, "\n%-16s %10s\n", "load", "ms");
    for (int i = 0; i < 7; ++i) std::fprintf(out, "%-16s %10.1f\n", LoadNames[i], loadMicros[i] / 1000.0);
}

void BenchReport::printJson(std::FILE* out) const
{
    // The names are fixed ASCII without quotes or backslashes: no escaping.
    std::fputs("{\n  \"scenes\": [", out);
    const char* separator = "\n";
    for (int i = 0; i < SceneTableSize; ++i) {
        const SceneFigures s = figuresOf(frameMicros[i], cpuMicros[i]);
        if (s.frames == 0) continue;
        std::fprintf(out,
                     "%s    {\"scene\": \"%s\", \"frames\": %zu, \"median_ms\": %.3f, \"p99_ms\": %.3f, "
                     "\"worst_ms\": %.3f, \"cpu_ms_per_frame\": %.3f}",
                     separator, EntryNames[i], s.frames, s.medianMs, s.p99Ms, s.worstMs, s.cpuMs);
        separator = ",\n";
    }
    std::fputs("\n  ],\n  \"loads\": [", out);
    for (int i = 0; i < 7; ++i)
        std::fprintf(out, "%s\n    {\"scene\": \"%s\", \"ms\": %.3f}", i ? "," : "", LoadNames[i], loadMicros[i] / 1000.0);
    std::fputs("\n  ]\n}\n", out);
}

