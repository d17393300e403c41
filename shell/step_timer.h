// StepTimer: the benchmark's per-step times (--steps). Installed as the
// step-mark hook, it waits for the GL to finish at every mark, so that a
// step is charged with the rasterising of its own calls and not of those
// still queued before it, and charges the wall and main-thread CPU time
// since the last mark to the step that ran. A CPU sampler splits each
// step's processor time into the GL driver's and the rest. The frame's
// stretch before the effect's first mark (messages, clear, the scene's own
// set-up) is the step "set-up"; the driver marks the "swap". Depends on
// the platform's clocks and CPU sampler, GL and the bench report.
#pragma once

#include <cstdint>
#include <vector>

struct BenchReport;

class StepTimer {
public:
    explicit StepTimer(BenchReport& report);
    ~StepTimer();
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

    // Around one frame of scene table entry `entry`, once the frame knows
    // its scene; its set-up step began at the clock readings given. The GL
    // must be idle at the frame's start (the benchmark finishes every
    // frame). The first frame starts the sampler, once the GL driver is
    // loaded; it sees the set-up only from the call on.
    void beginFrame(int entry, uint64_t wallMicros, uint64_t cpuMicros);
    void endFrame();
    // Stops measuring and gives the report each step's processor time split.
    void finish();

private:
    struct Slot {
        int entry;
        int step;  // index into the report's steps of the entry
    };
    static void onMark(const char* step);
    void mark(const char* step);
    void charge(uint64_t now, uint64_t cpu);
    int slotFor(const char* step);

    BenchReport& report_;
    std::vector<Slot> slots_;  // sampler slot i + 1
    std::vector<uint64_t> lastFrame_;  // per slot: the last frame it was charged in
    bool sampling_ = false, samplerTried_ = false, inFrame_ = false;
    int entry_ = 0;
    int current_ = -1;  // slot of the step running
    uint64_t frame_ = 0;
    uint64_t lastWall_ = 0, lastCpu_ = 0;
};
