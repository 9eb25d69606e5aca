/*
 * The automatic image-correction library (Claravix.h says how callers use it).
 *
 * Every numeric routine runs one algorithm on 8-bit and 16-bit samples; the 16-bit forms use
 * 65280 (255 x 256) as full scale. The arithmetic is single precision, with logarithms, powers,
 * exponentials, sines and cosines taken by the double-precision maths functions and rounded back
 * to single precision, so that results do not depend on how the compiler treats float maths
 * functions. The statistics and the tone curves are compared bit for bit with a NumPy model of
 * the same formulas, so the order of every floating-point operation here matters.
 */
#include "Claravix.h"

#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* ---------------------------------------------------------------------------------------------
 * Allocation through one seam, so that tests can fail any allocation and count what is left.
 */

static _Thread_local int tlFailAllocation = -1;
/* Allocations minus frees made by this thread. A block freed on another thread lowers that
   thread's balance instead, so a test has to allocate and free on one thread. */
static _Thread_local long tlAllocationBalance = 0;
/* Counts requests, including refused ones, so that a test can run once to learn how many there are
   and then fail them in turn. */
static _Thread_local long tlAllocations = 0;

/* Arms one refusal: n further requests on this thread succeed and the one after them fails. With n
   = 2 the third request is refused. A negative n disarms it. */
void CvxTestFailAllocation(int n)
{
    tlFailAllocation = n;
}

long CvxTestAllocationBalance(void)
{
    return tlAllocationBalance;
}

long CvxTestAllocations(void)
{
    return tlAllocations;
}

/* Called once per request whose byte count did not overflow, by both allocators. It counts the
   request even when it then refuses it. */
static int cvx_allocation_refused(void)
{
    ++tlAllocations;
    if (tlFailAllocation < 0)
        return 0;
    /* The decrement happens on the refusing call too, which leaves -1 behind. So a single
       allocation fails and later ones go through until the counter is set again. */
    if (tlFailAllocation-- == 0)
        return 1;
    return 0;
}

/* count x size bytes, null when that overflows or memory is short. */
static void *cvx_malloc(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes) || cvx_allocation_refused())
        return NULL;
    /* A request for 0 bytes still asks for 1, since malloc(0) may return null and callers read
       null as failure. */
    void *p = malloc(bytes ? bytes : 1);
    if (p)
        ++tlAllocationBalance;
    return p;
}

/* The zero-filled counterpart of cvx_malloc, with the same overflow check and counting. Histograms
   and the statistics block rely on starting at zero. */
static void *cvx_calloc(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes) || cvx_allocation_refused())
        return NULL;
    void *p = calloc(bytes ? bytes : 1, 1);
    if (p)
        ++tlAllocationBalance;
    return p;
}

static void cvx_free(void *p)
{
    /* Null is accepted and leaves the balance alone, so the cleanup routines can free a
       half-filled set of pointers without asking which allocations succeeded. */
    if (p) {
        --tlAllocationBalance;
        free(p);
    }
}

/* ---------------------------------------------------------------------------------------------
 * Shared helpers
 */

/* The two sample widths' constants. */
typedef struct CvxDepth {
    int is16;
    int levels;     /* histogram and curve length S */
    int full;       /* full scale F */
    int limit;      /* compression limit of tinted samples */
    int mask;       /* low bits kept of an index or a bias sample */
} CvxDepth;

static const CvxDepth cvxDepth8 = {0, 256, 255, 255, 0xFF};
/* In 16 bits the limit for tinted samples is 65535 while full scale is 65280 (255 x 256), so
   compression and the final cap are two separate steps. In 8 bits both are 255. */
static const CvxDepth cvxDepth16 = {1, 65536, 65280, 65535, 0xFFFF};

/* Truncates toward zero into 0..hi; NaN and negative values give 0. Per-pixel results pass
 * through it, so that a non-finite ratio (a black pixel given light) ends at 0 as intended. */
static inline int cvx_clamp_trunc(float v, int hi)
{
    /* NaN fails the first comparison and so ends at 0. The upper bound is tested before the cast,
       because converting an out-of-range float to int is undefined in C. */
    return v > 0.0f ? (v < (float)hi ? (int)v : hi) : 0;
}

/* Truncates toward zero, saturating at the int range; NaN gives 0. For per-call values that
 * settings or statistics could push beyond the range. */
static int cvx_to_int(double v)
{
    /* NaN is the one value that differs from itself. */
    if (!(v == v))
        return 0;
    /* Both bounds are compared as doubles, which hold the int limits exactly; in float INT_MAX
       would round up to 2147483648 and let an out-of-range value through. */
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
static size_t cvx_blob_row_samples(const CLARAVIXIMAGEBLOB *blob)
{
    /* rowBytes counts bytes, and depth 1 means two bytes a sample. The row length may exceed 3 x
       width because 8-bit rows are padded. */
    return blob->depth == 1 ? blob->rowBytes / 2 : blob->rowBytes;
}

/* A blob the passes can read: pixels, a size, rows long enough for their pixels. */
static int cvx_blob_usable(const CLARAVIXIMAGEBLOB *blob, int is16)
{
    /* This also turns away the pixel-less header that AllocImageBlob returns for a bad depth or
       size, so such a blob fails later without being read. */
    if (!blob || !blob->pixels || blob->depth != (uint32_t)is16 || blob->width < 1 || blob->height < 1)
        return 0;
    /* The product is formed in 64 bits, so a huge width cannot wrap round and seem to fit the row. */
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
        /* For 300, 200, 100 with limit 255 the centre is 200, the span 100 and the room 55, so the
           factor is 0.55 and the values become 255, 200, 145. Order is kept and the spread shrinks
           evenly. */
        const float centre = (float)(mn + mx) / 2.0f;
        const int64_t span = (int64_t)((float)mx - centre);
        const int64_t room = limit - (int64_t)centre;
        /* A span of 0 means that the largest value lies less than one level from the centre;
           factor 0 then puts the three at the centre instead of dividing by zero. */
        const float factor = span > 0 ? (float)room / (float)span : 0.0f;
        for (int c = 0; c < 3; ++c)
            t[c] = (int64_t)(((float)t[c] - centre) * factor + centre);
    }
    /* Needed even after compression: a 16-bit value may sit at the limit 65535, above full scale
       65280. Negative values are left for the callers to clamp. */
    for (int c = 0; c < 3; ++c)
        if (t[c] > full)
            t[c] = full;
}

/* Per-mille factors of a tint triple: each gain over the mean of the largest and smallest. A
 * factor is kept within a millionfold so that no product of it overflows. */
static void cvx_tint_factors(const float gains[3], int k[3])
{
    float mx = gains[0], mn = gains[0];
    for (int c = 1; c < 3; ++c) {
        if (gains[c] > mx)
            mx = gains[c];
        if (gains[c] < mn)
            mn = gains[c];
    }
    /* Dividing by the middle of the extremes keeps overall brightness near where it was. Gains 1,
       2, 1 have the middle 1.5 and give 666, 1333, 666. */
    const float mid = (mx + mn) / 2.0f;
    for (int c = 0; c < 3; ++c)
        k[c] = cvx_clamp_int(cvx_to_int((double)((gains[c] / mid) * 1000.0f)), -1000000000, 1000000000);
}

/* ---------------------------------------------------------------------------------------------
 * Blobs and blocks
 */

CLARAVIXIMAGEBLOB *AllocImageBlob(const ClaravixImageTransfer *transfer)
{
    if (!transfer)
        return NULL;
    CLARAVIXIMAGEBLOB *blob = (CLARAVIXIMAGEBLOB *)cvx_malloc(1, sizeof(CLARAVIXIMAGEBLOB));
    if (!blob)
        return NULL;
    /* The header is filled before the checks, so a transfer with an unsupported depth or size
       yields a blob that reports those values but has no pixels. */
    blob->depth = (uint32_t)transfer->depth;
    blob->width = transfer->width;
    blob->height = transfer->height;
    blob->rowBytes = 0;
    blob->pixels = NULL;
    /* Unsupported geometry returns the empty header, not null. Null is kept for a missing transfer
       or plane, an oversized row and a failed allocation, so a caller cannot tell from a non-null
       result alone that there are pixels. */
    if ((transfer->depth != 0 && transfer->depth != 1) || transfer->width < 1 || transfer->height < 1)
        return blob;
    const int is16 = transfer->depth == 1;
    const size_t w = (size_t)transfer->width, h = (size_t)transfer->height;
    /* 8-bit rows are rounded up to whole 4-byte units: 5 pixels take 15 bytes and get 16. 16-bit
       rows are packed at 6 bytes a pixel. */
    const uint64_t rowBytes = is16 ? (uint64_t)w * 6u : (((uint64_t)w * 24u + 31u) / 32u) * 4u;
    /* blob->rowBytes holds 32 bits, so a longer row is refused here instead of being cut short
       when it is stored below. */
    if (rowBytes > UINT32_MAX || !transfer->planes[0] || !transfer->planes[1] || !transfer->planes[2]) {
        cvx_free(blob);
        return NULL;
    }
    blob->pixels = cvx_malloc(h, (size_t)rowBytes);
    if (!blob->pixels) {
        cvx_free(blob);
        return NULL;
    }
    /* Set once the pixels exist; the value was checked above to fit 32 bits. */
    blob->rowBytes = (uint32_t)rowBytes;
    if (is16) {
        /* Strides arrive in bytes and are halved to index 16-bit samples. The pixel step may be
           larger than one sample, so interleaved as well as separate planes can be read. */
        const size_t rowStep = transfer->rowBytes / 2, step = transfer->pixelBytes / 2;
        const uint16_t *p0 = (const uint16_t *)transfer->planes[0];
        const uint16_t *p1 = (const uint16_t *)transfer->planes[1];
        const uint16_t *p2 = (const uint16_t *)transfer->planes[2];
        for (size_t y = 0; y < h; ++y) {
            uint16_t *d = (uint16_t *)blob->pixels + y * (size_t)rowBytes / 2;
            const size_t row = y * rowStep;
            for (size_t x = 0; x < w; ++x) {
                const size_t at = row + x * step;
                /* The planes are stored in reverse: plane 0 goes to sample 2 of the pixel. Readers
                   of a blob undo this by loading at + 2 as the first channel. */
                d[3 * x] = p2[at];
                d[3 * x + 1] = p1[at];
                d[3 * x + 2] = p0[at];
            }
        }
    } else {
        const size_t rowStep = transfer->rowBytes, step = transfer->pixelBytes;
        const uint8_t *p0 = (const uint8_t *)transfer->planes[0];
        const uint8_t *p1 = (const uint8_t *)transfer->planes[1];
        const uint8_t *p2 = (const uint8_t *)transfer->planes[2];
        for (size_t y = 0; y < h; ++y) {
            uint8_t *d = (uint8_t *)blob->pixels + y * (size_t)rowBytes;
            const size_t row = y * rowStep;
            for (size_t x = 0; x < w; ++x) {
                const size_t at = row + x * step;
                d[3 * x] = p2[at];
                d[3 * x + 1] = p1[at];
                d[3 * x + 2] = p0[at];
            }
        }
    }
    return blob;
}

/* Frees the pixels along with the header; a blob without pixels is fine, since cvx_free takes
   null. */
void FreeImageBlob(CLARAVIXIMAGEBLOB *blob)
{
    if (!blob)
        return;
    cvx_free(blob->pixels);
    cvx_free(blob);
}

/* The block owns its contrast map, which cvx_build_contrast_map hands over, so both go together
   here. */
void FreeImageParam(CVXIMAGEPARAM *param)
{
    if (!param)
        return;
    cvx_free(param->pContrastMap);
    cvx_free(param);
}

/* ---------------------------------------------------------------------------------------------
 * Tone curves. Each builder fills two curves of output levels and turns them into gains at the
 * end: entry 0 becomes 1.0 and entry i is divided by i.
 */

/* One step below pi in single precision, as the curves have always used it. */
static const float cvxPi = 3.1415925f;

/* Turns output levels into factors for a level, the form the tone step multiplies by. An entry of
   188 at level 94 becomes 2. Entry 0 is set by hand because its division would be 0 / 0, so n must
   be at least 1. */
static void cvx_to_gains(float *curve, int n)
{
    curve[0] = 1.0f;
    for (int i = 1; i < n; ++i)
        curve[i] = curve[i] / (float)i;
}

/* Knees outside 1 .. n - 2q would divide by zero or take logarithms of negative values. */
static int cvx_clamp_knee(int knee, int n)
{
    /* For 256 entries the highest knee is 254 and for 65536 it is 65024, each one part in 255
       below full scale, which keeps 1 - knee / full above zero. */
    const int hi = n - 2 * (n / 256);
    return knee < 1 ? 1 : (knee > hi ? hi : knee);
}

/* The exponential toe below the knee and the logarithmic shoulder above it, at strength P
 * (above 100 the shoulder is built at P / 2 and remapped through itself afterwards). */
static void cvx_shoulder_curve(float *first, int knee, int linearToe, int strength, int n)
{
    const float full = (float)(n - n / 256);
    const float e = (float)knee / full;
    /* The integer halving drops a remainder, so strength 101 builds the shoulder at 50. The toe
       below still uses the undivided strength. */
    const int reduced = strength <= 100 ? strength : strength / 2;
    const float share = (float)reduced / 100.0f;
    const float toeShare = (float)strength / 100.0f;
    for (int i = 0; i < knee; ++i) {
        if (linearToe) {
            first[i] = (float)i;
        } else {
            const float x = (float)i / full;
            const float power = (float)pow(10.0, (double)(x / e));
            /* The exponential runs from 0 at black to e at the knee and sags below the straight
               line in between. The share blends between that line (0) and the full sag (1), and
               goes beyond it for strengths above 100. */
            const float t = toeShare * (e * (power - 1.0f) / 9.0f - x) + x;
            first[i] = full * (t > 0.0f ? t : 0.0f);
        }
    }
    /* The stretch maps the range from knee to white onto 1..10 for the logarithm: at x = e its
       argument is 1, at x = 1 it is 10. */
    const float stretch = 9.0f / (1.0f - e);
    const float factor = (1.0f - e) / (float)log(10.0);
    for (int i = knee; i < n; ++i) {
        const float x = (float)i / full;
        /* The result is e at the knee and 1 at full scale, so both ends join the identity and the
           levels between are lifted. In 8 bits with knee 4 and strength 100, level 128 goes to
           about 189. */
        const float y = (float)log((double)(10.0f - (1.0f - x) * stretch)) * factor + e;
        const float t = (y - x) * share + x;
        first[i] = full * (t > 0.0f ? t : 0.0f);
    }
}

/* Strengths above 100: the shoulder is read through itself, in place from the knee upward. An
 * index beyond the table (strengths above 200) reads its last entry. */
static void cvx_remap_curve(float *first, int knee, int n)
{
    for (int i = knee; i < n; ++i) {
        const float v = first[i];
        /* The comparison is made before the cast, so a level past the table ends on its last entry
           instead of indexing outside it. */
        const int j = v < (float)(n - 1) ? (int)v : n - 1;
        /* The shoulder lifts levels, so entries are normally read at or above i, where this upward
           walk has not been yet. Walking downward would remap values that were already remapped. */
        first[i] = first[j];
    }
}

/* A one-entry curve: gain 1. */
static int cvx_tiny_curves(float *first, float *second, int n)
{
    if (n == 1)
        first[0] = second[0] = 1.0f;
    return 1;
}

/* Builds the main curve as toe and shoulder, and a second curve that follows the toe and then
   swings about the identity in one sine period. Both hold output levels until the last two calls
   turn them into gains. */
int s_vfsp_dual_cor5_univ_1a(float *first, float *second, int knee, int linearToe, int strength,
                             float amplitude, int n)
{
    if (n < 2)
        return cvx_tiny_curves(first, second, n);
    knee = cvx_clamp_knee(knee, n);
    cvx_shoulder_curve(first, knee, linearToe, strength, n);
    for (int i = 0; i < knee; ++i)
        second[i] = first[i];
    const int span = n - knee;
    const int quarter = knee + span / 4;
    /* The swing is sized from how far the main curve lifts the level a quarter of the way up,
       where the sine peaks. With amplitude 1 the two curves meet there; with 0 the second stays on
       the identity. */
    const float bump = (first[quarter] - (float)quarter) * amplitude;
    for (int i = knee; i < n; ++i) {
        /* One full period over the span: levels in the lower half are raised and those in the
           upper half lowered by the same amounts, with no change at the knee or the midpoint. */
        const float angle = ((float)((i - knee) * 2) * cvxPi) / (float)span;
        second[i] = (float)i + (float)sin((double)angle) * bump;
    }
    /* Must follow the bump, which is measured on the curve before remapping, and precede the
       gains, since remapping uses entries as table indexes. */
    if (strength > 100)
        cvx_remap_curve(first, knee, n);
    cvx_to_gains(first, n);
    cvx_to_gains(second, n);
    return 1;
}

/* Same main curve as cor5, but the second curve is a bent line mixed with the main one. Answers 0
   for a divisor below 1, before either table is written. */
int s_vfsp_dual_cor11_univ_1a(float *first, float *second, int knee, int linearToe, int strength,
                              float mix, int divisor, float slope, int n)
{
    if (divisor < 1)
        return 0;
    if (n < 2)
        return cvx_tiny_curves(first, second, n);
    knee = cvx_clamp_knee(knee, n);
    const int full = n - n / 256;
    /* With 256 entries, knee 4 and divisor 3 the identity runs to 4 + 251 / 3 = 87. Slope 0.6 and
       mix 0 then bring level 255 to about 188. */
    const int linearEnd = knee + (full - knee) / divisor;
    cvx_shoulder_curve(first, knee, linearToe, strength, n);
    /* The line: the toe below the knee, the identity up to its end, then the given slope. */
    const float lineSlope = (1.0f - slope) * mix + slope;
    for (int i = 0; i < n; ++i) {
        float line;
        if (i < knee)
            line = first[i];
        else if (i < linearEnd)
            line = (float)i;
        else
            line = (float)linearEnd + lineSlope * (float)(i - linearEnd);
        second[i] = line;
    }
    if (strength > 100)
        cvx_remap_curve(first, knee, n);
    /* Read after the remap, so for strengths above 100 the mix takes in the final main curve. Mix
       0 leaves the bent line and mix 1 copies the main curve. */
    for (int i = 0; i < n; ++i)
        second[i] = (1.0f - mix) * second[i] + first[i] * mix;
    cvx_to_gains(first, n);
    cvx_to_gains(second, n);
    return 1;
}

/* Builds a logarithmic lift and an exponential sag over the same range above the knee, then makes
   the second curve by passing from the one to the other as levels rise. Below the knee both curves
   are close to the identity. */
int s_vfsp_dual_cor20_univ_1a(float *first, float *second, int knee, int strength, float blend, int n)
{
    if (n < 2)
        return cvx_tiny_curves(first, second, n);
    knee = cvx_clamp_knee(knee, n);
    /* Strength is capped here, so share never exceeds 1 and values over 150 give the same curves
       as 150. */
    if (strength > 150)
        strength = 150;
    const float share = (float)strength / 150.0f;
    const float m = (float)(n - 1);
    const float nf = (float)n;
    const float u = (float)knee / m;
    const float stretch = 1.0f / (1.0f - u);
    const double ln10 = log(10.0);
    for (int i = knee; i < n; ++i) {
        const float l = (float)i / m;
        /* w runs from 0 at the knee to 1 at the last entry and is the common position for the two
           shapes that follow. */
        const float w = stretch * (l - u);
        /* log10(9w + 1) goes from 0 to 1 and bulges above the diagonal; scaled into the range
           above the knee, it is the lifted curve. */
        const float d = (float)(log((double)(9.0f * w + 1.0f)) / ln10) * (1.0f - u) + u;
        const float e = (float)pow(10.0, (double)w);
        /* The mirrored shape, (10^w - 1) / 9, also goes from 0 to 1 but hangs below the diagonal. */
        const float g = e * 0.11111111f - 0.11111111f;
        const float x = g * (1.0f - u) + u;
        /* The lift is taken at 1.25 times the share: strength 100 applies about 83 % of it and
           strength 150 applies 125 %. */
        const float f = (d - l) * share * 1.25f + l;
        /* A blend of 1 removes the sag and leaves the identity; 0 keeps it in full. */
        const float s = (x - l) * (1.0f - blend) + l;
        const float firstLevel = nf * f;
        const float secondLevel = nf * s;
        first[i] = firstLevel;
        /* The weights are the level itself, so dark levels follow the first curve and bright ones
           the sagging one. This raises shadows while holding highlights back. */
        second[i] = nf * ((1.0f - l) * firstLevel / nf + l * secondLevel / nf);
    }
    /* Both curves share this straight part. Its factor is n / (n - 1), barely above 1, matching
       the scale used above the knee. */
    for (int i = 0; i < knee; ++i)
        first[i] = second[i] = nf * ((float)i / m);
    cvx_to_gains(first, n);
    cvx_to_gains(second, n);
    return 1;
}

/* The tone curves of a mode (2 and unknown values: cor5, 6: cor11, 18: cor20). */
static int cvx_build_tone_curves(float *first, float *second, int toneMode, int knee, int strength,
                                 float contrastDegree, int n)
{
    switch (toneMode) {
    case 6:
        /* Mix 0 keeps the second curve a pure bent line, so contrastDegree has no effect in this
           mode. */
        return s_vfsp_dual_cor11_univ_1a(first, second, knee, 1, strength, 0.0f, 3, 0.6f, n);
    case 18:
        return s_vfsp_dual_cor20_univ_1a(first, second, knee, strength, contrastDegree, n);
    default:
        return s_vfsp_dual_cor5_univ_1a(first, second, knee, 1, strength, contrastDegree, n);
    }
}

/* Levels are counted from 1, so a histogram with its counts at index 2 has the mean 3. The shift
   is the same for the two means compared by the strength estimate. No counts give 0. */
float CalcWeightedAvg(const uint32_t *counts, int n)
{
    uint32_t sum = 0;
    float total = 0.0f;
    for (int i = 0; i < n; ++i) {
        sum += counts[i];
        total += (float)(i + 1) * (float)counts[i];
    }
    return sum ? total / (float)sum : 0.0f;
}

/* ---------------------------------------------------------------------------------------------
 * Tint analysis: a 101 x 101 histogram of channel ratios over every eighth pixel of every eighth
 * row, smoothed and ranked; gains come from its most populated cells, bounded by how far apart
 * the channels' white points lie.
 */

#define CVX_RATIO_SIDE 101
#define CVX_RATIO_CELLS (CVX_RATIO_SIDE * CVX_RATIO_SIDE)
#define CVX_SURVEYS 100

/* Maps a pair of levels to 0..100 with 50 for equal. When the first is larger the index is 50
   times y / x, otherwise 50 times (2 - x / y): the pair 200, 100 gives 25 and 100, 200 gives 75.
   Doubling and halving therefore lie equally far from neutral. */
int f_hist_valu_i(int x, int y)
{
    if (x >= y) {
        if (x == 0)
            return 50; /* both 0: equal, the neutral index */
        return (int)(50.0f * ((float)y / (float)x));
    }
    return (int)(50.0f * (2.0f - (float)x / (float)y));
}

/* The decay constant whose exponential falls to one half after halfWidth cells: exp(-c x
   halfWidth) = 0.5. */
float f_calc_dcay_cnst_1(float halfWidth)
{
    return (float)log(2.0) / halfWidth;
}

/* Answers 0 when a channel piles up in a spike at either end of its occupied range, else 1. An end
   fails when its bin exceeds ratio times the highest bin strictly inside the range and the outer
   part of the range beside it holds at least share per cent of the counts. */
int f_chan_univ_f(const float *h, float ratio, float percent, float share, int n)
{
    int top = n - 1;
    /* Counts are whole numbers held as floats, so 0.5 separates empty bins from occupied ones. */
    while (top > 0 && h[top] <= 0.5f)
        --top;
    int bottom = 0;
    while (bottom < n - 1 && h[bottom] <= 0.5f)
        ++bottom;
    float peak = 0.0f;
    for (int i = bottom + 1; i < top; ++i)
        if (h[i] > peak)
            peak = h[i];
    /* The width of each outer part. An occupied range of 10..109 at 30 % gives w = 30: low covers
       10..40, middle 41..78 and high 79..109. */
    const int w = (int)((float)(top - bottom + 1) * percent / 100.0f);
    float low = 0.0f, middle = 0.0f, high = 0.0f;
    const int lowEnd = bottom + w < n - 1 ? bottom + w : n - 1;
    for (int i = bottom; i <= lowEnd; ++i)
        low += h[i];
    for (int i = bottom + w + 1; i <= top - w - 1; ++i)
        middle += h[i];
    for (int i = top - w > 0 ? top - w : 0; i <= top; ++i)
        high += h[i];
    /* With a single occupied level the low and high sums both contain it, so each is half the
       total. That is under the 70 % the tint analysis asks for, and a uniform channel passes. */
    const float total = high + middle + low;
    if (h[top] > ratio * peak && high >= share * total / 100.0f)
        return 0;
    if (h[bottom] > ratio * peak && low >= share * total / 100.0f)
        return 0;
    return 1;
}

/* Spreads each cell over its neighbours with exponential decay, along rows and then columns, in
   place. Half-width 1.5 gives f of about 0.63. The result is not normalised, which is harmless
   because later steps use ranks and ratios of these values. */
void s_filt_hist_ha(float *r, float halfWidth)
{
    const float f = (float)exp((double)-f_calc_dcay_cnst_1(halfWidth));
    for (int a = 0; a < CVX_RATIO_SIDE; ++a) {
        float *row = r + a * CVX_RATIO_SIDE;
        for (int b = 1; b < CVX_RATIO_SIDE; ++b)
            row[b] += f * row[b - 1];
        /* Runs on the output of the forward loop, not on the original row, so the two directions
           combine into a tail on both sides of a peak. */
        for (int b = CVX_RATIO_SIDE - 2; b >= 0; --b)
            row[b] += f * row[b + 1];
    }
    /* Going down whole rows at a time gives each column the same recursion while reading memory in
       order. */
    for (int a = 1; a < CVX_RATIO_SIDE; ++a)
        for (int b = 0; b < CVX_RATIO_SIDE; ++b)
            r[a * CVX_RATIO_SIDE + b] += f * r[(a - 1) * CVX_RATIO_SIDE + b];
    for (int a = CVX_RATIO_SIDE - 2; a >= 0; --a)
        for (int b = 0; b < CVX_RATIO_SIDE; ++b)
            r[a * CVX_RATIO_SIDE + b] += f * r[(a + 1) * CVX_RATIO_SIDE + b];
}

/* Sorts ascending and moves the two index arrays along with the values, so entry i of all three
   keeps describing one cell. Each gap is worked with exchange passes until a pass makes no swap. */
void ShellSort(float *values, int *rows, int *columns, int n)
{
    for (int gap = n / 2; gap > 0; gap /= 2) {
        int limit = n - gap;
        for (;;) {
            int last = -1;
            for (int i = 0; i < limit; ++i) {
                /* Equal values are not swapped. Where ties end up depends on the exact sequence of
                   exchanges, and that order decides which cells fall inside a survey, so another
                   sorting method could change the measured gains. */
                if (values[i] > values[i + gap]) {
                    const float v = values[i];
                    values[i] = values[i + gap];
                    values[i + gap] = v;
                    const int r = rows[i];
                    rows[i] = rows[i + gap];
                    rows[i + gap] = r;
                    const int c = columns[i];
                    columns[i] = columns[i + gap];
                    columns[i + gap] = c;
                    last = i;
                }
            }
            if (last < 0)
                break;
            /* Pairs whose upper member lies beyond the last swap are already settled. The next
               pass therefore ends where i + gap reaches that index, and a limit of 0 or less ends
               the gap. */
            limit = last + 1 - gap;
        }
    }
}

/* Copies the histogram into values and records each cell's row and column before sorting, since
   the position is lost once values move. The ratio table is left as it was. Order is ascending;
   the tint analysis reverses it. */
void s_sort_re2d_ha(const float *ratio, float *values, int *rows, int *columns)
{
    for (int a = 0; a < CVX_RATIO_SIDE; ++a)
        for (int b = 0; b < CVX_RATIO_SIDE; ++b) {
            const int i = a * CVX_RATIO_SIDE + b;
            values[i] = ratio[i];
            rows[i] = a;
            columns[i] = b;
        }
    ShellSort(values, rows, columns, CVX_RATIO_CELLS);
}

/* The share of counts in which neither other channel clearly exceeds the first, indexes 0..50 on
   both axes. An empty histogram gives 0. */
float f_pcnt_1st__quad_1(const float *ratio)
{
    float total = 0.0f, quadrant = 0.0f;
    for (int a = 0; a < CVX_RATIO_SIDE; ++a)
        for (int b = 0; b < CVX_RATIO_SIDE; ++b) {
            const float v = ratio[a * CVX_RATIO_SIDE + b];
            total += v;
            if (a <= 50 && b <= 50)
                quadrant += v;
        }
    return total != 0.0f ? quadrant / total : 0.0f;
}

/* The gain that brings a channel at ratio index ratio x 50 to the first channel's level. */
static float cvx_gain_of_ratio(float ratio)
{
    /* Undoes f_hist_valu_i. Index 25 is ratio 0.5, a channel at half the first one's level, and
       needs gain 2; index 75 is ratio 1.5, a channel at twice the level, and needs 0.5. */
    if (ratio < 1.0f)
        return 1.0f / ratio;
    if (ratio > 1.0f)
        return 2.0f - ratio;
    return 1.0f;
}

/* Entries of the ranking a survey percentage covers. */
static int cvx_survey_entries(float percent)
{
    /* One per cent of the 10201 cells is 102 entries and 0.1 % is 10. The clamp keeps the prefix
       inside the ranking, and NaN gives 0. */
    const float n = percent * (float)CVX_RATIO_CELLS / 100.0f;
    return n > 0.0f ? (n < (float)CVX_RATIO_CELLS ? (int)n : CVX_RATIO_CELLS) : 0;
}

/* Gives neutral gains when the box around the top cells contains the neutral cell; otherwise it
   takes the cell nearest to neutral among the leading ones. The arrays must be ranked largest
   first. gain0 is fixed at 1, so the first channel is the reference. */
void SurveyMultiplier2(const int *rows, const int *columns, float percentA, float percentB,
                       float *gain0, float *gain1, float *gain2)
{
    const int n = cvx_survey_entries(percentA);
    int rowMin = 100, rowMax = 0, columnMin = 100, columnMax = 0;
    for (int i = 0; i < n; ++i) {
        if (rows[i] < rowMin)
            rowMin = rows[i];
        if (rows[i] > rowMax)
            rowMax = rows[i];
        if (columns[i] < columnMin)
            columnMin = columns[i];
        if (columns[i] > columnMax)
            columnMax = columns[i];
    }
    *gain0 = 1.0f;
    /* The test is on the box, not on the cells: rows 45..55 and columns 48..52 count as holding
       neutral even if no top cell sits exactly at 50, 50. */
    if (rowMin <= 50 && 50 <= rowMax && columnMin <= 50 && 50 <= columnMax) {
        *gain1 = *gain2 = 1.0f;
        return;
    }
    const int m = cvx_survey_entries(percentB);
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < m; ++i) {
        const int dr = rows[i] - 50, dc = columns[i] - 50;
        const int distance = dr * dr + dc * dc;
        /* The strict comparison keeps the higher-ranked cell when two are equally near. If the
           prefix is empty, best stays 0 and the top cell is used. */
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    float ra = (float)rows[best] / 50.0f, rb = (float)columns[best] / 50.0f;
    /* Limits each gain to the range 0.2..5. Row 40 is ratio 0.8 and gives gain 1.25; column 60 is
       ratio 1.2 and gives 0.8. */
    ra = ra < 0.2f ? 0.2f : (ra > 1.8f ? 1.8f : ra);
    rb = rb < 0.2f ? 0.2f : (rb > 1.8f ? 1.8f : rb);
    *gain1 = cvx_gain_of_ratio(ra);
    *gain2 = cvx_gain_of_ratio(rb);
}

/* Looks at the box of the top cells like SurveyMultiplier2, but corrects each axis by the box's
   edge closest to neutral, with no search for a cell and no limit on the ratios. */
void SurveyMultiplier5(const int *rows, const int *columns, float percent, float ignoredPercent,
                       float *gain0, float *gain1, float *gain2)
{
    (void)ignoredPercent;
    const int n = cvx_survey_entries(percent);
    /* Starting values outside 0..100, so the first cell seen replaces all four. */
    int rowMin = 30000, rowMax = -30000, columnMin = 30000, columnMax = -30000;
    for (int i = 0; i < n; ++i) {
        if (rows[i] < rowMin)
            rowMin = rows[i];
        if (rows[i] > rowMax)
            rowMax = rows[i];
        if (columns[i] < columnMin)
            columnMin = columns[i];
        if (columns[i] > columnMax)
            columnMax = columns[i];
    }
    const int rowsSpan = rowMin <= 50 && 50 <= rowMax, columnsSpan = columnMin <= 50 && 50 <= columnMax;
    const int rowsBelow = rowMax < 50, rowsAbove = rowMin > 50;
    const int columnsBelow = columnMax < 50, columnsAbove = columnMin > 50;
    /* The bound nearest to neutral of the dominant cells, along the axes that miss it. */
    float ra = 1.0f, rb = 1.0f;
    if (rowsSpan && columnsSpan) {
        /* the top cells hold neutral */
    } else if (rowsBelow && columnsSpan) {
        /* Rows 30..40 lie wholly below neutral, so the nearer edge, 40, gives ratio 0.8 and gain
           1.25. Columns that span 50 keep ratio 1. */
        ra = (float)rowMax / 50.0f;
    } else if (rowsAbove && columnsSpan) {
        ra = (float)rowMin / 50.0f;
    } else if (columnsBelow && rowsSpan) {
        rb = (float)columnMax / 50.0f;
    } else if (columnsAbove && rowsSpan) {
        /* Boxes below neutral on one axis and above it on the other match no branch of this chain,
           which leaves both ratios at 1. */
        rb = (float)columnMin / 50.0f;
    } else if (rowsAbove && columnsAbove) {
        ra = (float)rowMin / 50.0f;
        rb = (float)columnMin / 50.0f;
    } else if (rowsBelow && columnsBelow) {
        ra = (float)rowMax / 50.0f;
        rb = (float)columnMax / 50.0f;
    }
    *gain0 = 1.0f;
    *gain1 = cvx_gain_of_ratio(ra);
    *gain2 = cvx_gain_of_ratio(rb);
}

/* Uses the centre of mass of the whole smoothed histogram, so unlike the other surveys it does not
   depend on the ranking order, just on the three arrays belonging together. */
void SurveyMultiplier7(const float *values, const int *rows, const int *columns,
                       float *gain0, float *gain1, float *gain2)
{
    float sum = 0.0f, rowSum = 0.0f, columnSum = 0.0f;
    for (int i = 0; i < CVX_RATIO_CELLS; ++i) {
        sum += values[i];
        rowSum += (float)rows[i] * values[i];
        columnSum += (float)columns[i] * values[i];
    }
    *gain0 = 1.0f;
    if (sum == 0.0f) {
        /* nothing counted: no cast to measure */
        *gain1 = *gain2 = 1.0f;
        return;
    }
    *gain1 = cvx_gain_of_ratio((rowSum / sum) / 50.0f);
    *gain2 = cvx_gain_of_ratio((columnSum / sum) / 50.0f);
}

/* The white point of a channel histogram between the dark limit and the clip threshold: the
 * level below which all but half a per cent of those counts lie. */
static int cvx_white_point(const float *h, int dark, int clip)
{
    int64_t sum = 0;
    for (int i = dark; i <= clip; ++i)
        sum += (int64_t)h[i];
    /* One two-hundredth is half a per cent. With fewer than 200 counts in the window the quota is
       0 and the answer is the clip threshold itself. */
    const int64_t quota = sum / 200;
    int64_t acc = 0;
    int i = clip;
    /* Walks down from the clip threshold and stops at dark at the latest, so the result is at
       least dark and can be divided by. Counts are cut to whole numbers, which matters for the log
       histograms. */
    while (acc < quota && i > dark) {
        acc += (int64_t)h[i];
        --i;
    }
    return i;
}

static float cvx_white_point_deviation(const float *h0, const float *h1, const float *h2, int dark, int clip)
{
    const float w0 = (float)cvx_white_point(h0, dark, clip);
    const float w1 = (float)cvx_white_point(h1, dark, clip);
    const float w2 = (float)cvx_white_point(h2, dark, clip);
    /* This is w0 / w1, the gain that would bring the channel's white point to the first one's.
       White points 200, 160, 200 give gains 1.25 and 1 and so a deviation of 0.25. */
    const float g1 = 1.0f / (w1 / w0), g2 = 1.0f / (w2 / w0);
    const float d1 = fabsf(g1 - 1.0f), d2 = fabsf(g2 - 1.0f);
    return d1 > d2 ? d1 : d2;
}

/* at counts samples, not bytes, in both widths, so strides must be converted before they get here. */
static inline int cvx_load(const void *p, size_t at, int is16)
{
    return is16 ? ((const uint16_t *)p)[at] : ((const uint8_t *)p)[at];
}

/* Working memory of one analysis. It starts as all nulls and is filled in two stages, so
   cvx_free_tint_storage may be called after either of them. */
typedef struct CvxTintStorage {
    float *histograms; /* 3 x S channel histograms, then (variants 1 and 2) 3 x S log histograms */
    float *ratio;      /* 101 x 101 */
    float *values;
    int *rows;
    int *columns;
} CvxTintStorage;

static void cvx_free_tint_storage(CvxTintStorage *s)
{
    cvx_free(s->histograms);
    cvx_free(s->ratio);
    cvx_free(s->values);
    cvx_free(s->rows);
    cvx_free(s->columns);
}

/*
 * The tint analysis of either depth. Answers 1 when measured, 0 when the image is unusable, when
 * no sampled pixel lies in the counting window (variants 0-2) or variant 2 finds nothing to correct, -1 when working storage cannot be allocated; the gains are
 * written in every case (1.0 unless measured).
 */
static int cvx_tint_core(const void *in0, const void *in1, const void *in2, int is16, int height, int width,
                         int rowStride, int pixelStep, int variant, int spread,
                         float *shareOut, float *startOut, float *g0, float *g1, float *g2)
{
    const int levels = is16 ? 65536 : 256;
    /* The 16-bit window is the 8-bit one times 256: 30 becomes 7680 and 245 becomes 62720. */
    const int dark = is16 ? 7680 : 30;
    const int clip = is16 ? 62720 : 245;
    *g0 = *g1 = *g2 = 1.0f;

    CvxTintStorage s = {0, 0, 0, 0, 0};
    /* The log histograms are reserved here but filled in step 12, and just by the two variants
       that compare them. */
    const int withLogs = variant == 1 || variant == 2;
    s.histograms = (float *)cvx_calloc((size_t)levels * (withLogs ? 6 : 3), sizeof(float));
    if (!s.histograms) {
        *shareOut = *startOut = 0.0f;
        return -1;
    }
    float *h[3] = {s.histograms, s.histograms + levels, s.histograms + 2 * levels};
    const void *in[3] = {in0, in1, in2};

    /* 1. Channel histograms of the sampled pixels. */
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8) {
            /* The strides are in samples, so planar data passes a pixel step of 1 and the
               interleaved blob passes 3. The same formula is repeated in step 5 so that both visit
               identical pixels. */
            const size_t at = (size_t)y * (size_t)rowStride + (size_t)x * (size_t)pixelStep;
            for (int c = 0; c < 3; ++c)
                h[c][cvx_load(in[c], at, is16)] += 1.0f;
        }

    /* 2.-4. A channel ending in a clipped spike, or one clipped alone while it is the brightest,
     * says more about the exposure than the cast: no gains from such an image. */
    int usable = 1;
    for (int c = 0; c < 3; ++c)
        usable = usable && f_chan_univ_f(h[c], 1.3f, 30.0f, 70.0f, levels);
    if (usable) {
        int top[3];
        float mean[3];
        for (int c = 0; c < 3; ++c) {
            int t = levels - 1;
            while (t > 0 && !(h[c][t] > 0.5f))
                --t;
            top[c] = t;
            float m = 0.0f;
            for (int i = 0; i < levels; ++i)
                m += (float)i * h[c][i];
            /* Divided by the number of levels, not of pixels. The value is a scaled mean that
               serves just to compare channels, which all have the same pixel count. */
            mean[c] = m / (float)levels;
        }
        for (int c = 0; c < 3; ++c) {
            const int o1 = (c + 1) % 3, o2 = (c + 2) % 3;
            /* A channel fails when it reaches the very top level while both others end below the
               clip threshold and its mean is the highest of the three. */
            if (top[c] == levels - 1 && top[o1] < clip && top[o2] < clip && mean[c] > mean[o1] && mean[c] > mean[o2])
                usable = 0;
        }
    }
    if (!usable) {
        *shareOut = *startOut = 0.0f;
        cvx_free_tint_storage(&s);
        return 0;
    }

    s.ratio = (float *)cvx_calloc(CVX_RATIO_CELLS, sizeof(float));
    s.values = (float *)cvx_malloc(CVX_RATIO_CELLS, sizeof(float));
    s.rows = (int *)cvx_malloc(CVX_RATIO_CELLS, sizeof(int));
    s.columns = (int *)cvx_malloc(CVX_RATIO_CELLS, sizeof(int));
    if (!s.ratio || !s.values || !s.rows || !s.columns) {
        *shareOut = *startOut = 0.0f;
        cvx_free_tint_storage(&s);
        return -1;
    }

    /* 5. The ratio histogram. */
    int anyCounted = 0;
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8) {
            const size_t at = (size_t)y * (size_t)rowStride + (size_t)x * (size_t)pixelStep;
            const int s0 = cvx_load(in0, at, is16), s1 = cvx_load(in1, at, is16), s2 = cvx_load(in2, at, is16);
            int counted;
            /* Variant 2 still takes a pixel with one or two channels above the clip threshold and
               drops it when all three are. The other variants want each channel inside the window. */
            if (variant == 2)
                counted = s0 > dark && s1 > dark && s2 > dark && !(s0 > clip && s1 > clip && s2 > clip);
            else
                counted = s0 > dark && s0 <= clip && s1 > dark && s1 <= clip && s2 > dark && s2 <= clip;
            if (counted) {
                /* The row tells how the second channel compares with the first, the column how the
                   third does. A pixel of 200, 100, 200 lands in row 25, column 50. */
                s.ratio[f_hist_valu_i(s0, s1) * CVX_RATIO_SIDE + f_hist_valu_i(s0, s2)] += 1.0f;
                anyCounted = 1;
            }
        }

    /* No sampled pixel in the counting window (a foggy or very dark image): the surveys of an
     * empty histogram would invent a strong cast, so variants 0-2 keep the gains 1, as variant
     * 3's centroid of an empty histogram does. */
    if (!anyCounted && variant != 3) {
        *shareOut = *startOut = 0.0f;
        cvx_free_tint_storage(&s);
        return 0;
    }

    /* 6. Variant 2: nothing outside the darker quadrant means no cast it could correct. */
    if (variant == 2 && f_pcnt_1st__quad_1(s.ratio) > 0.9999f) {
        cvx_free_tint_storage(&s);
        return 0;
    }

    /* 7.-8. Smooth and rank, largest first. */
    s_filt_hist_ha(s.ratio, 1.5f);
    s_sort_re2d_ha(s.ratio, s.values, s.rows, s.columns);
    /* The sort is ascending and the surveys read prefixes, so the three arrays are reversed
       together. The odd middle cell stays in place. */
    for (int i = 0; i < CVX_RATIO_CELLS / 2; ++i) {
        const int j = CVX_RATIO_CELLS - 1 - i;
        const float v = s.values[i];
        s.values[i] = s.values[j];
        s.values[j] = v;
        const int r = s.rows[i];
        s.rows[i] = s.rows[j];
        s.rows[j] = r;
        const int c = s.columns[i];
        s.columns[i] = s.columns[j];
        s.columns[j] = c;
    }

    /* 9. Variant 3: the weighted centroid of all cells. */
    if (variant == 3) {
        /* Leaves shareOut and startOut unwritten, as does variant 2's exit in step 6, so a caller
           must not read them after either. */
        SurveyMultiplier7(s.values, s.rows, s.columns, g0, g1, g2);
        cvx_free_tint_storage(&s);
        return 1;
    }

    /* 10. The share of the 102 top cells sets where variant 2's surveys start. */
    float total = 0.0f, topShare = 0.0f;
    for (int i = 0; i < CVX_RATIO_CELLS; ++i)
        total += s.values[i];
    for (int i = 0; i < 102; ++i)
        topShare += s.values[i];
    float share = total != 0.0f ? topShare / total : 0.0f;
    /* With spread 10 the share is held between 0.1 and 0.9; a smaller spread narrows the range
       toward 0.3..0.7. */
    const float hi = 0.7f + 0.02f * (float)spread;
    const float lo = 0.3f - 0.02f * (float)spread;
    if (share < lo)
        share = lo;
    if (share > hi)
        share = hi;
    /* The more the counts gather in the top cells, the smaller variant 2's first survey: from 2.5
       % (255 cells) at the low bound to 0.5 % (51 cells) at the high one. The other variants start
       at 0.1 %. */
    const float start = variant == 2 ? 2.5f - ((share - lo) * 2.0f) / (hi - lo) : 0.1f;
    *shareOut = share;
    *startOut = start;

    /* 11. Surveys over growing prefixes of the ranking. */
    float gains[CVX_SURVEYS][3];
    /* p grows by repeated addition of 0.1, so its rounding error accumulates. Computing start +
       0.1 x k instead could move a survey by one cell and alter results. */
    float p = start;
    for (int k = 0; k < CVX_SURVEYS; ++k) {
        if (variant == 0)
            SurveyMultiplier2(s.rows, s.columns, p, p, &gains[k][0], &gains[k][1], &gains[k][2]);
        else
            SurveyMultiplier5(s.rows, s.columns, p, p, &gains[k][0], &gains[k][1], &gains[k][2]);
        p += 0.1f;
    }

    /* 12. How far the channels' white points lie apart bounds a believable correction. */
    float tolerance = 0.0f;
    if (variant == 0 || variant == 2)
        tolerance = cvx_white_point_deviation(h[0], h[1], h[2], dark, clip);
    if (withLogs) {
        float *lg[3] = {s.histograms + 3 * levels, s.histograms + 4 * levels, s.histograms + 5 * levels};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < levels; ++i)
                lg[c][i] = (float)log((double)(h[c][i] + 1.0f));
        const float logTolerance = cvx_white_point_deviation(lg[0], lg[1], lg[2], dark, clip);
        /* Variant 1 relies on the log histograms alone, while variant 2 takes the stricter of the
           two bounds. */
        tolerance = variant == 1 ? logTolerance : (logTolerance < tolerance ? logTolerance : tolerance);
    }

    /* 13. The first survey within twice the tolerance, else the first. */
    int chosen = 0;
    /* With tolerance 0.1 the first survey whose second and third gains both lie in 0.8..1.2 wins.
       Larger surveys take in more cells, so a wild early estimate can give way to a calmer later
       one. */
    for (int k = 0; k < CVX_SURVEYS; ++k)
        if (fabsf(gains[k][1] - 1.0f) <= 2.0f * tolerance && fabsf(gains[k][2] - 1.0f) <= 2.0f * tolerance) {
            chosen = k;
            break;
        }
    *g0 = gains[chosen][0];
    *g1 = gains[chosen][1];
    *g2 = gains[chosen][2];
    cvx_free_tint_storage(&s);
    return 1;
}

/* Folds both failures of the analysis, unusable image and lack of memory, into 0. The gains are 1
   in either case. */
int TintCore8Quad(const uint8_t *first, const uint8_t *second, const uint8_t *third, int height, int width,
                  int rowStride, int pixelStep, int variant, int spread, int reserved,
                  float *shareOut, float *startOut, float *gain0, float *gain1, float *gain2)
{
    (void)reserved;
    return cvx_tint_core(first, second, third, 0, height, width, rowStride, pixelStep, variant, spread,
                         shareOut, startOut, gain0, gain1, gain2) > 0;
}

int TintCore16Quad(const uint16_t *first, const uint16_t *second, const uint16_t *third, int height, int width,
                   int rowStride, int pixelStep, int variant, int spread, int reserved,
                   float *shareOut, float *startOut, float *gain0, float *gain1, float *gain2)
{
    (void)reserved;
    return cvx_tint_core(first, second, third, 1, height, width, rowStride, pixelStep, variant, spread,
                         shareOut, startOut, gain0, gain1, gain2) > 0;
}

/* ---------------------------------------------------------------------------------------------
 * Statistics
 */

/* Float counts into 32-bit counts, saturating. */
static inline uint32_t cvx_to_count(float v)
{
    /* 4294967040 is the largest float below 2^32; anything above it would overflow the conversion.
       NaN and negative values give 0. */
    return v > 0.0f ? (v < 4294967040.0f ? (uint32_t)v : 4294967040u) : 0u;
}

/* Working memory of cvx_deep_statistics. The two histogram tables hold one row of S counts for the
   untinted image and one for each of the four tint variants. */
typedef struct CvxDeepStorage {
    uint32_t *samples;    /* C: 5 x S */
    uint32_t *brightest;  /* M: 5 x S */
    float *first;
    float *second;
    uint32_t *weighted;   /* W1 */
    uint32_t *mapped;     /* W2 */
} CvxDeepStorage;

static void cvx_free_deep_storage(CvxDeepStorage *s)
{
    cvx_free(s->samples);
    cvx_free(s->brightest);
    cvx_free(s->first);
    cvx_free(s->second);
    cvx_free(s->weighted);
    cvx_free(s->mapped);
}

/* Fills the dark levels, top level and recommended strengths for five rows: row 0 untinted, row v
   + 1 with the gains of tint variant v. The tint fields of param must therefore be set beforehand.
   It measures samples as they stand, and does not remove the black offset itself. */
static int cvx_deep_statistics(const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param, int toneMode,
                               CvxProgressProc progress, void *callerData, const CvxDepth *d)
{
    if (!cvx_blob_usable(blob, d->is16) || !param)
        return 0;
    const int levels = d->levels, full = d->full;
    const int width = blob->width, height = blob->height;
    const size_t rowSamples = cvx_blob_row_samples(blob);

    CvxDeepStorage s;
    s.samples = (uint32_t *)cvx_malloc((size_t)5 * levels, sizeof(uint32_t));
    s.brightest = (uint32_t *)cvx_malloc((size_t)5 * levels, sizeof(uint32_t));
    s.first = (float *)cvx_malloc((size_t)levels, sizeof(float));
    s.second = (float *)cvx_malloc((size_t)levels, sizeof(float));
    s.weighted = (uint32_t *)cvx_malloc((size_t)levels, sizeof(uint32_t));
    s.mapped = (uint32_t *)cvx_malloc((size_t)levels, sizeof(uint32_t));
    /* All six pointers are assigned before this test, so the cleanup never meets an uninitialised
       one. */
    if (!s.samples || !s.brightest || !s.first || !s.second || !s.weighted || !s.mapped) {
        cvx_free_deep_storage(&s);
        return 0;
    }
    /* The 16-bit knees are the 8-bit ones times 256. The curves are built at strength 100, the
       reference against which strengths are estimated in step 5. */
    const int knee = toneMode == 18 ? (d->is16 ? 3072 : 12) : (d->is16 ? 1024 : 4);
    if (!cvx_build_tone_curves(s.first, s.second, toneMode, knee, 100, 0.0f, levels)) {
        cvx_free_deep_storage(&s);
        return 0;
    }

    const int64_t pixels = (int64_t)width * height;
    for (int r = 0; r < 5; ++r) {
        uint32_t *c = s.samples + (size_t)r * levels;
        uint32_t *m = s.brightest + (size_t)r * levels;
        memset(c, 0, (size_t)levels * sizeof(uint32_t));
        memset(m, 0, (size_t)levels * sizeof(uint32_t));
        /* A variant whose gains are all 1 has no flag, and its row repeats the measurements of row
           0. */
        const int tinted = r > 0 && param->bNeedTintCorrectionArray[r - 1];
        int k[3] = {1000, 1000, 1000};
        if (tinted)
            cvx_tint_factors(param->tint_corr_1a[r - 1], k);

        /* 1.-2. Histograms of all samples and of each pixel's brightest channel. */
        for (int y = 0; y < height; ++y) {
            const size_t row = (size_t)y * rowSamples;
            for (int x = 0; x < width; ++x) {
                const size_t at = row + 3 * (size_t)x;
                /* the first plane is blob sample 2 */
                int64_t t[3] = {cvx_load(blob->pixels, at + 2, d->is16), cvx_load(blob->pixels, at + 1, d->is16),
                                cvx_load(blob->pixels, at, d->is16)};
                if (tinted) {
                    /* The product is formed in 64 bits: a factor may be as large as a thousand
                       million, which times a 16-bit sample is far beyond an int. */
                    for (int ch = 0; ch < 3; ++ch)
                        t[ch] = (int64_t)k[ch] * t[ch] / 1000;
                    /* The same compression as in cvx_normalise_loop, so the statistics describe
                       the samples the correction pass will see. */
                    cvx_compress_tinted(t, d->limit, full);
                    for (int ch = 0; ch < 3; ++ch)
                        if (t[ch] < 0)
                            t[ch] = 0;
                }
                m[cvx_max3((int)t[0], (int)t[1], (int)t[2])] += 1;
                c[t[0]] += 1;
                c[t[1]] += 1;
                c[t[2]] += 1;
            }
            /* Asked once per row of pixels in each of the five rounds. A nonzero answer stops the
               work and returns 0, with the rows measured so far already in param. */
            if (progress && progress(0, 0, callerData)) {
                cvx_free_deep_storage(&s);
                return 0;
            }
        }

        /* 3. Dark levels: where the running count first exceeds each 0.1 % of all samples. */
        const int64_t step = 3 * pixels / 1000;
        int64_t running = 0;
        int t = 0;
        for (int level = 0; level < levels && t < 50; ++level) {
            /* c has three entries per pixel, which is why the step is a thousandth of 3 x pixels.
               For a million pixels it is 3000, and entry 2 is the first level where the running
               count exceeds 9000. */
            running += c[level];
            while (t < 50 && running > (int64_t)(t + 1) * step)
                param->iTCC[r][t++] = level;
        }
        /* Entries the counts never reached get the highest level, so the list stays in rising
           order and has no unset values. */
        while (t < 50)
            param->iTCC[r][t++] = levels - 1;

        /* 4. Top level: more than 0.1 % of the pixels have their brightest channel there or above. */
        const int64_t limit = pixels - pixels / 1000;
        int64_t remaining = pixels;
        int level = levels;
        /* For a million pixels the limit is 999000, so the walk down stops once more than 1000
           pixels have been taken off. Below 1000 pixels the limit equals the count, and the answer
           is the brightest occupied level. */
        while (remaining >= limit && level > 0) {
            --level;
            remaining -= m[level];
        }
        param->iTopClip[r] = level;

        /* 5. Strengths: the share of the full tone curve that moves the weighted mean level to
         * each target, assuming the mean moves in proportion. */
        const float slope = 1.0f / (float)levels;
        for (int i = 0; i < levels; ++i) {
            /* Dark levels weigh up to 1.5 and the brightest about 0.5, so shadows have more say in
               the mean that strength is judged by. */
            s.weighted[i] = cvx_to_count((1.5f - (float)i * slope) * (float)m[i]);
            s.mapped[i] = 0;
        }
        const float mean1 = CalcWeightedAvg(s.weighted, levels);
        for (int i = 0; i < levels; ++i) {
            const float mappedLevel = (float)i * s.first[i];
            const int j = mappedLevel > 0.0f ? (mappedLevel < (float)(levels - 1) ? (int)mappedLevel : levels - 1) : 0;
            /* Moves the weighted count to the level the curve sends it to. The entries of s.first
               are gains, hence the product with i above. */
            s.mapped[j] += s.weighted[i];
        }
        const float mean2 = CalcWeightedAvg(s.mapped, levels);
        for (int target = 0; target < 3; ++target) {
            /* The targets are 55, 60 and 65 % of full scale; in 8 bits these are levels 140, 153
               and 165. */
            const int level = full * (55 + 5 * target) / 100;
            int value = 0;
            /* Equal means say that the curve moves nothing, so no strength would reach the target;
               0 is stored and the division avoided. */
            if (mean2 != mean1) {
                const float difference = (float)level - mean1;
                /* With the mean at 100, moved to 120 by the full curve, and target 140, the
                   strength is 40 x 200 / 20 / 2 = 200. A mean already above its target would give
                   a negative value, which becomes 0 below. */
                value = cvx_to_int(((double)difference * 200.0 / ((double)mean2 - (double)mean1)) / 2.0);
                if (value < 0)
                    value = 0;
            }
            param->iRecommendedStrength[target][r] = value;
        }
    }
    cvx_free_deep_storage(&s);
    return 1;
}

int DeepCalcImageParam8(const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param, int toneMode,
                        CvxProgressProc progress, void *callerData)
{
    return cvx_deep_statistics(blob, param, toneMode, progress, callerData, &cvxDepth8);
}

int DeepCalcImageParam16(const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param, int toneMode,
                         CvxProgressProc progress, void *callerData)
{
    return cvx_deep_statistics(blob, param, toneMode, progress, callerData, &cvxDepth16);
}

/* Adds offset to every sample of the blob (wrapping, so that adding back what was taken away
 * restores every sample exactly). */
static void cvx_offset_samples(CLARAVIXIMAGEBLOB *blob, int offset)
{
    /* The row's padding beyond 3 x width is left alone. Unlike the reads elsewhere, this writes to
       the caller's blob. */
    const size_t rowSamples = cvx_blob_row_samples(blob), samples = 3 * (size_t)blob->width;
    for (int y = 0; y < blob->height; ++y) {
        if (blob->depth == 1) {
            uint16_t *p = (uint16_t *)blob->pixels + (size_t)y * rowSamples;
            for (size_t i = 0; i < samples; ++i)
                p[i] = (uint16_t)(p[i] + offset);
        } else {
            uint8_t *p = (uint8_t *)blob->pixels + (size_t)y * rowSamples;
            for (size_t i = 0; i < samples; ++i)
                p[i] = (uint8_t)(p[i] + offset);
        }
    }
}

/* Takes the black offset off the blob, measures the four tint variants, runs the deep statistics
   with them and puts the offset back. The blob changes while this runs, so nothing else may read
   it meanwhile. */
static int cvx_statistics(CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param, const CvxDepth *d)
{
    if (!cvx_blob_usable(blob, d->is16) || !param)
        return 0;
    param->iWidth = blob->width;
    param->iHeight = blob->height;

    /* The black offset: the smallest sample of any channel. */
    const size_t rowSamples = cvx_blob_row_samples(blob), samples = 3 * (size_t)blob->width;
    /* Starts at the highest level, so the first sample can lower it. Later passes subtract the
       same offset before applying the levels measured here. */
    int black = d->levels - 1;
    for (int y = 0; y < blob->height; ++y)
        for (size_t i = 0; i < samples; ++i) {
            const int v = cvx_load(blob->pixels, (size_t)y * rowSamples + i, d->is16);
            if (v < black)
                black = v;
        }
    param->iBlackOffset = black;

    /* The analysis runs on samples without the offset; every path below restores them. */
    cvx_offset_samples(blob, -black);
    int ok = 1;
    for (int v = 0; v < 4 && ok; ++v) {
        float share, start, g0, g1, g2;
        /* The analysis takes its stride in samples. With the pixel step of 3 and the three start
           addresses below, it reads the interleaved blob as if it were planes. */
        const int stride = (int)rowSamples;
        int result;
        if (d->is16) {
            const uint16_t *p = (const uint16_t *)blob->pixels;
            /* The blob keeps the first plane in sample 2, so the channels start at p + 2, p + 1
               and p. All four variants run with spread 10. */
            result = cvx_tint_core(p + 2, p + 1, p, 1, blob->height, blob->width, stride, 3, v, 10,
                                   &share, &start, &g0, &g1, &g2);
        } else {
            const uint8_t *p = (const uint8_t *)blob->pixels;
            result = cvx_tint_core(p + 2, p + 1, p, 0, blob->height, blob->width, stride, 3, v, 10,
                                   &share, &start, &g0, &g1, &g2);
        }
        /* Just a lack of memory ends the loop. An answer of 0 comes with gains of 1, which are
           stored and leave the variant unflagged. */
        if (result < 0) {
            ok = 0;
            break;
        }
        param->tint_corr_1a[v][0] = g0;
        param->tint_corr_1a[v][1] = g1;
        param->tint_corr_1a[v][2] = g2;
        param->bNeedTintCorrectionArray[v] = !(g0 == 1.0f && g1 == 1.0f && g2 == 1.0f);
    }
    /* Must come after the loop, as rows 1..4 are measured with the gains and flags it stored.
       Skipped after a failure, while the offset is still restored. */
    if (ok)
        ok = cvx_deep_statistics(blob, param, 6, NULL, NULL, d);
    cvx_offset_samples(blob, black);
    return ok;
}

int CalcImageBlobParamOrig8(CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param)
{
    return cvx_statistics(blob, param, &cvxDepth8);
}

int CalcImageBlobParamOrig16(CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param)
{
    return cvx_statistics(blob, param, &cvxDepth16);
}

/* ---------------------------------------------------------------------------------------------
 * Bias step
 */

/* Desaturation weight: 0.2 in the shadows, bending into a line that falls to 0.1 at white. */
static void cvx_bias_weight(float *w)
{
    for (int i = 0; i <= 115; ++i)
        w[i] = 0.2f;
    /* The slope grows from almost 0 at level 115 to almost 1 / 1275 at 139, the slope of the line
       that follows, so there is no corner at either join. The 25 steps add up to 12.5 / 1275. */
    for (int i = 115; i <= 139; ++i) {
        const float s = i <= 126 ? ((float)i - 114.5f) / 24.0f : (i == 127 ? 0.5f : ((float)i - 115.5f) / 24.0f);
        w[i + 1] = w[i] - s / 1275.0f;
    }
    /* Overwrites the value the loop above left at 140 with the line's own: 0.1 + 115 / 1275, about
       0.190, falling to 0.1 at 255. */
    for (int i = 140; i <= 255; ++i)
        w[i] = 0.1f + (float)(255 - i) / 1275.0f;
}

/* The factor the bias step multiplies samples by, per level of the brightest channel. At scale 1
   it is 0.8 in the shadows and 0.9 at white; at scale 0 it is 1, no desaturation. */
void s_kita_cur1_1a(float *curve, float scale)
{
    float w[256];
    cvx_bias_weight(w);
    for (int i = 0; i < 256; ++i)
        curve[i] = 1.0f - scale * w[i];
}

/* The toe of the straight tone curve, levels 0..25; levels 230..255 mirror it. */
static const float cvxToe2[26] = {
    0.0000000f, -0.0038762f, -0.0075708f, -0.0110839f, -0.0144154f, -0.0175654f, -0.0205338f,
    -0.0233206f, -0.0259259f, -0.0283497f, -0.0305919f, -0.0326525f, -0.0345316f, -0.0362745f,
    -0.0379720f, -0.0394880f, -0.0408224f, -0.0419753f, -0.0429466f, -0.0437364f, -0.0443446f,
    -0.0447712f, -0.0450163f, -0.0450799f, -0.0449619f, -0.0446623f};

/* The toe (levels 0..16) and the shoulder (levels 230..255) of the third tone curve. */
static const float cvxToe3[17] = {
    0.0000000f, -0.0001000f, -0.0002000f, -0.0003000f, -0.0003922f, -0.0020806f, -0.0035948f,
    -0.0049346f, -0.0061002f, -0.0070915f, -0.0079085f, -0.0085512f, -0.0090196f, -0.0093137f,
    -0.0094336f, -0.0093791f, -0.0091503f};
static const float cvxShoulder3[26] = {
    0.0467974f, 0.0469281f, 0.0468845f, 0.0466667f, 0.0462745f, 0.0457081f, 0.0449673f, 0.0440523f,
    0.0429630f, 0.0416993f, 0.0402614f, 0.0386492f, 0.0368627f, 0.0350327f, 0.0330719f, 0.0309368f,
    0.0286275f, 0.0261438f, 0.0234858f, 0.0206536f, 0.0176471f, 0.0144662f, 0.0111111f, 0.0075817f,
    0.0038780f, 0.0000000f};

static float cvx_offset2(int i)
{
    if (i <= 25)
        return cvxToe2[i];
    /* The shoulder is the toe turned about the middle of the range: level 255 - i gets the
       opposite offset of level i. */
    if (i >= 230)
        return -cvxToe2[255 - i];
    /* A straight line through zero at 127.5. At level 26 it gives about -0.0442, close to the
       toe's last entry, so the pieces join without a visible step. */
    return ((float)i - 127.5f) / 2295.0f;
}

static float cvx_offset3(int i)
{
    if (i < 16)
        return cvxToe3[i];
    if (i >= 230)
        return cvxShoulder3[i - 230];
    /* A line through zero at level 51. At 16 it gives -35 / 3825 = -0.00915, the value the toe
       table ends with, and at 229 about 0.0465, just short of the shoulder's first entry. */
    return ((float)i - 51.0f) / 3825.0f;
}

/* Produces normalised outputs, 0..1 for levels 0..255, unlike the gain tables of the tone curves.
   Scale 0 gives the identity. */
static void cvx_offset_curve(float *curve, float scale, float (*offset)(int))
{
    for (int i = 0; i < 256; ++i)
        curve[i] = scale * offset(i) + (float)i / 255.0f;
}

void s_kita_cur2_1a(float *curve, float scale)
{
    cvx_offset_curve(curve, scale, cvx_offset2);
}

void s_kita_cur3_1a(float *curve, float scale)
{
    cvx_offset_curve(curve, scale, cvx_offset3);
}

int s_kita_cur4_1a(float *curve, float scale)
{
    for (int i = 0; i < 256; ++i) {
        float d;
        if (i >= 63)
            d = cvx_offset3(i);
        else if (i >= 25 && i <= 39)
            d = ((float)i - 51.0f) / 765.0f;
        else if (i == 0)
            d = 0.0f;
        else if (i == 19)
            d = -0.0375817f;
        else {
            curve[i] = NAN;
            continue;
        }
        curve[i] = scale * d + (float)i / 255.0f;
    }
    return 0;
}

/* Reads a 256-entry curve at a 16-bit level. Level 384 is entry 1 plus 128 / 256, halfway between
   entries 1 and 2. */
float Interpolate(const float *curve, int level)
{
    level = cvx_clamp_int(level, 0, 65535);
    const int i = level / 256, f = level % 256;
    /* Entry 255 has no successor, so levels from 65280 upward hold its value; the test also keeps
       curve[i + 1] inside the table. */
    if (f == 0 || i == 255)
        return curve[i];
    return curve[i] + (float)f * (curve[i + 1] - curve[i]) / 256.0f;
}

/* The blend toward a pixel's desaturated form: 0 while red is below 80 % of the brightest
 * channel, rising to the weight factor where red is the brightest. */
static inline float cvx_red_blend(int red, int brightest, float weight)
{
    /* A black pixel counts as fully red-dominant, which avoids 0 / 0. With red 180 and brightest
       200 the ratio is 0.9 and the blend is half the weight factor. */
    const float rr = brightest ? (float)red / (float)brightest : 1.0f;
    const float w = rr < 0.8f ? 1.0f : 1.0f - (rr - 0.8f) / 0.2f;
    return (1.0f - w) * weight;
}

/* Applies desaturation, a tone curve and the new luminance to one pixel. The samples in px are
   still the normalised ones, and v is what the tone and sharpening steps made of their brightest
   channel. */
static inline void cvx_bias_pixel(int px[3], float v, const float *first, const float *second, float weight,
                                  int is16, int full, int mask)
{
    const int m0 = cvx_max3(px[0], px[1], px[2]);
    /* The change of luminance as a factor, applied once at the very end. A black pixel given light
       divides by zero here, and cvx_clamp_trunc brings the resulting NaN to 0. */
    const float k = v != 0.0f ? v / (float)m0 : 0.0f;

    /* Desaturation of the incoming samples, by the brightest channel's level. */
    const float a = is16 ? Interpolate(first, m0) : first[m0];
    /* What the brightest channel loses to the factor is added to all three. With a = 0.75 the
       pixel 200, 100, 0 has an offset of 50 and becomes 200, 125, 50: the peak stays and the
       colours draw closer. */
    const int off = (int)((1.0f - a) * (float)m0);
    const float e = cvx_red_blend(px[0], m0, weight);
    int q[3];
    for (int c = 0; c < 3; ++c) {
        const int p = ((int)((float)px[c] * a) + off) & mask;
        /* Between the pixel and its desaturated form by e, so pixels with little red keep their
           samples. */
        q[c] = (int)(e * (float)p + (1.0f - e) * (float)px[c]) & mask;
    }

    /* The tone curve: additive where red dominates, a gain elsewhere. */
    const int m2 = cvx_max3(q[0], q[1], q[2]);
    /* second holds normalised outputs, so b is the wanted level of the brightest channel as a
       share of full scale. */
    const float b = is16 ? Interpolate(second, m2) : second[m2];
    const float level = (float)m2 / (float)full;
    /* The same change in two forms. In 8 bits, level 51 with b = 0.25 is 12.75 levels up as an
       addition or 1.25 times as a gain. */
    const float add = (b - level) * (float)full;
    const float mul = m2 ? b / level : 1.0f;
    /* Recomputed from the desaturated samples, because the first step may have altered the ratio
       of red to the brightest. */
    const float e2 = cvx_red_blend(q[0], m2, weight);
    for (int c = 0; c < 3; ++c)
        px[c] = cvx_clamp_trunc((((float)q[c] + add) * e2 + (mul * (float)q[c]) * (1.0f - e2)) * k, full);
}

/* The curves of a selector 1..3 and its weight factor. */
static float cvx_bias_curves(BIASCURVE selector, float scale, float *first, float *second)
{
    s_kita_cur1_1a(first, scale);
    if (selector == CVX_BIAS_SHOULDER)
        s_kita_cur3_1a(second, scale);
    else
        s_kita_cur2_1a(second, scale);
    /* Half weight is the single thing that distinguishes this selector from the full one: both use
       the straight tone curve. */
    return selector == CVX_BIAS_HALF ? 0.5f : 1.0f;
}

/* Answers 0 just when memory is short; a selector outside the known range changes nothing and
   counts as success. The planes must hold the normalised samples that luminance was derived from. */
int Bias8S(uint8_t *plane0, uint8_t *plane1, uint8_t *plane2, const float *luminance, int width, int height,
           int columnStep, int rowStep, BIASCURVE selector, float scale)
{
    if (selector < CVX_BIAS_FULL || selector > CVX_BIAS_SHOULDER)
        return 1;
    /* One block for both curves, split at 256, so there is a single allocation to check and to
       free. */
    float *first = (float *)cvx_malloc(512, sizeof(float));
    if (!first)
        return 0;
    float *second = first + 256;
    const float weight = cvx_bias_curves(selector, scale, first, second);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t)y * (size_t)rowStep + (size_t)x * (size_t)columnStep;
            int px[3] = {plane0[at], plane1[at], plane2[at]};
            /* The luminance has packed rows of width entries, while the planes have their own
               steps; the two indexes must not be mixed up. */
            cvx_bias_pixel(px, luminance[(size_t)y * (size_t)width + (size_t)x], first, second, weight, 0, 255, 0xFF);
            plane0[at] = (uint8_t)px[0];
            plane1[at] = (uint8_t)px[1];
            plane2[at] = (uint8_t)px[2];
        }
    cvx_free(first);
    return 1;
}

int Bias16S(uint16_t *plane0, uint16_t *plane1, uint16_t *plane2, const float *luminance, int width, int height,
            int columnStep, int rowStep, BIASCURVE selector, float scale)
{
    if (selector < CVX_BIAS_FULL || selector > CVX_BIAS_SHOULDER)
        return 1;
    /* The curves have 256 entries here as well; the per-pixel step interpolates between them for
       16-bit levels. */
    float *first = (float *)cvx_malloc(512, sizeof(float));
    if (!first)
        return 0;
    float *second = first + 256;
    const float weight = cvx_bias_curves(selector, scale, first, second);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t)y * (size_t)rowStep + (size_t)x * (size_t)columnStep;
            int px[3] = {plane0[at], plane1[at], plane2[at]};
            cvx_bias_pixel(px, luminance[(size_t)y * (size_t)width + (size_t)x], first, second, weight, 1, 65280,
                           0xFFFF);
            plane0[at] = (uint16_t)px[0];
            plane1[at] = (uint16_t)px[1];
            plane2[at] = (uint16_t)px[2];
        }
    cvx_free(first);
    return 1;
}

/* The gain conversion of the Y3V builders: output over input, blended toward 1 by 1 - s. */
static float cvx_y3v_gain(float y, int i, int n, float strength)
{
    /* (n - 1) x y is the output level, so the quotient is the gain at level i. Callers start at i
       = 1 and set entry 0 themselves, as it would divide by zero. */
    return ((float)(n - 1) * y / (float)i - 1.0f) * strength + 1.0f;
}

static float cvx_unit_clamp(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

/* Fills a table of gains for a curve that deepens contrast about the middle. strength blends each
   gain toward 1, so 0 leaves levels unchanged. */
void s_Y3V1_univ_1a(float *table, int n, float strength)
{
    if (n < 1)
        return;
    table[0] = 1.0f;
    for (int i = 1; i < n; ++i) {
        const float x = (float)i / (float)(n - 1);
        const float angle = x * (cvxPi / 2.0f) - cvxPi / 4.0f;
        /* The tangent over -45..45 degrees, rescaled to 0..1. It meets the diagonal at 0, one half
           and 1, and is flatter in the middle than at the ends. */
        const float t = 0.5f + 0.5f * (float)tan((double)angle);
        /* Twice the tangent's distance, taken to the other side of the diagonal. At x = 0.25, t is
           about 0.293 and y about 0.164; at 0.75, y is about 0.836. Darks fall and brights rise. */
        const float y = cvx_unit_clamp(x + (t - x) * -2.0f);
        table[i] = cvx_y3v_gain(y, i, n, strength);
    }
}

void s_Y3V2_univ_1a(float *table, int n, float strength)
{
    if (n < 1)
        return;
    /* The tangent of 1.3 times 45 degrees, the angle reached at x = 1. Dividing by it makes t run
       from 0 to 1 in spite of the wider angle. */
    const double k = 1.63185;
    table[0] = 1.0f;
    for (int i = 1; i < n; ++i) {
        const float x = (float)i / (float)(n - 1);
        const float angle = (x * (cvxPi / 2.0f) - cvxPi / 4.0f) * 1.3f;
        const float t = (float)((k + tan((double)angle)) / k / 2.0);
        /* Reflects t in the diagonal at single distance, where s_Y3V1_univ_1a goes twice as far.
           The wider angle bends the tangent more: at x = 0.25, y is about 0.172. */
        const float y = cvx_unit_clamp(x + (x - t));
        table[i] = cvx_y3v_gain(y, i, n, strength);
    }
}

/* The curve of s_Y3V1_univ_1a softened near both ends of the range. Positions are taken over 255,
   so the curve reaches white at level 255 whatever n is. */
void s_Y3V3_univ_1a(float *table, int n, float strength)
{
    if (n < 1)
        return;
    table[0] = 1.0f;
    for (int i = 1; i < n; ++i) {
        const float x = (float)i / 255.0f;
        const float t = 0.5f + 0.5f * (float)tan((double)(x * 1.5707963f - 0.7853981f));
        const float c = (t - x) * -2.0f;
        const float whole = x + c, half = x + 0.5f * c;
        /* Rises from 0 to 1 over levels 0..48, stays at 1 to 207 and falls back to 0 at 255. */
        const float e = i <= 48 ? (float)i / 48.0f : (i >= 207 ? 1.0f - (float)(i - 207) / 48.0f : 1.0f);
        /* Where e is 0 the tangent's distance counts half as much, so the steep ends of the curve
           are eased and the middle keeps the full effect. */
        const float y = cvx_unit_clamp(whole * e + half * (1.0f - e));
        table[i] = cvx_y3v_gain(y, i, n, strength);
    }
}

int s_Y3V4_univ_1a(float *table, float strength)
{
    static const struct {
        int level;
        float offset;
    } known[] = {{51, -0.0771015f}, {168, 0.0951117f}, {221, 0.0444383f}, {238, 0.0222222f}, {255, 0.0f}};
    table[0] = 1.0f;
    for (int i = 1; i < 256; ++i)
        table[i] = NAN;
    for (size_t k = 0; k < sizeof known / sizeof known[0]; ++k) {
        const int i = known[k].level;
        const float y = cvx_unit_clamp((float)i / 255.0f + strength * known[k].offset);
        table[i] = y * 255.0f / (float)i;
    }
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Skin tones
 */

static const float cvxHalfPi = 1.5707964f;

static inline float cvx_cos_squared(float angle)
{
    const float c = (float)cos((double)angle);
    return c * c;
}

/* A rising weight per level of red: 0 below start, a cosine-squared ramp up to end, then 1. */
void s_make_strn_wght_1a(int start, int end, float *table, int entries)
{
    for (int i = 0; i < entries; ++i) {
        if (i < start)
            table[i] = 0.0f;
        else if (i <= end)
            table[i] = cvx_cos_squared((float)(end - i) * cvxHalfPi / (float)(end - start + 1));
        else
            table[i] = 1.0f;
    }
}

/* A falling weight over 101 steps: 1 at 0, one half at 50 and practically 0 at 100. It takes back
   the correction as blue grows past green. */
void s_make_gbra_wght_1a(float unused, float *table)
{
    (void)unused;
    for (int j = 0; j <= 100; ++j)
        table[j] = cvx_cos_squared((float)j * cvxHalfPi / 100.0f);
}

/* A valley over the green-to-red ratio in hundredths: 0 at middle, rising to 1 at low and high and
   staying 1 outside. The skin step inverts it, so the correction is strongest at middle. */
void s_make_grra_wght_1a(float low, float middle, float high, float *table)
{
    const int lo = (int)(low * 100.0f), mid = (int)(middle * 100.0f), hi = (int)(high * 100.0f);
    for (int j = 0; j <= 100; ++j) {
        if (j < lo || j > hi) {
            table[j] = 1.0f;
        } else {
            /* The two sides may have different widths. A width of 0 means that the edge coincides
               with the middle, and the entry is 0 like the middle itself. */
            const int divisor = j <= mid ? mid - lo : hi - mid;
            table[j] = divisor ? 1.0f - cvx_cos_squared((float)(j - mid) * cvxHalfPi / (float)divisor) : 0.0f;
        }
    }
}

/* What cvx_skin_pixel needs for a whole image. red points to storage owned by the caller, which
   must outlive this struct; the other two tables are held inside. */
typedef struct CvxSkinTables {
    const float *red;
    float blue[101];
    float green[101];
    int threshold;
    int top;
} CvxSkinTables;

static void cvx_skin_tables(CvxSkinTables *t, float *red, int levels)
{
    t->threshold = levels / 2;
    const int end = (levels + t->threshold - 1) / 2;
    s_make_strn_wght_1a(t->threshold, end, red, levels);
    s_make_gbra_wght_1a(-0.2f, t->blue);
    /* The limits are those tested in cvx_skin_pixel, so the weight has faded out where the test
       cuts off and no edge shows between corrected and untouched pixels. */
    s_make_grra_wght_1a(0.35f, 0.6f, 0.85f, t->green);
    t->red = red;
    t->top = levels - 1;
}

/* Moves green and blue of a skin-like pixel toward 77 % and 60 % of its red. */
static inline void cvx_skin_pixel(int r, int *g, int *b, const CvxSkinTables *t, float scale)
{
    /* Red at or below half the range has weight 0, so leaving early changes nothing but the time
       taken. */
    if (r <= t->threshold)
        return;
    const float q = (float)*g / (float)r;
    if (!(q < 0.85f && q > 0.35f && (float)(*g - *b) / (float)(r - *g) > -0.2f))
        return;
    const float a = t->red[r];
    float bw = 1.0f;
    if (*b > *g) {
        const float z = (float)(*b - *g) / (float)(r - *g);
        /* The test above keeps z below 0.2, which maps onto the table's 0..100. The clamp covers
           rounding at the edge. */
        bw = t->blue[cvx_clamp_int((int)((z / 0.2f) * 100.0f), 0, 100)];
    }
    const float c = t->green[cvx_clamp_int((int)(q * 100.0f), 0, 100)];
    /* The same as a x bw x 0.35 x (1 - c) x scale. Red 200, green 120 and blue 80 give k = 0.35 at
       scale 1; green moves toward 154 and ends at 131, blue moves toward 120 and ends near 94. */
    const float k = a * bw * (1.0f - ((1.0f - 0.65f) * c + 0.65f)) * scale;
    const float kept = 1.0f - k;
    const int greenTarget = (int)((float)r * 0.77f), blueTarget = (int)((float)r * 0.6f);
    *g = cvx_clamp_trunc((float)greenTarget * k + (float)*g * kept, t->top);
    *b = cvx_clamp_trunc((float)blueTarget * k + (float)*b * kept, t->top);
}

/* Works in place on planes addressed by their own steps; red is read and not written. The result
   is 1 throughout, to match the 16-bit form, which can fail. */
int sdf_modi_skin_ia8(uint8_t *red, uint8_t *green, uint8_t *blue, int rows, int columns,
                      int columnStep, int rowStep, float scale)
{
    float weights[256];
    CvxSkinTables t;
    cvx_skin_tables(&t, weights, 256);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const size_t at = (size_t)y * (size_t)rowStep + (size_t)x * (size_t)columnStep;
            int g = green[at], b = blue[at];
            cvx_skin_pixel(red[at], &g, &b, &t, scale);
            green[at] = (uint8_t)g;
            blue[at] = (uint8_t)b;
        }
    return 1;
}

int sdf_modi_skin_ia16(uint16_t *red, uint16_t *green, uint16_t *blue, int rows, int columns,
                       int columnStep, int rowStep, float scale)
{
    float *weights = (float *)cvx_malloc(65536, sizeof(float));
    if (!weights)
        return 0;
    CvxSkinTables t;
    cvx_skin_tables(&t, weights, 65536);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const size_t at = (size_t)y * (size_t)rowStep + (size_t)x * (size_t)columnStep;
            int g = green[at], b = blue[at];
            cvx_skin_pixel(red[at], &g, &b, &t, scale);
            green[at] = (uint16_t)g;
            blue[at] = (uint16_t)b;
        }
    cvx_free(weights);
    return 1;
}

/* ---------------------------------------------------------------------------------------------
 * Sharpening and smoothing of float buffers
 */

static const float cvxFullOper[3] = {-0.25f, 1.5f, -0.25f};

/* Scales the base kernel by amount, normalises it to sum 1 and prepares factors for the ends of a
   line, where taps are missing. kernel needs taps entries and norm (taps - 1) / 2 + 1. */
void BuildFullOper(float amount, int taps, float *kernel, float *norm)
{
    if (taps < 1)
        return;
    const int c = (taps - 1) / 2;
    /* the base kernel centred on tap c; taps beyond its three are 0 */
    for (int i = 0; i < taps; ++i) {
        const int j = i - c + 1;
        const float base = j >= 0 && j < 3 ? cvxFullOper[j] : 0.0f;
        kernel[i] = i == c ? (base - 1.0f) * amount + 1.0f : base * amount;
    }
    /* For three taps the sum is already 1 apart from rounding; the division matters for shorter
       kernels, where part of the base is cut off. */
    float sum = 0.0f;
    for (int i = 0; i < taps; ++i)
        sum += kernel[i];
    if (sum != 0.0f)
        for (int i = 0; i < taps; ++i)
            kernel[i] /= sum;
    float partial = 0.0f;
    for (int i = 0; i < c; ++i)
        partial += kernel[i];
    /* Entry i corrects a sum in which i taps on one side of the centre are present. For three taps
       at amount 1, entry 0 is 1 / (-0.25 + 1.5) = 0.8 and entry 1 is 1. */
    for (int i = 0; i <= c && c + i < taps; ++i) {
        partial += kernel[c + i];
        if (partial != 0.0f)
            norm[i] = 1.0f / partial;
    }
}

static inline float cvx_clamp_level(float v, float full)
{
    return v > full ? full : (v < 0.0f ? 0.0f : v);
}

/* Two passes of the three-tap kernel along one line (forward, then backward), the one-sided sums
 * at its ends rescaled by e, every value clamped before it is stored. */
static void cvx_sharpen_line(float *p, size_t step, int n, float a, float b, float e, float full)
{
    /* The line is filtered in place, so the old value of the sample just overwritten is carried
       along in prev. Reading p[x - 1] instead would feed sharpened values back in. n must be at
       least 2. */
    float prev = p[0];
    p[0] = cvx_clamp_level((p[0] * b + p[step] * a) * e, full);
    for (int x = 1; x < n - 1; ++x) {
        const float v = p[x * step];
        p[x * step] = cvx_clamp_level(prev * a + v * b + p[(x + 1) * step] * a, full);
        prev = v;
    }
    p[(n - 1) * step] = cvx_clamp_level((prev * a + p[(n - 1) * step] * b) * e, full);

    /* The second pass starts from the output of the first and walks the other way, so sharpening
       acts twice along the line, with clamping in between. */
    prev = p[(n - 1) * step];
    p[(n - 1) * step] = cvx_clamp_level((p[(n - 2) * step] * a + p[(n - 1) * step] * b) * e, full);
    for (int x = n - 2; x >= 1; --x) {
        const float v = p[x * step];
        p[x * step] = cvx_clamp_level(prev * a + v * b + p[(x - 1) * step] * a, full);
        prev = v;
    }
    p[0] = cvx_clamp_level((prev * a + p[0] * b) * e, full);
}

/* Rows are finished before columns start, so the column passes work on sharpened rows. A dimension
   of 1 is skipped, because a line needs two samples. */
static void cvx_sharpen(float *buffer, int width, int height, float amount, float full)
{
    float kernel[3], norm[2];
    BuildFullOper(amount, 3, kernel, norm);
    /* The kernel is symmetric, so one outer tap stands for both sides and one factor serves both
       ends of a line. */
    const float a = kernel[0], b = kernel[1], e = norm[0];
    if (width > 1)
        for (int y = 0; y < height; ++y)
            cvx_sharpen_line(buffer + (size_t)y * (size_t)width, 1, width, a, b, e, full);
    if (height > 1)
        for (int x = 0; x < width; ++x)
            cvx_sharpen_line(buffer + x, (size_t)width, height, a, b, e, full);
}

void Sharpen8S(float *buffer, int width, int height, float amount)
{
    cvx_sharpen(buffer, width, height, amount, 255.0f);
}

void Sharpen16S(float *buffer, int width, int height, float amount)
{
    cvx_sharpen(buffer, width, height, amount, 65280.0f);
}

/* The exponentially weighted mean of each value and those before it, then of those after. */
static void cvx_smooth_line(float *p, size_t step, int n, const float *table, float r)
{
    for (int j = 1; j < n; ++j) {
        p[j * step] = p[j * step] + r * p[(j - 1) * step];
        p[(j - 1) * step] = p[(j - 1) * step] * table[j - 1];
    }
    p[(n - 1) * step] = p[(n - 1) * step] * table[n - 1];
    for (int j = n - 2; j >= 0; --j) {
        /* The same scheme in reverse over the means from the first loop. In the example entry 0
           becomes (4 + 3.33) / 1.5 = 4.89. */
        p[j * step] = p[j * step] + r * p[(j + 1) * step];
        p[(j + 1) * step] = p[(j + 1) * step] * table[n - j - 2];
    }
    p[0] = p[0] * table[n - 1];
}

/* Filters rows, then columns, in place. table[k] must be 1 / (1 + r + ... + r^k) and reach as far
   as the longer side, as cvx_build_contrast_map prepares it. */
void L1NormFilter(float *buffer, int width, int height, const float *table, float r)
{
    if (width > 1)
        for (int y = 0; y < height; ++y)
            cvx_smooth_line(buffer + (size_t)y * (size_t)width, 1, width, table, r);
    if (height > 1)
        for (int x = 0; x < width; ++x)
            cvx_smooth_line(buffer + x, (size_t)width, height, table, r);
}

/* ---------------------------------------------------------------------------------------------
 * The correction pass
 */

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
    /* Both neighbours are clamped separately. At the far edge they fall on the same sample, which
       tells cvx_map_sample not to interpolate. */
    a.i0 = cvx_clamp_int((int)f, 0, size - 1);
    a.i1 = cvx_clamp_int((int)f + 1, 0, size - 1);
    /* Position 5 at scale 2 in a map of 10 is f = 2.5: samples 2 and 3 with weight 0.5. */
    a.t = a.i0 != a.i1 ? (f - (float)a.i0) / (float)(a.i1 - a.i0) : 0.0f;
    return a;
}

static inline float cvx_map_sample(const float *map, int mw, CvxMapAxis ax, CvxMapAxis ay)
{
    const float *r0 = map + (size_t)ay.i0 * (size_t)mw, *r1 = map + (size_t)ay.i1 * (size_t)mw;
    float a0, a1;
    /* On an edge column there is nothing to blend across, so the row values are taken directly.
       Otherwise each of the two rows is interpolated first and the results are then blended down
       the column. */
    if (ax.i0 == ax.i1) {
        a0 = r0[ax.i0];
        a1 = r1[ax.i0];
    } else {
        a0 = r0[ax.i0] + (r0[ax.i1] - r0[ax.i0]) * ax.t;
        a1 = r1[ax.i0] + (r1[ax.i1] - r1[ax.i0]) * ax.t;
    }
    return ay.i0 == ay.i1 ? a0 : a0 + (a1 - a0) * ay.t;
}

/* Looks up one point through the same code as the tone step, with ox and oy added before scaling.
   Without a map or a size it answers 0. */
float GetContrastRatio(const float *map, float scale, int mw, int mh, int ox, int oy, int x, int y)
{
    if (!map || mw < 1 || mh < 1)
        return 0.0f;
    return cvx_map_sample(map, mw, cvx_map_axis(x + ox, scale, mw), cvx_map_axis(y + oy, scale, mh));
}

/* Every setting of one pass. */
typedef struct CvxPassSettings {
    /* Where the pass's first pixel lies in the picture that the contrast map spans, in pixels of
       this pass. */
    int offsetX, offsetY;
    /* Pass pixels per map sample: 2 means the image is twice the size of the statistics image. */
    float mapScale;
    float sharpenAmount;
    int tint, tintVariant;
    float tintStrength;
    int blackLevel, blackLevelEntry, blackEnhance;
    int autoStrength, strengthTarget, strengthCeiling;
    /* Used both ways: read when autoStrength is off, written with the chosen strength when it is
       on. May be null; the pass then assumes 0 or writes nothing. */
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

/* The pixels a pass corrects: interleaved samples, width x height, rows rowSamples apart. */
typedef struct CvxView {
    /* Borrowed from a blob or from the scratch copy of a local pass; the pass reads it and writes
       to the planes. */
    const void *pixels;
    int width, height;
    size_t rowSamples;
} CvxView;

/* Plane geometry in samples. */
typedef struct CvxPlanes {
    void *plane[3];
    size_t rowStep, columnStep;
} CvxPlanes;

/* Copies the pointers and turns the byte strides into sample strides, the unit that all plane
   indexing in the pass uses. */
static CvxPlanes cvx_planes_of(const ClaravixImageTransfer *t, int is16)
{
    CvxPlanes p;
    for (int c = 0; c < 3; ++c)
        p.plane[c] = t->planes[c];
    p.rowStep = is16 ? t->rowBytes / 2 : t->rowBytes;
    p.columnStep = is16 ? t->pixelBytes / 2 : t->pixelBytes;
    return p;
}

static inline int cvx_plane_get(const CvxPlanes *p, int c, size_t at, int is16)
{
    return is16 ? ((const uint16_t *)p->plane[c])[at] : ((const uint8_t *)p->plane[c])[at];
}

static inline void cvx_plane_set(const CvxPlanes *p, int c, size_t at, int v, int is16)
{
    if (is16)
        ((uint16_t *)p->plane[c])[at] = (uint16_t)v;
    else
        ((uint8_t *)p->plane[c])[at] = (uint8_t)v;
}

/* Weight 0 gives base and 1 gives chosen; weights beyond that range extrapolate. If both are equal
   a finite weight has no influence, which is how untinted passes ignore the tint strength. */
static inline float cvx_interp(int base, int chosen, float weight)
{
    return (float)base + ((float)chosen - (float)base) * weight;
}

/*
 * The local contrast map of the statistics image, built from the pass's luminance: each pixel's
 * deviation from a wide edge-normalised mean, scaled by the local mean absolute deviation, and
 * the 1 % points at both ends of those values. Answers 0, the block unchanged, when memory is
 * short.
 */
static int cvx_build_contrast_map(const float *luminance, int width, int height, CVXIMAGEPARAM *param,
                                  const CvxDepth *d)
{
    const int longSide = width > height ? width : height;
    /* A fifth of the longer side, so the mean covers the same share of the picture at any size.
       For 1000 pixels the radius is 200 and r = exp(-1 / 100), about 0.99. */
    const int radius = (longSide * 20) / 100;
    const float r = (float)exp((double)-(1.0f / ((float)radius / 2.0f)));
    /* A long side of one pixel still needs the table's two-entry scheme; the filter skips it. */
    const int n = longSide > 2 ? longSide : 2;
    const size_t pixels = (size_t)width * (size_t)height;
    /* The histogram covers five times full scale on both sides of zero; values beyond that are
       gathered in its outermost bins. In 8 bits this makes 2551 bins. */
    const int64_t half = 5 * (int64_t)d->full;
    const size_t bins = (size_t)(2 * half + 1);

    float *table = (float *)cvx_malloc((size_t)n, sizeof(float));
    float *deviation = (float *)cvx_malloc(pixels, sizeof(float));
    float *map = (float *)cvx_malloc(pixels, sizeof(float));
    uint32_t *histogram = (uint32_t *)cvx_calloc(bins, sizeof(uint32_t));
    /* Nothing has been written to param yet, so a failure here leaves the block ready for another
       attempt. */
    if (!table || !deviation || !map || !histogram) {
        cvx_free(table);
        cvx_free(deviation);
        cvx_free(map);
        cvx_free(histogram);
        return 0;
    }

    /* entry k = 1 / (1 + r + ... + r^k), by running sums */
    table[0] = 1.0f;
    table[1] = r;
    /* Each entry passes through three forms: a power, the sum up to it, its inverse. An entry is
       inverted two steps later, when no further sum needs it. With r = 0.5 the table becomes 1, 1
       / 1.5, 1 / 1.75. */
    for (int k = 2; k < n; ++k) {
        table[k] = table[k - 1] * r;
        table[k - 1] = table[k - 1] + table[k - 2];
        table[k - 2] = 1.0f / table[k - 2];
    }
    /* The loop leaves the last two entries unfinished. The sum has to be taken before table[n - 2]
       is inverted. */
    table[n - 1] = table[n - 1] + table[n - 2];
    table[n - 2] = 1.0f / table[n - 2];
    table[n - 1] = 1.0f / table[n - 1];

    /* Filtered on a copy, as the pass goes on to use the luminance itself. */
    memcpy(deviation, luminance, pixels * sizeof(float));
    L1NormFilter(deviation, width, height, table, r);
    for (size_t i = 0; i < pixels; ++i) {
        deviation[i] = luminance[i] - deviation[i];
        /* The absolute deviations, which the second filter run turns into the local mean absolute
           deviation. */
        map[i] = fabsf(deviation[i]);
    }
    L1NormFilter(map, width, height, table, r);
    const float floor = d->is16 ? 2048.0f : 8.0f;
    const float full = (float)d->full;
    const float halfRange = (float)half;
    for (size_t i = 0; i < pixels; ++i) {
        /* The floor keeps flat areas from having their deviation scaled down to almost nothing. */
        const float a = map[i] > floor ? map[i] : floor;
        /* In 8 bits a deviation of 20 where the local mean deviation is 51 gives 20 x 51 / 255 =
           4. The same deviation counts for more in a busy area. */
        const float v = deviation[i] * a / full;
        map[i] = v;
        size_t bin;
        /* The outer bins are chosen by comparing floats, so the cast below sees values within the
           range and its index cannot be negative. */
        if (v >= halfRange)
            bin = bins - 1;
        else if (v <= -halfRange)
            bin = 0;
        else
            bin = (size_t)((int64_t)v + half - 1);
        histogram[bin] += 1;
    }
    const int64_t limit = (int64_t)pixels / 100;
    int64_t sum = 0;
    int64_t b = -1;
    /* The histogram holds one count per pixel and the limit is a hundredth of them, so the sum
       passes it before b runs off the end. The same holds for the walk down. */
    while (sum <= limit)
        sum += histogram[++b];
    param->iContrastMapLow = (int32_t)(b - half);
    sum = 0;
    b = (int64_t)bins;
    while (sum <= limit)
        sum += histogram[--b];
    param->iContrastMapHigh = (int32_t)(b - half - 2);
    /* Ownership moves to the block, and FreeImageParam releases it; that is why map is missing
       from the frees below. */
    param->pContrastMap = map;
    param->bContrastMapReady = 1;
    cvx_free(table);
    cvx_free(deviation);
    cvx_free(histogram);
    return 1;
}

/* Answers 1 to go on and 0 when the caller's function asks to stop by returning nonzero. Without a
   function the pass runs through. */
static int cvx_report(const CvxPassSettings *s, int step)
{
    return !s->progress || !s->progress(step, 6, s->callerData);
}

/* A block the pass can use: statistics in it, and a map (when there is one) of their size. */
static int cvx_param_usable(const CVXIMAGEPARAM *param)
{
    return param && param->iWidth > 0 && param->iHeight > 0 && (!param->bContrastMapReady || param->pContrastMap);
}

/* Working memory of one pass. columns stays null when the contrast switch is off, and the tone
   step takes that as its sign to use no map. */
typedef struct CvxPassStorage {
    float *first;
    float *second;
    float *luminance;
    CvxMapAxis *columns; /* where each column falls in the contrast map */
} CvxPassStorage;

static void cvx_free_pass_storage(CvxPassStorage *s)
{
    cvx_free(s->first);
    cvx_free(s->second);
    cvx_free(s->luminance);
    cvx_free(s->columns);
}

/* The per-pixel steps below are written once and inlined into an 8-bit and a 16-bit loop, so that
 * neither tests the sample width per sample. */
#define CVX_PIXEL_LOOP static inline __attribute__((always_inline))

/* Steps 2-5 of the pass: levels from the statistics and the normalisation into the planes. */
CVX_PIXEL_LOOP void cvx_normalise_loop(const CvxView *v, const CvxPlanes *out, int offset, int black, int64_t gain,
                                       int tinted, const int k[3], float *luminance, const CvxDepth *d)
{
    const int full = d->full;
    for (int y = 0; y < v->height; ++y) {
        const size_t row = (size_t)y * v->rowSamples;
        const size_t planeRow = (size_t)y * out->rowStep;
        float *lum = luminance + (size_t)y * (size_t)v->width;
        for (int x = 0; x < v->width; ++x) {
            const size_t at = row + 3 * (size_t)x;
            /* R, G, B: blob samples 2, 1, 0 */
            int64_t c[3] = {cvx_load(v->pixels, at + 2, d->is16) - offset, cvx_load(v->pixels, at + 1, d->is16) - offset,
                            cvx_load(v->pixels, at, d->is16) - offset};
            /* Tint comes after the offset and before the stretch, the order in which the
               statistics were taken. */
            if (tinted) {
                for (int ch = 0; ch < 3; ++ch)
                    c[ch] = (int64_t)k[ch] * c[ch] / 1000;
                cvx_compress_tinted(c, d->limit, full);
            }
            const size_t planeAt = planeRow + (size_t)x * out->columnStep;
            int o[3];
            for (int ch = 0; ch < 3; ++ch) {
                /* With black 10 and white 245 the 8-bit gain is 1085, and level 200 becomes 1085 x
                   190 / 1000 = 206. Working in 64-bit integers keeps large gains from overflowing
                   before the clamp. */
                const int64_t level = gain * (c[ch] - black) / 1000;
                o[ch] = level < 0 ? 0 : (level > full ? full : (int)level);
                cvx_plane_set(out, ch, planeAt, o[ch], d->is16);
            }
            /* The pass's luminance is the brightest of the clamped channels. Later steps rely on
               it matching the planes, because they scale the channels by its change. */
            lum[x] = (float)cvx_max3(o[0], o[1], o[2]);
        }
    }
}

static void cvx_normalise(const CvxView *v, const CvxPlanes *out, const CVXIMAGEPARAM *param,
                          const CvxPassSettings *s, int black, int white, float *luminance, const CvxDepth *d)
{
    /* Without spread in the statistics there is no sound stretch: levels stay as they are, so
     * neither the black level nor the image's black offset is taken off (a uniform image would
     * otherwise become black). */
    const int stretch = white > black;
    /* Held in thousandths and cut to an integer, like the tint factors. */
    const int64_t gain = stretch ? (int64_t)(((float)d->full / (float)(white - black)) * 1000.0f) : 1000;
    /* The statistics were measured with this offset taken off, so black and white are valid just
       for samples treated alike. */
    const int offset = stretch ? param->iBlackOffset : 0;
    if (!stretch)
        black = 0;
    const int tinted = s->tint && param->bNeedTintCorrectionArray[s->tintVariant];
    int k[3] = {1000, 1000, 1000};
    if (tinted) {
        float u[3];
        /* Strength moves each gain between 1 and its measured value: gain 1.2 at strength 0.5
           becomes 1.1. */
        for (int c = 0; c < 3; ++c)
            u[c] = (param->tint_corr_1a[s->tintVariant][c] - 1.0f) * s->tintStrength + 1.0f;
        cvx_tint_factors(u, k);
    }
    /* The constant tables are passed in place of d, so that the inlined loop can drop its width
       tests. */
    if (d->is16)
        cvx_normalise_loop(v, out, offset, black, gain, tinted, k, luminance, &cvxDepth16);
    else
        cvx_normalise_loop(v, out, offset, black, gain, tinted, k, luminance, &cvxDepth8);
}

/* Step 7: the tone curves, blended by the contrast map when one is used (columns: where each
 * column falls in the map, null without it). */
CVX_PIXEL_LOOP void cvx_tone_loop(const CvxView *v, const CVXIMAGEPARAM *param, const CvxPassSettings *s,
                                  const CvxMapAxis *columns, const float *first, const float *second,
                                  float *luminance, const CvxDepth *d)
{
    const float full = (float)d->full;
    const int useMap = columns != NULL;
    /* Equal ends would divide by zero; a spread of 0 makes t 0, and the second curve is used
       throughout. */
    const float spread = useMap && param->iContrastMapHigh != param->iContrastMapLow
                             ? 1.0f / (float)(param->iContrastMapHigh - param->iContrastMapLow)
                             : 0.0f;
    for (int y = 0; y < v->height; ++y) {
        float *lum = luminance + (size_t)y * (size_t)v->width;
        const CvxMapAxis ay = useMap ? cvx_map_axis(y + s->offsetY, s->mapScale, param->iHeight) : (CvxMapAxis){0, 0, 0.0f};
        for (int x = 0; x < v->width; ++x) {
            float value = lum[x];
            /* The curves have one entry per level, so the fraction of the luminance is dropped for
               the lookup but kept in the product below. */
            const int i = (int)value & d->mask;
            if (!useMap) {
                value = value * first[i];
            } else {
                const float m = cvx_map_sample(param->pContrastMap, param->iWidth, columns[x], ay);
                /* The position of the local contrast between the map's two 1 % points. With -10
                   and 30 a map value of 10 gives 0.5 and the two curves count equally. */
                float t = (m - (float)param->iContrastMapLow) * spread;
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                /* High values, brighter than their surroundings, take the first curve and low ones
                   the second. The gains are blended, not the resulting levels. */
                value = value * (first[i] * t + second[i] * (1.0f - t));
            }
            lum[x] = value > full ? full : (value < 0.0f ? 0.0f : value);
        }
    }
}

static void cvx_tone(const CvxView *v, const CVXIMAGEPARAM *param, const CvxPassSettings *s, CvxMapAxis *columns,
                     const float *first, const float *second, float *luminance, const CvxDepth *d)
{
    /* Column positions do not change from row to row, so they are worked out once instead of per
       pixel. */
    if (columns)
        for (int x = 0; x < v->width; ++x)
            columns[x] = cvx_map_axis(x + s->offsetX, s->mapScale, param->iWidth);
    if (d->is16)
        cvx_tone_loop(v, param, s, columns, first, second, luminance, &cvxDepth16);
    else
        cvx_tone_loop(v, param, s, columns, first, second, luminance, &cvxDepth8);
}

/* Step 9 without a bias curve: each pixel's channels scaled so that the brightest reaches its
 * new luminance. */
CVX_PIXEL_LOOP void cvx_transfer_loop(const CvxView *v, const CvxPlanes *out, const float *luminance, const CvxDepth *d)
{
    for (int y = 0; y < v->height; ++y) {
        const float *lum = luminance + (size_t)y * (size_t)v->width;
        const size_t planeRow = (size_t)y * out->rowStep;
        for (int x = 0; x < v->width; ++x) {
            const size_t at = planeRow + (size_t)x * out->columnStep;
            int c[3];
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = cvx_plane_get(out, ch, at, d->is16);
            const int m = cvx_max3(c[0], c[1], c[2]);
            /* The planes still hold the normalised samples, so m is the luminance before the tone
               step. A pixel of 100, 50, 25 with new luminance 200 becomes 200, 100, 50. */
            const float ratio = lum[x] != 0.0f ? lum[x] / (float)m : 0.0f;
            for (int ch = 0; ch < 3; ++ch)
                cvx_plane_set(out, ch, at, cvx_clamp_trunc((float)c[ch] * ratio, d->full), d->is16);
        }
    }
}

static void cvx_transfer_luminance(const CvxView *v, const CvxPlanes *out, const float *luminance, const CvxDepth *d)
{
    if (d->is16)
        cvx_transfer_loop(v, out, luminance, &cvxDepth16);
    else
        cvx_transfer_loop(v, out, luminance, &cvxDepth8);
}

/* Runs the correction steps in order: normalise into the planes, tone the luminance, sharpen it,
   bring it back to the channels, then treat skin. The planes must have room for the whole view.
   After a stop or failure they keep whatever the finished steps wrote. */
static int cvx_pass(ClaravixImageTransfer *transfer, const CvxView *v, CVXIMAGEPARAM *param,
                    const CvxPassSettings *settings, const CvxDepth *d)
{
    /* A private copy, since the caller's settings are const. The clamps keep the three selectors
       inside the block's arrays. */
    CvxPassSettings s = *settings;
    s.tintVariant = cvx_clamp_int(s.tintVariant, 0, 3);
    s.blackLevelEntry = cvx_clamp_int(s.blackLevelEntry, 0, 49);
    s.strengthTarget = cvx_clamp_int(s.strengthTarget, 0, 2);
    const CvxPlanes out = cvx_planes_of(transfer, d->is16);
    const int levels = d->levels;

    /* 1. Working storage. */
    CvxPassStorage store;
    store.first = (float *)cvx_malloc((size_t)levels, sizeof(float));
    store.second = (float *)cvx_malloc((size_t)levels, sizeof(float));
    store.luminance = (float *)cvx_malloc((size_t)v->width * (size_t)v->height, sizeof(float));
    /* A missing contrast switch leaves null on purpose, so the test below asks for columns just
       when they were wanted. */
    store.columns = s.contrast ? (CvxMapAxis *)cvx_malloc((size_t)v->width, sizeof(CvxMapAxis)) : NULL;
    if (!store.first || !store.second || !store.luminance || (s.contrast && !store.columns)) {
        cvx_free_pass_storage(&store);
        return 0;
    }

    /* 2. Levels of the chosen statistics row, interpolated from row 0 by the tint strength. */
    const int row = s.tint ? s.tintVariant + 1 : 0;
    const float w = s.tintStrength;
    const int black = s.blackLevel
                          ? cvx_to_int(cvx_interp(param->iTCC[0][s.blackLevelEntry], param->iTCC[row][s.blackLevelEntry], w))
                          : 0;
    /* Both ends of the stretch come from the row measured with the same tint variant, moved from
       the untinted row as far as the tint strength says. */
    const int white = cvx_to_int(cvx_interp(param->iTopClip[0], param->iTopClip[row], w));
    int strength;
    if (s.autoStrength) {
        strength = cvx_to_int(cvx_interp(param->iRecommendedStrength[s.strengthTarget][0],
                                         param->iRecommendedStrength[s.strengthTarget][row], w));
        /* The ceiling applies to the automatic value alone; a strength handed in by the caller is
           used as it is. */
        if (strength > s.strengthCeiling)
            strength = s.strengthCeiling;
        if (s.strength)
            *s.strength = strength;
    } else {
        strength = s.strength ? *s.strength : 0;
    }

    /* 3. The tone curves. */
    const int toneMode = s.toneMode == 6 || s.toneMode == 18 ? s.toneMode : 2;
    /* Mode 6 has a fixed knee and strength 100, so blackEnhance and the strength settled above do
       not shape its curves. */
    const int knee = toneMode == 6 ? (d->is16 ? 1024 : 4) : s.blackEnhance;
    if (!cvx_build_tone_curves(store.first, store.second, toneMode, knee, toneMode == 6 ? 100 : strength,
                               s.contrastDegree, levels)) {
        cvx_free_pass_storage(&store);
        return 0;
    }

    /* 4.-5. Normalisation. */
    cvx_normalise(v, &out, param, &s, black, white, store.luminance, d);
    /* Reported after normalisation and ahead of the map, so a stop here leaves the block
       unchanged. */
    if (!cvx_report(&s, 1)) {
        cvx_free_pass_storage(&store);
        return 0;
    }

    /* 7. Tone curves; the first pass with the contrast switch on a new block builds its map. */
    if (s.contrast && !param->bContrastMapReady) {
        /* The map must cover the whole statistics image, so a pass of another size fails instead
           of building one from part of a picture. This is the one place where a pass writes to the
           block. */
        if (v->width != param->iWidth || v->height != param->iHeight
            || !cvx_build_contrast_map(store.luminance, v->width, v->height, param, d)) {
            cvx_free_pass_storage(&store);
            return 0;
        }
    }
    /* Must follow the map's construction, which needs the luminance before toning. */
    cvx_tone(v, param, &s, store.columns, store.first, store.second, store.luminance, d);

    /* 8. Sharpening of the luminance. */
    if (!cvx_report(&s, 2)) {
        cvx_free_pass_storage(&store);
        return 0;
    }
    if (s.sharpen)
        cvx_sharpen(store.luminance, v->width, v->height, s.sharpenAmount, (float)d->full);

    /* 9. The bias step, or the plain transfer of the luminance to the channels. */
    if (!cvx_report(&s, 3)) {
        cvx_free_pass_storage(&store);
        return 0;
    }
    /* The bias step includes the transfer of the luminance to the channels, so exactly one of the
       two branches does it. Selectors outside the range mean no bias. */
    if (s.biasCurve >= CVX_BIAS_FULL && s.biasCurve <= CVX_BIAS_SHOULDER) {
        int ok;
        if (d->is16)
            ok = Bias16S((uint16_t *)out.plane[0], (uint16_t *)out.plane[1], (uint16_t *)out.plane[2],
                         store.luminance, v->width, v->height, (int)out.columnStep, (int)out.rowStep, s.biasCurve,
                         s.biasScale);
        else
            ok = Bias8S((uint8_t *)out.plane[0], (uint8_t *)out.plane[1], (uint8_t *)out.plane[2], store.luminance,
                        v->width, v->height, (int)out.columnStep, (int)out.rowStep, s.biasCurve, s.biasScale);
        if (!ok) {
            cvx_free_pass_storage(&store);
            return 0;
        }
    } else {
        cvx_transfer_luminance(v, &out, store.luminance, d);
    }

    /* 10. Skin tones. */
    if (!cvx_report(&s, 4)) {
        cvx_free_pass_storage(&store);
        return 0;
    }
    /* Runs on finished channels, since its tests compare the final red, green and blue of a pixel. */
    if (s.skinTone) {
        int ok;
        if (d->is16)
            ok = sdf_modi_skin_ia16((uint16_t *)out.plane[0], (uint16_t *)out.plane[1], (uint16_t *)out.plane[2],
                                    v->height, v->width, (int)out.columnStep, (int)out.rowStep, s.skinToneScale);
        else
            ok = sdf_modi_skin_ia8((uint8_t *)out.plane[0], (uint8_t *)out.plane[1], (uint8_t *)out.plane[2],
                                   v->height, v->width, (int)out.columnStep, (int)out.rowStep, s.skinToneScale);
        if (!ok) {
            cvx_free_pass_storage(&store);
            return 0;
        }
    }

    /* 11. A stop asked for at the last step still fails the pass, finished planes or not. */
    if (!cvx_report(&s, 5)) {
        cvx_free_pass_storage(&store);
        return 0;
    }
    cvx_free_pass_storage(&store);
    return cvx_report(&s, 6);
}

/* The checks every pass makes before it reads anything. */
static int cvx_pass_inputs_usable(const ClaravixImageTransfer *transfer, const CLARAVIXIMAGEBLOB *blob,
                                  const CVXIMAGEPARAM *param, int is16)
{
    return transfer && transfer->depth == is16 && transfer->planes[0] && transfer->planes[1] && transfer->planes[2]
           && cvx_blob_usable(blob, is16) && cvx_param_usable(param);
}

/* Corrects the entire blob. The output takes the blob's width and height, so the planes must be at
   least that large. */
static int cvx_whole_pass(ClaravixImageTransfer *transfer, const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param,
                          const CvxPassSettings *s, const CvxDepth *d)
{
    if (!cvx_pass_inputs_usable(transfer, blob, param, d->is16))
        return 0;
    const CvxView v = {blob->pixels, blob->width, blob->height, cvx_blob_row_samples(blob)};
    return cvx_pass(transfer, &v, param, s, d);
}

/* The rectangle (left, top) of the transfer's size, copied out of a larger blob first. */
static int cvx_local_pass(ClaravixImageTransfer *transfer, const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param,
                          int left, int top, const CvxPassSettings *settings, const CvxDepth *d)
{
    if (!cvx_pass_inputs_usable(transfer, blob, param, d->is16))
        return 0;
    const int width = transfer->width, height = transfer->height;
    /* Written as left > width difference rather than left + width, which could overflow for large
       values. */
    if (width < 1 || height < 1 || left < 0 || top < 0 || left > blob->width - width || top > blob->height - height)
        return 0;
    const size_t sampleBytes = d->is16 ? 2 : 1, rowSamples = 3 * (size_t)width;
    /* The rectangle gets rows without padding. The copy lets cvx_pass treat it like a small image
       of its own. */
    uint8_t *scratch = (uint8_t *)cvx_malloc((size_t)height, rowSamples * sampleBytes);
    if (!scratch)
        return 0;
    const size_t blobRow = cvx_blob_row_samples(blob);
    for (int y = 0; y < height; ++y)
        memcpy(scratch + (size_t)y * rowSamples * sampleBytes,
               (const uint8_t *)blob->pixels + ((size_t)(top + y) * blobRow + 3 * (size_t)left) * sampleBytes,
               rowSamples * sampleBytes);
    CvxPassSettings s = *settings;
    /* Shifts the contrast-map lookup to where the rectangle lies in the blob, so its pixels meet
       the same map positions as in a pass over the whole. */
    s.offsetX += left;
    s.offsetY += top;
    const CvxView v = {scratch, width, height, rowSamples};
    const int ok = cvx_pass(transfer, &v, param, &s, d);
    cvx_free(scratch);
    return ok;
}

/* Gathers the long argument lists of the entry points by name. Many neighbours share a type, so a
   swapped pair would compile silently; keep the order in step with the callers. */
static CvxPassSettings cvx_settings(int iOffsetX, int iOffsetY, float fMapScale, float sharpenAmount,
                                    int bTint, int iTintVariant, float fTintStrength,
                                    int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                                    int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                                    int bContrast, float fContrastDegree, int bSharpen,
                                    int bSkinTone, float fSkinToneScale, int iToneMode,
                                    BIASCURVE eBiasCurve, float fBiasScale,
                                    CvxProgressProc pfnProgress, void *pCallerData)
{
    CvxPassSettings s;
    s.offsetX = iOffsetX;
    s.offsetY = iOffsetY;
    s.mapScale = fMapScale;
    s.sharpenAmount = sharpenAmount;
    s.tint = bTint;
    s.tintVariant = iTintVariant;
    s.tintStrength = fTintStrength;
    s.blackLevel = bBlackLevel;
    s.blackLevelEntry = iBlackLevelEntry;
    s.blackEnhance = iBlackEnhance;
    s.autoStrength = bAutoStrength;
    s.strengthTarget = iStrengthTarget;
    s.strengthCeiling = iStrengthCeiling;
    s.strength = piStrength;
    s.contrast = bContrast;
    s.contrastDegree = fContrastDegree;
    s.sharpen = bSharpen;
    s.skinTone = bSkinTone;
    s.skinToneScale = fSkinToneScale;
    s.toneMode = iToneMode;
    s.biasCurve = eBiasCurve;
    s.biasScale = fBiasScale;
    s.progress = pfnProgress;
    s.callerData = pCallerData;
    return s;
}

int ApplyImageBlobParamOrig8(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                             int iOffsetX, int iOffsetY, float fMapScale, float fResolution,
                             int bTint, int iTintVariant, float fTintStrength,
                             int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                             int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                             int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                             int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                             int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                             BIASCURVE eBiasCurve, float fBiasScale,
                             CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)eSkinToneVersion, (void)bDcf, (void)eDcfMode, (void)bDiffusion;
    /* The sharpening amount is the product of resolution and scale; the local forms have no
       resolution and pass the scale alone. */
    const CvxPassSettings s = cvx_settings(iOffsetX, iOffsetY, fMapScale, fResolution * fSharpenScale, bTint,
                                           iTintVariant, fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance,
                                           bAutoStrength, iStrengthTarget, iStrengthCeiling, piStrength, bContrast,
                                           fContrastDegree, bSharpen, bSkinTone, fSkinToneScale, iToneMode,
                                           eBiasCurve, fBiasScale, pfnProgress, pCallerData);
    return cvx_whole_pass(pTransfer, pBlob, pParam, &s, &cvxDepth8);
}

int ApplyImageBlobParamOrig16(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                              int iOffsetX, int iOffsetY, float fMapScale, float fResolution,
                              int bTint, int iTintVariant, float fTintStrength,
                              int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                              int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                              int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                              int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                              int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                              BIASCURVE eBiasCurve, float fBiasScale,
                              CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)eSkinToneVersion, (void)bDcf, (void)eDcfMode, (void)bDiffusion;
    const CvxPassSettings s = cvx_settings(iOffsetX, iOffsetY, fMapScale, fResolution * fSharpenScale, bTint,
                                           iTintVariant, fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance,
                                           bAutoStrength, iStrengthTarget, iStrengthCeiling, piStrength, bContrast,
                                           fContrastDegree, bSharpen, bSkinTone, fSkinToneScale, iToneMode,
                                           eBiasCurve, fBiasScale, pfnProgress, pCallerData);
    return cvx_whole_pass(pTransfer, pBlob, pParam, &s, &cvxDepth16);
}

int ApplyImageBlobParamLocalOrig8(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                                  int iOffsetX, int iOffsetY, float fMapScale,
                                  int iTop, int iBottom, int iLeft, int iRight,
                                  int bTint, int iTintVariant, float fTintStrength,
                                  int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                                  int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                                  int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                                  int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                                  int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                                  BIASCURVE eBiasCurve, float fBiasScale,
                                  CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)iBottom, (void)iRight, (void)eSkinToneVersion, (void)bDcf, (void)eDcfMode, (void)bDiffusion;
    const CvxPassSettings s = cvx_settings(iOffsetX, iOffsetY, fMapScale, fSharpenScale, bTint, iTintVariant,
                                           fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance, bAutoStrength,
                                           iStrengthTarget, iStrengthCeiling, piStrength, bContrast, fContrastDegree,
                                           bSharpen, bSkinTone, fSkinToneScale, iToneMode, eBiasCurve, fBiasScale,
                                           pfnProgress, pCallerData);
    /* The rectangle's size is that of the transfer; the bottom and right arguments take no part.
       Note the order: left goes before top here, but after it in the parameter list. */
    return cvx_local_pass(pTransfer, pBlob, pParam, iLeft, iTop, &s, &cvxDepth8);
}

int ApplyImageBlobParamLocalOrig16(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                                   int iOffsetX, int iOffsetY, float fMapScale,
                                   int iTop, int iBottom, int iLeft, int iRight,
                                   int bTint, int iTintVariant, float fTintStrength,
                                   int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                                   int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                                   int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                                   int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                                   int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                                   BIASCURVE eBiasCurve, float fBiasScale,
                                   CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)iBottom, (void)iRight, (void)eSkinToneVersion, (void)bDcf, (void)eDcfMode, (void)bDiffusion;
    const CvxPassSettings s = cvx_settings(iOffsetX, iOffsetY, fMapScale, fSharpenScale, bTint, iTintVariant,
                                           fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance, bAutoStrength,
                                           iStrengthTarget, iStrengthCeiling, piStrength, bContrast, fContrastDegree,
                                           bSharpen, bSkinTone, fSkinToneScale, iToneMode, eBiasCurve, fBiasScale,
                                           pfnProgress, pCallerData);
    return cvx_local_pass(pTransfer, pBlob, pParam, iLeft, iTop, &s, &cvxDepth16);
}

/* The knee in 16-bit levels: 8-bit levels times 256. */
static int cvx_knee16(int iBlackEnhance)
{
    /* Knee 12 becomes 3072. Taking the product as a double and saturating it avoids integer
       overflow for extreme settings. */
    return cvx_to_int((double)iBlackEnhance * 256.0);
}

int ApplyImageBlobParam(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                        int iOffsetX, int iOffsetY, float fMapScale, float fResolution,
                        int bTint, int iTintVariant, float fTintStrength,
                        int bBlackLevel, int iBlackLevelEntry,
                        int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                        int bContrast, float fContrastDegree, CONTRASTMODE eContrastMode, int iBlackEnhance,
                        BIASCURVE eBiasCurve, float fBiasScale,
                        int bSharpen, float fSharpenScale,
                        int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                        int bDcf, DCFMODE eDcfMode, int bDiffusion,
                        CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)eSkinToneVersion;
    /* This entry point answers 0 for success and -1 for failure, the reverse of the sense used by
       the functions it calls. */
    if (!pTransfer)
        return -1;
    /* The choice is between the cor20 curves and the cor5 curves; mode 6 is used for statistics
       and the map and cannot be picked from here. */
    const int toneMode = eContrastMode ? 18 : 2;
    int ok = 0;
    if (pTransfer->depth == 0)
        ok = ApplyImageBlobParamOrig8(pTransfer, pBlob, pParam, iOffsetX, iOffsetY, fMapScale, fResolution, bTint,
                                      iTintVariant, fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance,
                                      bAutoStrength, iStrengthTarget, iStrengthCeiling, piStrength, bContrast,
                                      fContrastDegree, bSharpen, fSharpenScale, bSkinTone, 0, fSkinToneScale, bDcf,
                                      eDcfMode, bDiffusion, toneMode, eBiasCurve, fBiasScale, pfnProgress, pCallerData);
    else if (pTransfer->depth == 1)
        ok = ApplyImageBlobParamOrig16(pTransfer, pBlob, pParam, iOffsetX, iOffsetY, fMapScale, fResolution, bTint,
                                       iTintVariant, fTintStrength, bBlackLevel, iBlackLevelEntry,
                                       cvx_knee16(iBlackEnhance), bAutoStrength, iStrengthTarget, iStrengthCeiling,
                                       piStrength, bContrast, fContrastDegree, bSharpen, fSharpenScale, bSkinTone, 0,
                                       fSkinToneScale, bDcf, eDcfMode, bDiffusion, toneMode, eBiasCurve, fBiasScale,
                                       pfnProgress, pCallerData);
    /* A depth other than 0 or 1 reaches this line with ok still 0 and so fails. */
    return ok ? 0 : -1;
}

int ApplyImageBlobParamLocal(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                             int iOffsetX, int iOffsetY, float fMapScale,
                             int iLeft, int iTop, int iRectWidth, int iRectHeight,
                             int bTint, int iTintVariant, float fTintStrength,
                             int bBlackLevel, int iBlackLevelEntry,
                             int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                             int bContrast, float fContrastDegree, CONTRASTMODE eContrastMode, int iBlackEnhance,
                             BIASCURVE eBiasCurve, float fBiasScale,
                             int bSharpen, float fSharpenScale,
                             int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                             int bDcf, DCFMODE eDcfMode, int bDiffusion,
                             CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)eSkinToneVersion;
    /* Unlike ApplyImageBlobParam this one answers 1 for success and 0 for failure. */
    if (!pTransfer)
        return 0;
    const int toneMode = eContrastMode ? 18 : 2;
    /* The last row and column, inclusive. cvx_local_pass goes by the transfer's size, so the
       transfer must be set to the rectangle's dimensions. */
    const int bottom = iTop + iRectHeight - 1, right = iLeft + iRectWidth - 1;
    if (pTransfer->depth == 0)
        return ApplyImageBlobParamLocalOrig8(pTransfer, pBlob, pParam, iOffsetX, iOffsetY, fMapScale, iTop, bottom,
                                             iLeft, right, bTint, iTintVariant, fTintStrength, bBlackLevel,
                                             iBlackLevelEntry, iBlackEnhance, bAutoStrength, iStrengthTarget,
                                             iStrengthCeiling, piStrength, bContrast, fContrastDegree, bSharpen,
                                             fSharpenScale, bSkinTone, 0, fSkinToneScale, bDcf, eDcfMode, bDiffusion,
                                             toneMode, eBiasCurve, fBiasScale, pfnProgress, pCallerData);
    if (pTransfer->depth == 1)
        return ApplyImageBlobParamLocalOrig16(pTransfer, pBlob, pParam, iOffsetX, iOffsetY, fMapScale, iTop, bottom,
                                              iLeft, right, bTint, iTintVariant, fTintStrength, bBlackLevel,
                                              iBlackLevelEntry, cvx_knee16(iBlackEnhance), bAutoStrength,
                                              iStrengthTarget, iStrengthCeiling, piStrength, bContrast,
                                              fContrastDegree, bSharpen, fSharpenScale, bSkinTone, 0, fSkinToneScale,
                                              bDcf, eDcfMode, bDiffusion, toneMode, eBiasCurve, fBiasScale,
                                              pfnProgress, pCallerData);
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * The statistics entry point
 */

CVXIMAGEPARAM *CalcImageBlobParam(CLARAVIXIMAGEBLOB *blob, CvxProgressProc progress, void *callerData)
{
    if (!blob)
        return NULL;
    /* Zero-filled, so a block returned without statistics has width and height 0, which
       cvx_param_usable refuses. The caller releases it with FreeImageParam. */
    CVXIMAGEPARAM *param = (CVXIMAGEPARAM *)cvx_calloc(1, sizeof(CVXIMAGEPARAM));
    if (!param)
        return NULL;
    param->pContrastMap = NULL;
    param->bContrastMapReady = 0;
    if (blob->depth != 0 && blob->depth != 1)
        return param; /* no statistics: every pass refuses the block */
    const int is16 = blob->depth == 1;
    /* The samples are shifted and restored during this call, which is why the blob is not const. */
    if (!cvx_blob_usable(blob, is16) || !cvx_statistics(blob, param, is16 ? &cvxDepth16 : &cvxDepth8)) {
        FreeImageParam(param);
        return NULL;
    }

    /* One pass over the statistics image builds the contrast map into the block. */
    const size_t sampleBytes = is16 ? 2 : 1;
    ClaravixImageTransfer scratch;
    scratch.depth = (int32_t)blob->depth;
    scratch.width = blob->width;
    scratch.height = blob->height;
    /* Three separate planes with no padding, one sample per pixel. The pass's output in them is
       thrown away; what counts is the map it leaves in param. */
    scratch.rowBytes = (uint32_t)((size_t)blob->width * sampleBytes);
    scratch.pixelBytes = (uint32_t)sampleBytes;
    int ok = 1;
    for (int c = 0; c < 3; ++c) {
        /* After a first failure the remaining planes become null, so the loop that frees them can
           run in either case. */
        scratch.planes[c] = ok ? cvx_malloc((size_t)blob->width * (size_t)blob->height, sampleBytes) : NULL;
        ok = ok && scratch.planes[c];
    }
    if (ok) {
        int strength = 80;
        if (is16)
            ok = ApplyImageBlobParamOrig16(&scratch, blob, param, 0, 0, 1.0f, 1.0f, 1, 1, 1.0f, 1, 2, 3072, 0, 1, 100,
                                           &strength, 1, 0.05f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 6, 0, 1.0f, progress,
                                           callerData);
        else
            ok = ApplyImageBlobParamOrig8(&scratch, blob, param, 0, 0, 1.0f, 1.0f, 1, 1, 1.0f, 1, 2, 12, 0, 1, 100,
                                          &strength, 1, 0.05f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 6, 0, 1.0f, progress,
                                          callerData);
    }
    for (int c = 0; c < 3; ++c)
        cvx_free(scratch.planes[c]);
    /* A failed or stopped pass discards the statistics too, so a caller gets either a complete
       block or null. */
    if (!ok) {
        FreeImageParam(param);
        return NULL;
    }
    return param;
}
