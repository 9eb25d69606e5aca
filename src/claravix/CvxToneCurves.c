/*
 * Tone curves. Each builder fills two curves of output levels and turns them into gains at the
 * end: entry 0 becomes 1.0 and entry i is divided by i.
 */
#include "CvxInternal.h"

static void cvx_to_gains(float *curve, int n)
{
    curve[0] = 1.0f;
    for (int i = 1; i < n; ++i)
        curve[i] = curve[i] / (float)i;
}

/* Knees outside 1 .. n - 2q would divide by zero or take logarithms of negative values. */
static int cvx_clamp_knee(int knee, int n)
{
    const int hi = n - 2 * (n / 256);
    return knee < 1 ? 1 : (knee > hi ? hi : knee);
}

/* The exponential toe below the knee and the logarithmic shoulder above it, at strength P
 * (above 100 the shoulder is built at P / 2 and remapped through itself afterwards). */
static void cvx_shoulder_curve(float *first, int knee, int linearToe, int strength, int n)
{
    const float full = (float)(n - n / 256);
    const float e = (float)knee / full;
    const int reduced = strength <= 100 ? strength : strength / 2;
    const float share = (float)reduced / 100.0f;
    const float toeShare = (float)strength / 100.0f;
    for (int i = 0; i < knee; ++i) {
        if (linearToe) {
            first[i] = (float)i;
        } else {
            const float x = (float)i / full;
            const float power = (float)pow(10.0, (double)(x / e));
            const float t = toeShare * (e * (power - 1.0f) / 9.0f - x) + x;
            first[i] = full * (t > 0.0f ? t : 0.0f);
        }
    }
    const float stretch = 9.0f / (1.0f - e);
    const float factor = (1.0f - e) / (float)log(10.0);
    for (int i = knee; i < n; ++i) {
        const float x = (float)i / full;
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
        const int j = v < (float)(n - 1) ? (int)v : n - 1;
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
    const float bump = (first[quarter] - (float)quarter) * amplitude;
    for (int i = knee; i < n; ++i) {
        const float angle = ((float)((i - knee) * 2) * cvxPi) / (float)span;
        second[i] = (float)i + (float)sin((double)angle) * bump;
    }
    if (strength > 100)
        cvx_remap_curve(first, knee, n);
    cvx_to_gains(first, n);
    cvx_to_gains(second, n);
    return 1;
}

int s_vfsp_dual_cor11_univ_1a(float *first, float *second, int knee, int linearToe, int strength,
                              float mix, int divisor, float slope, int n)
{
    if (divisor < 1)
        return 0;
    if (n < 2)
        return cvx_tiny_curves(first, second, n);
    knee = cvx_clamp_knee(knee, n);
    const int full = n - n / 256;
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
    for (int i = 0; i < n; ++i)
        second[i] = (1.0f - mix) * second[i] + first[i] * mix;
    cvx_to_gains(first, n);
    cvx_to_gains(second, n);
    return 1;
}

int s_vfsp_dual_cor20_univ_1a(float *first, float *second, int knee, int strength, float blend, int n)
{
    if (n < 2)
        return cvx_tiny_curves(first, second, n);
    knee = cvx_clamp_knee(knee, n);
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
        const float w = stretch * (l - u);
        const float d = (float)(log((double)(9.0f * w + 1.0f)) / ln10) * (1.0f - u) + u;
        const float e = (float)pow(10.0, (double)w);
        const float g = e * 0.11111111f - 0.11111111f;
        const float x = g * (1.0f - u) + u;
        const float f = (d - l) * share * 1.25f + l;
        const float s = (x - l) * (1.0f - blend) + l;
        const float firstLevel = nf * f;
        const float secondLevel = nf * s;
        first[i] = firstLevel;
        second[i] = nf * ((1.0f - l) * firstLevel / nf + l * secondLevel / nf);
    }
    for (int i = 0; i < knee; ++i)
        first[i] = second[i] = nf * ((float)i / m);
    cvx_to_gains(first, n);
    cvx_to_gains(second, n);
    return 1;
}

/* The tone curves of a mode (2 and unknown values: cor5, 6: cor11, 18: cor20). */
int cvx_build_tone_curves(float *first, float *second, int toneMode, int knee, int strength,
                          float contrastDegree, int n)
{
    switch (toneMode) {
    case 6:
        return s_vfsp_dual_cor11_univ_1a(first, second, knee, 1, strength, 0.0f, 3, 0.6f, n);
    case 18:
        return s_vfsp_dual_cor20_univ_1a(first, second, knee, strength, contrastDegree, n);
    default:
        return s_vfsp_dual_cor5_univ_1a(first, second, knee, 1, strength, contrastDegree, n);
    }
}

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
