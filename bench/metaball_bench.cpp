// The metaball tunnel's per-frame work on the processor: the field sampled
// from its 23 blobs, the surface cut out of it, and both together, over a
// spread of moments with every blob at full strength (the crossbar phase,
// the heaviest). The plain walk (one value call per blob and point, one
// normal per cut edge of every cube) shows what the field's shortcuts save.
// BM_TunnelFrameCold walks on through the show a frame at a time instead,
// with a frame's worth of other memory traffic (the rasteriser's picture,
// textures and vertices, as large as the last-level cache) between frames,
// so that it starts each frame from caches the rest of the frame has filled.
// Depends on Google Benchmark, geometry (MetaballField, blobs), the tunnel's
// blob layout from effects and the plain walk of the tests.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <vector>

#include "bench/fastest_run.h"
#include "effects/metaball_tunnel_effect.h"
#include "geometry/metaball_field.h"
#include "tests/support/metaball_reference.h"

namespace {

constexpr int Moments = 16;
constexpr float MomentStep = 0.37f;  // seconds between the moments visited
constexpr float FrameStep = 1.0f / 60;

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
BENCHMARK(BM_UpdateField)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

void BM_UpdateFieldPerSample(benchmark::State& state) {
    everyMoment(state, [](Tunnel& tunnel) {
        metaball_reference::sumField(*tunnel.field, tunnel.field->values());
        benchmark::DoNotOptimize(tunnel.field->values()[1000]);
    });
}
BENCHMARK(BM_UpdateFieldPerSample)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

// The field is prepared outside the timing; only the surface is measured.
template <typename Cut>
void everySurface(benchmark::State& state, Cut cut) {
    Tunnel tunnel;
    int moment = 0;
    long triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tunnel.place(moment++);
        tunnel.field->updateField();
        state.ResumeTiming();
        triangles += cut(tunnel);
    }
    state.counters["triangles"] = benchmark::Counter(static_cast<double>(triangles) / state.iterations());
}

void BM_Polygonize(benchmark::State& state) {
    everySurface(state, [](Tunnel& tunnel) {
        tunnel.field->polygonize();
        return tunnel.field->surfaceTriangleCount();
    });
}
BENCHMARK(BM_Polygonize)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

void BM_PolygonizePlain(benchmark::State& state) {
    metaball_reference::Surface surface;
    everySurface(state, [&surface](Tunnel& tunnel) {
        metaball_reference::polygonize(*tunnel.field, surface);
        return surface.triangleCount;
    });
}
BENCHMARK(BM_PolygonizePlain)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

void BM_TunnelFrame(benchmark::State& state) {
    everyMoment(state, [](Tunnel& tunnel) {
        tunnel.field->updateField();
        tunnel.field->polygonize();
        benchmark::DoNotOptimize(tunnel.field->surfaceTriangleCount());
    });
}
BENCHMARK(BM_TunnelFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

// The rest of a frame's work, as far as the caches see it: every line of a
// buffer the size of the last-level cache written and read once.
class OtherFrameWork {
public:
    OtherFrameWork() : bytes(cacheBytes()) {}
    void run()
    {
        for (size_t i = 0; i < bytes.size(); i += 64) bytes[i] = static_cast<unsigned char>(bytes[i] + 1);
        benchmark::DoNotOptimize(bytes.data());
    }

private:
    static size_t cacheBytes()
    {
        const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
        return static_cast<size_t>(l3 > 0 ? l3 : 32L << 20);
    }
    std::vector<unsigned char> bytes;
};

void BM_TunnelFrameCold(benchmark::State& state) {
    Tunnel tunnel;
    OtherFrameWork other;
    float t = 20;
    for (auto _ : state) {
        state.PauseTiming();
        other.run();
        placeTunnelBalls(tunnel.blobs, t, 12);
        placeTunnelCrossbars(tunnel.blobs, t);
        t += FrameStep;
        state.ResumeTiming();
        tunnel.field->updateField();
        tunnel.field->polygonize();
        benchmark::DoNotOptimize(tunnel.field->surfaceTriangleCount());
    }
}
BENCHMARK(BM_TunnelFrameCold)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

void BM_TunnelFramePlain(benchmark::State& state) {
    metaball_reference::Surface surface;
    everyMoment(state, [&surface](Tunnel& tunnel) {
        metaball_reference::sumField(*tunnel.field, tunnel.field->values());
        metaball_reference::polygonize(*tunnel.field, surface);
        benchmark::DoNotOptimize(surface.triangleCount);
    });
}
BENCHMARK(BM_TunnelFramePlain)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

}  // namespace

BENCHMARK_MAIN();
