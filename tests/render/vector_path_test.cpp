// VectorPath: the widest path by default, SSE2 when forced, and back.
// Depends on render (vector_path), gtest.
#include "render/vector_path.h"

#include <gtest/gtest.h>

#include "tests/support/vector_paths.h"

TEST(VectorPath, TheWidestByDefaultSse2WhenForcedAndTheWidestAgainAfter)
{
    const VectorPath widest = avx2Available() ? VectorPath::avx2 : VectorPath::sse2;
    EXPECT_EQ(vectorPath(), widest);
    {
        ForcedVectorPath forced(VectorPath::sse2);
        EXPECT_EQ(vectorPath(), VectorPath::sse2);
    }
    EXPECT_EQ(vectorPath(), widest);
    forceVectorPath(VectorPath::avx2);  // only where the processor has it
    EXPECT_EQ(vectorPath(), widest);
}
