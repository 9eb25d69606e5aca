#pragma once

#include <cstdint>

// The row kernels of MImage::copy's depth and layout conversions. Each converts n pixels (or n
// samples, for the one-plane kernels) of one row; the buffers never overlap.
namespace mimagekernels {

// Three 16-bit planes into interleaved 8-bit pixels: the high byte of each sample. The SSE2 and
// the scalar form give the same bytes; the first runs unless the vector kernels are switched off.
void planar16ToChunky8x3(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n);
void planar16ToChunky8x3Scalar(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n);
void planar16ToChunky8x3Sse2(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n);

// Test seam: switches the vector kernels off (false) or back on; on by default.
void setVectorKernelsEnabled(bool enabled);
bool vectorKernelsEnabled();
// Three 16-bit planes into interleaved 16-bit pixels, and back.
void planar16ToChunky16x3(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint16_t *d, int n);
void chunky16ToPlanar16x3(const uint16_t *s, uint16_t *d0, uint16_t *d1, uint16_t *d2, int n);
// Interleaved 8-bit pixels into three 16-bit planes: value x 256.
void chunky8ToPlanar16x3(const uint8_t *s, uint16_t *d0, uint16_t *d1, uint16_t *d2, int n);
// n samples: 16-bit to their high byte, and 8-bit to value x 256.
void narrow16To8(const uint16_t *s, uint8_t *d, int n);
void widen8To16(const uint8_t *s, uint16_t *d, int n);

} // namespace mimagekernels
