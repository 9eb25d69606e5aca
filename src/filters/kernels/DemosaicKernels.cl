// The gradient demosaic of a raw tile on the device, in single precision with 16383 as 1.0.
// Each work group loads a square of the mosaic into local memory, works out gradients, green and
// then red and blue for its inner square, and writes the part of that square that lies in its
// block of the output. The output is the source less SOURCE_BORDER samples on every side (the
// source reaches twice the tile pad past the tile, the output once).
//
// A phase that writes a plane its work items also read gathers what it needs first, passes a
// barrier, then writes; every phase ends at a barrier. No result depends on the order in which
// work items run.

#pragma OPENCL FP_CONTRACT OFF

// Every global index goes through AT (the buffer's number among the kernel's buffer arguments, its
// element type) and every local one through LOCAL_AT (the array's length); the host defines them in
// front of the source: the index itself, or in a checking build a count of indices outside.

// GROUP: the work group's edge; OUT_SIZE: the output block a group writes; LRP: the edge of the
// square it loads (the work items' 2 x 2 blocks plus PAD on each side).
#if defined(Kernel16)
#define GROUP 16
#define OUT_SIZE 26
#define LRP 36
#elif defined(Kernel8)
#define GROUP 8
#define OUT_SIZE 10
#define LRP 20
#else
#error "Define Kernel16 or Kernel8"
#endif
#define PAD 2
#define AREA (LRP * LRP)
#define SOURCE_BORDER 4

#define TAP_NEAR 1.26953125f // 325 / 256
#define TAP_FAR 0.140625f    // 36 / 256
#define SAMPLE_SCALE (1.0f / 16383.0f)
#define SMOOTH_CUTOFF (800.0f / 16383.0f)

// A coordinate mirrored into 0 .. extent - 1 (keeping its colour-filter site), and clamped when a
// mirror alone cannot bring it there.
int mirrored(int v, int extent)
{
    if (v < 0)
        v = -v;
    if (v >= extent)
        v = 2 * (extent - 1) - v;
    return clamp(v, 0, extent - 1);
}

float slope(float a0, float a1, float a3, float a4)
{
    return fabs(-TAP_FAR * a0 + TAP_NEAR * a1 - TAP_NEAR * a3 + TAP_FAR * a4);
}

float curvature(float a1, float a2, float a3)
{
    return fabs(2.0f * a2 - a1 - a3);
}

// The 3 x 3 sums of the two gradients at q: the row sums above, at and below q, and the column
// sums left of, at and right of q.
float boxX(__local const float *xgrads, int q CHECK_ARGS)
{
    return xgrads[LOCAL_AT(q - LRP, AREA)] + xgrads[LOCAL_AT(q, AREA)] + xgrads[LOCAL_AT(q + LRP, AREA)];
}

float boxY(__local const float *ygrads, int q CHECK_ARGS)
{
    return ygrads[LOCAL_AT(q - 1, AREA)] + ygrads[LOCAL_AT(q, AREA)] + ygrads[LOCAL_AT(q + 1, AREA)];
}

// Green at a red or blue site: the four-neighbour average where the gradients are alike, else the
// average across the stronger one.
float greenAt(__local const float *pixels, __local const float *xgrads, __local const float *ygrads, int q,
              float threshold CHECK_ARGS)
{
    const float xg = boxX(xgrads, q CHECK_PASS);
    const float yg = boxY(ygrads, q CHECK_PASS);
    const float h = pixels[LOCAL_AT(q - 1, AREA)] + pixels[LOCAL_AT(q + 1, AREA)];
    const float v = pixels[LOCAL_AT(q - LRP, AREA)] + pixels[LOCAL_AT(q + LRP, AREA)];
    if (fabs(xg - yg) < threshold)
        return (h + v) * 0.25f;
    return xg > yg ? v * 0.5f : h * 0.5f;
}

// The colour of the sites at q - step and q + step, corrected by green's curvature along step.
float alongStep(__local const float *pixels, __local const float *greens, int q, int step CHECK_ARGS)
{
    const float g = greens[LOCAL_AT(q, AREA)];
    const float correction = 2.0f * g - greens[LOCAL_AT(q - step, AREA)] - greens[LOCAL_AT(q + step, AREA)];
    return (correction + (pixels[LOCAL_AT(q - step, AREA)] + pixels[LOCAL_AT(q + step, AREA)])) * 0.5f;
}

// The colour of the four diagonal sites at q, corrected by green's curvature chosen by the
// gradient test.
float diagonal(__local const float *pixels, __local const float *greens, __local const float *xgrads,
               __local const float *ygrads, int q, float threshold CHECK_ARGS)
{
    const float base = (pixels[LOCAL_AT(q - LRP - 1, AREA)] + pixels[LOCAL_AT(q - LRP + 1, AREA)]
                        + pixels[LOCAL_AT(q + LRP - 1, AREA)] + pixels[LOCAL_AT(q + LRP + 1, AREA)])
        * 0.25f;
    const float g = greens[LOCAL_AT(q, AREA)];
    const float h = 2.0f * g - greens[LOCAL_AT(q - 1, AREA)] - greens[LOCAL_AT(q + 1, AREA)];
    const float v = 2.0f * g - greens[LOCAL_AT(q - LRP, AREA)] - greens[LOCAL_AT(q + LRP, AREA)];
    const float xg = boxX(xgrads, q CHECK_PASS);
    const float yg = boxY(ygrads, q CHECK_PASS);
    float correction;
    if (fabs(xg - yg) < threshold)
        correction = (h + v) * 0.25f;
    else
        correction = xg > yg ? h * 0.5f : v * 0.5f;
    return base + correction;
}

void store(__global float *dst, uint at, float value, uint destFormat CHECK_ARGS)
{
    if (destFormat == 0)
        dst[AT(at, 0, float)] = value;
    else
        ((__global ushort *)dst)[AT(at, 0, ushort)] = convert_ushort_sat_rte(value * 16383.0f);
}

// dst: three planes of dstWidth x dstHeight (floats, or 16-bit samples when destFormat is not 0);
// src: one plane of srcWidth x srcHeight (floats, or 16-bit samples when sourceFormat is not 0),
// whose sample (SOURCE_BORDER, SOURCE_BORDER) lies under output pixel (0, 0). grx and gry give
// the colour-filter phase; threshold is the demosaic threshold in samples of 1.0.
__kernel __attribute__((reqd_work_group_size(GROUP, GROUP, 1)))
void demosaicKernel(__global float *dst, __global const float *src, uint grx, uint gry, float threshold,
                    uint srcRowPixels, uint dstRowPixels, uint dstPlanePixels, uint sourceFormat, uint destFormat,
                    uint srcWidth, uint srcHeight, uint dstWidth, uint dstHeight CHECK_ARGS)
{
    __local float pixels[AREA];
    __local float xgrads[AREA];
    __local float ygrads[AREA];
    __local float greens[AREA];

    const int lx = (int)get_local_id(0);
    const int ly = (int)get_local_id(1);
    const int gx = (int)get_group_id(0);
    const int gy = (int)get_group_id(1);
    // The source position of local (0, 0), always the green site of a red row.
    const int originX = gx * OUT_SIZE - (int)(grx & 1u);
    const int originY = gy * OUT_SIZE - (int)(gry & 1u);

    // Load; the planes the later phases fill start at 0, so the border they never compute reads
    // the same every run.
    for (int o = lx + ly * GROUP; o < AREA; o += GROUP * GROUP) {
        const int x = mirrored(originX + o % LRP, (int)srcWidth);
        const int y = mirrored(originY + o / LRP, (int)srcHeight);
        const uint at = (uint)x + (uint)y * srcRowPixels;
        float value;
        if (sourceFormat == 0)
            value = src[AT(at, 1, float)];
        else
            value = (float)((__global const ushort *)src)[AT(at, 1, ushort)] * SAMPLE_SCALE;
        pixels[LOCAL_AT(o, AREA)] = value;
        xgrads[LOCAL_AT(o, AREA)] = 0.0f;
        ygrads[LOCAL_AT(o, AREA)] = 0.0f;
        greens[LOCAL_AT(o, AREA)] = 0.0f;
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // The work item's 2 x 2 block: p the green site of a red row, p + 1 red, p + LRP blue and
    // p + LRP + 1 the green site of a blue row.
    const int p = (2 * ly + PAD) * LRP + 2 * lx + PAD;
    int q[4];
    q[0] = p;
    q[1] = p + 1;
    q[2] = p + LRP;
    q[3] = p + LRP + 1;

    // Gradients; the second differences join them where the slopes are strong.
    float gh[4], gv[4];
    for (int k = 0; k < 4; ++k) {
        const int at = q[k];
        const float a = pixels[LOCAL_AT(at, AREA)];
        const float w1 = pixels[LOCAL_AT(at - 1, AREA)], e1 = pixels[LOCAL_AT(at + 1, AREA)];
        const float n1 = pixels[LOCAL_AT(at - LRP, AREA)], s1 = pixels[LOCAL_AT(at + LRP, AREA)];
        const float dx = slope(pixels[LOCAL_AT(at - 2, AREA)], w1, e1, pixels[LOCAL_AT(at + 2, AREA)]);
        const float dy = slope(pixels[LOCAL_AT(at - 2 * LRP, AREA)], n1, s1, pixels[LOCAL_AT(at + 2 * LRP, AREA)]);
        if (dx + dy < SMOOTH_CUTOFF) {
            gh[k] = dx;
            gv[k] = dy;
        } else {
            gh[k] = dx + curvature(w1, a, e1);
            gv[k] = dy + curvature(n1, a, s1);
        }
    }
    for (int k = 0; k < 4; ++k) {
        xgrads[LOCAL_AT(q[k], AREA)] = gh[k];
        ygrads[LOCAL_AT(q[k], AREA)] = gv[k];
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // Three-sums: the horizontal gradient along the row, the vertical one down the column.
    for (int k = 0; k < 4; ++k) {
        const int at = q[k];
        gh[k] = xgrads[LOCAL_AT(at - 1, AREA)] + xgrads[LOCAL_AT(at, AREA)] + xgrads[LOCAL_AT(at + 1, AREA)];
        gv[k] = ygrads[LOCAL_AT(at - LRP, AREA)] + ygrads[LOCAL_AT(at, AREA)] + ygrads[LOCAL_AT(at + LRP, AREA)];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int k = 0; k < 4; ++k) {
        xgrads[LOCAL_AT(q[k], AREA)] = gh[k];
        ygrads[LOCAL_AT(q[k], AREA)] = gv[k];
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // Green.
    const float green[4] = {pixels[LOCAL_AT(q[0], AREA)], greenAt(pixels, xgrads, ygrads, q[1], threshold CHECK_PASS),
                            greenAt(pixels, xgrads, ygrads, q[2], threshold CHECK_PASS), pixels[LOCAL_AT(q[3], AREA)]};
    for (int k = 0; k < 4; ++k)
        greens[LOCAL_AT(q[k], AREA)] = green[k];
    barrier(CLK_LOCAL_MEM_FENCE);

    // Red and blue: beside and above green sites, on the diagonals of the other colour's sites.
    float red[4], blue[4];
    red[0] = alongStep(pixels, greens, q[0], 1 CHECK_PASS);
    blue[0] = alongStep(pixels, greens, q[0], LRP CHECK_PASS);
    red[1] = pixels[LOCAL_AT(q[1], AREA)];
    blue[1] = diagonal(pixels, greens, xgrads, ygrads, q[1], threshold CHECK_PASS);
    red[2] = diagonal(pixels, greens, xgrads, ygrads, q[2], threshold CHECK_PASS);
    blue[2] = pixels[LOCAL_AT(q[2], AREA)];
    red[3] = alongStep(pixels, greens, q[3], LRP CHECK_PASS);
    blue[3] = alongStep(pixels, greens, q[3], 1 CHECK_PASS);
    for (int k = 0; k < 4; ++k) {
        red[k] = fmax(red[k], 0.0f);
        blue[k] = fmax(blue[k], 0.0f);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int k = 0; k < 4; ++k) {
        xgrads[LOCAL_AT(q[k], AREA)] = red[k];
        ygrads[LOCAL_AT(q[k], AREA)] = blue[k];
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    // The group's output block, within the destination.
    const int x1 = gx * OUT_SIZE, x2 = min(x1 + OUT_SIZE, (int)dstWidth);
    const int y1 = gy * OUT_SIZE, y2 = min(y1 + OUT_SIZE, (int)dstHeight);
    for (int k = 0; k < 4; ++k) {
        const int column = 2 * lx + PAD + (k & 1);
        const int row = 2 * ly + PAD + (k >> 1);
        const int ox = originX + column - SOURCE_BORDER;
        const int oy = originY + row - SOURCE_BORDER;
        if (ox < x1 || ox >= x2 || oy < y1 || oy >= y2)
            continue;
        const uint at = (uint)ox + (uint)oy * dstRowPixels;
        const int l = row * LRP + column;
        store(dst, at, xgrads[LOCAL_AT(l, AREA)], destFormat CHECK_PASS);
        store(dst, at + dstPlanePixels, greens[LOCAL_AT(l, AREA)], destFormat CHECK_PASS);
        store(dst, at + 2u * dstPlanePixels, ygrads[LOCAL_AT(l, AREA)], destFormat CHECK_PASS);
    }
}
