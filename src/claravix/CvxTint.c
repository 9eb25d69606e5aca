/*
 * Tint analysis: a 101 x 101 histogram of channel ratios over every eighth pixel of every eighth
 * row, smoothed and ranked; gains come from its most populated cells, bounded by how far apart
 * the channels' white points lie.
 */
#include "CvxInternal.h"

#define CVX_RATIO_SIDE 101
#define CVX_RATIO_CELLS (CVX_RATIO_SIDE * CVX_RATIO_SIDE)
#define CVX_SURVEYS 100

int f_hist_valu_i(int x, int y)
{
    if (x >= y) {
        if (x == 0)
            return 50; /* both 0: equal, the neutral index */
        return (int)(50.0f * ((float)y / (float)x));
    }
    return (int)(50.0f * (2.0f - (float)x / (float)y));
}

float f_calc_dcay_cnst_1(float halfWidth)
{
    return (float)log(2.0) / halfWidth;
}

int f_chan_univ_f(const float *h, float ratio, float percent, float share, int n)
{
    int top = n - 1;
    while (top > 0 && h[top] <= 0.5f)
        --top;
    int bottom = 0;
    while (bottom < n - 1 && h[bottom] <= 0.5f)
        ++bottom;
    float peak = 0.0f;
    for (int i = bottom + 1; i < top; ++i)
        if (h[i] > peak)
            peak = h[i];
    const int w = (int)((float)(top - bottom + 1) * percent / 100.0f);
    float low = 0.0f, middle = 0.0f, high = 0.0f;
    const int lowEnd = bottom + w < n - 1 ? bottom + w : n - 1;
    for (int i = bottom; i <= lowEnd; ++i)
        low += h[i];
    for (int i = bottom + w + 1; i <= top - w - 1; ++i)
        middle += h[i];
    for (int i = top - w > 0 ? top - w : 0; i <= top; ++i)
        high += h[i];
    const float total = high + middle + low;
    if (h[top] > ratio * peak && high >= share * total / 100.0f)
        return 0;
    if (h[bottom] > ratio * peak && low >= share * total / 100.0f)
        return 0;
    return 1;
}

void s_filt_hist_ha(float *r, float halfWidth)
{
    const float f = (float)exp((double)-f_calc_dcay_cnst_1(halfWidth));
    for (int a = 0; a < CVX_RATIO_SIDE; ++a) {
        float *row = r + a * CVX_RATIO_SIDE;
        for (int b = 1; b < CVX_RATIO_SIDE; ++b)
            row[b] += f * row[b - 1];
        for (int b = CVX_RATIO_SIDE - 2; b >= 0; --b)
            row[b] += f * row[b + 1];
    }
    for (int a = 1; a < CVX_RATIO_SIDE; ++a)
        for (int b = 0; b < CVX_RATIO_SIDE; ++b)
            r[a * CVX_RATIO_SIDE + b] += f * r[(a - 1) * CVX_RATIO_SIDE + b];
    for (int a = CVX_RATIO_SIDE - 2; a >= 0; --a)
        for (int b = 0; b < CVX_RATIO_SIDE; ++b)
            r[a * CVX_RATIO_SIDE + b] += f * r[(a + 1) * CVX_RATIO_SIDE + b];
}

void ShellSort(float *values, int *rows, int *columns, int n)
{
    for (int gap = n / 2; gap > 0; gap /= 2) {
        int limit = n - gap;
        for (;;) {
            int last = -1;
            for (int i = 0; i < limit; ++i) {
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
            limit = last + 1 - gap;
        }
    }
}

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
    if (ratio < 1.0f)
        return 1.0f / ratio;
    if (ratio > 1.0f)
        return 2.0f - ratio;
    return 1.0f;
}

/* Entries of the ranking a survey percentage covers. */
static int cvx_survey_entries(float percent)
{
    const float n = percent * (float)CVX_RATIO_CELLS / 100.0f;
    return n > 0.0f ? (n < (float)CVX_RATIO_CELLS ? (int)n : CVX_RATIO_CELLS) : 0;
}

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
    if (rowMin <= 50 && 50 <= rowMax && columnMin <= 50 && 50 <= columnMax) {
        *gain1 = *gain2 = 1.0f;
        return;
    }
    const int m = cvx_survey_entries(percentB);
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < m; ++i) {
        const int dr = rows[i] - 50, dc = columns[i] - 50;
        const int distance = dr * dr + dc * dc;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    float ra = (float)rows[best] / 50.0f, rb = (float)columns[best] / 50.0f;
    ra = ra < 0.2f ? 0.2f : (ra > 1.8f ? 1.8f : ra);
    rb = rb < 0.2f ? 0.2f : (rb > 1.8f ? 1.8f : rb);
    *gain1 = cvx_gain_of_ratio(ra);
    *gain2 = cvx_gain_of_ratio(rb);
}

void SurveyMultiplier5(const int *rows, const int *columns, float percent, float ignoredPercent,
                       float *gain0, float *gain1, float *gain2)
{
    (void)ignoredPercent;
    const int n = cvx_survey_entries(percent);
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
        ra = (float)rowMax / 50.0f;
    } else if (rowsAbove && columnsSpan) {
        ra = (float)rowMin / 50.0f;
    } else if (columnsBelow && rowsSpan) {
        rb = (float)columnMax / 50.0f;
    } else if (columnsAbove && rowsSpan) {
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
    const int64_t quota = sum / 200;
    int64_t acc = 0;
    int i = clip;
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
    const float g1 = 1.0f / (w1 / w0), g2 = 1.0f / (w2 / w0);
    const float d1 = fabsf(g1 - 1.0f), d2 = fabsf(g2 - 1.0f);
    return d1 > d2 ? d1 : d2;
}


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
int cvx_tint_core(const void *in0, const void *in1, const void *in2, int is16, int height, int width,
                  int rowStride, int pixelStep, int variant, int spread,
                  float *shareOut, float *startOut, float *g0, float *g1, float *g2)
{
    const int levels = is16 ? 65536 : 256;
    const int dark = is16 ? 7680 : 30;
    const int clip = is16 ? 62720 : 245;
    *g0 = *g1 = *g2 = 1.0f;

    CvxTintStorage s = {0, 0, 0, 0, 0};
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
            mean[c] = m / (float)levels;
        }
        for (int c = 0; c < 3; ++c) {
            const int o1 = (c + 1) % 3, o2 = (c + 2) % 3;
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
            if (variant == 2)
                counted = s0 > dark && s1 > dark && s2 > dark && !(s0 > clip && s1 > clip && s2 > clip);
            else
                counted = s0 > dark && s0 <= clip && s1 > dark && s1 <= clip && s2 > dark && s2 <= clip;
            if (counted) {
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
    const float hi = 0.7f + 0.02f * (float)spread;
    const float lo = 0.3f - 0.02f * (float)spread;
    if (share < lo)
        share = lo;
    if (share > hi)
        share = hi;
    const float start = variant == 2 ? 2.5f - ((share - lo) * 2.0f) / (hi - lo) : 0.1f;
    *shareOut = share;
    *startOut = start;

    /* 11. Surveys over growing prefixes of the ranking. */
    float gains[CVX_SURVEYS][3];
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
        tolerance = variant == 1 ? logTolerance : (logTolerance < tolerance ? logTolerance : tolerance);
    }

    /* 13. The first survey within twice the tolerance, else the first. */
    int chosen = 0;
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
