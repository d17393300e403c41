// The vector path: asked of the processor once, kept in one variable.
#include "render/vector_path.h"

namespace {

VectorPath widestPath() { return avx2Available() ? VectorPath::avx2 : VectorPath::sse2; }

VectorPath& currentPath() {
    static VectorPath path = widestPath();
    return path;
}

}  // namespace

bool avx2Available() {
#if defined(__x86_64__) || defined(__i386__)
    // The init is idempotent; it makes the answer safe even before static
    // constructors have run (the AVX2 check includes the system's YMM support).
    static const bool available = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return available;
#else
    return false;
#endif
}

VectorPath vectorPath() { return currentPath(); }

void forceVectorPath(VectorPath path) { currentPath() = path == VectorPath::avx2 ? widestPath() : VectorPath::sse2; }
