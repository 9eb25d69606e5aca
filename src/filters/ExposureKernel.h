#pragma once

#include <cstdint>

class MImage;

// The per-sample work of the exposure step: the gain form (every sample times 2^ev, eight
// samples per SSE2 step, with a scalar twin that gives the same bits) and the table form (every
// sample through a 65536-entry table). A layer's alpha image mixes each result with the sample it
// replaces: alpha 0 keeps the sample, 65535 takes the result.
namespace exposurekernel {

// The constants of one gain: the gain in single precision and the white level, 65535 x gain
// rounded half up and capped at 65535.
struct GainConstants
{
    float gain = 1.0f;
    int white = 65535;
    float whiteF = 65535.0f;
};
// gain must be finite and not negative.
GainConstants gainConstants(double gain);

// One run of n samples in place: s x gain in single precision, limited to 0..white, rounded to
// nearest (ties to even). With weights (one per sample) that result is mixed with the sample by
// blendExact. The SSE2 form takes eight samples a step and hands the rest of the run to the twin.
void gainRunSse2(uint16_t *samples, const uint16_t *weights, int n, const GainConstants &g);
void gainRunScalar(uint16_t *samples, const uint16_t *weights, int n, const GainConstants &g);


// The gain over every plane of a planar 16-bit image, padding included; alpha (may be null) is
// one 16-bit plane with the image's row pitch and padded size. simd picks the SSE2 loop, else its
// twin.
void applyGain(MImage &image, const MImage *alpha, double gain, bool simd);
// table[s] for every sample s of every plane, padding included, mixed through alpha as above.
void applyTable(MImage &image, const MImage *alpha, const uint16_t *table);

} // namespace exposurekernel
