// libFuzzer target: GroupNode::loadNaf reading a model from a pack, the
// way the demo reads data/tunelati.naf out of data.pak.gz. Every mesh that
// survives must index only its own vertices. Run with -close_fd_mask=3.
// Depends on geometry and the archive reader.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/pack_file.h"
#include "fuzz/fuzz_files.h"
#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "geometry/naf_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzPlaceInput(FuzzSource::pack, "data/tunelati.naf", data, size);
    GroupNode node;
    NafLoadReport report;
    node.loadNaf(path.c_str(), &report);
    packCloseArchive();
    if (static_cast<int>(node.children.size()) != report.meshesAdded) std::abort();
    for (SceneObject* child : node.children) {
        auto* mesh = static_cast<Mesh*>(child);
        if (mesh->firstBadTriangle() != -1) std::abort();
        mesh->computeNormals();
        delete mesh;
    }
    releaseNafMaterials();
    return 0;
}
