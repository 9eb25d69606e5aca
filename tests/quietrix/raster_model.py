#!/usr/bin/env python3
"""A plain NumPy model of the noise engine's wavelet and variance rasters.

Everything is float32, with the operations in the order the engine performs them, so the
engine's plain paths must match it bit for bit. The vector blur is modelled with exact
reciprocals where the engine uses approximate ones, so it matches only within their error.

Rows and columns outside a band are mirrored: index i of n stands for itself inside 0..n-1,
otherwise m = -i (i < 0) or i + 1, q, r = divmod(m, n), and the index is r for even q, else
n - r - 1.

Usage: raster_model.py JOBS, where JOBS holds one job a line as key=value words:
  op=blur|subtract|sum|meanabs|variance|stepabs width=W height=H in=A[,B...] out=FILE
  and for blur step=S turbo=0|1 simd=0|1; variance radius=R simd=0|1;
  stepabs radius=R step=S simd=0|1.
Bands are raw little-endian float32, row by row; meanabs writes one float.
"""
import sys

import numpy as np

F = np.float32


def mirror(i, n):
    if 0 <= i < n:
        return i
    m = -i if i < 0 else i + 1
    q, r = divmod(m, n)
    return r if q % 2 == 0 else n - r - 1


class Band:
    def __init__(self, values):
        self.v = values
        self.h, self.w = values.shape
        self._rows = {}

    def tap(self, dy, x):
        """The values at (y + dy, x) for every row y of the band."""
        if dy not in self._rows:
            self._rows[dy] = np.array([mirror(y + dy, self.h) for y in range(self.h)])
        return self.v[self._rows[dy], mirror(x, self.w)]


def directed_blur(band, s, simd):
    out = np.zeros((band.h, band.w), F)
    taps = [(-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)]
    for x in range(band.w):
        c = band.tap(0, x)

        def dev(k, dx):
            return np.abs(band.tap(k * s, x + dx) - c)

        d0 = dev(0, 0)
        a = d0 + dev(-2, -2 * s)
        a = a + dev(-1, -s)
        a = a + dev(1, s)
        a = a + dev(2, 2 * s)
        b = d0 + dev(-2, 2 * s)
        b = b + dev(-1, s)
        b = b + dev(1, -s)
        b = b + dev(2, -2 * s)
        h = d0 + dev(0, -2 * s)
        h = h + dev(0, -s)
        h = h + dev(0, s)
        h = h + dev(0, 2 * s)
        v = d0 + dev(-2, 0)
        v = v + dev(-1, 0)
        v = v + dev(1, 0)
        v = v + dev(2, 0)
        m = np.minimum(np.minimum(np.minimum(a, b), h), v)
        if simd:
            t = (m * F(0.2)) * F(1.27) + F(1e-8)
            weights = np.full(band.h, F(1e-8), F)
        else:
            t = (m.astype(np.float64) * 0.2).astype(F) * F(1.27) + F(1e-10)
            weights = np.full(band.h, F(1e-10), F)
        total = np.zeros(band.h, F)
        for k, dx in taps:
            p = band.tap(k * s, x + dx * s)
            d = np.abs(p - c)
            w = F(1) / np.where(d > t, d, t)
            total = total + p * w
            weights = weights + w
        out[:, x] = total * (F(1) / weights) if simd else total / weights
    return out


def odd_rows_from_even(out):
    """Turbo: every odd row is the mean of its neighbours (mirrored)."""
    height = out.shape[0]
    for y in range(1, height, 2):
        out[y] = (out[y - 1] + out[mirror(y + 1, height)]) * F(0.5)
    return out


def odd_rows_copied(out):
    for y in range(1, out.shape[0], 2):
        out[y] = out[y - 1]
    return out


def variance(band, r, simd):
    n = 2 * r + 1
    count = F(n * n)

    def sq(k, x):
        v = band.tap(k, x)
        return v * v

    total = np.zeros(band.h, F)
    for k in range(-r, r + 1):
        for j in range(-r, r + 1):
            total = total + sq(k, -1 + j)
    running = (total / count) * count
    out = np.zeros((band.h, band.w), F)
    if simd and r >= 3:
        inverse = F(1) / count
        for x in range(band.w):
            entering = np.zeros(band.h, F)
            leaving = np.zeros(band.h, F)
            for k in range(-r, r + 1):
                entering = entering + sq(k, x + r)
                leaving = leaving + sq(k, x - r - 1)
            running = running + (entering - leaving)
            out[:, x] = running * inverse
    else:
        for x in range(band.w):
            for k in range(-r, r + 1):
                running = running - sq(k, x - r - 1)
                running = running + sq(k, x + r)
            out[:, x] = running / count
    return out


def step_abs(band, r, s, simd):
    n = 2 * r + 1
    count = F(n * n)

    def a(k, x):
        return np.abs(band.tap(k * s, x))

    def direct(x):
        total = np.zeros(band.h, F)
        for k in range(-r, r + 1):
            for j in range(-r, r + 1):
                total = total + a(k, x + j * s)
        mean = total / count
        return mean * mean

    out = np.zeros((band.h, band.w), F)
    if r != 2:
        for x in range(band.w):
            out[:, x] = direct(x)
        return out
    sums = {}
    x = 0
    while x < band.w and (x < s or (simd and x % 4 != 0)):
        out[:, x] = direct(x)
        sums[x % s] = np.sqrt(out[:, x]) * F(25)
        x += 1
    for x in range(x, band.w):
        if simd:
            entering = np.zeros(band.h, F)
            leaving = np.zeros(band.h, F)
            for k in range(-2, 3):
                entering = entering + a(k, x + 2 * s)
                leaving = leaving + a(k, x - 3 * s)
            total = sums[x % s] + (entering - leaving)
            mean = total * F(0.04)
        else:
            total = sums[x % s]
            for k in range(-2, 3):
                total = total - a(k, x - 3 * s)
                total = total + a(k, x + 2 * s)
            mean = total / F(25)
        sums[x % s] = total
        out[:, x] = mean * mean
    return out


def mean_abs(band):
    total = 0.0
    for y in range(band.h - 1):
        for x in range(band.w - 1):
            total += abs(float(band.v[y, x]))
    divisor = float(F((band.w - 1) * (band.h - 1)) + F(0.0001))
    return np.array([total / divisor], F)


def run(job):
    width, height = int(job["width"]), int(job["height"])
    bands = [np.fromfile(name, "<f4").reshape(height, width) for name in job["in"].split(",")]
    op = job["op"]
    simd = job.get("simd") == "1"
    turbo = job.get("turbo") == "1"
    if op == "blur":
        out = directed_blur(Band(bands[0]), int(job["step"]), simd)
        if turbo:
            out = odd_rows_from_even(out)
    elif op == "subtract":
        out = bands[0] - bands[1]
    elif op == "sum":
        out = bands[0].copy()
        for band in bands[1:]:
            out = out + band
    elif op == "meanabs":
        out = mean_abs(Band(bands[0]))
    elif op == "variance":
        out = variance(Band(bands[0]), int(job["radius"]), simd)
        if turbo:
            out = odd_rows_copied(out)
    elif op == "stepabs":
        out = step_abs(Band(bands[0]), int(job["radius"]), int(job["step"]), simd)
        if turbo:
            out = odd_rows_copied(out)
    else:
        raise SystemExit("unknown op " + op)
    out.astype("<f4").tofile(job["out"])


def serve(run_job):
    """Runs every job of the file named on the command line (also for noise_model.py)."""
    with open(sys.argv[1]) as jobs:
        for line in jobs:
            if line.strip():
                run_job(dict(word.split("=", 1) for word in line.split()))


if __name__ == "__main__":
    serve(run)
