// The scenes' per-frame geometry on the processor: the tunnel flight's
// breathing walls with their normals, and the greetings ball rebuilt with
// its normals, each beside the plain vertex-by-vertex, triangle-by-triangle
// way of computing the same floats. Runs from the build folder (the default
// tunnel model in data/); GL calls go to a library with no context, where
// they do nothing, and pictures to the tests' DevIL stand-in. Depends on
// Google Benchmark, effects (tunnel flight, greetings), geometry (GroupNode,
// Mesh) and the plain versions of the tests.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/fastest_run.h"
#include "effects/greetings_effect.h"
#include "effects/tunnel_flight_effect.h"
#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "tests/support/plain_normals.h"
#include "tests/support/plain_scene_geometry.h"

namespace {

constexpr float FrameStep = 1.0f / 60;

// The tunnel model's first mesh, as the scene breathes it.
struct TunnelWall {
    GroupNode model;
    Mesh* mesh = nullptr;
    std::vector<MeshVertex> rest;
    WallBreath breath;

    TunnelWall() {
        model.loadNaf(TunnelFlightEffect::ModelPath);
        mesh = model.children.empty() ? nullptr : dynamic_cast<Mesh*>(model.children.front());
        if (!mesh) return;
        rest.assign(mesh->vertices(), mesh->vertices() + mesh->vertexCount);
        breath.fill(rest.data(), rest.size());
        mesh->keepNormalTopology();
    }
    ~TunnelWall() {
        for (SceneObject* child : model.children) delete child;
    }
};

template <typename Breathe>
void everyTunnelFrame(benchmark::State& state, Breathe breathe) {
    TunnelWall wall;
    if (!wall.mesh) {
        state.SkipWithError("no wall mesh in data/tunelati.naf: run from the build folder");
        return;
    }
    float t = 0;
    for (auto _ : state) {
        breathe(wall, t);
        benchmark::DoNotOptimize(wall.mesh->vertices()[0].nx);
        t += FrameStep;
    }
    state.counters["vertices"] = static_cast<double>(wall.mesh->vertexCount);
}

void BM_TunnelBreath(benchmark::State& state) {
    everyTunnelFrame(state, [](TunnelWall& wall, float t) {
        breatheTunnelWall(wall.rest.data(), wall.breath, wall.mesh->vertices(), wall.rest.size(), t);
        wall.mesh->computeNormals();
    });
}
BENCHMARK(BM_TunnelBreath)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

void BM_TunnelBreathPlain(benchmark::State& state) {
    everyTunnelFrame(state, [](TunnelWall& wall, float t) {
        Mesh& m = *wall.mesh;
        plainBreath(wall.rest.data(), m.vertices(), wall.rest.size(), t);
        plainNormals(m.vertices(), m.vertexCount, m.triangles, m.triangleCount);
    });
}
BENCHMARK(BM_TunnelBreathPlain)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

// The ball as the scene rebuilds it every frame, colour calls included.
void BM_GreetingsSphere(benchmark::State& state) {
    GreetingsEffect scene;
    scene.load();
    float t = 0;
    for (auto _ : state) {
        scene.rebuildSphere(t);
        scene.sphereMesh->computeNormals();
        benchmark::DoNotOptimize(scene.sphereVertices[1000].nx);
        t += FrameStep;
    }
}
BENCHMARK(BM_GreetingsSphere)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

void BM_GreetingsSpherePlain(benchmark::State& state) {
    GreetingsEffect scene;
    scene.load();
    Mesh& mesh = *scene.sphereMesh;
    float t = 0;
    for (auto _ : state) {
        constexpr int rings = GreetingsEffect::Rings;
        for (int k = 0; k < rings; ++k)
            for (int j = 0; j < rings; ++j) {
                const PlainSphereVertex p = plainSphereVertex(k, j, t);
                glColor3f(p.red, p.green, p.blue);
                MeshVertex& v = scene.sphereVertices[static_cast<size_t>(rings * k + j)];
                v.x = p.x, v.y = p.y, v.z = p.z;
            }
        plainNormals(mesh.vertices(), mesh.vertexCount, mesh.triangles, mesh.triangleCount);
        benchmark::DoNotOptimize(scene.sphereVertices[1000].nx);
        t += FrameStep;
    }
}
BENCHMARK(BM_GreetingsSpherePlain)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastestRun);

}  // namespace

BENCHMARK_MAIN();
