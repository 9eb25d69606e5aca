/*
 * Statistics: the per-image measurements the passes read, in the block.
 */
#include "CvxInternal.h"

/* Float counts into 32-bit counts, saturating. */
static inline uint32_t cvx_to_count(float v)
{
    /* Also catches NaN, which fails the first test and becomes 0. 4294967040 is the largest float
       below 2^32, so the cast never sees a value outside the range of uint32_t: -3.0 gives 0 and
       5e9 gives 4294967040. */
    return v > 0.0f ? (v < 4294967040.0f ? (uint32_t)v : 4294967040u) : 0u;
}

typedef struct CvxDeepStorage {
    /* Row r starts at r x levels. Row 0 holds the untinted image, rows 1 to 4 the image under tint
       correction r - 1. */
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
    if (!s.samples || !s.brightest || !s.first || !s.second || !s.weighted || !s.mapped) {
        cvx_free_deep_storage(&s);
        return 0;
    }
    /* The 16-bit knees are the 8-bit ones times 256: 12 becomes 3072 and 4 becomes 1024. */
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
        /* Correction r - 1 is read from param, so the flags and gains must be filled in before
           this function runs. */
        const int tinted = r > 0 && param->bNeedTintCorrectionArray[r - 1];
        /* Factors are in thousandths: 1000 leaves a sample as it is, and 1250 turns 200 into 250. */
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
                    for (int ch = 0; ch < 3; ++ch)
                        t[ch] = (int64_t)k[ch] * t[ch] / 1000;
                    /* The results index the histograms, so they must come back below levels; only
                       the lower end is clamped afterwards. */
                    cvx_compress_tinted(t, d->limit, full);
                    for (int ch = 0; ch < 3; ++ch)
                        if (t[ch] < 0)
                            t[ch] = 0;
                }
                /* One count per pixel here against three in c, so m sums to pixels and c to 3 x
                   pixels. The limits derived below depend on those totals. */
                m[cvx_max3((int)t[0], (int)t[1], (int)t[2])] += 1;
                c[t[0]] += 1;
                c[t[1]] += 1;
                c[t[2]] += 1;
            }
            /* Asked once per image row in each of the five rounds; a nonzero answer cancels.
               Results of rounds already finished stay in param. */
            if (progress && progress(0, 0, callerData)) {
                cvx_free_deep_storage(&s);
                return 0;
            }
        }

        /* 3. Dark levels: where the running count first exceeds each 0.1 % of all samples. */
        const int64_t step = 3 * pixels / 1000;
        int64_t running = 0;
        int t = 0;
        /* One level can fill several entries. With a step of 3, a count jumping from 0 to 10 at
           level 7 passes 3, 6 and 9, so entries 0 to 2 all become 7. */
        for (int level = 0; level < levels && t < 50; ++level) {
            running += c[level];
            while (t < 50 && running > (int64_t)(t + 1) * step)
                param->iTCC[r][t++] = level;
        }
        while (t < 50)
            param->iTCC[r][t++] = levels - 1;

        /* 4. Top level: more than 0.1 % of the pixels have their brightest channel there or above. */
        const int64_t limit = pixels - pixels / 1000;
        int64_t remaining = pixels;
        int level = levels;
        while (remaining >= limit && level > 0) {
            --level;
            remaining -= m[level];
        }
        param->iTopClip[r] = level;

        /* 5. Strengths: the share of the full tone curve that moves the weighted mean level to
         * each target, assuming the mean moves in proportion. */
        const float slope = 1.0f / (float)levels;
        /* Weights fall from 1.5 at level 0 to just above 0.5 at the top, so dark pixels pull the
           mean harder. Fractions are dropped: 3 pixels at level 0 count as 4. */
        for (int i = 0; i < levels; ++i) {
            s.weighted[i] = cvx_to_count((1.5f - (float)i * slope) * (float)m[i]);
            s.mapped[i] = 0;
        }
        const float mean1 = CalcWeightedAvg(s.weighted, levels);
        for (int i = 0; i < levels; ++i) {
            /* The curve entry is a multiplier for its level, not an output level. The product is
               held within the table. */
            const float mappedLevel = (float)i * s.first[i];
            const int j = mappedLevel > 0.0f ? (mappedLevel < (float)(levels - 1) ? (int)mappedLevel : levels - 1) : 0;
            /* Several levels can land on one j, hence the addition. Counts are only moved, so both
               means are taken over the same total. */
            s.mapped[j] += s.weighted[i];
        }
        const float mean2 = CalcWeightedAvg(s.mapped, levels);
        for (int target = 0; target < 3; ++target) {
            /* The targets are 55, 60 and 65 per cent of full scale. */
            const int level = full * (55 + 5 * target) / 100;
            int value = 0;
            /* Equal means would divide by zero; a curve that does not move the mean gets strength
               0. */
            if (mean2 != mean1) {
                const float difference = (float)level - mean1;
                /* A percentage: with mean1 100, mean2 150 and level 140 it is 40 x 200 / 50 / 2 =
                   80. It may exceed 100 when the full curve falls short of the target, and it
                   turns negative, hence 0, when the curve moves the mean away from it. */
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

/* Works on the samples as they stand, without removing a black offset, and takes the tint flags
   and gains already in param. */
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
    /* Only the 3 x width image samples of a row change; anything beyond them up to rowSamples is
       left alone. */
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

/* Changes the caller's pixels in place while it runs, so nothing else may read the blob meanwhile.
   On failure param may be partly written. */
int cvx_statistics(CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param, const CvxDepth *d)
{
    if (!cvx_blob_usable(blob, d->is16) || !param)
        return 0;
    param->iWidth = blob->width;
    param->iHeight = blob->height;

    /* The black offset: the smallest sample of any channel. */
    const size_t rowSamples = cvx_blob_row_samples(blob), samples = 3 * (size_t)blob->width;
    int black = d->levels - 1;
    for (int y = 0; y < blob->height; ++y)
        for (size_t i = 0; i < samples; ++i) {
            const int v = cvx_load(blob->pixels, (size_t)y * rowSamples + i, d->is16);
            if (v < black)
                black = v;
        }
    /* The levels stored later are relative to this offset: with black 12, a sample of 40 is
       counted at level 28. */
    param->iBlackOffset = black;

    /* The analysis runs on samples without the offset; every path below restores them. */
    cvx_offset_samples(blob, -black);
    int ok = 1;
    for (int v = 0; v < 4 && ok; ++v) {
        float share, start, g0, g1, g2;
        const int stride = (int)rowSamples;
        int result;
        if (d->is16) {
            const uint16_t *p = (const uint16_t *)blob->pixels;
            /* Planes are passed in the order the histograms use, blob sample 2 first, so each gain
               meets its own channel. The spread of 10 bounds the share to 0.1 to 0.9; share and
               start are not used further here. */
            result = cvx_tint_core(p + 2, p + 1, p, 1, blob->height, blob->width, stride, 3, v, 10,
                                   &share, &start, &g0, &g1, &g2);
        } else {
            const uint8_t *p = (const uint8_t *)blob->pixels;
            result = cvx_tint_core(p + 2, p + 1, p, 0, blob->height, blob->width, stride, 3, v, 10,
                                   &share, &start, &g0, &g1, &g2);
        }
        /* Only failed allocation is negative. An answer of 0 leaves the gains at 1.0 and is a
           valid result. Leaving by break rather than return lets the samples be restored. */
        if (result < 0) {
            ok = 0;
            break;
        }
        param->tint_corr_1a[v][0] = g0;
        param->tint_corr_1a[v][1] = g1;
        param->tint_corr_1a[v][2] = g2;
        /* Exact comparison works because unmeasured and neutral gains are set to exactly 1.0f. */
        param->bNeedTintCorrectionArray[v] = !(g0 == 1.0f && g1 == 1.0f && g2 == 1.0f);
    }
    /* Has to follow the loop, whose flags and gains it reads. Without a progress callback it
       cannot be cancelled. */
    if (ok)
        ok = cvx_deep_statistics(blob, param, 6, NULL, NULL, d);
    /* Runs after a failure too, since the blob still holds shifted samples. */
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
