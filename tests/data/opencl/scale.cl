// Multiplies 16-bit samples by FACTOR into float samples. The launch may be rounded up past
// the samples; work items beyond count touch nothing.
__kernel void scale(__global const ushort *in, __global float *out, const int count)
{
    const int i = get_global_id(0);
    if (i < count)
        out[i] = (float)in[i] * FACTOR;
}
