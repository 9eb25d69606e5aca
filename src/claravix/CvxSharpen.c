/*
 * Sharpening and smoothing of float buffers.
 */
#include "CvxInternal.h"

/* Sharpens a buffer of float levels in place and, separately, smooths one with a decaying average.
   A three-tap kernel is derived from this base for the requested amount, then run along the rows
   and after them the columns, forward and backward on each line, with results held between 0 and
   full scale. The smoothing walks lines in the same row-then-column order, but takes its decay and
   its table of normalising factors from the caller. The two sharpening entry points differ in
   nothing but full scale. Lines one sample long are skipped, because the line routines read a
   neighbour. */
static const float cvxFullOper[3] = {-0.25f, 1.5f, -0.25f};

void BuildFullOper(float amount, int taps, float *kernel, float *norm)
{
    if (taps < 1)
        return;
    const int c = (taps - 1) / 2;
    /* the base kernel centred on tap c; taps beyond its three are 0 */
    for (int i = 0; i < taps; ++i) {
        const int j = i - c + 1;
        const float base = j >= 0 && j < 3 ? cvxFullOper[j] : 0.0f;
        /* Amount 0 gives the taps 0, 1, 0 and amount 1 the base itself; amount 2 gives -0.5, 2,
           -0.5, which still sum to 1. */
        kernel[i] = i == c ? (base - 1.0f) * amount + 1.0f : base * amount;
    }
    float sum = 0.0f;
    for (int i = 0; i < taps; ++i)
        sum += kernel[i];
    if (sum != 0.0f)
        for (int i = 0; i < taps; ++i)
            kernel[i] /= sum;
    float partial = 0.0f;
    for (int i = 0; i < c; ++i)
        partial += kernel[i];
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
    /* prev keeps the value a sample had before it was overwritten, so the left neighbour enters
       the sum unsharpened. With amount 1 a flat line of 100 stays flat at its end: (150 - 25) x
       0.8 = 100. */
    float prev = p[0];
    p[0] = cvx_clamp_level((p[0] * b + p[step] * a) * e, full);
    for (int x = 1; x < n - 1; ++x) {
        const float v = p[x * step];
        p[x * step] = cvx_clamp_level(prev * a + v * b + p[(x + 1) * step] * a, full);
        prev = v;
    }
    p[(n - 1) * step] = cvx_clamp_level((prev * a + p[(n - 1) * step] * b) * e, full);

    prev = p[(n - 1) * step];
    p[(n - 1) * step] = cvx_clamp_level((p[(n - 2) * step] * a + p[(n - 1) * step] * b) * e, full);
    for (int x = n - 2; x >= 1; --x) {
        const float v = p[x * step];
        p[x * step] = cvx_clamp_level(prev * a + v * b + p[(x - 1) * step] * a, full);
        prev = v;
    }
    p[0] = cvx_clamp_level((prev * a + p[0] * b) * e, full);
}

void cvx_sharpen(float *buffer, int width, int height, float amount, float full)
{
    float kernel[3], norm[2];
    BuildFullOper(amount, 3, kernel, norm);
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
        /* The running sum of p[j - 1] has to be added before the next line scales it into a mean;
           swapped, the decay would apply to a value already divided. */
        p[j * step] = p[j * step] + r * p[(j - 1) * step];
        p[(j - 1) * step] = p[(j - 1) * step] * table[j - 1];
    }
    p[(n - 1) * step] = p[(n - 1) * step] * table[n - 1];
    for (int j = n - 2; j >= 0; --j) {
        p[j * step] = p[j * step] + r * p[(j + 1) * step];
        p[(j + 1) * step] = p[(j + 1) * step] * table[n - j - 2];
    }
    p[0] = p[0] * table[n - 1];
}

void L1NormFilter(float *buffer, int width, int height, const float *table, float r)
{
    if (width > 1)
        for (int y = 0; y < height; ++y)
            cvx_smooth_line(buffer + (size_t)y * (size_t)width, 1, width, table, r);
    if (height > 1)
        for (int x = 0; x < width; ++x)
            cvx_smooth_line(buffer + x, (size_t)width, height, table, r);
}
