// Colour conversions of planar float tiles in which 1.0 is white.

// The host computes the same sums unfused; so do these kernels, for the same bits.
#pragma OPENCL FP_CONTRACT OFF

// Every global index goes through AT (the buffer's number among the kernel's buffer arguments, its
// element type) and every local one through LOCAL_AT (the array's length); the host defines them in
// front of the source: the index itself, or in a checking build a count of indices outside.

// One work item converts four consecutive samples of each of the three planes: the samples are
// clamped to [0, 1], multiplied by the matrix (row 0 gives red), clamped again, optionally passed
// through 16-bit tone tables and written as floats (destFormat 0) or as 16-bit codes on the
// scale fWhite, rounded to the nearest code. Samples from nSamples on are neither read nor written, so a plane need not be a
// multiple of four long and nothing outside the buffers is touched.
__kernel void matrixLinearRgbToRgb_Planar(__global float *pDst, __global const float *pSrc, uint nSrcPlanePixels,
                                          uint nDstPlanePixels, uint nSamples, float m00, float m01, float m02,
                                          float m10, float m11, float m12, float m20, float m21, float m22,
                                          int nNumCurves, __global const ushort *pCurve, uint destFormat, float fWhite CHECK_ARGS)
{
    const uint first = (uint)get_global_id(0) * 4u;
    if (first >= nSamples)
        return;
    const uint count = min(4u, nSamples - first);
    for (uint i = 0; i < count; ++i) {
        const uint at = first + i;
        const float r = clamp(pSrc[AT(at, 1, float)], 0.0f, 1.0f);
        const float g = clamp(pSrc[AT(at + nSrcPlanePixels, 1, float)], 0.0f, 1.0f);
        const float b = clamp(pSrc[AT(at + 2u * nSrcPlanePixels, 1, float)], 0.0f, 1.0f);
        float o[3];
        o[0] = clamp((m00 * r + m01 * g) + m02 * b, 0.0f, 1.0f);
        o[1] = clamp((m10 * r + m11 * g) + m12 * b, 0.0f, 1.0f);
        o[2] = clamp((m20 * r + m21 * g) + m22 * b, 0.0f, 1.0f);
        if (nNumCurves == 1 || nNumCurves == 3) {
            for (int k = 0; k < 3; ++k) {
                // Rounded to the nearest code, ties to even, as the host's table lookups are: a
                // table may be steep, so an index one off would be several codes off.
                const uint code = (uint)rint(o[k] * 65535.0f);
                const uint table = nNumCurves == 3 ? (uint)k * 65536u : 0u;
                o[k] = (float)pCurve[AT(table + min(code, 65535u), 2, ushort)] * (1.0f / 65535.0f);
            }
        }
        if (destFormat == 0) {
            for (int k = 0; k < 3; ++k)
                pDst[AT(at + (uint)k * nDstPlanePixels, 0, float)] = o[k];
        } else {
            __global ushort *pDst16 = (__global ushort *)pDst;
            for (int k = 0; k < 3; ++k)
                pDst16[AT(at + (uint)k * nDstPlanePixels, 0, ushort)] = (ushort)clamp((int)rint(o[k] * fWhite), 0, 65535);
        }
    }
}
