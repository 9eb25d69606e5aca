#!/usr/bin/env python3
"""A slow model of the image pixel a thumbnail announces under the pointer.

Reads JSON cases on standard input: a list of {"area": [x, y, w, h] (the image area in item
coordinates), "image": [w, h] (the thumbnail image), "orientation": 0-3, "size": [W, H] (the
version's full image), "points": [[x, y], ...]}. Writes one JSON list: per case, per point
[X, Y], or null where nothing is announced.
"""
import json
import sys


def tdiv(a, b):
    """Integer division truncating toward zero, as C++ divides."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def picture(area, image, orientation):
    """The picture's rectangle: the image turned, fitted into the area both ways, on the area's
    bottom edge and centred, less its one-pixel outline on each side."""
    ax, ay, aw, ah = area
    iw, ih = (image[1], image[0]) if orientation % 2 else (image[0], image[1])
    if iw <= 0 or ih <= 0:
        return None
    k = min(ah / ih, aw / iw)
    tw = int(k * iw + 0.5)
    th = int(k * ih + 0.5)
    return (int(ax + 1 + (aw - tw) / 2), int(ay + ah - th - 2), tw - 2, th - 2)


def pixel(case, point):
    ax, ay, aw, ah = case["area"]
    x, y = point
    if not (ax <= x <= ax + aw and ay <= y <= ay + ah):
        return None
    rect = picture(case["area"], case["image"], case["orientation"])
    if rect is None or rect[2] <= 0 or rect[3] <= 0:
        return None
    left, top, rw, rh = rect
    w, h = case["size"]
    dx = int(x - left)
    dy = int(y - top)
    q = case["orientation"]
    if q == 1:
        return [w - tdiv(dy * w, rh), tdiv(dx * h, rw)]
    if q == 2:
        return [w - tdiv(dx * w, rw), h - tdiv(dy * h, rh)]
    if q == 3:
        return [tdiv(dy * w, rh), h - tdiv(dx * h, rw)]
    return [tdiv(dx * w, rw), tdiv(dy * h, rh)]


def main():
    cases = json.load(sys.stdin)
    json.dump([[pixel(case, point) for point in case["points"]] for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
