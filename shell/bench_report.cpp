/*
 * Turns the microsecond figures gathered during a run into a text table or a JSON document.
 * recordFrame and recordLoad fill the per-entry arrays, while the steps, the offline run's times
 * and the captured flag are public fields that this code only reads. Both printers take their
 * numbers from the same helpers, figuresOf, lineOf, sumOf and captureFiguresOf, so the table and
 * the JSON cannot disagree except in rounding. Printing is const and works on copies or sums, so
 * the recorded samples keep their order and either printer can run at any time, repeatedly. Scenes
 * without frames are left out, which also keeps the per-frame divisions away from zero.
 */
#include "shell/bench_report.h"

#include <algorithm>
#include <cmath>

namespace {
// A scene table entry, named for the report.
const char* entryName(int entry) { return entry < SceneCount ? SceneList[entry].name : "-"; }

// The JSON report writes the names as they are.
constexpr bool namesNeedNoEscaping()
{
    // Where char is signed, bytes above 127 compare below the space and are refused too, so there
    // a name must be plain ASCII.
    for (const SceneFacts& row : SceneList)
        for (const char* c = row.name; *c; ++c)
            if (*c == '"' || *c == '\\' || *c < ' ') return false;
    return true;
}
// Checked at compile time: a scene name that would break the JSON stops the build instead of
// spoiling a report.
static_assert(namesNeedNoEscaping());

// Summed in double, so a long run cannot overflow the 32-bit sample type; an empty list gives 0
// rather than a division by zero.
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
    double medianMs = 0, p99Ms = 0, worstMs = 0, cpuMs = 0, meanMs = 0;
};

// The early return matters: max_element on an empty list would give an end iterator, which must
// not be dereferenced.
SceneFigures figuresOf(const std::vector<uint32_t>& frameUs, const std::vector<uint32_t>& cpuUs)
{
    if (frameUs.empty()) return {};
    // The values are matched to SceneFigures by position, so a field added or moved there must be
    // moved here as well; the CPU mean comes before the frame mean.
    return {frameUs.size(), percentile(frameUs, 0.5) / 1000.0, percentile(frameUs, 0.99) / 1000.0,
            *std::max_element(frameUs.begin(), frameUs.end()) / 1000.0, mean(cpuUs) / 1000.0, mean(frameUs) / 1000.0};
}
// One step's line, per frame of its scene; the CPU split negative when the
// step was not sampled.
struct StepLine {
    // share is a fraction from 0 to 1; the table multiplies it by 100, the JSON writes it as it
    // is.
    double share = 0, ms = 0, cpuMs = 0, glMs = -1, programMs = -1, librariesMs = -1;
};

// Divides by the scene's frames, not by the frames the step ran in, so the steps' times add up to
// the scene's. A step with 100000 us over a scene of 50 frames gives 2 ms per frame, even if it
// ran in only 10 of them.
StepLine lineOf(const StepFigures& step, uint64_t sceneWallMicros, size_t sceneFrames)
{
    StepLine line;
    if (sceneFrames == 0) return line;
    const double perFrame = 1.0 / (1000.0 * static_cast<double>(sceneFrames));
    line.share = sceneWallMicros ? static_cast<double>(step.wallMicros) / static_cast<double>(sceneWallMicros) : 0;
    line.ms = static_cast<double>(step.wallMicros) * perFrame;
    line.cpuMs = static_cast<double>(step.cpuMicros) * perFrame;
    // Samples carry no time of their own: they split the measured CPU time in proportion. With 2
    // ms of CPU per frame and 40 samples, each stands for 0.05 ms, so 30 in the GL make 1.5 ms.
    // Without samples the three fields keep their -1.
    if (const uint64_t samples = step.samples.total()) {
        const double cpuPerSample = line.cpuMs / static_cast<double>(samples);
        line.glMs = static_cast<double>(step.samples.gl) * cpuPerSample;
        line.programMs = static_cast<double>(step.samples.program) * cpuPerSample;
        line.librariesMs = static_cast<double>(step.samples.libraries) * cpuPerSample;
    }
    return line;
}

// The scene's steps together: its whole frame.
StepFigures sumOf(const std::vector<StepFigures>& steps, size_t frames)
{
    StepFigures all;
    all.name = "(all)";
    // The frame count is passed in, since steps share frames and adding their counts would count a
    // frame several times.
    all.frames = static_cast<uint32_t>(frames);
    for (const StepFigures& s : steps) {
        all.wallMicros += s.wallMicros;
        all.cpuMicros += s.cpuMicros;
        all.samples.gl += s.samples.gl;
        all.samples.program += s.samples.program;
        all.samples.libraries += s.samples.libraries;
    }
    return all;
}

void printStepLine(std::FILE* out, const StepFigures& step, const StepLine& l)
{
    std::fprintf(out, "  %-18s %6.1f%% %9.2f %9.2f", step.name, 100 * l.share, l.ms, l.cpuMs);
    // lineOf sets the three split values together, so testing one is enough. The table joins
    // program and libraries in one column; the JSON keeps them apart.
    if (l.glMs < 0) std::fprintf(out, " %9s %9s", "-", "-");
    else std::fprintf(out, " %9.2f %9.2f", l.glMs, l.programMs + l.librariesMs);
    std::fprintf(out, " %7u\n", step.frames);
}

// Writes its own leading comma, so it may only follow a field already written in the same object.
void printJsonNumber(std::FILE* out, const char* name, double value)
{
    if (value < 0) std::fprintf(out, ", \"%s\": null", name);
    else std::fprintf(out, ", \"%s\": %.3f", name, value);
}

// A capture's figures: ms per frame of the renderer's thread and of the
// encoders, in the report's order.
struct CaptureFigures {
    double seconds = 0, fps = 0, realTime = 0, encoderBusy = 0;
    struct Part {
        const char* name;     // the table's
        const char* jsonName;
        double ms;
    };
    std::vector<Part> renderer, encoders;
};

// A run without frames or without a nominal rate yields zeros and empty part lists, so the
// printers then write no rows.
CaptureFigures captureFiguresOf(const OfflineTimes& run)
{
    CaptureFigures f;
    if (run.frames == 0 || run.fps == 0) return f;
    const double perFrame = 1.0 / (1000.0 * static_cast<double>(run.frames));
    auto ms = [&](uint64_t us) { return static_cast<double>(us) * perFrame; };
    const CaptureTimes& c = run.capture;
    f.seconds = static_cast<double>(run.wallMicros) / 1e6;
    f.fps = f.seconds > 0 ? static_cast<double>(run.frames) / f.seconds : 0;
    // 600 frames made in 20 s are 30 a second; against a nominal 60 that is 0.5 times real time.
    f.realTime = f.fps / run.fps;
    // The parts timed by name inside the swap; what the swap took beyond them becomes "other". As
    // long as they fit within the swap, and the swap within the wall time, the rows add up to the
    // wall time per frame.
    const uint64_t named = run.finishMicros + run.readMicros + c.waitMicros + c.videoMicros + run.musicMicros +
                           c.soundMicros + run.presentMicros;
    // The times are unsigned, so each subtraction takes off at most what is there: a sum slightly
    // over its whole gives 0, not a huge wrapped number.
    f.renderer = {
        {"scenes and load", "scenes_and_load", ms(run.wallMicros - std::min(run.wallMicros, run.swapMicros))},
        {"GL finish", "gl_finish", ms(run.finishMicros)},
        {"read-back", "read_back", ms(run.readMicros)},
        {"waiting for encoders", "waiting_for_encoders", ms(c.waitMicros)},
        {"video", "video", ms(c.videoMicros)},
        {"music", "music", ms(run.musicMicros)},
        {"sound file", "sound_file", ms(c.soundMicros)},
        {"present", "present", ms(run.presentMicros)},
        {"other", "other", ms(run.swapMicros - std::min(run.swapMicros, named))},
    };
    f.encoders = {
        {"filter", "filter", ms(c.filterMicros)},
        {"deflate", "deflate", ms(c.deflateMicros)},
        {"write", "write", ms(c.writeMicros)},
    };
    // The share of the threads' combined time spent working: 20 s of work by 4 threads over 10 s
    // of wall time is 20 / 40, or 0.5.
    if (c.pngThreads > 0 && run.wallMicros > 0)
        f.encoderBusy = static_cast<double>(c.filterMicros + c.deflateMicros + c.writeMicros) /
                        (static_cast<double>(run.wallMicros) * c.pngThreads);
    return f;
}

}  // namespace

// Both lists grow together, so the same index means the same frame in each. Times over 32 bits,
// about 71 minutes, are capped rather than wrapped to a small value; entries outside the table are
// ignored.
void BenchReport::recordFrame(int entry, uint64_t frameUs, uint64_t cpuUs)
{
    if (entry < 0 || entry >= SceneTableSize) return;
    frameMicros[entry].push_back(static_cast<uint32_t>(std::min<uint64_t>(frameUs, UINT32_MAX)));
    cpuMicros[entry].push_back(static_cast<uint32_t>(std::min<uint64_t>(cpuUs, UINT32_MAX)));
}

// The bound is SceneCount, not SceneTableSize as for frames, because loadMicros has only that many
// places. A second load of an entry replaces the first.
void BenchReport::recordLoad(int entry, uint64_t us)
{
    if (entry >= 0 && entry < SceneCount) loadMicros[entry] = us;
}

// Takes the samples by value because nth_element reorders them. For 5 samples and 0.5, 2.5 rounds
// up to rank 3, the third smallest, at index 2.
uint32_t percentile(std::vector<uint32_t> samples, double fraction)
{
    if (samples.empty()) return 0;
    size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    // A fraction of 0 would give rank 0, and rank - 1 would then wrap; the clamp also holds
    // fractions above 1 to the largest sample.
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
        std::fprintf(out, "%-16s %7zu %10.2f %10.2f %10.2f %12.2f\n", entryName(i), s.frames, s.medianMs, s.p99Ms,
                     s.worstMs, s.cpuMs);
    }
    std::fprintf(out, "\n%-16s %10s\n", "load", "ms");
    // Every entry of the load order gets a line, one never recorded showing 0.0.
    for (int entry : SceneLoadOrder) std::fprintf(out, "%-16s %10.1f\n", entryName(entry), loadMicros[entry] / 1000.0);
    printSteps(out);
    printCapture(out);
}

void BenchReport::printCapture(std::FILE* out) const
{
    if (!captured) return;
    const CaptureFigures f = captureFiguresOf(run);
    const CaptureTimes& c = run.capture;
    std::fprintf(out, "\ncapture: %llu frames in %.1f s, %.1f frames a second, %.2fx real time\n",
                 static_cast<unsigned long long>(run.frames), f.seconds, f.fps, f.realTime);
    std::fprintf(out, "%llu PNG files, %.1f MB, %d encoder threads, %.0f%% of their time on the processor\n",
                 static_cast<unsigned long long>(c.pngFiles), static_cast<double>(c.pngBytes) / 1e6, c.pngThreads,
                 100 * f.encoderBusy);
    std::fprintf(out, "%-22s %9s\n", "renderer's thread", "ms/frame");
    for (const CaptureFigures::Part& p : f.renderer) std::fprintf(out, "  %-20s %9.2f\n", p.name, p.ms);
    std::fprintf(out, "%-22s %9s\n", "encoders' CPU, summed", "ms/frame");
    for (const CaptureFigures::Part& p : f.encoders) std::fprintf(out, "  %-20s %9.2f\n", p.name, p.ms);
}

void BenchReport::printJsonCapture(std::FILE* out) const
{
    if (!captured) return;
    const CaptureFigures f = captureFiguresOf(run);
    const CaptureTimes& c = run.capture;
    std::fprintf(out,
                 ",\n  \"capture\": {\"frames\": %llu, \"seconds\": %.3f, \"fps\": %.3f, \"real_time\": %.4f, "
                 "\"png_files\": %llu, \"png_bytes\": %llu, \"png_threads\": %d,\n",
                 static_cast<unsigned long long>(run.frames), f.seconds, f.fps, f.realTime,
                 static_cast<unsigned long long>(c.pngFiles), static_cast<unsigned long long>(c.pngBytes),
                 c.pngThreads);
    // Continues the object left open above. The list's address tells which key to write, and the
    // final brace after the loop closes the capture object.
    for (const auto* parts : {&f.renderer, &f.encoders}) {
        std::fputs(parts == &f.renderer ? "    \"ms_per_frame\": {" : ",\n    \"encoder_ms_per_frame\": {", out);
        const char* separator = "";
        for (const CaptureFigures::Part& p : *parts) {
            std::fprintf(out, "%s\"%s\": %.3f", separator, p.jsonName, p.ms);
            separator = ", ";
        }
        std::fputs("}", out);
    }
    std::fprintf(out, ",\n    \"encoder_busy\": %.4f}", f.encoderBusy);
}

void BenchReport::printSteps(std::FILE* out) const
{
    // The heading waits for the first scene with steps, so a run not timed by step prints nothing
    // here.
    bool header = false;
    for (int i = 0; i < SceneTableSize; ++i) {
        const size_t frames = frameMicros[i].size();
        if (steps[i].empty() || frames == 0) continue;
        if (!header) {
            std::fprintf(out, "\n%-20s %7s %9s %9s %9s %9s %7s\n", "steps (ms/frame)", "share", "wall", "cpu",
                         "cpu in GL", "cpu other", "frames");
            header = true;
        }
        std::fprintf(out, "%s\n", entryName(i));
        const StepFigures all = sumOf(steps[i], frames);
        for (const StepFigures& step : steps[i]) printStepLine(out, step, lineOf(step, all.wallMicros, frames));
        printStepLine(out, all, lineOf(all, all.wallMicros, frames));
    }
}

void BenchReport::printJson(std::FILE* out) const
{
    // The names are fixed ASCII without quotes or backslashes: no escaping.
    std::fputs("{\n  \"scenes\": [", out);
    // Changes to a comma only after an entry is written, so skipped scenes leave no stray comma.
    const char* separator = "\n";
    for (int i = 0; i < SceneTableSize; ++i) {
        const SceneFigures s = figuresOf(frameMicros[i], cpuMicros[i]);
        if (s.frames == 0) continue;
        std::fprintf(out,
                     "%s    {\"scene\": \"%s\", \"frames\": %zu, \"median_ms\": %.3f, \"p99_ms\": %.3f, "
                     "\"worst_ms\": %.3f, \"mean_ms\": %.3f, \"cpu_ms_per_frame\": %.3f}",
                     separator, entryName(i), s.frames, s.medianMs, s.p99Ms, s.worstMs, s.meanMs, s.cpuMs);
        separator = ",\n";
    }
    std::fputs("\n  ],\n  \"loads\": [", out);
    separator = "\n";
    for (int entry : SceneLoadOrder) {
        std::fprintf(out, "%s    {\"scene\": \"%s\", \"ms\": %.3f}", separator, entryName(entry),
                     loadMicros[entry] / 1000.0);
        separator = ",\n";
    }
    std::fputs("\n  ]", out);
    // Both optional parts begin with their own comma, so they must come after the loads array and
    // before the closing brace.
    printJsonSteps(out);
    printJsonCapture(out);
    std::fputs("\n}\n", out);
}

void BenchReport::printJsonSteps(std::FILE* out) const
{
    // Step names are literals of the effects, without quotes or backslashes.
    bool any = false;
    // The flag does two jobs: the first row opens the "steps" array, later ones only add a comma.
    // If no row was written, the key is absent and the closing bracket below is skipped too.
    auto printStep = [&](int entry, const StepFigures& step, const StepLine& l) {
        std::fprintf(out, "%s    {\"scene\": \"%s\", \"step\": \"%s\", \"frames\": %u, \"share\": %.4f",
                     any ? ",\n" : ",\n  \"steps\": [\n", entryName(entry), step.name, step.frames, l.share);
        printJsonNumber(out, "ms_per_frame", l.ms);
        printJsonNumber(out, "cpu_ms_per_frame", l.cpuMs);
        printJsonNumber(out, "cpu_gl_ms_per_frame", l.glMs);
        printJsonNumber(out, "cpu_program_ms_per_frame", l.programMs);
        printJsonNumber(out, "cpu_libraries_ms_per_frame", l.librariesMs);
        std::fputs("}", out);
        any = true;
    };
    for (int i = 0; i < SceneTableSize; ++i) {
        const size_t frames = frameMicros[i].size();
        if (steps[i].empty() || frames == 0) continue;
        const StepFigures all = sumOf(steps[i], frames);
        for (const StepFigures& step : steps[i]) printStep(i, step, lineOf(step, all.wallMicros, frames));
        printStep(i, all, lineOf(all, all.wallMicros, frames));
    }
    if (any) std::fputs("\n  ]", out);
}
