#pragma once

#include <atomic>

// The processor features by which every raster picks its vector (SSE) or plain path, for the
// whole process. Both are on at load (x86-64 always has SSE2); an unaligned stack switches them
// off for good (checkStackAlignment). Atomic only so that a worker switching them off while
// others read is not a data race; nobody waits on them.
class JCPUInfo
{
public:
    static std::atomic<bool> SIMDSupported;
    static std::atomic<bool> SSE2Supported;

    static void disableSIMD();
    // Test seam: puts both flags back on (true) or off (false), so tests can run the plain and
    // the vector path of one kernel on the same data. Not for use while rasters compute.
    static void setVectorPathsForTesting(bool enabled);
};

// True when this function's own 16-byte local lies on a 16-byte boundary, which it does
// whenever the stack was aligned as the calling convention requires.
bool isStackSseAligned();

// Once the stack is found unaligned (by a caller that did not keep the convention), warns once
// on the standard error stream and switches the vector paths off for the rest of the process.
void checkStackAlignment();
