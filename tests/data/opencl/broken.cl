// Does not compile: the value is never declared.
__kernel void broken(__global float *out)
{
    out[0] = undeclared_value;
}
