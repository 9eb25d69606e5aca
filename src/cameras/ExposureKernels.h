#pragma once

#include <cstddef>
#include <cstdint>

// The sample kernels of the camera reader's SSE exposure and pre-colour stages, each with a
// scalar twin that gives the same bits. A run of n samples is taken in groups of eight while
// eight remain and then sample by sample; groups and single samples have arithmetic of their
// own (below), and the twins keep that split, so only the instructions differ.
namespace exposurekernels {

// The exposure's gain 2^e (double and single precision) and the clip level, 0..65535.
struct ExposureGain
{
    double gain;
    float gainF;
    int clip;
    float clipF;
};
ExposureGain exposureGain(double exposure, long long rawRange);

// In place. A group: s x gainF, limited to 0..clip, rounded to nearest (ties to even). A single
// sample: s x gain in double precision, truncated, limited to 0..clip.
void exposureRunSse2(uint16_t *samples, std::ptrdiff_t n, const ExposureGain &g);
void exposureRunScalar(uint16_t *samples, std::ptrdiff_t n, const ExposureGain &g);

// The same blended through weights m (0 keeps the sample, 65535 takes the result). A group, for
// every weight: x = min(s x gainF, clip); (m x x + s x (65535 - m)) / 65536 in single
// precision, limited to 0..65535 and rounded. A single sample: unchanged at weight 0; else
// x = min(s x gain, clip) in double precision, (s x (65535 - m) + trunc(m x x)) >> 16.
void exposureBlendRunSse2(uint16_t *samples, const uint16_t *weights, std::ptrdiff_t n, const ExposureGain &g);
void exposureBlendRunScalar(uint16_t *samples, const uint16_t *weights, std::ptrdiff_t n, const ExposureGain &g);

// 14-bit samples to 16 bits: 4 x s, 65535 from 16384 up.
void preColorRunSse2(uint16_t *samples, std::ptrdiff_t n);
void preColorRunScalar(uint16_t *samples, std::ptrdiff_t n);

} // namespace exposurekernels
