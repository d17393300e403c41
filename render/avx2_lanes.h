// Helpers for the AVX2 paths of the per-frame geometry loops, compiled for
// AVX2 function by function (the build targets baseline x86-64; callers
// choose the path with vectorPath()). AVX2 alone, never FMA: a contracted
// multiply-add rounds once where the other paths round twice. Depends on
// the x86 intrinsics.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

// For helpers inlined into [[gnu::target("avx2")]] functions.
#define AVX2_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

// Four rows of four floats in each 128-bit half, transposed half by half.
AVX2_INLINE void transposeHalves(__m256& a, __m256& b, __m256& c, __m256& d) {
    const __m256 ab0 = _mm256_unpacklo_ps(a, b), ab1 = _mm256_unpackhi_ps(a, b);
    const __m256 cd0 = _mm256_unpacklo_ps(c, d), cd1 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(ab0, cd0, 0x44), b = _mm256_shuffle_ps(ab0, cd0, 0xee);
    c = _mm256_shuffle_ps(ab1, cd1, 0x44), d = _mm256_shuffle_ps(ab1, cd1, 0xee);
}
#endif
