// NAF model writer: byte-exact chunk layout, little-endian, no struct dumps.
// Depends only on the standard library.
#include "tools/nafwriter/naf_writer.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Appends to a vector it holds by reference, so that vector must outlive the sink. Going through
// bytes keeps struct padding and host byte order out of the output.
class ByteSink {
public:
    explicit ByteSink(std::vector<uint8_t>& out) : out_(out) {}

    // The array reference of length 5 accepts a four-character literal plus its terminator, so a
    // tag of another length fails to compile. The terminator is not written.
    void tag(const char (&name)[5])
    {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(name[i]));
    }
    void u32(uint32_t v)
    {
        // Lowest byte first: 0x01020304 is appended as 04 03 02 01 on any host.
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(v >> shift));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // Keeps the float's exact bit pattern instead of converting its value: 1.0f is 0x3F800000 and
    // goes out as 00 00 80 3F.
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void color(const NafColor& c)
    {
        f32(c.r);
        f32(c.g);
        f32(c.b);
        f32(c.a);
    }

private:
    std::vector<uint8_t>& out_;
};

bool finite(const NafColor& c)
{
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

bool finite(const NafVertex& v)
{
    const float values[8] = {v.u, v.v, v.nx, v.ny, v.nz, v.x, v.y, v.z};
    for (float value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// Counts are written as signed 32-bit numbers, so this is the largest one that survives the casts
// in encodeNaf.
constexpr size_t int32Max = static_cast<size_t>(std::numeric_limits<int32_t>::max());

}  // namespace

std::string validateNaf(const NafModel& model)
{
    if (model.materials.size() > int32Max) return "too many materials";
    for (size_t i = 0; i < model.materials.size(); ++i) {
        const NafMaterial& m = model.materials[i];
        if (!finite(m.ambient) || !finite(m.diffuse) || !finite(m.specular) || !std::isfinite(m.shininess)) {
            return "material " + std::to_string(i) + " has a non-finite value";
        }
    }
    for (size_t i = 0; i < model.meshes.size(); ++i) {
        const NafMesh& mesh = model.meshes[i];
        const std::string name = "mesh " + std::to_string(i);
        // The format has no "no material" selector once one has been chosen.
        if (mesh.material < 0 || static_cast<size_t>(mesh.material) >= model.materials.size()) {
            return name + " uses material " + std::to_string(mesh.material) + " of " +
                   std::to_string(model.materials.size());
        }
        if (mesh.indices.size() % 3 != 0) return name + " has an index count that is not a multiple of 3";
        if (mesh.vertices.size() > int32Max || mesh.indices.size() / 3 > int32Max) return name + " is too large";
        // A mesh with no vertices passes only if it has no indices either, since even index 0 is
        // then out of range.
        for (uint32_t index : mesh.indices) {
            if (index >= mesh.vertices.size()) {
                return name + " has triangle index " + std::to_string(index) + " but " +
                       std::to_string(mesh.vertices.size()) + " vertices";
            }
        }
        for (const NafVertex& v : mesh.vertices) {
            if (!finite(v)) return name + " has a non-finite vertex value";
        }
    }
    return {};
}

std::vector<uint8_t> encodeNaf(const NafModel& model)
{
    std::vector<uint8_t> bytes;
    // An empty result can only mean rejection, because a valid model without materials or meshes
    // still yields the 16-byte header.
    if (!validateNaf(model).empty()) return bytes;

    // An upper bound, since a selector is counted for each mesh even when the loop below omits it.
    // One material and one mesh of 3 vertices and 1 triangle give 16 + 64 + 8 + 12 + 96 + 12 = 208
    // bytes.
    size_t total = nafHeaderBytes + nafMaterialBytes * model.materials.size();
    for (const NafMesh& mesh : model.meshes) {
        total += nafSelectorBytes + nafMeshHeaderBytes + nafVertexBytes * mesh.vertices.size() +
                 nafTriangleBytes * (mesh.indices.size() / 3);
    }
    bytes.reserve(total);
    ByteSink out(bytes);

    out.tag("OBJC");
    out.u32(0);
    out.i32(static_cast<int32_t>(model.materials.size()));
    out.u32(0);

    for (size_t i = 0; i < model.materials.size(); ++i) {
        const NafMaterial& m = model.materials[i];
        out.tag("MTRL");
        out.i32(static_cast<int32_t>(i));
        out.color(m.ambient);
        out.color(m.diffuse);
        out.color(m.specular);
        out.f32(m.shininess);
        out.u32(0);
    }

    // Validation rejects negative materials, so -1 matches no mesh and the first one gets a
    // selector. Materials 0, 0, 1, 0 put selectors before the first, third and fourth meshes.
    int selected = -1;
    for (const NafMesh& mesh : model.meshes) {
        if (mesh.material != selected) {
            out.tag("mTRL");
            out.i32(mesh.material);
            selected = mesh.material;
        }
        out.tag("MESH");
        out.i32(static_cast<int32_t>(mesh.vertices.size()));
        // The header holds triangles, not indices: 6 indices are stored as a count of 2, followed
        // by all 6 values.
        out.i32(static_cast<int32_t>(mesh.indices.size() / 3));
        for (const NafVertex& v : mesh.vertices) {
            out.f32(v.u);
            out.f32(v.v);
            out.f32(v.nx);
            out.f32(v.ny);
            out.f32(v.nz);
            out.f32(v.x);
            out.f32(v.y);
            out.f32(v.z);
        }
        for (uint32_t index : mesh.indices) out.u32(index);
    }
    return bytes;
}

bool writeNaf(const NafModel& model, const std::string& path)
{
    // Checked here to have the text for the message; encodeNaf repeats the check but reports
    // failure only as an empty vector.
    const std::string problem = validateNaf(model);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: cannot write model: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes = encodeNaf(model);

    // Written beside the target and renamed, so a failed write leaves no
    // truncated model behind.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot open for writing\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered data may reach the disk only at close, so a full fwrite count is not proof of
    // success. Closing in its own statement also releases the file after a short write.
    const bool closed = std::fclose(file) == 0;
    // The short-circuit order means the rename is tried only once the temporary file is completely
    // written and closed.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "%s: write failed\n", path.c_str());
        return false;
    }
    return true;
}
