// The NAF model reader: GroupNode::loadNaf and Mesh::readBody. A file is an
// "OBJC" header, M "MTRL" records, then "mTRL" and "MESH" chunks to the end.
// Every count is checked against the bytes the file still holds before
// anything is allocated, and a mesh whose triangles leave its vertex array
// is dropped, so a truncated or corrupt file costs a line on stderr, never
// a read out of bounds. Depends on archive (PackStream) and render (Material).
#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "archive/pack_file.h"
#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "geometry/naf_loader.h"
#include "render/material.h"

// A model is loaded in one pass over a single stream, whose position is the state all the steps
// share. GroupNode::loadNaf opens it and runs a NafReader, which checks the header, fills a table
// of materials and then walks the chunks, where one chunk selects a table entry and the next
// meshes take it. Mesh::readBody parses a mesh and answers with a result code; the reader turns
// that into a child of the node or a counted message. The header must come first, because it sets
// the material count that sizes the table and bounds every index.
static_assert(std::endian::native == std::endian::little, "NAF numbers are read in host order");

namespace {

// Every material the loader makes; meshes point into it until the program
// ends. A deque never moves what it holds. Each is held as a member, so it
// can be destroyed without Material having a virtual destructor.
struct HeldMaterial {
    Material material;
};
std::deque<HeldMaterial> nafMaterials;

constexpr int32_t headerBytes = 12;         // after the tag: reserved, M, reserved
// Tag, index, shininess and reserved word take 4 bytes each, 16 together, which leaves 48 for the
// three colours.
constexpr long long materialBytes = 64;     // one whole "MTRL" record
// Vertices are read straight into MeshVertex, so its size and member order are part of the file
// format; changing the struct changes what can be loaded.
constexpr long long vertexBytes = sizeof(MeshVertex);
constexpr long long triangleBytes = 3 * sizeof(uint32_t);

Material* newMaterial() { return &nafMaterials.emplace_back().material; }

// packRead's result is compared in bytes, not items: one item of 4 bytes must give 4.
bool readInt32(PackStream* stream, int32_t& out) { return packRead(&out, 4, 1, stream) == 4; }

// What the file holds from the current position on.
long long bytesLeft(PackStream* stream) {
    // Measures by seeking to the end and back, so the caller's next read continues where it was.
    const int here = packTell(stream);
    packSeek(stream, 0, 2);
    const int end = packTell(stream);
    packSeek(stream, here, 0);
    return end > here ? static_cast<long long>(end) - here : 0;
}

// Keeps a normal end between two chunks (none) apart from a file that stops inside a tag
// (partial).
enum class TagRead { whole, none, partial };

TagRead readTag(PackStream* stream, char tag[4]) {
    const unsigned got = packRead(tag, 1, 4, stream);
    return got == 4 ? TagRead::whole : got == 0 ? TagRead::none : TagRead::partial;
}

// Tags have no terminating zero, so exactly four bytes are compared.
bool tagIs(const char tag[4], const char* name) { return std::memcmp(tag, name, 4) == 0; }

// A tag fit for a message: printable characters as they are, others as \xNN.
std::string printable(const char tag[4]) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Through unsigned char, a byte such as 0xff formats as two digits; a negative char would
        // be widened to ffffffff.
        const auto c = static_cast<unsigned char>(tag[i]);
        // Quotes and backslashes are escaped too, because the message puts the tag in quotes: the
        // bytes M, 0, ", A come out as M\x00\x22A.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            text += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two digits and the terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        }
    }
    return text;
}

class NafReader {
public:
    NafReader(const char* path, PackStream* stream, GroupNode& node, NafLoadReport& report, GroupNode::Echo echo)
        : path_(path), stream_(stream), node_(node), report_(report), echo_(echo) {}

    bool read() {
        if (!readHeader()) return false;
        std::vector<Material*> table(static_cast<size_t>(materialCount_), nullptr);
        const bool ok = readMaterials(table);
        // Copied even after a failure, so the caller sees the entries filled before the bad
        // record. The result covers header and materials alone: trouble in the chunks shows in the
        // report, not in the return value.
        report_.materials = table;
        if (ok) readChunks(table);
        return ok;
    }

private:
    // One diagnostic line naming the file.
    __attribute__((format(printf, 2, 3))) void problem(const char* format, ...) {
        std::fprintf(stderr, "%s: ", path_);
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::fputc('\n', stderr);
        ++report_.problems;
    }

    // The reader's own messages, kept word for word after the file name.
    void message(const char* text, const char* detail = "") {
        std::fprintf(stderr, "%s: %s%s\n", path_, text, detail);
        ++report_.problems;
    }

    bool readHeader() {
        char tag[4];
        const TagRead got = readTag(stream_, tag);
        if (got != TagRead::whole || !tagIs(tag, "OBJC")) {
            message("Error, type of chunk is not OBJC", got == TagRead::none ? " (the file is empty)" : "");
            return false;
        }
        int32_t words[3];
        if (packRead(words, 4, 3, stream_) != headerBytes) {
            problem("the OBJC header is cut short by the end of the file");
            return false;
        }
        const int32_t count = words[1];
        if (count < 0) {
            problem("the OBJC header gives a negative material count (%d)", count);
            return false;
        }
        const long long left = bytesLeft(stream_);
        // The product is 64-bit, so no count can overflow it. With 100 bytes left, a count of 1
        // passes and a count of 2, needing 128, is refused before the table is allocated.
        if (count * materialBytes > left) {
            problem("the OBJC header promises %d materials (%lld bytes) but only %lld bytes follow", count,
                    count * materialBytes, left);
            return false;
        }
        materialCount_ = count;
        report_.materialCount = count;
        return true;
    }

    bool readMaterials(std::vector<Material*>& table) {
        for (int record = 0; record < materialCount_; ++record) {
            char tag[4];
            const TagRead got = readTag(stream_, tag);
            if (got != TagRead::whole) {
                problem("material record %d is cut short by the end of the file", record);
                return false;
            }
            if (!tagIs(tag, "MTRL")) {
                problem("material record %d starts with \"%s\", not MTRL", record, printable(tag).c_str());
                return false;
            }
            int32_t index;
            if (!readInt32(stream_, index)) {
                problem("material record %d is cut short by the end of the file", record);
                return false;
            }
            // A record that names no table entry is still read whole, so the
            // next chunk starts where it should, and then stored nowhere.
            const bool inTable = index >= 0 && index < materialCount_;
            Material stray;
            Material* material = inTable ? newMaterial() : &stray;
            // A repeated index replaces the earlier entry, whose material stays in nafMaterials.
            // The entry is set before the colours are read, so a record cut short still leaves its
            // material in the table.
            if (inTable) table[static_cast<size_t>(index)] = material;
            if (!material->ambient.read(stream_) || !material->diffuse.read(stream_) ||
                !material->specular.read(stream_)) {
                problem("material record %d is cut short by the end of the file", record);
                return false;
            }
            if (echo_ == GroupNode::Echo::colours)
                for (const Color* c : {&material->ambient, &material->diffuse, &material->specular})
                    std::printf("%f %f %f\n", c->r, c->g, c->b);
            float shininess;
            int32_t reserved;
            if (packRead(&shininess, 4, 1, stream_) != 4 || !readInt32(stream_, reserved)) {
                problem("material record %d is cut short by the end of the file", record);
                return false;
            }
            material->shininess = shininess;
            // A bad index costs a message but not the load: with 3 materials, index 5 is reported
            // as outside 0 to 2 and the next record is read.
            if (!inTable)
                problem("material record %d has index %d, outside 0 to %d; it is skipped", record, index,
                        materialCount_ - 1);
        }
        return true;
    }

    void readChunks(const std::vector<Material*>& table) {
        // The selection holds for all following meshes until another mTRL chunk; meshes before the
        // first one get no material.
        Material* current = nullptr;
        int meshNumber = 0;
        while (!packEof(stream_)) {
            // Taken before the tag is read, so messages give the byte where the chunk starts.
            const int offset = packTell(stream_);
            char tag[4];
            const TagRead got = readTag(stream_, tag);
            if (got == TagRead::none) break;
            if (got == TagRead::partial) {
                problem("the chunk at byte %d is cut short by the end of the file", offset);
                break;
            }
            if (tagIs(tag, "MESH")) {
                // The number advances for dropped meshes too, so it counts MESH chunks in the
                // file, not children added.
                if (!readMesh(meshNumber++, offset, current)) break;
            } else if (tagIs(tag, "mTRL")) {
                int32_t index;
                if (!readInt32(stream_, index)) {
                    problem("the mTRL chunk at byte %d is cut short by the end of the file", offset);
                    break;
                }
                if (index >= 0 && index < materialCount_) {
                    // May be null, when no record filled this entry; the meshes that follow then
                    // have no material.
                    current = table[static_cast<size_t>(index)];
                } else {
                    message("Error Naf");
                    // A fresh material, so the following meshes do not keep the one selected
                    // before.
                    current = newMaterial();
                }
            } else {
                message("Error loading NAF file");
                // Chunks carry no length, so an unknown one cannot be skipped to find the next
                // tag.
                break;
            }
        }
    }

    // False when reading has to stop.
    bool readMesh(int number, int offset, Material* current) {
        // The mesh either goes to the node or is deleted here before returning.
        auto* mesh = new Mesh;
        MeshChunkCounts claimed;
        switch (mesh->readBody(stream_, &claimed)) {
        case MeshReadResult::ok:
            if (current) ++current->useCount;
            mesh->material = current;
            node_.addChild(mesh);
            ++report_.meshesAdded;
            return true;
        case MeshReadResult::badIndex: {
            const int t = mesh->firstBadTriangle();
            const unsigned* tri = mesh->triangles + 3 * static_cast<size_t>(t);
            const unsigned worst = std::max(tri[0], std::max(tri[1], tri[2]));
            problem("mesh %d at byte %d: triangle %d uses vertex %u of %d; the mesh is dropped", number, offset, t,
                    worst, claimed.vertices);
            delete mesh;
            // The body was read whole, so the stream stands at the next tag and reading can go on.
            return true;
        }
        case MeshReadResult::negativeCount:
            problem("mesh %d at byte %d has a negative count (%d vertices, %d triangles)", number, offset,
                    claimed.vertices, claimed.triangles);
            break;
        case MeshReadResult::tooLarge:
            // readBody refuses such counts before reading further, so bytesLeft still measures
            // from just after them.
            problem("mesh %d at byte %d is cut short by the end of the file: %d vertices and %d triangles need %lld "
                    "bytes, only %lld follow",
                    number, offset, claimed.vertices, claimed.triangles,
                    claimed.vertices * vertexBytes + claimed.triangles * triangleBytes, bytesLeft(stream_));
            break;
        case MeshReadResult::cutShort:
            problem("mesh %d at byte %d is cut short by the end of the file", number, offset);
            break;
        }
        delete mesh;
        return false;
    }

    const char* path_;
    PackStream* stream_;
    GroupNode& node_;
    NafLoadReport& report_;
    GroupNode::Echo echo_;
    int materialCount_ = 0;
};

}  // namespace

// Frees the materials of every load so far, so the pointers in any NafLoadReport table are invalid
// afterwards too.
void releaseNafMaterials() { nafMaterials.clear(); }

bool GroupNode::loadNaf(const char* path, NafLoadReport* report, Echo echo) {
    NafLoadReport scratch;
    NafLoadReport& out = report ? *report : scratch;
    out = NafLoadReport{};
    if (!path) return false;
    PackStream* stream = packOpen(path);
    if (!stream) {
        // Something that is no regular file has had its line from the reader.
        if (!packRefused(path)) std::fprintf(stderr, "%s: the model file cannot be opened\n", path);
        ++out.problems;
        return false;
    }
    const bool ok = NafReader(path, stream, *this, out, echo).read();
    packClose(stream);
    return ok;
}

MeshReadResult Mesh::readBody(PackStream* stream, MeshChunkCounts* claimed) {
    int32_t counts[2];
    if (packRead(counts, 4, 2, stream) != 8) return MeshReadResult::cutShort;
    const int32_t v = counts[0], t = counts[1];
    // Filled in before the checks, so the caller can quote the counts that were refused.
    if (claimed) *claimed = {v, t};
    if (v < 0 || t < 0) return MeshReadResult::negativeCount;
    // Negative counts are gone by now, so neither term can hide the other. The 64-bit products
    // cannot wrap: 2147483647 triangles give 25769803764 bytes.
    if (v * vertexBytes + t * triangleBytes > bytesLeft(stream)) return MeshReadResult::tooLarge;

    // Both sizes fit an int now: together they are no more than the file.
    auto* vertices = new MeshVertex[static_cast<size_t>(v)];
    auto* indices = new unsigned[3 * static_cast<size_t>(t)];
    if (packRead(vertices, static_cast<int>(vertexBytes), v, stream) != v * vertexBytes ||
        packRead(indices, static_cast<int>(triangleBytes), t, stream) != t * triangleBytes) {
        delete[] vertices;
        delete[] indices;
        return MeshReadResult::cutShort;
    }
    // The old data is let go once both new arrays are complete; every earlier return leaves the
    // mesh as it was.
    releaseOwnFrame();
    forgetNormalTopology();
    delete[] triangles;
    frames[0] = vertices;
    ownsFrame_ = true;
    vertexCount = v;
    triangles = indices;
    triangleCount = t;
    frameCount = 1;
    // On badIndex the mesh already holds the new arrays, which lets readMesh name the triangle;
    // the caller must not use such a mesh for drawing.
    return firstBadTriangle() < 0 ? MeshReadResult::ok : MeshReadResult::badIndex;
}
