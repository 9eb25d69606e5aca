// Highlight recovery of planar float tiles in which 1.0 is nominal white; larger values carry the
// over-white signal. The arithmetic is the host's (highlightkernel) in single precision, with the
// hue kept in sextants.

#pragma OPENCL FP_CONTRACT OFF

// Every global index goes through AT (the buffer's number among the kernel's buffer arguments, its
// element type) and every local one through LOCAL_AT (the array's length); the host defines them in
// front of the source: the index itself, or in a checking build a count of indices outside.

#define CLIP_MIN 1.0f
#define EPS_ZERO 0.001f

void rgbToHsv_Hr(float r, float g, float b, float range, float *h, float *s, float *v)
{
    const float rc = min(r, CLIP_MIN);
    const float gc = min(g, CLIP_MIN);
    const float bc = min(b, CLIP_MIN);
    const float maxOrig = max(max(r, g), b);
    const float minClip = min(min(rc, gc), bc);
    const float maxClip = max(max(rc, gc), bc);
    float value = (maxOrig - 1.0f) * range;
    *v = value * value + 1.0f;
    const float delta = maxClip - minClip;
    *h = 0.0f;
    *s = 0.0f;
    if (maxClip <= EPS_ZERO)
        return;
    *s = delta / maxClip;
    if (fabs(delta) <= EPS_ZERO) {
        *s = 0.0f;
        return;
    }
    float hue;
    if (rc == maxClip)
        hue = (gc - bc) / delta + 6.0f;
    else if (gc == maxClip)
        hue = (bc - rc) / delta + 2.0f;
    else
        hue = (rc - gc) / delta + 4.0f;
    if (hue < 0.0f)
        hue += 6.0f;
    if (hue >= 6.0f)
        hue -= 6.0f;
    *h = hue;
}

void hsvToRgb(float h, float s, float v, float *r, float *g, float *b)
{
    if (s == 0.0f) {
        *r = *g = *b = v;
        return;
    }
    const int i = (int)floor(h);
    const float f = h - (float)i;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
    }
}

// One work item per pixel (x, y); items outside width x height do nothing.
__kernel void highlights_Planar(__global float *pDst, __global const float *pSrc, uint rowPixels, uint planePixels,
                                float fRange, uint width, uint height CHECK_ARGS)
{
    const uint x = (uint)get_global_id(0);
    const uint y = (uint)get_global_id(1);
    if (x >= width || y >= height)
        return;
    const uint at = x + y * rowPixels;
    float r = pSrc[AT(at, 1, float)];
    float g = pSrc[AT(at + planePixels, 1, float)];
    float b = pSrc[AT(at + 2u * planePixels, 1, float)];
    if (r > CLIP_MIN || g > CLIP_MIN || b > CLIP_MIN) {
        float h, s, v;
        rgbToHsv_Hr(r, g, b, fRange, &h, &s, &v);
        hsvToRgb(h, s, v, &r, &g, &b);
    }
    pDst[AT(at, 0, float)] = r;
    pDst[AT(at + planePixels, 0, float)] = g;
    pDst[AT(at + 2u * planePixels, 0, float)] = b;
}
