#pragma once

#include <cstdint>

class MImage;

// Fill light: every pixel times a gain of up to 2^amount that fades out, quadratically, as the
// pixel's monochrome value rises towards the range.
namespace filllightkernel {

// A cheap brightness: the larger of red and green, lifted to the mean of that and blue when
// 0.8 x blue is larger still.
inline uint16_t monoFunction(uint16_t r, uint16_t g, uint16_t b)
{
    int m = r > g ? r : g;
    const int t = int(0.8f * float(b));
    if (t > m)
        m = int(0.5f * float(m + b));
    return uint16_t(m);
}

// Source and destination are three-plane 16-bit images of one format (they may be the same);
// the whole padded area is written. fullScale is 16383 for camera RGB, 65535 otherwise; range is
// the brightness (0..1 of full scale) where the effect ends and must not be 0.
void applyFillLight(const MImage &source, MImage &destination, float amount, float range, int fullScale);

} // namespace filllightkernel
