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
        const std::vector<uint32_t>& f = frameMicros[i];
        if (f.empty()) continue;
        std::fprintf(out, "%-16s %7zu %10.2f %10.2f %10.2f %12.2f\n", EntryNames[i], f.size(),
                     percentile(f, 0.5) / 1000.0, percentile(f, 0.99) / 1000.0,
                     *std::max_element(f.begin(), f.end()) / 1000.0, mean(cpuMicros[i]) / 1000.0);
    }
    std::fprintf(out, "\n%-16s %10s\n", "load", "ms");
    for (int i = 0; i < 7; ++i) std::fprintf(out, "%-16s %10.1f\n", LoadNames[i], loadMicros[i] / 1000.0);
}
