#!/usr/bin/python3
"""Reference for the 16-bit Lab conversions, from the CIE formulas in single precision with the
program's constants and codes (ICC version 2 16-bit Lab; RGB codes over 0..65535).

usage: lab_reference.py rgb2lab|lab2rgb <input> <output> <json parameters>
input and output: little-endian uint16 pixels, three samples each.
parameters: {"white": [X, Y, Z], "matrix": [[...], [...], [...]], "gamma": g (lab2rgb only)}
"""
import json
import sys

import numpy as np

f32 = np.float32
EPSILON = f32(0.008856)
KAPPA = f32(903.3)
INV_KAPPA = f32(0.001107052)
INV_116 = f32(0.00862069)


def lab_f(t):
    """CIE f(t): cube root above epsilon, the linear segment below."""
    return np.where(t > EPSILON, np.power(t, f32(0.33333334)), (KAPPA * t + f32(16)) * INV_116).astype(f32)


def rgb_to_lab(pixels, white, matrix):
    m = np.array(matrix, dtype=f32)
    inverse_white = (1.0 / np.array(white, dtype=np.float64)).astype(f32)
    rgb = pixels.astype(f32) * f32(0.000015259022)
    # Little-to-big sums in the program's order: (m0 r + m1 g) + m2 b.
    xyz = [(m[k, 0] * rgb[:, 0] + m[k, 1] * rgb[:, 1]) + m[k, 2] * rgb[:, 2] for k in range(3)]
    # f is taken at t rounded to a 16-bit code, as through a 65536-entry table.
    table = lab_f(np.arange(65536, dtype=f32) * f32(0.000015259022))
    f = []
    for k in range(3):
        index = np.clip(np.trunc(xyz[k] * inverse_white[k] * f32(65535) + f32(0.5)), 0, 65535).astype(np.int64)
        f.append(table[index])
    L = np.clip(f32(116) * f[1] - f32(16), f32(0), f32(100))
    a = np.clip(f32(500) * (f[0] - f[1]), f32(-128), f32(127.996))
    b = np.clip(f32(200) * (f[1] - f[2]), f32(-128), f32(127.996))
    out = np.empty_like(pixels)
    out[:, 0] = np.floor(L.astype(np.float64) * 652.8 + 0.5)
    out[:, 1] = np.floor((a.astype(np.float64) + 128.0) * 256.0 + 0.5)
    out[:, 2] = np.floor((b.astype(np.float64) + 128.0) * 256.0 + 0.5)
    return out


def lab_to_rgb(pixels, white, matrix, gamma):
    m = np.array(matrix, dtype=f32)
    w = np.array(white, dtype=f32)
    L = pixels[:, 0].astype(f32) * f32(0.0015318628)
    a = pixels[:, 1].astype(f32) * f32(1.0 / 256.0) - f32(128)
    b = pixels[:, 2].astype(f32) * f32(1.0 / 256.0) - f32(128)
    t = (L + f32(16)) * INV_116
    yr = np.where(L > EPSILON * KAPPA, t * t * t, L * INV_KAPPA).astype(f32)
    fy = np.where(yr > EPSILON, t, (KAPPA * yr + f32(16)) * INV_116).astype(f32)

    def inverse_f(f):
        f3 = f * f * f
        return np.where(f3 < EPSILON, (f * f32(116) - f32(16)) * INV_KAPPA, f3).astype(f32)

    X = inverse_f(fy + a * f32(0.002)) * w[0]
    Y = yr * w[1]
    Z = inverse_f(fy - b * f32(0.005)) * w[2]
    # The output table: linear i / 65536 encoded with 1 / gamma, rounded half up.
    x = np.arange(65536, dtype=f32) / f32(65536)
    table = np.floor(0.5 + 65535.0 * np.power(x, f32(1) / f32(gamma)).astype(np.float64)).astype(np.uint16)
    out = np.empty_like(pixels)
    for k in range(3):
        c = (m[k, 0] * X + m[k, 1] * Y) + m[k, 2] * Z
        # Rounded to nearest, ties to even, as the SSE conversion does.
        index = np.rint(np.clip(c, f32(0), f32(1)) * f32(65535)).astype(np.int64)
        out[:, k] = table[index]
    return out


def main():
    mode, source, target, parameters = sys.argv[1:5]
    p = json.loads(parameters)
    pixels = np.fromfile(source, dtype='<u2').reshape(-1, 3)
    if mode == 'rgb2lab':
        out = rgb_to_lab(pixels, p['white'], p['matrix'])
    else:
        out = lab_to_rgb(pixels, p['white'], p['matrix'], p['gamma'])
    out.astype('<u2').tofile(target)


if __name__ == '__main__':
    main()
