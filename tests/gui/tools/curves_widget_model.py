#!/usr/bin/env python3
"""Expected values of the curves editor, written independently of the program.

stdin: one JSON object with any of these keys; stdout: a JSON object with the same keys.
- "curves": list of {"x": [...], "y": [...], "ilo", "ihi", "olo", "ohi"}: for each, the 256
  plot-image rows of the samples at x = 256 s, from SciPy's natural cubic spline through the
  knots, rounded, limited to 0..65535 and stretched by the output levels; and the 256 columns of
  the samples stretched by the input levels.
- "decode": list of 16-bit sRGB-encoded values: their linear 16-bit values by IEC 61966-2-1,
  rounded to nearest.
- "clip": list of {"luminance": 256 bin counts, "bits", "shadow", "highlight"}: the RGB input
  black and white levels as 16-bit values, from the shares of pixels clipped at either end
  (NumPy cumulative sums), 14-bit levels widened by replicating their top bits.
"""

import json
import sys

import numpy as np
from scipy.interpolate import CubicSpline


def stretch(value, low, high):
    return ((value * (high - low + 1)) >> 16) + low


def curve(case):
    spline = CubicSpline(np.array(case["x"], float), np.array(case["y"], float), bc_type="natural")
    rows, cols = [], []
    for s in range(256):
        y = int(np.clip(np.floor(spline(256.0 * s) + 0.5), 0, 65535))
        rows.append(256 - (stretch(y, case["olo"], case["ohi"]) >> 8))
        cols.append((stretch(256 * s, case["ilo"], case["ihi"]) >> 8) + 1)
    return {"rows": rows, "cols": cols}


def decode(v):
    c = v / 65535.0
    linear = c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    return int(np.floor(linear * 65535.0 + 0.5))


def clip(case):
    counts = np.array(case["luminance"], dtype=np.int64)
    shift = case["bits"] - 8
    total = counts.sum()
    low_target = int(np.float32(total) * np.float32(case["shadow"]) * np.float32(0.01))
    high_target = int(np.float32(total) * np.float32(case["highlight"]) * np.float32(0.01))
    if low_target == 0:
        low = 0
    else:
        above = np.nonzero(np.cumsum(counts) > low_target)[0]
        low = int(above[0]) << shift if above.size else 0
    top = (256 << shift) - 1
    if high_target == 0:
        high = top
    else:
        above = np.nonzero(np.cumsum(counts[::-1]) > high_target)[0]
        high = ((255 - int(above[0]) + 1) << shift) - 1 if above.size else top
    if case["bits"] == 14:
        low = (low << 2) | (low >> 12)
        high = (high << 2) | (high >> 12)
    return {"low": low, "high": high}


def main():
    request = json.load(sys.stdin)
    answer = {}
    if "curves" in request:
        answer["curves"] = [curve(case) for case in request["curves"]]
    if "decode" in request:
        answer["decode"] = [decode(v) for v in request["decode"]]
    if "clip" in request:
        answer["clip"] = [clip(case) for case in request["clip"]]
    json.dump(answer, sys.stdout)


if __name__ == "__main__":
    main()
