// The heap policy on glibc: with it, a large block gets a mapping of its own
// even after a larger one was freed (glibc alone would then put it on the
// heap, where it stays resident once freed). Skipped under the sanitizers,
// whose allocator is not glibc's. Depends on shell_core, gtest.
#include "shell/heap_policy.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_POLICY_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_POLICY_SANITIZED 1
#endif

TEST(HeapPolicy, ALargeBlockHasItsOwnMappingAfterALargerOneWasFreed)
{
#if !defined(__GLIBC__) || defined(HEAP_POLICY_SANITIZED)
    GTEST_SKIP() << "glibc's allocator only";
#else
    setHeapPolicy();
    // 16 MiB freed: without a fixed threshold glibc would raise it to that.
    void* larger = std::malloc(16 << 20);
    ASSERT_NE(larger, nullptr);
    static_cast<volatile char*>(larger)[0] = 1;
    std::free(larger);

    const size_t mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(2 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + (2 << 20)) << "the block came from the heap";
    std::free(block);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "the block's mapping was not given back";
    returnFreedHeapMemory();
#endif
}
