#pragma once

// The processor's vector level as the kernels choose by it. x86-64 always has SSE2, the level the
// vector kernels are written for, so nothing is queried.
class CSIMDUtils
{
public:
    static constexpr int kSSE2 = 2;

    // The SIMD level: 2 (SSE2).
    static int getSIMDVersion();
};
