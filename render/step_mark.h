// Step marks: the named boundaries between the drawing steps of a frame, for
// the benchmark's per-step times. An effect's step calls markStep with its
// name as it begins; the step lasts until the next mark or the frame's end.
// With no hook installed (every run but the per-step benchmark) a mark is
// one test of a pointer.
#pragma once

// Receives each mark; the name is a string literal, kept by pointer.
using StepMarkHook = void (*)(const char* step);
extern StepMarkHook stepMarkHook;

inline void markStep(const char* step)
{
    if (stepMarkHook) stepMarkHook(step);
}
