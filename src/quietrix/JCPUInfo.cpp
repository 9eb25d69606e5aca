#include "JCPUInfo.h"

#include <cstdint>
#include <cstdio>

#include <emmintrin.h>

std::atomic<bool> JCPUInfo::SIMDSupported{true};
std::atomic<bool> JCPUInfo::SSE2Supported{true};

void JCPUInfo::disableSIMD()
{
    SIMDSupported = false;
    SSE2Supported = false;
}

void JCPUInfo::setVectorPathsForTesting(bool enabled)
{
    SIMDSupported = enabled;
    SSE2Supported = enabled;
}

// Not inlined, so the local lies in a frame of its own that the caller's alignment decides.
__attribute__((noinline)) bool isStackSseAligned()
{
    volatile __m128 probe = _mm_setzero_ps();
    return (reinterpret_cast<std::uintptr_t>(&probe) & 0xC) == 0;
}

namespace {
std::atomic<bool> stackFoundUnaligned{false};
}

void checkStackAlignment()
{
    if (stackFoundUnaligned)
        return;
    if (isStackSseAligned())
        return;
    if (stackFoundUnaligned.exchange(true))
        return;
    std::fputs("\n*** WARNING: Stack is not 16 byte aligned.\n"
               "             Turning off SIMD optimization.\n"
               "             Upgrading libc may resolve this issue. ***\n",
               stderr);
    JCPUInfo::disableSIMD();
}
