// Luminance unsharp mask of planar float tiles in which 1.0 is white: the blur is the 5 x 5 sum of
// luma weighted [1 2 4 2 1] x [1 2 4 2 1], times 0.01.

#pragma OPENCL FP_CONTRACT OFF

// Every global index goes through AT (the buffer's number among the kernel's buffer arguments, its
// element type) and every local one through LOCAL_AT (the array's length); the host defines them in
// front of the source: the index itself, or in a checking build a count of indices outside.

float luma(float r, float g, float b)
{
    return 0.25f * r + 0.625f * g + 0.125f * b;
}

// The correction added to each channel of a pixel of the given luma and blur.
float sharpening(float own, float blur, float fSharpness, int nSensitivity, int nMip)
{
    const float fMipDiv = 1.0f / (float)(1 << nMip);
    const float fSS = (float)(nSensitivity * 128) / 65535.0f;
    const float fCutoff = fSS * 0.5f;
    float sharp = (own - blur) * fSharpness;
    const float a = fabs(sharp);
    if (a < fSS)
        sharp = a < fCutoff ? 0.0f : ((a - fCutoff) * sharp) * (1.0f / fCutoff);
    sharp = sharp * fMipDiv;
    if (nMip > 0)
        sharp = sharp + sharp * 0.5f;
    return sharp;
}

void store(__global float *pDst, uint at, uint nPlanePixels, float r, float g, float b, uint destFormat, float fWhite CHECK_ARGS)
{
    if (destFormat == 0) {
        pDst[AT(at, 0, float)] = r;
        pDst[AT(at + nPlanePixels, 0, float)] = g;
        pDst[AT(at + 2u * nPlanePixels, 0, float)] = b;
        return;
    }
    __global ushort *pDst16 = (__global ushort *)pDst;
    pDst16[AT(at, 0, ushort)] = (ushort)clamp((int)(r * fWhite + 0.5f), 0, 65535);
    pDst16[AT(at + nPlanePixels, 0, ushort)] = (ushort)clamp((int)(g * fWhite + 0.5f), 0, 65535);
    pDst16[AT(at + 2u * nPlanePixels, 0, ushort)] = (ushort)clamp((int)(b * fWhite + 0.5f), 0, 65535);
}

int reflect(int v, int size)
{
    if (v < 0)
        return -v;
    if (v >= size)
        return 2 * (size - 1) - v;
    return v;
}

// Work groups of 16 x 16 over the image rounded up to 16; the group's lumas (with a 2-pixel
// reflected border) and the vertical pass live in local memory. Items outside the image take part
// in the loads and barriers only.
__kernel __attribute__((reqd_work_group_size(16, 16, 1))) void rgbSharpen_PlanarLds(
    __global float *pDst, __global const float *restrict pSrc, uint nRowPixels, uint nPlanePixels, uint nWidth,
    uint nHeight, int nMip, float fSharpness, int nSensitivity, uint destFormat, float fWhite CHECK_ARGS)
{
    __local float pixels[20 * 20];
    __local float blurr[20 * 16];
    const int lx = (int)get_local_id(0);
    const int ly = (int)get_local_id(1);
    const int item = lx + ly * 16;
    const int left = (int)get_group_id(0) * 16 - 2;
    const int top = (int)get_group_id(1) * 16 - 2;
    for (int i = item; i < 400; i += 256) {
        const int sx = reflect(left + i % 20, (int)nWidth);
        const int sy = reflect(top + i / 20, (int)nHeight);
        const uint at = (uint)sx + (uint)sy * nRowPixels;
        pixels[LOCAL_AT(i, 400)] = luma(pSrc[AT(at, 1, float)], pSrc[AT(at + nPlanePixels, 1, float)], pSrc[AT(at + 2u * nPlanePixels, 1, float)]);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int i = item; i < 320; i += 256) {
        const int column = i % 20;
        const int row = 2 + i / 20;
        blurr[LOCAL_AT(i, 320)] = pixels[LOCAL_AT(column + (row - 2) * 20, 400)]
            + 2.0f * (pixels[LOCAL_AT(column + (row - 1) * 20, 400)] + pixels[LOCAL_AT(column + (row + 1) * 20, 400)])
            + 4.0f * pixels[LOCAL_AT(column + row * 20, 400)] + pixels[LOCAL_AT(column + (row + 2) * 20, 400)];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const uint x = get_global_id(0);
    const uint y = get_global_id(1);
    if (x >= nWidth || y >= nHeight)
        return;
    const int o = lx + 2 + ly * 20;
    const float blur = (blurr[LOCAL_AT(o - 2, 320)] + 2.0f * (blurr[LOCAL_AT(o - 1, 320)] + blurr[LOCAL_AT(o + 1, 320)])
                        + 4.0f * blurr[LOCAL_AT(o, 320)] + blurr[LOCAL_AT(o + 2, 320)]) * 0.01f;
    const uint at = x + y * nRowPixels;
    const float r = pSrc[AT(at, 1, float)], g = pSrc[AT(at + nPlanePixels, 1, float)], b = pSrc[AT(at + 2u * nPlanePixels, 1, float)];
    const float sharp = sharpening(luma(r, g, b), blur, fSharpness, nSensitivity, nMip);
    store(pDst, at, nPlanePixels, max(r + sharp, 0.0f), max(g + sharp, 0.0f), max(b + sharp, 0.0f), destFormat, fWhite CHECK_PASS);
}

// One item a pixel over exactly the image; the outer 2-pixel ring passes through.
__kernel void rgbSharpen_Planar(__global float *pDst, __global const float *restrict pSrc, uint nRowPixels,
                                uint nPlanePixels, int nMip, float fSharpness, int nSensitivity, uint destFormat,
                                float fWhite CHECK_ARGS)
{
    const uint x = get_global_id(0);
    const uint y = get_global_id(1);
    const uint width = get_global_size(0);
    const uint height = get_global_size(1);
    const uint at = x + y * nRowPixels;
    const float r = pSrc[AT(at, 1, float)], g = pSrc[AT(at + nPlanePixels, 1, float)], b = pSrc[AT(at + 2u * nPlanePixels, 1, float)];
    if (x < 2u || y < 2u || x + 2u >= width || y + 2u >= height) {
        store(pDst, at, nPlanePixels, r, g, b, destFormat, fWhite CHECK_PASS);
        return;
    }
    const float w[5] = {1.0f, 2.0f, 4.0f, 2.0f, 1.0f};
    float sum = 0.0f;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            const uint p = (uint)((int)at + i + j * (int)nRowPixels);
            sum += (w[i + 2] * w[j + 2]) * luma(pSrc[AT(p, 1, float)], pSrc[AT(p + nPlanePixels, 1, float)], pSrc[AT(p + 2u * nPlanePixels, 1, float)]);
        }
    const float sharp = sharpening(luma(r, g, b), sum * 0.01f, fSharpness, nSensitivity, nMip);
    store(pDst, at, nPlanePixels, max(r + sharp, 0.0f), max(g + sharp, 0.0f), max(b + sharp, 0.0f), destFormat, fWhite CHECK_PASS);
}
