#pragma once

#include <cstdint>

class MImage;
class QImage;
struct FMatrixType;

// The matrix RGB-to-RGB kernels behind CTonnixConversion's matrix wrappers. Each converts an
// image in place: every channel decoded through nNumGammaIn input tables (0: the codes as they
// are; 1: one table for all channels; 3: one per channel, stored one after another), the three
// linear values through the matrix, the results encoded through nNumGammaOut output tables.
// 16-bit tables have 65536 entries, 8-bit ones 256. Instantiated for (0, 0), (0, 1), (0, 3),
// (1, 1), (3, 1), (1, 3) and (3, 3), the planar 16-bit kernels also for (1, 0) and (3, 0): a
// linear destination whose table gives every code back.
namespace Tonnix {

// Planar 16-bit images of one strip with three or more channels; planes 0 to 2 are converted,
// further planes left alone. Columns: nWidth + 2 x pad from the left pad column (the whole padded
// width for 0 or less, at most the image's own width), converted in whole blocks of eight, so
// up to seven columns more, which every row has room for; rows likewise without the rounding.
// nMaxIn and nMaxOut outside 1..65535 become 65535. A null image or a null table of a non-zero
// kind is a programming error.
//
// Arithmetic, the same bits in both forms: a code (looked up as it is) times 1 / nMaxIn, limited
// to 1.0; o_i = (m[i][0] x0 + m[i][1] x1) + m[i][2] x2 in single precision; o limited to 0..1,
// times nMaxOut, rounded to nearest with ties to even. The SSE form runs when
// CTonnixConversion::s_nSIMDVersion is 2 or more, the scalar twin otherwise.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbToRgbPlanar16(MImage *pImg, const FMatrixType &matrix, const uint16_t *pGammaIn,
                            const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight);

// The SSE form, on arguments matrixRgbToRgbPlanar16 has checked and normalised.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbToRgbPlanar16SIMD(MImage *pImg, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight);

// The linear values the planar kernels decode the 16-bit widening (257 c) of each 8-bit code c
// to, per channel, with nMaxIn 65535: entry c of row k is what matrixRgbToRgbPlanar16 takes
// plane k's code 257 c to before the matrix.
template <int nNumGammaIn> void linearOf8BitCodes(const uint16_t *pGammaIn, float (&linear)[3][256]);

// An 8-bit source converted into a 16-bit destination in one pass: the same bits as widening the
// source (code c to 257 c) and converting the result with matrixRgbToRgbPlanar16 at nMaxIn 65535,
// the decoding read from linearOf8BitCodes' table. Both images planar with three or more
// channels, of one strip and the same width, height and pad; planes 0 to 2 are written. The
// region converted is the planar kernels' (nWidth and nHeight as there: the whole padded image
// for 0 or less); the target's samples past it are set to 0. nMaxOut outside 1..65535 becomes
// 65535. Instantiated for no output table, one and three.
template <int nNumGammaOut>
void matrixRgb8ToRgbPlanar16(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                             const float (&linear)[3][256], const uint16_t *pGammaOut, int nMaxOut, int nWidth = -1,
                             int nHeight = -1);
// The SSE form, on arguments matrixRgb8ToRgbPlanar16 has checked; on processors with AVX2 it
// hands over to its AVX2 twin (the same operations on eight lanes, so the same bits).
template <int nNumGammaOut>
void matrixRgb8ToRgbPlanar16SIMD(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                                 const float (&linear)[3][256], const uint16_t *pGammaOut, int nMaxOut,
                                 int nWidth = -1, int nHeight = -1);

// A planar 16-bit source converted into a planar 8-bit target in one pass, for an output that
// is written in 8 bits: the source decoded and taken through the matrix as matrixRgbToRgbPlanar16
// does at nMaxOut 65535, and the 16-bit index that kernel would look up in its output table
// looked up instead in pEncode8, a table of 65536 8-bit codes per output channel (nNumGammaOut
// of them, one after another) that gives each index's nearest 8-bit code of the destination's
// encoding, rounded once. The codes are those of the 16-bit kernel through a 16-bit table of the
// same curve narrowed to their nearest 8-bit codes (65535 is 255 x 257, so the half-way points of
// the two roundings coincide), without the 16-bit samples or the narrowing pass, and the 8-bit
// table is half the 16-bit one's size. Both images planar with three or more
// channels, of one strip and the same width, height and pad; planes 0 to 2 are written, over the
// planar kernels' region (nWidth and nHeight as there: the whole padded image for 0 or less), the
// target's samples past it set to 0. nMaxIn outside 1..65535 becomes 65535. Instantiated for no
// input table, one and three, and one or three output tables.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbPlanar16ToRgb8(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                             const uint16_t *pGammaIn, const uint8_t *pEncode8, int nMaxIn, int nWidth = -1,
                             int nHeight = -1);
// The SSE form, on arguments matrixRgbPlanar16ToRgb8 has checked; on processors with AVX2 it
// hands over to its AVX2 twin (the same operations on eight lanes, so the same bits).
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbPlanar16ToRgb8SIMD(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                                 const uint16_t *pGammaIn, const uint8_t *pEncode8, int nMaxIn, int nWidth = -1,
                                 int nHeight = -1);

// Whether the processor has AVX2, and a test seam that keeps the SSE forms from handing over to
// their AVX2 twins (allowed by default).
bool hasAvx2();
void setAvx2Allowed(bool allowed);

// 32-bit QImage pixels, blue, green, red, alpha in memory; alpha is kept. nWidth columns and
// nHeight rows from the top left (the whole image for 0 or less, at most the image). nMaxIn and
// nMaxOut outside 1..255 become 255. A code is limited to nMaxIn before its table; results
// are o x nMaxOut + 0.5 truncated, then limited to 0..255.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbToRgbChunky8(QImage *pImg, const FMatrixType &matrix, const uint8_t *pGammaIn, const uint8_t *pGammaOut,
                           int nMaxIn, int nMaxOut, int nWidth, int nHeight);

// 32-bit QImage pixels through 16-bit tables, for conversions that must stay within a code of an
// exact one: 8-bit tables hold linear values in 8 bits, which loses the dark colours of steep
// encodings by several codes. A code c is decoded at entry 257 c of its input table (or taken as
// c / 255 without one); the linear result, limited to 0..1, is rounded to a 16-bit index into
// the output table (or taken as it is without one), and the 16-bit value is rounded to 8 bits.
// nWidth columns and nHeight rows from the top left (the whole image for 0 or less, at most the
// image); alpha is kept.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbToRgbChunky8With16BitTables(QImage *pImg, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                          const uint16_t *pGammaOut, int nWidth, int nHeight);

} // namespace Tonnix
