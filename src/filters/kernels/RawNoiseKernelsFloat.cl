// Raw noise reduction of one-plane colour-filter mosaics: every sample is clamped into the range of
// its eight same-colour neighbours (the clamp of every sample reads unclamped neighbours), and with
// smoothing on, flat areas are blended towards the median of nine clamped same-colour values.
// Samples are floats on 1.0 = 16383 (16-bit sources are read as value / 16383), the thresholds are
// in the same unit. Reads past the image are mirrored without repeating the edge (column -1 reads
// column 1), which keeps a site's colour; writes outside the destination are skipped.
//
// One source of three variants, chosen by the definitions in front: Kernel16 (16 x 16 groups of
// 2 x 2 quads), Kernel8 (8 x 8 groups) and the plain Kernel (one item a sample, no local memory).
// Every phase gathers what it reads, passes a barrier and only then writes, so no result depends on
// the timing of the work items. All variants clamp alike; they differ in which red/blue samples
// they smooth (see there).

#pragma OPENCL FP_CONTRACT OFF

// Every global index goes through AT (the buffer's number among the kernel's buffer arguments, its
// element type) and every local one through LOCAL_AT (the array's length); the host defines them in
// front of the source: the index itself, or in a checking build a count of indices outside.

#if defined(Kernel16)
#define GROUP 16
#elif defined(Kernel8)
#define GROUP 8
#endif

// The eight same-colour neighbours of a green site and of a red/blue site.
__constant int2 kGreenNeighbours[8] = {(int2)(0, -2), (int2)(-1, -1), (int2)(1, -1), (int2)(-2, 0),
                                       (int2)(2, 0),  (int2)(-1, 1),  (int2)(1, 1),  (int2)(0, 2)};
__constant int2 kRedBlueNeighbours[8] = {(int2)(-2, -2), (int2)(0, -2), (int2)(2, -2), (int2)(-2, 0),
                                         (int2)(2, 0),   (int2)(-2, 2), (int2)(0, 2),  (int2)(2, 2)};

bool isRedBlue(int x, int y, int phase)
{
    return ((x + y + phase) & 1) != 0;
}

// A coordinate mirrored into [0, size): -1 reads 1, size reads size - 2. Tiny images clamp as well.
int mirror(int v, int size)
{
    if (v < 0)
        v = -v;
    if (v >= size)
        v = 2 * (size - 1) - v;
    return clamp(v, 0, size - 1);
}

float sourceAt(__global const float *src, int x, int y, uint rowPixels, uint sourceFormat CHECK_ARGS)
{
    const uint at = (uint)x + (uint)y * rowPixels;
    if (sourceFormat == 1u)
        return (float)((__global const ushort *)src)[AT(at, 1, ushort)] / 16383.0f;
    return src[AT(at, 1, float)];
}

// The sample at (x, y), inside the source, clamped into the range of its neighbours.
float clampedAt(__global const float *src, int x, int y, int width, int height, uint rowPixels, uint sourceFormat,
                int phase CHECK_ARGS)
{
    __constant int2 *neighbours = isRedBlue(x, y, phase) ? kRedBlueNeighbours : kGreenNeighbours;
    float highest = sourceAt(src, mirror(x + neighbours[0].x, width), mirror(y + neighbours[0].y, height), rowPixels,
                             sourceFormat CHECK_PASS);
    float lowest = highest;
    for (int k = 1; k < 8; ++k) {
        const float v = sourceAt(src, mirror(x + neighbours[k].x, width), mirror(y + neighbours[k].y, height),
                                 rowPixels, sourceFormat CHECK_PASS);
        highest = max(highest, v);
        lowest = min(lowest, v);
    }
    float c = sourceAt(src, x, y, rowPixels, sourceFormat CHECK_PASS);
    if (c > highest)
        c = highest;
    if (c < lowest)
        c = lowest;
    return c;
}

// The clamped value that stands at (x, y), which may lie outside the source.
float clampedMirrored(__global const float *src, int x, int y, int width, int height, uint rowPixels,
                      uint sourceFormat, int phase CHECK_ARGS)
{
    return clampedAt(src, mirror(x, width), mirror(y, height), width, height, rowPixels, sourceFormat,
                     phase CHECK_PASS);
}

#define EXCHANGE(a, b)                         \
    {                                          \
        const float2 low = min(v[a], v[b]);   \
        v[b] = max(v[a], v[b]);               \
        v[a] = low;                            \
    }

// The median network of nine, on two sets at once: afterwards slot 4 holds each set's median,
// slot 0 its minimum and slot 8 its maximum.
void sortNine(float2 *v)
{
    EXCHANGE(1, 2) EXCHANGE(4, 5) EXCHANGE(7, 8) EXCHANGE(0, 1) EXCHANGE(3, 4) EXCHANGE(6, 7) EXCHANGE(1, 2)
    EXCHANGE(4, 5) EXCHANGE(7, 8) EXCHANGE(0, 3) EXCHANGE(5, 8) EXCHANGE(4, 7) EXCHANGE(3, 6) EXCHANGE(1, 4)
    EXCHANGE(2, 5) EXCHANGE(4, 7) EXCHANGE(4, 2) EXCHANGE(6, 4) EXCHANGE(4, 2) EXCHANGE(0, 3) EXCHANGE(5, 8)
}

// A sample blended towards its median by its range: the sample's own weight is range / thresh, at
// least limit / thresh; a range at the threshold or above leaves it as it is.
float smoothed(float centre, float median, float range, float thresh, float limit)
{
    if (!(range < thresh))
        return centre;
    const float blend = max(range, limit) / thresh;
    return (1.0f - blend) * median + blend * centre;
}

#ifdef GROUP

#define SIZE (2 * GROUP)
#define PAD 2
#define LRP (SIZE + 2 * PAD)
#define ENTRIES (LRP * LRP)
#define ITEMS (GROUP * GROUP)
#define PER_ITEM ((ENTRIES + ITEMS - 1) / ITEMS)

// Each item handles one 2 x 2 quad; a group holds its SIZE x SIZE samples with a border of two in
// local memory, clamped. Both red/blue samples of a quad are smoothed when the ranges of its two
// green samples together stay below 2 x thresh.
__kernel __attribute__((reqd_work_group_size(GROUP, GROUP, 1))) void rawNoiseKernel(
    __global float *dst, __global const float *src, ushort grx, ushort gry, float thresh, float limit,
    uint rowPixels, uint doMedian, uint sourceFormat, uint width, uint height, uint dstRowPixels, uint dstWidth,
    uint dstHeight CHECK_ARGS)
{
    __local float samples[ENTRIES];
    const int w = (int)width, h = (int)height;
    const int phase = (grx ^ gry) & 1;
    const int lx = (int)get_local_id(0);
    const int ly = (int)get_local_id(1);
    const int item = lx + ly * GROUP;
    const int left = (int)get_group_id(0) * SIZE - PAD;
    const int top = (int)get_group_id(1) * SIZE - PAD;

    // The raw samples of the area, mirrored at the image's edges.
    for (int i = item; i < ENTRIES; i += ITEMS)
        samples[LOCAL_AT(i, ENTRIES)] = sourceAt(src, mirror(left + i % LRP, w), mirror(top + i / LRP, h), rowPixels,
                                                 sourceFormat CHECK_PASS);
    barrier(CLK_LOCAL_MEM_FENCE);

    // Their clamped values: from the local copy where all neighbours are in it, else (the border,
    // and places past the image, which stand for the mirrored sample) from the source.
    float clamped[PER_ITEM];
    for (int k = 0, i = item; i < ENTRIES; ++k, i += ITEMS) {
        const int cx = i % LRP, cy = i / LRP;
        const int x = left + cx, y = top + cy;
        if (cx >= PAD && cx < LRP - PAD && cy >= PAD && cy < LRP - PAD && x >= 0 && x < w && y >= 0 && y < h) {
            __constant int2 *neighbours = isRedBlue(x, y, phase) ? kRedBlueNeighbours : kGreenNeighbours;
            float highest = samples[LOCAL_AT(i + neighbours[0].x + neighbours[0].y * LRP, ENTRIES)];
            float lowest = highest;
            for (int n = 1; n < 8; ++n) {
                const float v = samples[LOCAL_AT(i + neighbours[n].x + neighbours[n].y * LRP, ENTRIES)];
                highest = max(highest, v);
                lowest = min(lowest, v);
            }
            float c = samples[LOCAL_AT(i, ENTRIES)];
            if (c > highest)
                c = highest;
            if (c < lowest)
                c = lowest;
            clamped[k] = c;
        } else {
            clamped[k] = clampedMirrored(src, x, y, w, h, rowPixels, sourceFormat, phase CHECK_PASS);
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int k = 0, i = item; i < ENTRIES; ++k, i += ITEMS)
        samples[LOCAL_AT(i, ENTRIES)] = clamped[k];
    barrier(CLK_LOCAL_MEM_FENCE);

    // The quad's samples in the order (0, 0), (1, 0), (0, 1), (1, 1).
    const int x0 = left + PAD + 2 * lx, y0 = top + PAD + 2 * ly;
    const int at = PAD + 2 * lx + (PAD + 2 * ly) * LRP;
    const int quad[4] = {at, at + 1, at + LRP, at + LRP + 1};
    float out[4];
    for (int q = 0; q < 4; ++q)
        out[q] = samples[LOCAL_AT(quad[q], ENTRIES)];
    if (doMedian != 0u) {
        // Which of the quad's samples are green: (1, 0) and (0, 1) when its top-left one is red/blue.
        const bool redBlueFirst = isRedBlue(x0, y0, phase);
        const int g1 = redBlueFirst ? 1 : 0, g2 = redBlueFirst ? 2 : 3;
        const int r1 = redBlueFirst ? 0 : 1, r2 = redBlueFirst ? 3 : 2;
        float2 v[9];
        for (int n = 0; n < 8; ++n) {
            const int offset = kGreenNeighbours[n].x + kGreenNeighbours[n].y * LRP;
            v[n] = (float2)(samples[LOCAL_AT(quad[g1] + offset, ENTRIES)], samples[LOCAL_AT(quad[g2] + offset, ENTRIES)]);
        }
        v[8] = (float2)(out[g1], out[g2]);
        sortNine(v);
        const float2 greenRange = v[8] - v[0];
        const float green1 = smoothed(out[g1], v[4].x, greenRange.x, thresh, limit);
        const float green2 = smoothed(out[g2], v[4].y, greenRange.y, thresh, limit);
        if (greenRange.x + greenRange.y < 2.0f * thresh) {
            for (int n = 0; n < 8; ++n) {
                const int offset = kRedBlueNeighbours[n].x + kRedBlueNeighbours[n].y * LRP;
                v[n] = (float2)(samples[LOCAL_AT(quad[r1] + offset, ENTRIES)],
                                samples[LOCAL_AT(quad[r2] + offset, ENTRIES)]);
            }
            v[8] = (float2)(out[r1], out[r2]);
            sortNine(v);
            const float2 range = v[8] - v[0];
            out[r1] = smoothed(out[r1], v[4].x, range.x, thresh, limit);
            out[r2] = smoothed(out[r2], v[4].y, range.y, thresh, limit);
        }
        out[g1] = green1;
        out[g2] = green2;
    }
    for (int q = 0; q < 4; ++q) {
        const int x = x0 + (q & 1), y = y0 + (q >> 1);
        if (x < (int)dstWidth && y < (int)dstHeight)
            dst[AT((uint)x + (uint)y * dstRowPixels, 0, float)] = out[q];
    }
}

#else

// One item a sample; the neighbours' clamped values are computed privately, so the source is only
// read. A red/blue sample is smoothed only where the green sample of its column pair (2k, 2k + 1)
// is.
__kernel void rawNoiseKernel(__global float *dst, __global const float *src, ushort grx, ushort gry, float thresh,
                             float limit, uint rowPixels, uint doMedian, uint sourceFormat, uint width, uint height,
                             uint dstRowPixels, uint dstWidth, uint dstHeight CHECK_ARGS)
{
    const int x = (int)get_global_id(0);
    const int y = (int)get_global_id(1);
    if (x >= (int)dstWidth || y >= (int)dstHeight)
        return;
    const int w = (int)width, h = (int)height;
    const int phase = (grx ^ gry) & 1;
    const float centre = clampedMirrored(src, x, y, w, h, rowPixels, sourceFormat, phase CHECK_PASS);
    float out = centre;
    if (doMedian != 0u) {
        // Slot x: the sample's own window; slot y: the window of its pair's green sample (its own
        // for a green one).
        const bool redBlue = isRedBlue(x, y, phase);
        const int gx = redBlue ? (x ^ 1) : x;
        __constant int2 *own = redBlue ? kRedBlueNeighbours : kGreenNeighbours;
        float2 v[9];
        for (int n = 0; n < 8; ++n) {
            const float mine = clampedMirrored(src, x + own[n].x, y + own[n].y, w, h, rowPixels, sourceFormat,
                                               phase CHECK_PASS);
            v[n] = (float2)(mine, mine);
        }
        if (redBlue) {
            for (int n = 0; n < 8; ++n)
                v[n].y = clampedMirrored(src, gx + kGreenNeighbours[n].x, y + kGreenNeighbours[n].y, w, h, rowPixels,
                                         sourceFormat, phase CHECK_PASS);
        }
        v[8] = (float2)(centre, redBlue ? clampedMirrored(src, gx, y, w, h, rowPixels, sourceFormat, phase CHECK_PASS)
                                        : centre);
        sortNine(v);
        if (v[8].y - v[0].y < thresh)
            out = smoothed(centre, v[4].x, v[8].x - v[0].x, thresh, limit);
    }
    dst[AT((uint)x + (uint)y * dstRowPixels, 0, float)] = out;
}

#endif
