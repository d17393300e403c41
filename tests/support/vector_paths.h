// The vector paths a test can run here, and a guard that forces one for a
// scope, so that checks against the plain versions cover the SSE2 fallback
// as well as the path the processor would take. Depends on render
// (vector_path).
#pragma once

#include <vector>

#include "render/vector_path.h"

// SSE2 always; AVX2 too where the processor has it.
inline std::vector<VectorPath> runnableVectorPaths()
{
    std::vector<VectorPath> paths{VectorPath::sse2};
    if (avx2Available()) paths.push_back(VectorPath::avx2);
    return paths;
}

inline const char* vectorPathName(VectorPath path) { return path == VectorPath::avx2 ? "AVX2 path" : "SSE2 path"; }

// Forces a path until the end of the scope, then leaves the widest again.
struct ForcedVectorPath {
    explicit ForcedVectorPath(VectorPath path) { forceVectorPath(path); }
    ~ForcedVectorPath() { forceVectorPath(VectorPath::avx2); }
    ForcedVectorPath(const ForcedVectorPath&) = delete;
    ForcedVectorPath& operator=(const ForcedVectorPath&) = delete;
};
