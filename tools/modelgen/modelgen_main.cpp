// modelgen: writes the demo's three models under the given data folder:
// "tunelati.naf", "grumbolt/grumbolt.naf", "grumbolt/habitagrumbolt.naf".
// With --report, prints their mesh, vertex and triangle counts and bounds.
// Depends on the model builders and nafwriter.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/modelgen/grumbolt_model.h"
#include "tools/modelgen/mesh_builder.h"
#include "tools/modelgen/room_model.h"
#include "tools/modelgen/tunnel_model.h"

namespace {

// Turns one folder argument into three model files. main checks the arguments, creates the
// folders, then runs a table of path and builder pairs, building a model, optionally reporting on
// it and writing it before the next is built. The exit code is 2 for wrong arguments, 1 when a
// folder or file could not be written, and 0 otherwise.
void report(const char* name, const NafModel& model)
{
    size_t vertices = 0, triangles = 0;
    for (const NafMesh& mesh : model.meshes) {
        vertices += mesh.vertices.size();
        triangles += mesh.indices.size() / 3;
    }
    const Bounds b = boundsOf(model.meshes);
    std::printf("%s: %zu materials, %zu meshes, %zu vertices, %zu triangles, bounds (%.1f %.1f %.1f) to (%.1f %.1f %.1f)\n",
                name, model.materials.size(), model.meshes.size(), vertices, triangles, b.low.x, b.low.y, b.low.z,
                b.high.x, b.high.y, b.high.z);
    for (size_t i = 0; i < model.meshes.size(); ++i) {
        std::printf("  mesh %zu: material %d, %zu vertices, %zu triangles\n", i, model.meshes[i].material,
                    model.meshes[i].vertices.size(), model.meshes[i].indices.size() / 3);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool verbose = false;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--report") == 0) {
            verbose = true;
        } else if (!folder) {
            folder = argv[i];
        } else {
            // A second folder clears the first, so the check below prints the usage instead of
            // choosing one of them.
            folder = nullptr;
            break;
        }
    }
    if (!folder) {
        std::fprintf(stderr, "usage: modelgen [--report] DATA_FOLDER\n");
        return 2;
    }

    const std::filesystem::path root(folder);
    std::error_code error;
    // Creates the data folder too where it is missing; folders that already exist are no error.
    std::filesystem::create_directories(root / "grumbolt", error);
    if (error) {
        std::fprintf(stderr, "%s: cannot create folder: %s\n", (root / "grumbolt").c_str(), error.message().c_str());
        return 1;
    }

    struct Output {
        const char* path;
        NafModel (*build)();
    };
    constexpr Output outputs[] = {
        {"tunelati.naf", buildTunnelModel},
        {"grumbolt/grumbolt.naf", buildGrumboltModel},
        {"grumbolt/habitagrumbolt.naf", buildRoomModel},
    };
    bool ok = true;
    for (const Output& output : outputs) {
        const NafModel model = output.build();
        if (verbose) report(output.path, model);
        // writeNaf stands before `&& ok` so that it still runs after an earlier failure: if the
        // first file fails, the other two are attempted and the exit code is still 1.
        ok = writeNaf(model, (root / output.path).string()) && ok;
    }
    return ok ? 0 : 1;
}
