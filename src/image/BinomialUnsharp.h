#pragma once

class MImage;

// An unsharp mask of one plane of a planar 16-bit image, in place, over the whole padded plane
// (pads included), with the plane mirrored beyond its edges (about the outermost row or column,
// which is not repeated). The blur is the separable binomial 5 x 5 kernel, rows and columns
// 1 2 4 2 1 (weight 100).
//
// Arguments as MImage::newunsharpenPlane's: plane, mip level, amount in percent, threshold t
// (changes below 64 t vanish, from 64 t to 128 t ramp in, above apply in full), mode, cancel flag
// and an argument that is only passed on. Mode 1 on a planar image runs here; any other mode or
// a chunky image hands the call to newunsharpenPlane. The cancel flag is read once, on entry. An
// image of several strips is sharpened strip by strip, each mirrored at its own edges.
//
// Columns in groups of eight from the left take single-precision arithmetic rounded once; the
// last paddedWidth mod 8 columns of a row take integer arithmetic truncating at each step, the
// same as newunsharpenPlane's per sample (MImageKernels.h). The SSE2 form and its scalar twin
// (when MImage::m_snSIMDVersion is below 2 or mimagekernels::setVectorKernelsEnabled(false)
// switched the vector kernels off) give the same bits. A plane narrower or lower than 3 padded
// samples, or a plane the image does not have, is left unchanged with a debug line, as it is when
// the line buffers cannot be allocated.
void binomialUnsharpPlane(MImage &image, int plane, int mip, int amount, int threshold, int mode,
                          volatile bool &cancel, int pass);
