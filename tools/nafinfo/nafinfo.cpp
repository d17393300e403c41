// nafinfo: prints what a NAF model holds (materials, meshes, counts, bounds)
// as the demo reads it, through GroupNode::loadNaf itself, and exits
// non-zero when any file is missing or malformed. Depends on geometry.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "geometry/naf_loader.h"
#include "render/material.h"

namespace {

// An axis-aligned box grown point by point. It starts inside out, so the first point replaces both
// corners; until then `empty` marks the corners as meaningless.
struct Bounds {
    float low[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    float high[3] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                     -std::numeric_limits<float>::max()};
    bool empty = true;

    void add(const float p[3]) {
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
        empty = false;
    }
    void add(const Bounds& b) {
        // The corners of an empty box are the extreme float values; adding them would stretch this
        // box over the whole range and mark it as filled.
        if (b.empty) return;
        add(b.low);
        add(b.high);
    }
    void print() const {
        if (empty) {
            std::printf("no vertices");
            return;
        }
        std::printf("(%g, %g, %g) to (%g, %g, %g)", low[0], low[1], low[2], high[0], high[1], high[2]);
    }
};

void printColor(const char* name, const Color& c) { std::printf(" %s (%g, %g, %g, %g)", name, c.r, c.g, c.b, c.a); }

// Prints one file; false when it is missing or malformed.
bool describe(const char* path) {
    GroupNode node;
    NafLoadReport report;
    // The colours are listed labelled below instead of the reader's echo.
    const bool ok = node.loadNaf(path, &report, GroupNode::Echo::quiet);
    if (!ok) {
        std::fprintf(stderr, "nafinfo: %s: not a readable NAF model\n", path);
        return false;
    }

    long long vertices = 0, triangles = 0;
    int nonFinite = 0;
    Bounds all;
    std::vector<Bounds> meshBounds;
    for (SceneObject* child : node.children) {
        // The cast is unchecked and relies on loadNaf adding nothing but Mesh children.
        const auto* mesh = static_cast<const Mesh*>(child);
        Bounds b;
        for (int i = 0; i < mesh->vertexCount; ++i) {
            const MeshVertex& v = mesh->vertices()[i];
            // Reads eight floats in a row starting at u, and the box below reads three from x.
            // Reordering MeshVertex or changing its field types breaks both.
            const float* fields = &v.u;
            if (!std::all_of(fields, fields + 8, [](float f) { return std::isfinite(f); })) {
                // Counts vertices, not values. One bad field keeps the whole vertex out of the
                // bounds, though it still counts in the totals.
                ++nonFinite;
                continue;
            }
            b.add(&v.x);
        }
        all.add(b);
        // One entry per child, empty boxes included, so the index matches node.children when the
        // meshes are printed.
        meshBounds.push_back(b);
        vertices += mesh->vertexCount;
        triangles += mesh->triangleCount;
    }

    std::printf("%s: %d materials, %zu meshes, %lld vertices, %lld triangles\n", path, report.materialCount,
                node.children.size(), vertices, triangles);
    std::printf("  bounds ");
    all.print();
    std::printf("\n");
    for (size_t i = 0; i < report.materials.size(); ++i) {
        const Material* m = report.materials[i];
        if (!m) {
            // An empty slot still gets a line, so the numbers here agree with the material numbers
            // in the mesh lines.
            std::printf("  material %zu: no record\n", i);
            continue;
        }
        std::printf("  material %zu:", i);
        printColor("ambient", m->ambient);
        printColor("diffuse", m->diffuse);
        printColor("specular", m->specular);
        std::printf(" shininess %g, %d meshes\n", m->shininess, m->useCount);
    }
    for (size_t i = 0; i < node.children.size(); ++i) {
        const auto* mesh = static_cast<const Mesh*>(node.children[i]);
        std::printf("  mesh %zu: %d vertices, %d triangles, ", i, mesh->vertexCount, mesh->triangleCount);
        // Matched by address, not by content: two materials of equal colours remain distinct.
        const auto found = std::find(report.materials.begin(), report.materials.end(), mesh->material);
        // Null is tested first because an empty slot in the report is null too, and the search
        // would have matched it.
        if (!mesh->material)
            std::printf("no material");
        else if (found != report.materials.end())
            std::printf("material %td", found - report.materials.begin());
        else
            std::printf("a default material (bad selection)");
        std::printf(", bounds ");
        meshBounds[i].print();
        std::printf("\n");
    }

    int problems = report.problems;
    if (nonFinite > 0) {
        std::fprintf(stderr, "%s: %d vertices hold values that are not finite numbers\n", path, nonFinite);
        // All such vertices together count as one problem, for the one line printed here: 2
        // problems from the reader and 40 bad vertices make 3.
        ++problems;
    }
    // Comes after the last use of the meshes; node.children holds dangling pointers from here on.
    for (SceneObject* child : node.children) delete child;
    if (problems > 0) {
        std::fprintf(stderr, "nafinfo: %s: malformed (%d problem%s reported above)\n", path, problems,
                     problems == 1 ? "" : "s");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists. Asking for help is a
    // success on stdout; giving no file is a usage error, status 2 on stderr.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(argc < 2 ? stderr : stdout,
                     "usage: nafinfo FILE.naf...\n"
                     "Prints each model's materials and meshes as the demo reads them;\n"
                     "exits 1 if any file is missing or malformed.\n");
        return argc < 2 ? 2 : 0;
    }
    bool allGood = true;
    // describe stands on the left so that it runs for every file; the other way round, the first
    // bad file would silence the rest.
    for (int i = 1; i < argc; ++i) allGood = describe(argv[i]) && allGood;
    // Waits until the last file is done, since describe reads materials through the pointers in
    // its report.
    releaseNafMaterials();
    return allGood ? 0 : 1;
}
