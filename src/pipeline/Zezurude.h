#pragma once

#include <cstdint>

class MImage;
class Spline;
class CGammaLut;

// Small pixel routines the pipeline and its filters share: the sample conversions of the moves
// between host images and OpenCL images, a 16-bit exposure multiply, the desaturation of
// near-black Lab pixels, the folding of a spline into a 16-bit curve, and the shared sRGB tone
// tables. Everything works only on what it is given and may run on any number of threads at
// once; the sRGB tables are built once and only read afterwards.
//
// A count is a number of samples, not bytes. The two conversions have SSE2 twins, chosen per call
// when both arrays start on a 16-byte boundary; the twins give exactly the scalar results, so a
// sample never depends on where its buffer happens to lie.
namespace Zezurude {

// 16-bit samples to floats: source / scale, computed as source x (1 / scale) in single precision.
void convert_16UToF(float *destination, const unsigned short *source, float scale, unsigned long count);
// Floats to 16-bit samples: source x scale, limited to 0 .. 65535 (a value that is not a number
// gives 0), then rounded to nearest with ties to even.
void convert_FTo16U(unsigned short *destination, const float *source, float scale, unsigned long count);

// Multiplies every sample of a planar 16-bit image, pads included, by 2^ev, rounding half up and
// limiting to 65535. A null image is left alone.
void applyExposure(MImage *image, double ev);
// Pulls the colour of the dark pixels of a planar 16-bit Lab image (L 65280 stands for 100, a and
// b are neutral at 32768) to neutral: pixels at or below L = threshold become neutral, those up to
// threshold + width keep a growing part of their colour, brighter ones are untouched. Nothing
// happens unless 0 < threshold < 50; the width is limited to 0 .. 20, and a width that rounds to
// no step makes a hard cut: pixels below the threshold become neutral. Every sample position is
// touched, pads included.
void desaturateBlackLab16(MImage *image, double threshold, double width);
// Puts the spline in front of a curve of count 16-bit values for inputs evenly spaced over 0 .. 1:
// afterwards curve(x) is the old curve applied to spline(x). A curve of fewer than 2 points is
// left alone.
void preApplySplineToCurve16(const Spline &spline, unsigned short *curve, int count);

// The shared sRGB tone tables, built from Little CMS's sRGB profile on the first call. The tables
// come back unbuilt when building failed; the next call tries again.
const CGammaLut *sRgbLut();

// The SIMD level the conversions choose by (2: SSE2, the level of every x86-64 processor). Test
// seam: below 2 only the scalar loops run.
int simdVersion();
void setSimdVersion(int level);

} // namespace Zezurude

// The SSE2 twins of the conversions. Both arrays must start on a 16-byte boundary. They convert
// blocks of 8 samples while at least 8 remain and pass the rest to the scalar loop.
namespace ZezurudePrivate {

void convert_16UToF_SIMD(float *destination, const unsigned short *source, float scale, unsigned long count);
void convert_FTo16U_SIMD(unsigned short *destination, const float *source, float scale, unsigned long count);

// The scalar loops themselves, whatever the alignment.
void convert_16UToF_Scalar(float *destination, const unsigned short *source, float scale, unsigned long count);
void convert_FTo16U_Scalar(unsigned short *destination, const float *source, float scale, unsigned long count);

// How often the sRGB tables were built, for tests of the one-time build.
int sRgbLutBuilds();

} // namespace ZezurudePrivate
