#pragma once

#include <cstdint>

class MImage;
class QRect;

// Bicubic enlargement of one rectangle of an image buffer onto the whole of another.
//
// Separable cubic convolution (Keys' kernel with a = -0.75) in integer fixed point: weights of
// 6 fractional bits, a horizontal pass whose sums keep 8 fractional bits, and one arithmetic
// shift by 12 after the vertical pass. Each source row is filtered horizontally once, when it
// enters a ring of four filtered rows per channel; destination rows that map to the same four
// source rows reuse the ring untouched, and rows that fall exactly on a source row skip the
// vertical multiplications.
//
// Source and destination are 16-bit buffers of at least three channels, chunky or planar; the
// first three channels are resampled and a fourth channel of the destination is left alone. A
// strip stands for the whole buffer it belongs to. The row one before and the two rows and
// columns after the rectangle are read as well; where they lie outside the image they come from
// the source's pads, so a rectangle at the edge of the image takes its pad samples into the edge
// pixels. Reads never leave the padded area: with a pad below 2 the nearest pad or edge sample
// stands in for the missing ones.
//
// An empty rectangle (width or height below 1) means the whole source; a rectangle that reaches
// outside the source is read as far as the padded area and clamped there. Returns false, with a
// debug line, only for buffers of another depth or fewer channels.
bool cubetile(const MImage *source, MImage *destination, const QRect &rect);

// The row kernels of cubetile. Every destination column j carries four source taps (sample
// indices into the row, already clamped into the padded area) and four weights (C3, C2, C1, C0,
// each x 64 and truncated). The SSE2 and the scalar forms give the same bits; the first runs
// unless mimagekernels::setVectorKernelsEnabled(false) switched the vector kernels off.
namespace msample {

// The four weights x 64 (truncated toward zero) of the fraction t in [0, 1), for the samples
// n - 1, n, n + 1 and n + 2, in that order.
void cubicWeights(float t, int16_t weights[4]);

// Horizontal pass over one source row (channel already selected): out[j] = sum of the four tap
// samples times the weights, clamped to 0 .. 65535 x 64. taps hold sample offsets, each
// multiplied by the row's pixel step already.
void filterRowScalar(const uint16_t *row, const int32_t *taps, const int16_t *weights, int32_t *out, int n);
// The same for rows whose four taps of a column are adjacent samples (pixel step 1); columns
// whose taps are not adjacent are handed to the scalar form.
void filterRowSse2(const uint16_t *row, const int32_t *taps, const int16_t *weights, int32_t *out, int n);

// Vertical pass: out[j x step] = (r0[j] w0 + r1[j] w1 + r2[j] w2 + r3[j] w3) >> 12, clamped to
// 0 .. 65535; with the weights (0, 64, 0, 0) it is r1[j] >> 6. The ring rows hold 0 .. 65535 x 64.
void verticalScalar(const int32_t *r0, const int32_t *r1, const int32_t *r2, const int32_t *r3, const int16_t w[4],
                    uint16_t *out, int step, int n);
void verticalSse2(const int32_t *r0, const int32_t *r1, const int32_t *r2, const int32_t *r3, const int16_t w[4],
                  uint16_t *out, int step, int n);

} // namespace msample
