// Mesh: an indexed triangle mesh kept in the interleaved GL_T2F_N3F_V3F
// layout, so draw hands the vertex array to OpenGL untouched. Applies its
// Material (if any) before drawing. Its shadow volumes, normals and chunk
// writing work on its arrays in files of their own (mesh_shadow_volume,
// mesh_normals, naf_mesh_writer). Depends on render (Material, vector
// helpers), archive (readBody) and GL.
#pragma once

#include <memory>

#include "geometry/mesh_vertex.h"
#include "geometry/scene_object.h"

class Material;
struct NormalTopology;
struct PackStream;

// What readBody made of a "MESH" chunk body.
enum class MeshReadResult {
    ok,
    cutShort,       // the file ended inside the chunk; the mesh is left empty
    negativeCount,  // V or T below zero; nothing was allocated
    tooLarge,       // V and T need more bytes than the file still holds; nothing was allocated
    badIndex,       // read whole, but a triangle index is at or past V (see firstBadTriangle)
};

// The frame a float frame number selects: truncated toward zero, then the
// remainder by count, wrapped into 0..count-1 (negative frames too). Frames
// that are huge, infinite or not a number select a frame in range as well.
int wrapFrame(float frame, int count);

// The counts a "MESH" chunk claims, as read (for diagnostics).
struct MeshChunkCounts {
    int vertices = 0;
    int triangles = 0;
};

class Mesh : public SceneObject {
public:
    int vertexCount = 0;               // vertices in every frame
    int triangleCount = 0;
    MeshVertex* frames[1] = {nullptr}; // one frame slot: all the demo uses
    unsigned* triangles = nullptr;     // 3 per triangle; owned (allocated with new[])
    int frameCount = 1;
    Material* material = nullptr;      // not owned

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    // Releases the index array and any vertices readBody allocated; vertex
    // arrays handed in with setFrame stay with whoever made them.
    ~Mesh() override;

    MeshVertex* vertices() const { return frames[0]; }

    // Frame i must be 0 (other frames are ignored). The array stays the caller's.
    void setFrame(MeshVertex* vertices, int count, int frame);
    // indices holds 3 * count entries, each below the vertex count, and must
    // come from new[]: the mesh releases it (and any array it replaces).
    void setTriangles(unsigned* indices, int count);

    void draw(float frame) override;
    void drawWireframe(float frame) override;
    void drawShadowVolume(float frame, const Vector3* point) override;
    void computeNormals() override;
    // Works out once which triangles meet at each vertex, so that
    // computeNormals gathers every vertex's faces instead of scattering every
    // face to its corners: the same sums in the same order, for meshes whose
    // normals follow moving vertices every frame. Costs about 40 bytes a
    // triangle. Forgotten when the index array or the vertex count changes;
    // indices rewritten in place need another call.
    void keepNormalTopology();
    void flipNormals() override;
    // One "MESH" chunk: tag, V, T, the vertices of frame 0, the indices.
    void writeChunk(FILE* file) override;
    void scaleVertices(float factor) override;

    // Reads a "MESH" chunk after its tag: V, T, V vertices into frame 0 and
    // T triangles. Counts are checked against the bytes left in the file
    // before anything is allocated; on any result but ok and badIndex the
    // mesh is left as it was. claimed (optional) receives V and T as read.
    // Lives with the NAF reader (naf_loader.cpp).
    virtual MeshReadResult readBody(PackStream* stream, MeshChunkCounts* claimed = nullptr);

    // The first triangle with an index at or past the vertex count, or -1.
    int firstBadTriangle() const;

    static constexpr int frameSlots = 1;

private:
    // Out of line, so that classes built on Mesh need not see the topology.
    struct ForgetTopology {
        void operator()(NormalTopology* topology) const;
    };

    MeshVertex* frameFor(float frame) const;
    bool topologyFits() const;
    void forgetNormalTopology();
    void releaseOwnFrame();
    bool ownsFrame_ = false;  // frame 0 came from readBody
    std::unique_ptr<NormalTopology, ForgetTopology> topology_;
};
