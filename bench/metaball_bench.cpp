// The metaball tunnel's per-frame work on the processor: the field sampled
// from its 23 blobs, the surface cut out of it, and both together, over a
// spread of moments with every blob at full strength (the crossbar phase,
// the heaviest). A per-sample reference shows what the per-blob sweep saves.
// Depends on Google Benchmark, geometry (MetaballField, blobs) and the
// tunnel's blob layout from effects.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/metaball_tunnel_effect.h"
#include "geometry/metaball_field.h"

namespace {

constexpr int Moments = 16;
constexpr float MomentStep = 0.37f;  // seconds between the moments visited

struct Tunnel {
    std::unique_ptr<MetaballField> field = std::make_unique<MetaballField>();
    TunnelBlobs blobs = addTunnelBlobs(*field);

    Tunnel() {
        blobs.ball1->strength = blobs.ball2->strength = blobs.ball3->strength = 2.25f;
    }
    // Balls at their resting depth and crossbars moving, as in the last phase.
    void place(int moment) {
        const float t = 20 + MomentStep * static_cast<float>(moment % Moments);
        placeTunnelBalls(blobs, t, 12);
        placeTunnelCrossbars(blobs, t);
    }
};

// The sum the way the field is defined: one value call per blob and point.
void sumPerSample(MetaballField& field) {
    constexpr int n = MetaballField::GridSize;
    float* values = field.values();
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float sum = 0;
                for (const std::unique_ptr<Blob>& blob : field.blobs())
                    sum += blob->value(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
                values[x + n * y + n * n * z] = sum;
            }
}

// Moves the blobs to the next moment, then times work on the tunnel.
template <typename Work>
void everyMoment(benchmark::State& state, Work work) {
    Tunnel tunnel;
    int moment = 0;
    for (auto _ : state) {
        tunnel.place(moment++);
        work(tunnel);
    }
}

void BM_UpdateField(benchmark::State& state) {
    everyMoment(state, [](Tunnel& tunnel) {
        tunnel.field->updateField();
        benchmark::DoNotOptimize(tunnel.field->values()[1000]);
    });
}
BENCHMARK(BM_UpdateField)->Unit(benchmark::kMicrosecond);

void BM_UpdateFieldPerSample(benchmark::State& state) {
    everyMoment(state, [](Tunnel& tunnel) {
        sumPerSample(*tunnel.field);
        benchmark::DoNotOptimize(tunnel.field->values()[1000]);
    });
}
BENCHMARK(BM_UpdateFieldPerSample)->Unit(benchmark::kMicrosecond);

void BM_Polygonize(benchmark::State& state) {
    Tunnel tunnel;
    int moment = 0;
    long triangles = 0;
    // The field is prepared outside the timing; only the surface is measured.
    for (auto _ : state) {
        state.PauseTiming();
        tunnel.place(moment++);
        tunnel.field->updateField();
        state.ResumeTiming();
        tunnel.field->polygonize();
        triangles += tunnel.field->surfaceTriangleCount();
    }
    state.counters["triangles"] = benchmark::Counter(static_cast<double>(triangles) / state.iterations());
}
BENCHMARK(BM_Polygonize)->Unit(benchmark::kMicrosecond);

void BM_TunnelFrame(benchmark::State& state) {
    everyMoment(state, [](Tunnel& tunnel) {
        tunnel.field->updateField();
        tunnel.field->polygonize();
        benchmark::DoNotOptimize(tunnel.field->surfaceTriangleCount());
    });
}
BENCHMARK(BM_TunnelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
