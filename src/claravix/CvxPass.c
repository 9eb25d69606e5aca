/*
 * The correction pass: levels, tint, tone, contrast, sharpening, bias and skin tones over
 * a caller's planes.
 */
#include "CvxInternal.h"

/* The pixels a pass corrects: interleaved samples, width x height, rows rowSamples apart. */
typedef struct CvxView {
    const void *pixels;
    int width, height;
    /* Counted in samples, not bytes, so the same index arithmetic serves both widths. A whole pass
       takes it from the blob, whose rows may be padded; a local pass uses exactly 3 * width. */
    size_t rowSamples;
} CvxView;

/* Plane geometry in samples. */
typedef struct CvxPlanes {
    void *plane[3];
    size_t rowStep, columnStep;
} CvxPlanes;

/* The planes stay the caller's and are written in place; nothing is copied here but the pointers.
   They are indexed as typed arrays, so byte strides become sample strides: a 16-bit transfer with
   8 bytes per pixel gets a column step of 4. */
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

/* The cast wraps rather than saturates (256 stored in an 8-bit plane would read back as 0), so v
   must already lie within full scale. Both loops that call this clamp first. */
static inline void cvx_plane_set(const CvxPlanes *p, int c, size_t at, int v, int is16)
{
    if (is16)
        ((uint16_t *)p->plane[c])[at] = (uint16_t)v;
    else
        ((uint8_t *)p->plane[c])[at] = (uint8_t)v;
}

/* Weight 0 gives base and weight 1 gives chosen; 10 and 30 at 0.5 give 20. The weight is not
   limited, so one outside 0..1 extrapolates. */
static inline float cvx_interp(int base, int chosen, float weight)
{
    return (float)base + ((float)chosen - (float)base) * weight;
}

/* Returns nonzero to go on. The callback asks for a stop by returning nonzero, and without a
   callback the pass is never stopped. */
static int cvx_report(const CvxPassSettings *s, int step)
{
    return !s->progress || !s->progress(step, 6, s->callerData);
}

/* A block the pass can use: statistics in it, and a map (when there is one) of their size. */
static int cvx_param_usable(const CVXIMAGEPARAM *param)
{
    /* A map that is not ready is accepted, because cvx_pass can build it. The size must be
       positive since cvx_map_axis clamps its indices to size - 1. */
    return param && param->iWidth > 0 && param->iHeight > 0 && (!param->bContrastMapReady || param->pContrastMap);
}

/* Owned by a single cvx_pass call. The two curves have one entry per level, and luminance is width
   * height floats with no row padding. */
typedef struct CvxPassStorage {
    float *first;
    float *second;
    float *luminance;
    CvxMapAxis *columns; /* where each column falls in the contrast map */
} CvxPassStorage;

/* Every exit from cvx_pass after the allocations goes through here, including the one taken when
   an allocation failed, so cvx_free has to accept null members. The columns member is also null
   whenever contrast is off. */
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
            /* Tint acts after the black offset is removed and before the black level is. The
               products need 64 bits: a factor may reach 1000000000, and multiplying that by a
               16-bit sample overflows an int. */
            if (tinted) {
                for (int ch = 0; ch < 3; ++ch)
                    c[ch] = (int64_t)k[ch] * c[ch] / 1000;
                /* Squeezes an overshooting pixel instead of clipping one channel. In 8-bit,
                   factors 1220, 1000, 780 turn 250, 200, 135 into 305, 200, 105; the centre is 205
                   and the scale 50 / 100, which leaves 255, 202, 155. */
                cvx_compress_tinted(c, d->limit, full);
            }
            const size_t planeAt = planeRow + (size_t)x * out->columnStep;
            int o[3];
            for (int ch = 0; ch < 3; ++ch) {
                const int64_t level = gain * (c[ch] - black) / 1000;
                /* Clamped while still 64-bit, so the narrowing to int cannot lose anything. The
                   0..full range is what cvx_plane_set and the curve lookup in cvx_tone_loop rely
                   on. */
                o[ch] = level < 0 ? 0 : (level > full ? full : (int)level);
                cvx_plane_set(out, ch, planeAt, o[ch], d->is16);
            }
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
    /* Per-mille gain that carries the white level to full scale. In 8-bit, black 20 and white 122
       give 255 / 102 * 1000 = 2500, and a sample of 71 becomes 2500 * 51 / 1000 = 127 after
       truncation. A gain of 1000 changes nothing. */
    const int64_t gain = stretch ? (int64_t)(((float)d->full / (float)(white - black)) * 1000.0f) : 1000;
    const int offset = stretch ? param->iBlackOffset : 0;
    if (!stretch)
        black = 0;
    /* Both the caller's switch and the block's own flag for this variant must be set. The index is
       in range because cvx_pass has clamped it. */
    const int tinted = s->tint && param->bNeedTintCorrectionArray[s->tintVariant];
    int k[3] = {1000, 1000, 1000};
    if (tinted) {
        /* Strength scales each gain's distance from 1. Stored gains 1.5, 1.0, 0.5 at strength 0.5
           become 1.25, 1.0, 0.75, and the factors are then 1250, 1000, 750; strength 0 makes all
           three 1000. */
        float u[3];
        for (int c = 0; c < 3; ++c)
            u[c] = (param->tint_corr_1a[s->tintVariant][c] - 1.0f) * s->tintStrength + 1.0f;
        cvx_tint_factors(u, k);
    }
    /* The constant tables are passed instead of d so that the inlined loop sees a fixed width and
       the compiler can drop the other branch. */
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
    /* Equal map bounds would divide by zero. A spread of 0 makes the weight t 0 instead, so the
       second curve alone applies. */
    const float spread = useMap && param->iContrastMapHigh != param->iContrastMapLow
                             ? 1.0f / (float)(param->iContrastMapHigh - param->iContrastMapLow)
                             : 0.0f;
    for (int y = 0; y < v->height; ++y) {
        float *lum = luminance + (size_t)y * (size_t)v->width;
        /* The offset turns a row of this view into a row of the full image before scaling. With
           offset 100 and scale 2, row 11 falls at 55.5, halfway between map rows 55 and 56. */
        const CvxMapAxis ay = useMap ? cvx_map_axis(y + s->offsetY, s->mapScale, param->iHeight) : (CvxMapAxis){0, 0, 0.0f};
        for (int x = 0; x < v->width; ++x) {
            float value = lum[x];
            const int i = (int)value & d->mask;
            /* The curves hold multipliers, not output levels: a luminance of 100 with an entry of
               1.5 becomes 150. */
            if (!useMap) {
                value = value * first[i];
            } else {
                const float m = cvx_map_sample(param->pContrastMap, param->iWidth, columns[x], ay);
                /* Position of the map sample between the low and high bounds: with 50 and 150, a
                   sample of 75 gives 0.25, so the first curve counts for a quarter and the second
                   for three quarters. Samples outside the bounds use one curve alone. */
                float t = (m - (float)param->iContrastMapLow) * spread;
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                value = value * (first[i] * t + second[i] * (1.0f - t));
            }
            lum[x] = value > full ? full : (value < 0.0f ? 0.0f : value);
        }
    }
}

static void cvx_tone(const CvxView *v, const CVXIMAGEPARAM *param, const CvxPassSettings *s, CvxMapAxis *columns,
                     const float *first, const float *second, float *luminance, const CvxDepth *d)
{
    /* A column's place in the map does not depend on the row, so it is worked out once here,
       before the loop reads it for every row. */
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
            /* The planes still hold the normalised levels, so this is the luminance the pixel
               started with, and the ratio is new over old. Channels 100, 200, 50 with a new
               luminance of 250 are scaled by 1.25 to 125, 250, 62. */
            const int m = cvx_max3(c[0], c[1], c[2]);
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

/* Returns 1 when finished and 0 on failure or a requested stop. The source pixels are read only by
   the normalisation; after that the planes and the luminance buffer carry the image, so a pass
   that fails later leaves partly corrected planes. */
static int cvx_pass(ClaravixImageTransfer *transfer, const CvxView *v, CVXIMAGEPARAM *param,
                    const CvxPassSettings *settings, const CvxDepth *d)
{
    /* The clamps need a private copy, since the caller's settings are const. They keep the later
       lookups in the statistics arrays within range, whatever the caller asked for. */
    CvxPassSettings s = *settings;
    s.tintVariant = cvx_clamp_int(s.tintVariant, 0, 3);
    s.blackLevelEntry = cvx_clamp_int(s.blackLevelEntry, 0, 49);
    s.strengthTarget = cvx_clamp_int(s.strengthTarget, 0, 2);
    const CvxPlanes out = cvx_planes_of(transfer, d->is16);
    const int levels = d->levels;

    /* 1. Working storage. */
    CvxPassStorage store;
    /* All four members are assigned before the check below, so the clean-up never meets an
       uninitialised pointer. */
    store.first = (float *)cvx_malloc((size_t)levels, sizeof(float));
    store.second = (float *)cvx_malloc((size_t)levels, sizeof(float));
    store.luminance = (float *)cvx_malloc((size_t)v->width * (size_t)v->height, sizeof(float));
    store.columns = s.contrast ? (CvxMapAxis *)cvx_malloc((size_t)v->width, sizeof(CvxMapAxis)) : NULL;
    if (!store.first || !store.second || !store.luminance || (s.contrast && !store.columns)) {
        cvx_free_pass_storage(&store);
        return 0;
    }

    /* 2. Levels of the chosen statistics row, interpolated from row 0 by the tint strength. */
    const int row = s.tint ? s.tintVariant + 1 : 0;
    /* Without tint the row is 0, both ends of each interpolation are the same entry, and this
       weight has no effect. */
    const float w = s.tintStrength;
    const int black = s.blackLevel
                          ? cvx_to_int(cvx_interp(param->iTCC[0][s.blackLevelEntry], param->iTCC[row][s.blackLevelEntry], w))
                          : 0;
    const int white = cvx_to_int(cvx_interp(param->iTopClip[0], param->iTopClip[row], w));
    int strength;
    if (s.autoStrength) {
        strength = cvx_to_int(cvx_interp(param->iRecommendedStrength[s.strengthTarget][0],
                                         param->iRecommendedStrength[s.strengthTarget][row], w));
        if (strength > s.strengthCeiling)
            strength = s.strengthCeiling;
        /* The same pointer is an output here and an input in the other branch. It is written
           before the steps that can fail, so the caller may receive a strength from a pass that
           returns 0. */
        if (s.strength)
            *s.strength = strength;
    } else {
        strength = s.strength ? *s.strength : 0;
    }

    /* 3. The tone curves. */
    const int toneMode = s.toneMode == 6 || s.toneMode == 18 ? s.toneMode : 2;
    /* Mode 6 ignores both the black enhancement and the strength, using fixed values instead. Its
       knee sits at the same fraction of the curve in both widths: 4 / 256 equals 1024 / 65536. */
    const int knee = toneMode == 6 ? (d->is16 ? 1024 : 4) : s.blackEnhance;
    if (!cvx_build_tone_curves(store.first, store.second, toneMode, knee, toneMode == 6 ? 100 : strength,
                               s.contrastDegree, levels)) {
        cvx_free_pass_storage(&store);
        return 0;
    }

    /* 4.-5. Normalisation. */
    cvx_normalise(v, &out, param, &s, black, white, store.luminance, d);
    if (!cvx_report(&s, 1)) {
        cvx_free_pass_storage(&store);
        return 0;
    }

    /* 7. Tone curves; the first pass with the contrast switch on a new block builds its map. */
    if (s.contrast && !param->bContrastMapReady) {
        /* The map is addressed by the block's own size, so only a view of exactly that size may
           build it; a smaller local pass with contrast fails until the map is ready. It is built
           from the normalised luminance, so this has to come before cvx_tone overwrites that
           buffer. */
        if (v->width != param->iWidth || v->height != param->iHeight
            || !cvx_build_contrast_map(store.luminance, v->width, v->height, param, d)) {
            cvx_free_pass_storage(&store);
            return 0;
        }
    }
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
    /* Tone and sharpening have so far changed only the luminance buffer, so one of these two
       branches must run to bring them into the planes. A curve number outside the range selects
       the plain transfer. */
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
    if (s.skinTone) {
        int ok;
        /* These calls take height before width, the reverse of the bias calls above. The steps are
           again in samples. */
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
    /* A stop requested at this last report also makes the result 0, although the planes are
       complete. */
    return cvx_report(&s, 6);
}

/* The checks every pass makes before it reads anything. */
static int cvx_pass_inputs_usable(const ClaravixImageTransfer *transfer, const CLARAVIXIMAGEBLOB *blob,
                                  const CVXIMAGEPARAM *param, int is16)
{
    /* Pixels and planes are cast according to the pass's width without conversion, so the depth of
       both the transfer and the blob must match it: 1 for 16-bit, 0 for 8-bit. */
    return transfer && transfer->depth == is16 && transfer->planes[0] && transfer->planes[1] && transfer->planes[2]
           && cvx_blob_usable(blob, is16) && cvx_param_usable(param);
}

int cvx_whole_pass(ClaravixImageTransfer *transfer, const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param,
                   const CvxPassSettings *s, const CvxDepth *d)
{
    if (!cvx_pass_inputs_usable(transfer, blob, param, d->is16))
        return 0;
    /* The blob is read in place, and its size sets the size of the pass, so the planes need room
       for the whole blob. */
    const CvxView v = {blob->pixels, blob->width, blob->height, cvx_blob_row_samples(blob)};
    return cvx_pass(transfer, &v, param, s, d);
}

/* The rectangle (left, top) of the transfer's size, copied out of a larger blob first. */
int cvx_local_pass(ClaravixImageTransfer *transfer, const CLARAVIXIMAGEBLOB *blob, CVXIMAGEPARAM *param,
                   int left, int top, const CvxPassSettings *settings, const CvxDepth *d)
{
    if (!cvx_pass_inputs_usable(transfer, blob, param, d->is16))
        return 0;
    const int width = transfer->width, height = transfer->height;
    /* Comparing with the difference avoids the overflow that left + width could cause. A blob 100
       wide and a rectangle 40 wide allow left up to 60; a rectangle wider than the blob makes the
       difference negative, which rejects every left. */
    if (width < 1 || height < 1 || left < 0 || top < 0 || left > blob->width - width || top > blob->height - height)
        return 0;
    const size_t sampleBytes = d->is16 ? 2 : 1, rowSamples = 3 * (size_t)width;
    uint8_t *scratch = (uint8_t *)cvx_malloc((size_t)height, rowSamples * sampleBytes);
    if (!scratch)
        return 0;
    const size_t blobRow = cvx_blob_row_samples(blob);
    /* Source offsets are counted in samples and only then turned into bytes. For 16-bit rows of
       300 samples, top 2 and left 10 start at (600 + 30) * 2 = 1260 bytes. */
    for (int y = 0; y < height; ++y)
        memcpy(scratch + (size_t)y * rowSamples * sampleBytes,
               (const uint8_t *)blob->pixels + ((size_t)(top + y) * blobRow + 3 * (size_t)left) * sampleBytes,
               rowSamples * sampleBytes);
    CvxPassSettings s = *settings;
    /* The view now starts at 0, 0, so the rectangle's position moves into the offsets; otherwise
       the contrast map would be read at the image's top left corner. */
    s.offsetX += left;
    s.offsetY += top;
    const CvxView v = {scratch, width, height, rowSamples};
    const int ok = cvx_pass(transfer, &v, param, &s, d);
    cvx_free(scratch);
    return ok;
}
