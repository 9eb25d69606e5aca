#pragma once

#include <cstddef>
#include <cstdint>

// The soft edge of a region's alpha image: the hard 8-bit mask blurred by three passes of a box
// filter along the rows and three along the columns (close to a Gaussian of sigma ~ 0.42 x the
// feather radius). The box radius is floor(5 x feather / 12), so the blur reaches 3 x that, at
// most 1.25 x the feather radius, past the edge: the mask's margin of 1.5 x feather, less the
// quarter feather the outline is grown by, holds it, and the image's border stays 0.
namespace regionfeather {

// The box radius of a feather radius; 0 (no blur) below 3, at most kMaxBoxRadius.
int boxRadius(int featherRadius);
constexpr int kMaxBoxRadius = 4096;

// alpha (16-bit, 0..65535) from mask (non-zero = inside) of width x height pixels; strides in
// elements. Outside the image counts as 0. Sums are exact; the row pass and the column pass
// each round once to nearest, so a result is within 1 of the exact blur.
void featherMask(const uint8_t *mask, std::ptrdiff_t maskStride, int width, int height, int boxRadius,
                 uint16_t *alpha, std::ptrdiff_t alphaStride);

} // namespace regionfeather
