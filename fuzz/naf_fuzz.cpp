// libFuzzer target: GroupNode::loadNaf over arbitrary bytes, written to a
// temporary file and read back the way the demo reads a model. Every mesh
// that survives must index only its own vertices; computeNormals walks
// them all so AddressSanitizer sees any stray index. Run with
// -close_fd_mask=3 to keep the loader's diagnostic lines off the terminal.
// Depends on geometry.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "geometry/naf_loader.h"

namespace {
std::string fuzzPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed when the system has it: every input is a file write.
    char shm[] = "/dev/shm/naf_fuzz_XXXXXX";
    char tmp[] = "/tmp/naf_fuzz_XXXXXX";
    char* name = shm;
    int fd = mkstemp(shm);
    if (fd < 0) fd = mkstemp(name = tmp);
    if (fd < 0) std::abort();
    close(fd);
    fuzzPath = name;
    std::atexit([] { std::remove(fuzzPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(fuzzPath.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    GroupNode node;
    NafLoadReport report;
    node.loadNaf(fuzzPath.c_str(), &report);
    if (static_cast<int>(node.children.size()) != report.meshesAdded) std::abort();
    for (SceneObject* child : node.children) {
        auto* mesh = static_cast<Mesh*>(child);
        if (mesh->vertexCount < 0 || mesh->triangleCount < 0 || mesh->firstBadTriangle() != -1) std::abort();
        mesh->computeNormals();
        delete mesh;
    }
    releaseNafMaterials();
    return 0;
}
