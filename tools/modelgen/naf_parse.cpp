// Strict NAF reader: explicit little-endian reads, every size checked
// against the bytes left. Depends on the standard library.
#include "tools/modelgen/naf_parse.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Turns the bytes of a NAF file into a model, or into a result that holds just an error text. A
// cursor walks the buffer once; its number reads do no bounds check, so parseNaf compares the
// bytes left with what a header, record or mesh needs before reading it. Material records come
// first, then a stream of selector and mesh chunks in which a mesh takes the material selected
// last before it. parseNafFile loads a file and hands it to the same parser.
class ByteSource {
public:
    explicit ByteSource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    size_t left() const { return bytes_.size() - at_; }
    bool tag(char out[5])
    {
        if (left() < 4) return false;
        std::memcpy(out, bytes_.data() + at_, 4);
        out[4] = 0;
        at_ += 4;
        return true;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        // Assembled by shifts, so the result does not depend on the byte order of the host: 01 02
        // 00 00 gives 0x0201, which is 513.
        for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(bytes_[at_ + k]) << (8 * k);
        at_ += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    NafColor color()
    {
        NafColor c;
        c.r = f32();
        c.g = f32();
        c.b = f32();
        c.a = f32();
        return c;
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

NafParseResult failed(const std::string& why)
{
    NafParseResult result;
    result.error = why;
    return result;
}

}  // namespace

NafParseResult parseNaf(const std::vector<uint8_t>& bytes)
{
    NafParseResult result;
    ByteSource in(bytes);
    char tag[5];
    if (!in.tag(tag) || std::strcmp(tag, "OBJC") != 0) return failed("no OBJC header");
    if (in.left() < 12) return failed("header cut short");
    in.u32();
    const int32_t materialCount = in.i32();
    in.u32();
    if (materialCount < 0) return failed("negative material count");
    // Dividing the bytes left, instead of multiplying the count, cannot overflow. It also bounds
    // the resize below, so a tiny file cannot ask for a huge material table.
    if (static_cast<size_t>(materialCount) > in.left() / nafMaterialBytes) return failed("material records cut short");

    result.model.materials.resize(materialCount);
    std::vector<bool> filled(materialCount, false);
    for (int32_t i = 0; i < materialCount; ++i) {
        in.tag(tag);
        if (std::strcmp(tag, "MTRL") != 0) return failed("material record " + std::to_string(i) + " is not MTRL");
        const int32_t index = in.i32();
        // Records may come in any order, but an index may not repeat. As there are as many records
        // as slots, distinct indices in range leave no slot unfilled: with three records 2, 0, 1
        // passes, while 2, 0, 2 fails at the third.
        if (index < 0 || index >= materialCount || filled[index]) {
            return failed("material record " + std::to_string(i) + " has index " + std::to_string(index));
        }
        filled[index] = true;
        NafMaterial& m = result.model.materials[index];
        m.ambient = in.color();
        m.diffuse = in.color();
        m.specular = in.color();
        m.shininess = in.f32();
        in.u32();
    }

    // No selector seen yet; a mesh met in this state is refused. The selection then holds for the
    // meshes that follow until another mTRL replaces it.
    int selected = -1;
    while (in.left() > 0) {
        if (!in.tag(tag)) return failed("chunk tag cut short");
        if (std::strcmp(tag, "mTRL") == 0) {
            if (in.left() < 4) return failed("mTRL cut short");
            selected = in.i32();
            if (selected < 0 || selected >= materialCount) return failed("mTRL selects " + std::to_string(selected));
            ++result.selectorCount;
        } else if (std::strcmp(tag, "MESH") == 0) {
            const std::string name = "mesh " + std::to_string(result.model.meshes.size());
            if (selected < 0) return failed(name + " comes before any mTRL");
            if (in.left() < 8) return failed(name + " header cut short");
            const int32_t vertexCount = in.i32(), triangleCount = in.i32();
            if (vertexCount < 0 || triangleCount < 0) return failed(name + " has negative counts");
            // Widened to 64 bits before multiplying, since two large 32-bit counts could wrap
            // round to a small sum and pass the check below. This one check covers the vertex and
            // index reads that follow.
            const uint64_t need = static_cast<uint64_t>(vertexCount) * nafVertexBytes +
                                  static_cast<uint64_t>(triangleCount) * nafTriangleBytes;
            if (need > in.left()) return failed(name + " cut short");
            NafMesh mesh;
            mesh.material = selected;
            mesh.vertices.resize(vertexCount);
            for (NafVertex& v : mesh.vertices) {
                v.u = in.f32();
                v.v = in.f32();
                v.nx = in.f32();
                v.ny = in.f32();
                v.nz = in.f32();
                v.x = in.f32();
                v.y = in.f32();
                v.z = in.f32();
            }
            mesh.indices.resize(3 * static_cast<size_t>(triangleCount));
            for (uint32_t& index : mesh.indices) {
                index = in.u32();
                // With zero vertices even index 0 fails here, so a mesh without vertices can only
                // have zero triangles.
                if (index >= static_cast<uint32_t>(vertexCount)) return failed(name + " has a triangle index past its vertices");
            }
            result.model.meshes.push_back(std::move(mesh));
        } else {
            return failed(std::string("unknown chunk ") + tag);
        }
    }
    return result;
}

NafParseResult parseNafFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return failed("cannot open " + path);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration. An empty file yields no bytes and ends as a missing OBJC header.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return parseNaf(bytes);
}
