// VectorPath: which vector instructions the per-frame geometry loops use
// (mesh normals, the tunnel's breathing walls). The build targets baseline
// x86-64, so SSE2 is always there; AVX2 is taken when the processor has it,
// chosen once. Either gives the same floats. Depends on nothing.
#pragma once

enum class VectorPath { sse2, avx2 };

// Whether the processor runs AVX2 code.
bool avx2Available();

// The path in use: AVX2 where available, unless SSE2 was forced.
VectorPath vectorPath();

// For tests that check both paths: forces a path (AVX2 only where available;
// otherwise SSE2 stays) until the next call.
void forceVectorPath(VectorPath path);
