// MeshVertex: the 32-byte vertex record shared by NAF files, meshes and the
// metaball surface, laid out as OpenGL's GL_T2F_N3F_V3F so a vertex array is
// drawn exactly as it was read or built. Depends on nothing.
#pragma once

struct MeshVertex {
    float u, v;         // texture coordinates
    float nx, ny, nz;   // normal
    float x, y, z;      // position
};
static_assert(sizeof(MeshVertex) == 32, "MeshVertex must match GL_T2F_N3F_V3F and the NAF vertex");
