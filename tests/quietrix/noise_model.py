#!/usr/bin/env python3
"""A plain NumPy model of the noise engine's colour map and sharpening kernel.

map3d fills the empty cells of an 8 x 8 x 8 map: the mean of the sampled cells, weighted by one
over the squared distance between cell centres (the grid spanning 1) plus 1e-6. The weights are
float32 as in the engine; the sums are float64.

gauss gives the 19 taps of the Gaussian of radius r (sigma = r) over k = -3n .. 3n, n = ceil(r)
held to 1 .. 3, each exp(-k^2 / 2r^2) divided by their float32 sum in order of k; unused taps 0.

Usage: noise_model.py JOBS, one job a line as key=value words:
  op=map3d width=512 height=2 in=A out=FILE   (A: row 0 values, row 1 counts)
  op=gauss radius=R width=1 height=1 in=A out=FILE
Bands are raw little-endian float32, row by row.
"""
import numpy as np

from raster_model import serve

F = np.float32


def map3d(values, counts):
    cells = np.array([(i, j, k) for i in range(8) for j in range(8) for k in range(8)])
    sampled = counts > 0
    out = values.astype(np.float64).copy()
    out[sampled] = (values[sampled] / counts[sampled]).astype(F)
    for index in np.nonzero(~sampled)[0]:
        d = ((cells[sampled] - cells[index]) * 0.125).astype(F)
        w = (F(1) / ((d * d).sum(axis=1, dtype=F) + F(1e-6))).astype(np.float64)
        total = w.sum()
        out[index] = (w * out[sampled]).sum() / (total if total > 1e-38 else 1e-38)
    return out.astype(F)


def gauss(r):
    r = F(r)
    n = max(min(int(np.ceil(r)), 3), 1)
    k = np.arange(-3 * n, 3 * n + 1)
    taps = np.exp((k * k).astype(F) / (r * (r * F(-2))), dtype=F)
    total = F(0)
    for t in taps:
        total = F(total + t)
    out = np.zeros(19, F)
    out[9 - 3 * n:9 + 3 * n + 1] = taps / total
    return out


def run(job):
    width, height = int(job["width"]), int(job["height"])
    band = np.fromfile(job["in"].split(",")[0], "<f4").reshape(height, width)
    if job["op"] == "map3d":
        out = map3d(band[0], band[1])
    elif job["op"] == "gauss":
        out = gauss(float(job["radius"]))
    else:
        raise SystemExit("unknown op " + job["op"])
    out.astype("<f4").tofile(job["out"])


if __name__ == "__main__":
    serve(run)
