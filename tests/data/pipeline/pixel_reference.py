#!/usr/bin/env python3
"""Reference results of the pipeline's pixel routines, written from their formulas.

usage: pixel_reference.py MODE IN OUT PARAMETERS_JSON

IN and OUT hold unsigned 16-bit samples in machine order.
  exposure    IN: samples; every sample s becomes floor(s * 2^ev + 0.5), at most 65535.
  desaturate  IN: the L, a and b planes one after the other; the black desaturation of a Lab
              image in single precision.
  spline      IN: a curve of n points; the curve after the natural cubic spline through the
              points (xs, ys).
"""
import json
import sys

import numpy as np


def exposure(samples, p):
    factor = 2.0 ** p["ev"]
    return np.minimum(np.floor(samples.astype(np.float64) * factor + 0.5), 65535).astype(np.uint16)


def desaturate(samples, p):
    threshold, width = p["threshold"], p["width"]
    out = samples.copy()
    if not 0 < threshold < 50:
        return out
    width = min(max(width, 0.0), 20.0)
    start = int(threshold * 652.8 + 0.5)
    end = int((threshold + width) * 652.8 + 0.5)
    words = len(samples) // 3
    L, a, b = (samples[i * words:(i + 1) * words].astype(np.int64) for i in range(3))
    dark = L < end
    if end > start:
        inverse = np.float32(1.0) / np.float32(end - start)
    else:
        inverse = np.float32(0.0)
    f = np.maximum(L - start, 0).astype(np.float32) * inverse
    for plane, values in ((1, a), (2, b)):
        moved = np.trunc((values - 32768).astype(np.float32) * f + np.float32(32768.0)).astype(np.int64)
        out[plane * words:(plane + 1) * words] = np.where(dark, moved, values).astype(np.uint16)
    return out


def natural_spline(xs, ys):
    """Second derivatives of the natural cubic spline through the points."""
    m = len(xs)
    h = np.diff(xs)
    system = np.zeros((m, m))
    rhs = np.zeros(m)
    system[0, 0] = system[m - 1, m - 1] = 1.0
    for i in range(1, m - 1):
        system[i, i - 1] = h[i - 1]
        system[i, i] = 2.0 * (h[i - 1] + h[i])
        system[i, i + 1] = h[i]
        rhs[i] = 6.0 * ((ys[i + 1] - ys[i]) / h[i] - (ys[i] - ys[i - 1]) / h[i - 1])
    return np.linalg.solve(system, rhs)


def evaluate(xs, ys, second, t):
    # The cubic of the interval holding t; outside the points, that of the first or last one.
    lo = int(np.clip(np.searchsorted(xs, t, side="right") - 1, 0, len(xs) - 2))
    hi = lo + 1
    h = xs[hi] - xs[lo]
    a = (xs[hi] - t) / h
    b = (t - xs[lo]) / h
    return a * ys[lo] + b * ys[hi] + ((a ** 3 - a) * second[lo] + (b ** 3 - b) * second[hi]) * h * h / 6.0


def spline(samples, p):
    xs, ys = np.array(p["xs"], dtype=np.float64), np.array(p["ys"], dtype=np.float64)
    second = natural_spline(xs, ys)
    curve = samples.astype(np.int64)
    n = len(curve)
    k = np.arange(65536, dtype=np.float64)
    t = (n - 1) * k / 65535.0
    i = t.astype(np.int64)
    j = np.minimum(i + 1, n - 1)
    table = ((curve[j] - curve[i]) * (t - i) + curve[i] + 0.5).astype(np.int64)
    out = np.empty(n, dtype=np.uint16)
    for index in range(n):
        y = evaluate(xs, ys, second, index / (n - 1))
        v = min(max(int(np.floor(y * 65535.0 + 0.5)), 0), 65535)
        out[index] = table[v]
    return out


def main():
    mode, source, target, parameters = sys.argv[1:5]
    samples = np.fromfile(source, dtype=np.uint16)
    p = json.loads(parameters)
    result = {"exposure": exposure, "desaturate": desaturate, "spline": spline}[mode](samples, p)
    result.astype(np.uint16).tofile(target)


if __name__ == "__main__":
    main()
