/*
 * Measures a frame as a chain of steps, where each mark closes the running step and opens the
 * next. beginFrame opens the chain, endFrame closes it, and charge adds the time since the last
 * clock reading to the step's figures in the report. A slot ties a scene and step name to those
 * figures and to a sampler slot. finish must run before the sample counts are read from the
 * report, as only it copies them there.
 */
#include "shell/step_timer.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cpu_sampler.h"
#include "platform/platform.h"
#include "render/step_mark.h"
#include "shell/bench_report.h"

namespace {

constexpr int SamplePeriodMicros = 1000;  // in effect every scheduler tick the thread runs in
constexpr int MaxSlots = 256;            // far more steps than the scenes have
StepTimer* activeTimer = nullptr;

}  // namespace

StepTimer::StepTimer(BenchReport& report) : report_(report) {}

StepTimer::~StepTimer() { finish(); }

void StepTimer::onMark(const char* step)
{
    if (activeTimer) activeTimer->mark(step);
}

void StepTimer::beginFrame(int entry, uint64_t wallMicros, uint64_t cpuMicros)
{
    if (entry < 0 || entry >= SceneTableSize) return;
    // Tried once only; if it fails, wall and CPU times are still gathered, without samples.
    if (!samplerTried_) {
        samplerTried_ = true;
        std::string error;
        sampling_ = startCpuSampler(SamplePeriodMicros, MaxSlots + 1, error);
        if (!sampling_) std::fprintf(stderr, "brastelwick: steps without the split of CPU time: %s\n", error.c_str());
    }
    activeTimer = this;
    stepMarkHook = onMark;
    entry_ = entry;
    ++frame_;
    inFrame_ = true;
    lastWall_ = wallMicros;
    lastCpu_ = cpuMicros;
    current_ = slotFor("set-up");
    chooseCpuSampleSlot(current_ + 1);
}

void StepTimer::mark(const char* step)
{
    if (!inFrame_) return;  // a mark outside the frame loop (a test, a load)
    glFinish();
    charge(appWallMicros(), appThreadCpuMicros());
    current_ = slotFor(step);
    chooseCpuSampleSlot(current_ + 1);
}

void StepTimer::endFrame()
{
    if (!inFrame_) return;
    // There is no glFinish here, so the caller must have finished the GL for the last step to
    // include its drawing.
    charge(appWallMicros(), appThreadCpuMicros());
    inFrame_ = false;
    current_ = -1;
    chooseCpuSampleSlot(0);
}

void StepTimer::charge(uint64_t now, uint64_t cpu)
{
    if (current_ >= 0) {
        // Uses the slot's own entry, not entry_: once the slots run out, steps share slot 0, which
        // may belong to another scene.
        const Slot& slot = slots_[static_cast<size_t>(current_)];
        StepFigures& figures = report_.steps[slot.entry][static_cast<size_t>(slot.step)];
        figures.wallMicros += now - lastWall_;
        figures.cpuMicros += cpu - lastCpu_;
        // A step marked twice in one frame adds both times but counts one frame. frame_ is at
        // least 1 here, so the initial 0 means not yet charged.
        if (lastFrame_[static_cast<size_t>(current_)] != frame_) {
            lastFrame_[static_cast<size_t>(current_)] = frame_;
            ++figures.frames;
        }
    }
    lastWall_ = now;
    lastCpu_ = cpu;
}

// Names compare by text: the same step may be marked from two places.
int StepTimer::slotFor(const char* step)
{
    std::vector<StepFigures>& steps = report_.steps[entry_];
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        if (slot.entry == entry_ && std::strcmp(steps[static_cast<size_t>(slot.step)].name, step) == 0)
            return static_cast<int>(i);
    }
    if (slots_.size() >= MaxSlots) return 0;  // lumped with the first step rather than lost
    StepFigures figures;
    // Only the pointer is kept, so the name must live as long as the report uses it.
    figures.name = step;
    steps.push_back(figures);
    slots_.push_back({entry_, static_cast<int>(steps.size()) - 1});
    lastFrame_.push_back(0);
    return static_cast<int>(slots_.size()) - 1;
}

void StepTimer::finish()
{
    // Unhooks only if this timer is the active one, so that ending an older timer does not silence
    // a newer one.
    if (activeTimer == this) {
        activeTimer = nullptr;
        stepMarkHook = nullptr;
    }
    inFrame_ = false;
    if (!sampling_) return;
    sampling_ = false;
    stopCpuSampler();
    // Slot 0 reads sampler count 1, and so on; sampler slot 0 takes the time between frames.
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        report_.steps[slot.entry][static_cast<size_t>(slot.step)].samples = cpuSampleCounts(static_cast<int>(i) + 1);
    }
}
