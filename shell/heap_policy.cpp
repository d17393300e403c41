#include "shell/heap_policy.h"

#include <cstdlib>  // also tells whether the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// glibc raises its threshold for mapping a block of its own each time such
// a block is freed: after loading, the rasteriser's and the scenes' large
// blocks then came from the heap, where freed ones stay resident, and a
// second pass of the show grew by megabytes. Fixed, blocks this large are
// given back when freed; smaller ones stay on the heap, where the
// rasteriser's per-frame blocks (a few hundred kilobytes) are reused
// instead of being mapped and faulted in again every frame.
constexpr int OwnMappingFrom = 1 << 20;

}  // namespace

void setHeapPolicy()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, OwnMappingFrom);
#endif
}

void returnFreedHeapMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
