#include "FillLightKernel.h"

#include "MImage.h"

#include <algorithm>
#include <cmath>

namespace filllightkernel {

void applyFillLight(const MImage &source, MImage &destination, float amount, float range, int fullScale)
{
    const float gain = float(std::pow(2.0, double(amount)));
    const float unit = 1.0f / float(fullScale);
    const float full = float(fullScale);
    const std::ptrdiff_t plane = source.planeWords();
    // The mono value of a pixel is its own, except in the top h rows of the padding, which take
    // it from h rows further down (h = half the brightness window, at most 2).
    const int h = std::min(5, source.pad()) / 2;
    const int height = source.paddedHeight();
    for (int y = 0; y < height; ++y) {
        const int monoRow = y < h ? std::min(y + h, height - 1) : y;
        const uint16_t *monoIn = source.data16() + std::ptrdiff_t(monoRow) * source.rowWords();
        const uint16_t *in = source.data16() + std::ptrdiff_t(y) * source.rowWords();
        uint16_t *out = destination.data16() + std::ptrdiff_t(y) * source.rowWords();
        for (int x = 0; x < source.paddedWidth(); ++x) {
            const uint16_t m = monoFunction(monoIn[x], monoIn[x + plane], monoIn[x + 2 * plane]);
            float t = std::clamp(1.0f - (float(m) * unit) / range, 0.0f, 1.0f);
            t *= t;
            const float f = std::pow(gain, t);
            for (int c = 0; c < 3; ++c) {
                const std::ptrdiff_t i = x + c * plane;
                const float v = f * float(in[i]);
                // Written so that a NaN (an infinite gain times 0) becomes 0.
                out[i] = uint16_t(v > 0.0f ? std::min(v, full) : 0.0f);
            }
        }
    }
}

} // namespace filllightkernel
