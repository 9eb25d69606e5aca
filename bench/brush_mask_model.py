#!/usr/bin/env python3
"""The memory peer of the brush masks: a brush record's mask over a whole picture, made the plain
way with NumPy, as the description puts it: each stroke drawn on its own (its dabs, the radial
profile of the brush at its intensity, laid over each other source-over, one every eighth of
the dab's width along the stroke's path) into a coverage image of its rectangle, and composited
into the picture's mask in order (source-over, or destination-out for an eraser). It prints the
mask's mean and its peak resident memory (bench/region_memory.sh sets the program's beside it).

  brush_mask_model.py RECORD WIDTH HEIGHT"""

import math
import re
import resource
import sys

import numpy as np


def dab(size, intensity):
    side = size + 2
    radius = size * 0.5
    ys, xs = np.mgrid[0:side, 0:side].astype(np.float32)
    distance = np.hypot(xs + 0.5 - side * 0.5, ys + 0.5 - side * 0.5) / radius
    solid = 0.9 * intensity
    peak = np.float32(min(max(int(255 * intensity), 0), 255) / 255.0)
    alpha = np.where(distance <= solid, peak, np.where(distance >= 1.0, 0.0, peak * (1.0 - (distance - solid) / max(1.0 - solid, 1e-6))))
    return alpha.astype(np.float32)


def stamps(points, side):
    lengths = [math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]) for i in range(1, len(points))]
    total = sum(lengths)
    if len(points) < 2 or total <= 0:
        return
    step = side * 0.125 / total
    centre = int((side + 0.5) * 0.5)
    t, segment, before = 0.0, 0, 0.0
    while t < 1.0:
        while segment < len(lengths) - 1 and (before + lengths[segment]) / total < t:
            before += lengths[segment]
            segment += 1
        a, e = points[segment], points[segment + 1]
        along = min(max((total * t - before) / lengths[segment], 0.0), 1.0) if lengths[segment] > 0 else 0.0
        yield (int(round(a[0] + (e[0] - a[0]) * along)) - centre, int(round(a[1] + (e[1] - a[1]) * along)) - centre)
        t += step


def main():
    text = open(sys.argv[1]).read()
    width, height = int(sys.argv[2]), int(sys.argv[3])
    mask = np.zeros((height, width), dtype=np.float32)
    for item in re.finditer(r'<rdf:li\s+([^>]*)/>', text):
        fields = dict(re.findall(r'mreg:(\w+)="([^"]*)"', item.group(1)))
        size = min(max(int(fields.get("brushSize", "80")), 2), 400)
        intensity = int(float(fields.get("intensity", "75"))) / 100.0
        points = [tuple(int(v) for v in p.split()) for p in fields["point_list"].split(";") if p.strip()]
        grow = int((0.5 + size) / 2)
        left = min(p[0] for p in points) - grow
        top = min(p[1] for p in points) - grow
        right = max(p[0] for p in points) + grow
        bottom = max(p[1] for p in points) + grow
        coverage = np.zeros((bottom - top + 1, right - left + 1), dtype=np.float32)
        brush = dab(size, intensity)
        side = brush.shape[0]
        for x, y in stamps(points, side):
            x0, y0 = x - left, y - top
            cx0, cy0 = max(x0, 0), max(y0, 0)
            cx1, cy1 = min(x0 + side, coverage.shape[1]), min(y0 + side, coverage.shape[0])
            if cx0 >= cx1 or cy0 >= cy1:
                continue
            piece = brush[cy0 - y0:cy1 - y0, cx0 - x0:cx1 - x0]
            target = coverage[cy0:cy1, cx0:cx1]
            target += piece * (1.0 - target)
        # Into the picture's mask, within the picture.
        px0, py0 = max(left, 0), max(top, 0)
        px1, py1 = min(right + 1, width), min(bottom + 1, height)
        if px0 < px1 and py0 < py1:
            source = coverage[py0 - top:py1 - top, px0 - left:px1 - left]
            target = mask[py0:py1, px0:px1]
            if fields.get("mode") == "eraser":
                target *= 1.0 - source
            else:
                target += source * (1.0 - target)
        del coverage
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print("mean %.4f, peak %.1f MB" % (float(mask.mean()), peak))


main()
