// NAF model writer: lays out a model as the reader expects it, an "OBJC"
// header, one "MTRL" record per material, then "mTRL" selectors and "MESH"
// chunks, every number written byte by byte in little-endian order.
// Depends only on the standard library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NafColor {
    float r = 0, g = 0, b = 0, a = 1;
};

struct NafMaterial {
    NafColor ambient{0.2f, 0.2f, 0.2f, 1};
    NafColor diffuse{0.8f, 0.8f, 0.8f, 1};
    NafColor specular{0, 0, 0, 1};
    float shininess = 0;
};

// The 32-byte vertex, in the order of GL_T2F_N3F_V3F.
struct NafVertex {
    float u = 0, v = 0;
    float nx = 0, ny = 0, nz = 0;
    float x = 0, y = 0, z = 0;
};

struct NafMesh {
    int material = 0;                // index into NafModel::materials
    std::vector<NafVertex> vertices;
    std::vector<uint32_t> indices;   // three per triangle, into vertices
};

struct NafModel {
    std::vector<NafMaterial> materials;
    std::vector<NafMesh> meshes;     // written in this order
};

constexpr size_t nafHeaderBytes = 16;
constexpr size_t nafMaterialBytes = 64;
constexpr size_t nafSelectorBytes = 8;
constexpr size_t nafMeshHeaderBytes = 12;
constexpr size_t nafVertexBytes = 32;
constexpr size_t nafTriangleBytes = 12;

// Empty when the model can be written, else a short description of the
// first problem (bad material index, stray triangle index, non-finite value,
// counts beyond 32 bits).
std::string validateNaf(const NafModel& model);

// The file image; empty when validateNaf finds a problem. A "mTRL" selector
// precedes the first mesh and every mesh whose material differs from the one
// before it.
std::vector<uint8_t> encodeNaf(const NafModel& model);

// Validates, encodes and writes the file. On failure writes one line on
// stderr naming the file and the problem, leaves no partial file and
// returns false.
bool writeNaf(const NafModel& model, const std::string& path);
