#!/usr/bin/env python3
"""A slow, obvious model of the slide page geometry, read from a JSON list of cases on stdin.

Each case: view [w, h], pads [left, top, right, bottom], frame [fw, fh], visible (bool),
image [w, h] (before turns), turns (quarter turns). Answers, per case, the pad, frame and image
rectangles as [x, y, w, h], the zoom and the scaled image rectangle. Rounding halves away from
zero, as the page geometry rounds; Python's round() would round halves to even.
"""
import json
import math
import sys


def half_away(value):
    return int(math.floor(abs(value) + 0.5)) * (1 if value >= 0 else -1)


def fit(x, y, w, h, aspect, iw, ih):
    if (w - 2 * iw) / (h - 2 * ih) > aspect:
        target = min((h - 2 * ih) * aspect + 2 * iw, w)
        return [x + half_away((w - target) * 0.5), y, half_away(target), h]
    target = min((w - 2 * iw) / aspect + 2 * ih, h)
    return [x, y + half_away((h - target) * 0.5), w, half_away(target)]


def case(c):
    vw, vh = c["view"]
    left, top, right, bottom = c["pads"]
    fw, fh = c["frame"]
    iw, ih = c["image"]
    if c["turns"] % 4 in (1, 3):
        iw, ih = ih, iw
    pad = [left, top, vw - left - right, vh - top - bottom]
    aspect = iw / ih
    frame = fit(*pad, aspect, fw, fh)
    if not c["visible"]:
        image = frame
    else:
        inner = [frame[0] + fw, frame[1] + fh, frame[2] - 2 * fw, frame[3] - 2 * fh]
        if inner[2] / inner[3] == aspect:
            image = inner
        else:
            image = fit(*inner, aspect, 0, 0)
    if image[2] / image[3] > aspect:
        zoom = image[3] / ih
    else:
        zoom = image[2] / iw
    scaled = [0, 0, half_away(iw * zoom), half_away(ih * zoom)]
    return {"pad": pad, "frame": frame, "image": image, "zoom": zoom, "scaled": scaled}


print(json.dumps([case(c) for c in json.load(sys.stdin)]))
