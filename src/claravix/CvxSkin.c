/*
 * Skin tones: the correction of red-dominant pixels.
 */
#include "CvxInternal.h"

/* Pulls the green and blue of bright, red-dominant pixels part of the way toward fixed fractions
   of their red, leaving red itself alone. Three weight tables are built once per call, for the
   level of red, for blue exceeding green and for the ratio of green to red; their product with the
   caller's scale decides how far a pixel moves. Both sample widths share the tables' construction
   and the per-pixel step, and write back in place into separately addressed planes. */
static const float cvxHalfPi = 1.5707964f;

static inline float cvx_cos_squared(float angle)
{
    const float c = (float)cos((double)angle);
    return c * c;
}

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

void s_make_gbra_wght_1a(float unused, float *table)
{
    (void)unused;
    for (int j = 0; j <= 100; ++j)
        table[j] = cvx_cos_squared((float)j * cvxHalfPi / 100.0f);
}

void s_make_grra_wght_1a(float low, float middle, float high, float *table)
{
    const int lo = (int)(low * 100.0f), mid = (int)(middle * 100.0f), hi = (int)(high * 100.0f);
    for (int j = 0; j <= 100; ++j) {
        if (j < lo || j > hi) {
            table[j] = 1.0f;
        } else {
            const int divisor = j <= mid ? mid - lo : hi - mid;
            table[j] = divisor ? 1.0f - cvx_cos_squared((float)(j - mid) * cvxHalfPi / (float)divisor) : 0.0f;
        }
    }
}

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
    /* For 256 levels the ramp starts at 128 and ends at (256 + 127) / 2 = 191; for 65536 it runs
       from 32768 to 49151. */
    const int end = (levels + t->threshold - 1) / 2;
    s_make_strn_wght_1a(t->threshold, end, red, levels);
    s_make_gbra_wght_1a(-0.2f, t->blue);
    s_make_grra_wght_1a(0.35f, 0.6f, 0.85f, t->green);
    t->red = red;
    t->top = levels - 1;
}

/* Moves green and blue of a skin-like pixel toward 77 % and 60 % of its red. */
static inline void cvx_skin_pixel(int r, int *g, int *b, const CvxSkinTables *t, float scale)
{
    if (r <= t->threshold)
        return;
    const float q = (float)*g / (float)r;
    /* The ratio test comes first for a reason: q below 0.85 guarantees that red exceeds green, so
       the division by r - g that follows cannot meet zero. */
    if (!(q < 0.85f && q > 0.35f && (float)(*g - *b) / (float)(r - *g) > -0.2f))
        return;
    const float a = t->red[r];
    float bw = 1.0f;
    if (*b > *g) {
        const float z = (float)(*b - *g) / (float)(r - *g);
        bw = t->blue[cvx_clamp_int((int)((z / 0.2f) * 100.0f), 0, 100)];
    }
    const float c = t->green[cvx_clamp_int((int)(q * 100.0f), 0, 100)];
    /* With c = 0 and full weights the bracket is 0.35, so at scale 1 a pixel moves at most 35 % of
       the way to its targets. */
    const float k = a * bw * (1.0f - ((1.0f - 0.65f) * c + 0.65f)) * scale;
    const float kept = 1.0f - k;
    const int greenTarget = (int)((float)r * 0.77f), blueTarget = (int)((float)r * 0.6f);
    *g = cvx_clamp_trunc((float)greenTarget * k + (float)*g * kept, t->top);
    *b = cvx_clamp_trunc((float)blueTarget * k + (float)*b * kept, t->top);
}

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
    /* 65536 floats take 256 KB, too much to put on the stack as the 8-bit form does. Failure is
       reported before a pixel is touched. */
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
