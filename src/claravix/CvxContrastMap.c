/*
 * The local contrast map of the statistics image and its samples.
 */
#include "CvxInternal.h"

float GetContrastRatio(const float *map, float scale, int mw, int mh, int ox, int oy, int x, int y)
{
    if (!map || mw < 1 || mh < 1)
        return 0.0f;
    return cvx_map_sample(map, mw, cvx_map_axis(x + ox, scale, mw), cvx_map_axis(y + oy, scale, mh));
}

/*
 * The local contrast map of the statistics image, built from the pass's luminance: each pixel's
 * deviation from a wide edge-normalised mean, scaled by the local mean absolute deviation, and
 * the 1 % points at both ends of those values. Answers 0, the block unchanged, when memory is
 * short.
 */
int cvx_build_contrast_map(const float *luminance, int width, int height, CVXIMAGEPARAM *param,
                           const CvxDepth *d)
{
    const int longSide = width > height ? width : height;
    const int radius = (longSide * 20) / 100;
    const float r = (float)exp((double)-(1.0f / ((float)radius / 2.0f)));
    /* A long side of one pixel still needs the table's two-entry scheme; the filter skips it. */
    const int n = longSide > 2 ? longSide : 2;
    const size_t pixels = (size_t)width * (size_t)height;
    const int64_t half = 5 * (int64_t)d->full;
    const size_t bins = (size_t)(2 * half + 1);

    float *table = (float *)cvx_malloc((size_t)n, sizeof(float));
    float *deviation = (float *)cvx_malloc(pixels, sizeof(float));
    float *map = (float *)cvx_malloc(pixels, sizeof(float));
    uint32_t *histogram = (uint32_t *)cvx_calloc(bins, sizeof(uint32_t));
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
    for (int k = 2; k < n; ++k) {
        table[k] = table[k - 1] * r;
        table[k - 1] = table[k - 1] + table[k - 2];
        table[k - 2] = 1.0f / table[k - 2];
    }
    table[n - 1] = table[n - 1] + table[n - 2];
    table[n - 2] = 1.0f / table[n - 2];
    table[n - 1] = 1.0f / table[n - 1];

    memcpy(deviation, luminance, pixels * sizeof(float));
    L1NormFilter(deviation, width, height, table, r);
    for (size_t i = 0; i < pixels; ++i) {
        deviation[i] = luminance[i] - deviation[i];
        map[i] = fabsf(deviation[i]);
    }
    L1NormFilter(map, width, height, table, r);
    const float floor = d->is16 ? 2048.0f : 8.0f;
    const float full = (float)d->full;
    const float halfRange = (float)half;
    for (size_t i = 0; i < pixels; ++i) {
        const float a = map[i] > floor ? map[i] : floor;
        const float v = deviation[i] * a / full;
        map[i] = v;
        size_t bin;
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
    while (sum <= limit)
        sum += histogram[++b];
    param->iContrastMapLow = (int32_t)(b - half);
    sum = 0;
    b = (int64_t)bins;
    while (sum <= limit)
        sum += histogram[--b];
    param->iContrastMapHigh = (int32_t)(b - half - 2);
    param->pContrastMap = map;
    param->bContrastMapReady = 1;
    cvx_free(table);
    cvx_free(deviation);
    cvx_free(histogram);
    return 1;
}
