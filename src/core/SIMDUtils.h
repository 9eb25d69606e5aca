#pragma once

// The processor's vector level as the kernels choose by it. x86-64 always has SSE2, the level the
// vector kernels are written for, so nothing is queried: the answers are constants, safe on any
// thread and during static initialisation. Classes with vector kernels copy them into statics of
// their own while the program's statics are made; the start-up refuses a level below 2.
class CSIMDUtils
{
public:
    static constexpr int kSSE2 = 2;

    // The SIMD level: 2 (SSE2).
    static int getSIMDVersion();
    // Whether vector kernels may run at all: true.
    static bool checkSIMD();
};
