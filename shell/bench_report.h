// BenchReport: the demo's performance report. Per scene: frames, median,
// 99th percentile and worst frame time, main-thread CPU time per frame, and
// each scene's load time; when timed step by step, each drawing step's share
// of the frame and the main thread's processor time in and outside the GL;
// for a capture, its frames per second against real time and where the
// time went.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/cpu_sampler.h"
#include "platform/offline/offline_platform.h"
#include "shell/scene_table.h"

// One drawing step of one scene, summed over the frames it ran in.
struct StepFigures {
    const char* name = "";
    uint32_t frames = 0;
    uint64_t wallMicros = 0, cpuMicros = 0;
    CpuSampleCounts samples;  // of the step's CPU time; all 0 when nothing was sampled
};

struct BenchReport {
    // Frame and CPU times in microseconds, per scene table entry.
    std::array<std::vector<uint32_t>, SceneTableSize> frameMicros;
    std::array<std::vector<uint32_t>, SceneTableSize> cpuMicros;
    // Load times in microseconds, per scene list entry; reported in load order.
    std::array<uint64_t, SceneCount> loadMicros{};
    // Per scene table entry, in the order first met; empty unless timed per step.
    std::array<std::vector<StepFigures>, SceneTableSize> steps;
    // The offline run's times; reported as a capture's when one was made.
    OfflineTimes run;
    bool captured = false;

    void recordFrame(int entry, uint64_t frameUs, uint64_t cpuUs);
    void recordLoad(int entry, uint64_t us);
    void print(std::FILE* out) const;
    // The same figures for scripts: {"scenes": [{"scene", "frames",
    // "median_ms", "p99_ms", "worst_ms", "mean_ms", "cpu_ms_per_frame"}...],
    // "loads": [{"scene", "ms"}...]}, scenes without frames left out; when
    // timed per step also "steps": [{"scene", "step", "frames", "share",
    // "ms_per_frame", "cpu_ms_per_frame", "cpu_gl_ms_per_frame",
    // "cpu_program_ms_per_frame", "cpu_libraries_ms_per_frame"}...], times
    // per frame of the scene, the CPU split null when nothing was sampled,
    // and a step "(all)" per scene for its whole frame; for a capture also
    // "capture": {"frames", "seconds", "fps", "real_time", "png_files",
    // "png_bytes", "png_threads", "ms_per_frame": {the renderer's thread:
    // "scenes_and_load", "gl_finish", "read_back", "waiting_for_encoders", "video",
    // "music", "sound_file", "present", "other"}, "encoder_ms_per_frame":
    // {"filter", "deflate", "write"}, "encoder_busy"}.
    void printJson(std::FILE* out) const;

private:
    void printSteps(std::FILE* out) const;
    void printJsonSteps(std::FILE* out) const;
    void printCapture(std::FILE* out) const;
    void printJsonCapture(std::FILE* out) const;
};

// The value below which `fraction` of the samples lie (nearest rank).
uint32_t percentile(std::vector<uint32_t> samples, double fraction);
