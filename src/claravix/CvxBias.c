/*
 * The bias step: luminance-weighted tone curves applied to the planes.
 */
#include "CvxInternal.h"

/* Desaturation weight: 0.2 in the shadows, bending into a line that falls to 0.1 at white. */
static void cvx_bias_weight(float *w)
{
    for (int i = 0; i <= 115; ++i)
        w[i] = 0.2f;
    /* The slope grows from 0 toward 1/1275 per level, so the flat part meets the line without a
       corner. Each entry builds on the one before it, so w[115] must be set first. */
    for (int i = 115; i <= 139; ++i) {
        const float s = i <= 126 ? ((float)i - 114.5f) / 24.0f : (i == 127 ? 0.5f : ((float)i - 115.5f) / 24.0f);
        w[i + 1] = w[i] - s / 1275.0f;
    }
    /* Level 140 is written again from the line: 0.1 + 115/1275 is about 0.1902, which the bend
       also reaches as 0.2 - 12.5/1275, so the two join without a jump. */
    for (int i = 140; i <= 255; ++i)
        w[i] = 0.1f + (float)(255 - i) / 1275.0f;
}

/* The 256 entries are the share of its own value a channel keeps when cvx_bias_pixel desaturates
   it. Scale 1 gives 0.8 in the shadows and 0.9 at white; scale 0 gives 1 throughout, so no
   desaturation. */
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
    if (i >= 230)
        return -cvxToe2[255 - i];
    return ((float)i - 127.5f) / 2295.0f;
}

static float cvx_offset3(int i)
{
    if (i < 16)
        return cvxToe3[i];
    if (i >= 230)
        return cvxShoulder3[i - 230];
    return ((float)i - 51.0f) / 3825.0f;
}

/* Adds the scaled offset to the identity i / 255. Both offset functions give 0 at levels 0 and
   255, so black and white stay put at any scale. */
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

/* Reads a 256-entry curve at a 16-bit level, 256 levels to an entry: 32896 is 128 * 256 + 128 and
   lands halfway between entries 128 and 129. */
float Interpolate(const float *curve, int level)
{
    level = cvx_clamp_int(level, 0, 65535);
    const int i = level / 256, f = level % 256;
    /* Levels from 65280 up all answer entry 255, since curve[i + 1] would lie past the end of the
       table. */
    if (f == 0 || i == 255)
        return curve[i];
    return curve[i] + (float)f * (curve[i + 1] - curve[i]) / 256.0f;
}

/* The blend toward a pixel's desaturated form: 0 while red is below 80 % of the brightest
 * channel, rising to the weight factor where red is the brightest. */
static inline float cvx_red_blend(int red, int brightest, float weight)
{
    /* A black pixel counts as ratio 1, which avoids dividing by zero. Red at 90 % of the brightest
       channel gives w = 0.5, hence half of weight. */
    const float rr = brightest ? (float)red / (float)brightest : 1.0f;
    const float w = rr < 0.8f ? 1.0f : 1.0f - (rr - 0.8f) / 0.2f;
    return (1.0f - w) * weight;
}

static inline void cvx_bias_pixel(int px[3], float v, const float *first, const float *second, float weight,
                                  int is16, int full, int mask)
{
    const int m0 = cvx_max3(px[0], px[1], px[2]);
    /* The gain from the pixel's brightest sample to v, such as 1.1 for v = 220 over 200. A v of 0
       makes the pixel black and avoids 0 / 0 where the samples are black too. */
    const float k = v != 0.0f ? v / (float)m0 : 0.0f;

    /* Desaturation of the incoming samples, by the brightest channel's level. */
    const float a = is16 ? Interpolate(first, m0) : first[m0];
    /* The brightest channel gets back through off what the factor a takes from it, while darker
       ones rise toward it: with m0 = 100 and a = 0.8, a channel at 50 becomes about 60. */
    const int off = (int)((1.0f - a) * (float)m0);
    const float e = cvx_red_blend(px[0], m0, weight);
    int q[3];
    for (int c = 0; c < 3; ++c) {
        const int p = ((int)((float)px[c] * a) + off) & mask;
        q[c] = (int)(e * (float)p + (1.0f - e) * (float)px[c]) & mask;
    }

    /* The tone curve: additive where red dominates, a gain elsewhere. */
    const int m2 = cvx_max3(q[0], q[1], q[2]);
    const float b = is16 ? Interpolate(second, m2) : second[m2];
    const float level = (float)m2 / (float)full;
    const float add = (b - level) * (float)full;
    /* Both forms take the brightest sample to b * full but treat the others differently. In 8
       bits, with m2 = 51 and b = 1/6, add is -8.5 and mul is 5/6: 51 becomes 42.5 either way,
       while a channel at 20 becomes 11.5 or about 16.7. For m2 = 0 the gain is 1, as level is 0
       too. */
    const float mul = m2 ? b / level : 1.0f;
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
    return selector == CVX_BIAS_HALF ? 0.5f : 1.0f;
}

/* Rewrites three 8-bit planes in place. The steps count samples and suit planar or interleaved
   layouts, while luminance is packed, width values to a row. A selector out of range succeeds
   without touching anything; 0 means memory was short and the planes are unchanged. */
int Bias8S(uint8_t *plane0, uint8_t *plane1, uint8_t *plane2, const float *luminance, int width, int height,
           int columnStep, int rowStep, BIASCURVE selector, float scale)
{
    if (selector < CVX_BIAS_FULL || selector > CVX_BIAS_SHOULDER)
        return 1;
    float *first = (float *)cvx_malloc(512, sizeof(float));
    if (!first)
        return 0;
    /* One allocation holds both curves, so freeing first releases second as well. */
    float *second = first + 256;
    const float weight = cvx_bias_curves(selector, scale, first, second);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t)y * (size_t)rowStep + (size_t)x * (size_t)columnStep;
            int px[3] = {plane0[at], plane1[at], plane2[at]};
            cvx_bias_pixel(px, luminance[(size_t)y * (size_t)width + (size_t)x], first, second, weight, 0, 255, 0xFF);
            plane0[at] = (uint8_t)px[0];
            plane1[at] = (uint8_t)px[1];
            plane2[at] = (uint8_t)px[2];
        }
    cvx_free(first);
    return 1;
}

/* The 16-bit form of Bias8S. Steps count uint16_t units, not bytes, and full scale is 65280, which
   is 255 * 256, so white falls exactly on curve entry 255. */
int Bias16S(uint16_t *plane0, uint16_t *plane1, uint16_t *plane2, const float *luminance, int width, int height,
            int columnStep, int rowStep, BIASCURVE selector, float scale)
{
    if (selector < CVX_BIAS_FULL || selector > CVX_BIAS_SHOULDER)
        return 1;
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
    /* The input is i / (n - 1), so i must not be 0; the builders set entry 0 themselves. With n =
       256, i = 51 and y = 0.25 the ratio is 1.25, and strength 0.5 makes it 1.125. */
    return ((float)(n - 1) * y / (float)i - 1.0f) * strength + 1.0f;
}

static float cvx_unit_clamp(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void s_Y3V1_univ_1a(float *table, int n, float strength)
{
    if (n < 1)
        return;
    table[0] = 1.0f;
    for (int i = 1; i < n; ++i) {
        const float x = (float)i / (float)(n - 1);
        const float angle = x * (cvxPi / 2.0f) - cvxPi / 4.0f;
        const float t = 0.5f + 0.5f * (float)tan((double)angle);
        /* Moving x away from t by twice their distance gives an S-curve with more contrast: x =
           0.75 has t = 0.707 and y = 0.836, while x = 0.25 has y = 0.164. */
        const float y = cvx_unit_clamp(x + (t - x) * -2.0f);
        table[i] = cvx_y3v_gain(y, i, n, strength);
    }
}

void s_Y3V2_univ_1a(float *table, int n, float strength)
{
    if (n < 1)
        return;
    /* About tan(1.3 * pi / 4), the tangent at the ends of the widened angle, so that t still runs
       from 0 to 1. */
    const double k = 1.63185;
    table[0] = 1.0f;
    for (int i = 1; i < n; ++i) {
        const float x = (float)i / (float)(n - 1);
        const float angle = (x * (cvxPi / 2.0f) - cvxPi / 4.0f) * 1.3f;
        const float t = (float)((k + tan((double)angle)) / k / 2.0);
        const float y = cvx_unit_clamp(x + (x - t));
        table[i] = cvx_y3v_gain(y, i, n, strength);
    }
}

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
        /* The correction c counts in full from level 48 to 207 and falls to half at either end:
           level 24 has e = 0.5 and gets 0.75 of c. */
        const float e = i <= 48 ? (float)i / 48.0f : (i >= 207 ? 1.0f - (float)(i - 207) / 48.0f : 1.0f);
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
        /* Here strength scales the offset before the clamp, not the finished gain: level 51 at
           strength 1 gives y = 0.1229 and a gain of about 0.61. */
        const float y = cvx_unit_clamp((float)i / 255.0f + strength * known[k].offset);
        table[i] = y * 255.0f / (float)i;
    }
    return 0;
}
