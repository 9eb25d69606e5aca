#!/usr/bin/python3
"""Brute-force model of the crop fit: the widest upright crop of a ratio, centred on a W x H image
turned by an angle, found by trying every width in steps of 0.01 pixel and keeping the widest
whose four corners all lie inside the turned image.

Reads {"cases": [{"W", "H", "angle", "w", "h"}]} (angle in degrees) on stdin, writes
{"widths": [...]} on stdout."""

import json
import sys

import numpy as np

STEP = 0.01


def widest(W, H, angle, w, h):
    theta = np.radians(angle)
    widths = np.arange(0.0, np.hypot(W, H) + STEP, STEP)
    heights = widths * h / w
    inside = np.ones(widths.shape, dtype=bool)
    for sx, sy in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
        x = sx * widths / 2
        y = sy * heights / 2
        # The corner in the image's own frame: turned back by the angle about the centre.
        u = x * np.cos(theta) + y * np.sin(theta)
        v = -x * np.sin(theta) + y * np.cos(theta)
        inside &= (np.abs(u) <= W / 2 + 1e-9) & (np.abs(v) <= H / 2 + 1e-9)
    return float(widths[inside].max())


def main():
    request = json.load(sys.stdin)
    json.dump({"widths": [widest(c["W"], c["H"], c["angle"], c["w"], c["h"]) for c in request["cases"]]}, sys.stdout)


if __name__ == "__main__":
    main()
