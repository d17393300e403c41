// BenchReport: the demo's performance report. Per scene: frames, median,
// 99th percentile and worst frame time, main-thread CPU time per frame, and
// each scene's load time.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "shell/scene_table.h"

struct BenchReport {
    // Frame and CPU times in microseconds, per scene table entry.
    std::array<std::vector<uint32_t>, SceneTableSize> frameMicros;
    std::array<std::vector<uint32_t>, SceneTableSize> cpuMicros;
    // Load times in microseconds, in load order (title, boy, tunnel flight,
    // metaball tunnel, character room, deadline, greetings).
    std::array<uint64_t, SceneTableSize> loadMicros{};

    void recordFrame(int entry, uint64_t frameUs, uint64_t cpuUs);
    void recordLoad(int loadIndex, uint64_t us);
    void print(std::FILE* out) const;
    // The same figures for scripts: {"scenes": [{"scene", "frames",
    // "median_ms", "p99_ms", "worst_ms", "cpu_ms_per_frame"}...],
    // "loads": [{"scene", "ms"}...]}, scenes without frames left out.
    void printJson(std::FILE* out) const;
};

// The value below which `fraction` of the samples lie (nearest rank).
uint32_t percentile(std::vector<uint32_t> samples, double fraction);
