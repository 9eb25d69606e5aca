/*
 * What the automatic-correction library's sources share and nothing outside it sees: the sample
 * widths' constants, the small helpers every step inlines, and the internal calls from one file
 * of the library into another. Claravix.h is the interface; these declarations are hidden from
 * the shared library's exports.
 *
 * Every numeric routine runs one algorithm on 8-bit and 16-bit samples; the 16-bit forms use
 * 65280 (255 x 256) as full scale. The arithmetic is single precision, with logarithms, powers,
 * exponentials, sines and cosines taken by the double-precision maths functions and rounded back
 * to single precision, so that results do not depend on how the compiler treats float maths
 * functions. The statistics and the tone curves are compared bit for bit with a NumPy model of
 * the same formulas, so the order of every floating-point operation matters.
 */
#ifndef CVX_INTERNAL_H
#define CVX_INTERNAL_H

#include "Claravix.h"

#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* An internal call between the library's files, kept out of its exported symbols. */
#define CVX_INTERNAL __attribute__((visibility("hidden")))

/* The two sample widths' constants. */
typedef struct CvxDepth {
    int is16;
    int levels;     /* histogram and curve length S */
    int full;       /* full scale F */
    int limit;      /* compression limit of tinted samples */
    int mask;       /* low bits kept of an index or a bias sample */
} CvxDepth;

static const CvxDepth cvxDepth8 = {0, 256, 255, 255, 0xFF};
static const CvxDepth cvxDepth16 = {1, 65536, 65280, 65535, 0xFFFF};

/* Truncates toward zero into 0..hi; NaN and negative values give 0. Per-pixel results pass
 * through it, so that a non-finite ratio (a black pixel given light) ends at 0 as intended. */
static inline int cvx_clamp_trunc(float v, int hi)
{
    return v > 0.0f ? (v < (float)hi ? (int)v : hi) : 0;
}

/* Truncates toward zero, saturating at the int range; NaN gives 0. For per-call values that
 * settings or statistics could push beyond the range. */
static inline int cvx_to_int(double v)
{
    if (!(v == v))
        return 0;
    if (v >= (double)INT_MAX)
        return INT_MAX;
    if (v <= (double)INT_MIN)
        return INT_MIN;
    return (int)v;
}

static inline int cvx_max3(int a, int b, int c)
{
    int m = a > b ? a : b;
    return m > c ? m : c;
}

static inline int cvx_clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

/* Rows of a blob in samples. */
static inline size_t cvx_blob_row_samples(const CLARAVIXIMAGEBLOB *blob)
{
    return blob->depth == 1 ? blob->rowBytes / 2 : blob->rowBytes;
}

/* A blob the passes can read: pixels, a size, rows long enough for their pixels. */
static inline int cvx_blob_usable(const CLARAVIXIMAGEBLOB *blob, int is16)
{
    if (!blob || !blob->pixels || blob->depth != (uint32_t)is16 || blob->width < 1 || blob->height < 1)
        return 0;
    return (uint64_t)blob->rowBytes >= (uint64_t)blob->width * 3u * (is16 ? 2u : 1u);
}

/*
 * Scales a pixel's three tinted values about their centre when the largest exceeds the limit, so
 * that it lands on the limit, then caps them at full scale. The centre never lies above the limit
 * for gains of one sign, so the room is never negative.
 */
static inline void cvx_compress_tinted(int64_t t[3], int limit, int full)
{
    int64_t mn = t[0], mx = t[0];
    for (int c = 1; c < 3; ++c) {
        if (t[c] < mn)
            mn = t[c];
        if (t[c] > mx)
            mx = t[c];
    }
    if (mx > limit) {
        const float centre = (float)(mn + mx) / 2.0f;
        const int64_t span = (int64_t)((float)mx - centre);
        const int64_t room = limit - (int64_t)centre;
        const float factor = span > 0 ? (float)room / (float)span : 0.0f;
        for (int c = 0; c < 3; ++c)
            t[c] = (int64_t)(((float)t[c] - centre) * factor + centre);
    }
    for (int c = 0; c < 3; ++c)
        if (t[c] > full)
            t[c] = full;
}

/* Per-mille factors of a tint triple: each gain over the mean of the largest and smallest. A
 * factor is kept within a millionfold so that no product of it overflows. */
static inline void cvx_tint_factors(const float gains[3], int k[3])
{
    float mx = gains[0], mn = gains[0];
    for (int c = 1; c < 3; ++c) {
        if (gains[c] > mx)
            mx = gains[c];
        if (gains[c] < mn)
            mn = gains[c];
    }
    const float mid = (mx + mn) / 2.0f;
    for (int c = 0; c < 3; ++c)
        k[c] = cvx_clamp_int(cvx_to_int((double)((gains[c] / mid) * 1000.0f)), -1000000000, 1000000000);
}

/* One step below pi in single precision, as the curves have always used it. */
static const float cvxPi = 3.1415925f;

static inline int cvx_load(const void *p, size_t at, int is16)
{
    return is16 ? ((const uint16_t *)p)[at] : ((const uint8_t *)p)[at];
}

/* Where a contrast-map coordinate falls: the two samples around it and the weight between them. */
typedef struct CvxMapAxis {
    int i0;
    int i1;
    float t; /* only when i0 != i1 */
} CvxMapAxis;

static inline CvxMapAxis cvx_map_axis(int position, float scale, int size)
{
    float f = (float)position / scale;
    /* a position beyond an edge reads the edge; this keeps the truncation in range */
    if (!(f >= -1.0f))
        f = -1.0f;
    else if (f > (float)size)
        f = (float)size;
    CvxMapAxis a;
    a.i0 = cvx_clamp_int((int)f, 0, size - 1);
    a.i1 = cvx_clamp_int((int)f + 1, 0, size - 1);
    a.t = a.i0 != a.i1 ? (f - (float)a.i0) / (float)(a.i1 - a.i0) : 0.0f;
    return a;
}

static inline float cvx_map_sample(const float *map, int mw, CvxMapAxis ax, CvxMapAxis ay)
{
    const float *r0 = map + (size_t)ay.i0 * (size_t)mw, *r1 = map + (size_t)ay.i1 * (size_t)mw;
    float a0, a1;
    if (ax.i0 == ax.i1) {
        a0 = r0[ax.i0];
        a1 = r1[ax.i0];
    } else {
        a0 = r0[ax.i0] + (r0[ax.i1] - r0[ax.i0]) * ax.t;
        a1 = r1[ax.i0] + (r1[ax.i1] - r1[ax.i0]) * ax.t;
    }
    return ay.i0 == ay.i1 ? a0 : a0 + (a1 - a0) * ay.t;
}

/* Every setting of one pass. */
typedef struct CvxPassSettings {
    int offsetX, offsetY;
    float mapScale;
    float sharpenAmount;
    int tint, tintVariant;
    float tintStrength;
    int blackLevel, blackLevelEntry, blackEnhance;
    int autoStrength, strengthTarget, strengthCeiling;
    int *strength;
    int contrast;
    float contrastDegree;
    int sharpen;
    int skinTone;
    float skinToneScale;
    int toneMode;
    int biasCurve;
    float biasScale;
    CvxProgressProc progress;
    void *callerData;
} CvxPassSettings;

/* The allocation seam (CvxAllocation.c). */
CVX_INTERNAL void *cvx_malloc(size_t count, size_t size);
CVX_INTERNAL void *cvx_calloc(size_t count, size_t size);
CVX_INTERNAL void cvx_free(void *p);

/* The tone curves (CvxToneCurves.c). */
CVX_INTERNAL int cvx_build_tone_curves(float *first, float *second, int toneMode, int knee, int strength,
                                       float contrastDegree, int n);

/* The tint analysis (CvxTint.c). */
CVX_INTERNAL int cvx_tint_core(const void *in0, const void *in1, const void *in2, int is16, int height, int width,
                               int rowStride, int pixelStep, int variant, int spread,
                               float *shareOut, float *startOut, float *g0, float *g1, float *g2);

/* The statistics (CvxStatistics.c). */
CVX_INTERNAL int cvx_statistics(CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param, const CvxDepth *d);

/* Sharpening (CvxSharpen.c). */
CVX_INTERNAL void cvx_sharpen(float *buffer, int width, int height, float amount, float full);

/* The contrast map (CvxContrastMap.c). */
CVX_INTERNAL int cvx_build_contrast_map(const float *luminance, int width, int height, CVXIMAGEPARAM *param,
                                        const CvxDepth *d);

/* The correction pass (CvxPass.c). */
CVX_INTERNAL int cvx_whole_pass(ClaravixImageTransfer *transfer, const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param,
                                const CvxPassSettings *s, const CvxDepth *d);
CVX_INTERNAL int cvx_local_pass(ClaravixImageTransfer *transfer, const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param,
                                int left, int top, const CvxPassSettings *settings, const CvxDepth *d);

#endif
