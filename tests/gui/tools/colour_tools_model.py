#!/usr/bin/env python3
"""Expected values of the colour read-out, the selective colour panel and the colour dropper,
written independently of the program.

stdin: one JSON object with any of these keys; stdout: a JSON object with the same keys.
- "means": list of {"planes": three lists of rows (the padded tile), "pad", "x", "y", "side"}:
  the integer means (floor division) of each plane over the side x side block centred on (x, y)
  of the unpadded image, taken with NumPy slicing.
- "srgb": list of linear 16-bit values: the IEC 61966-2-1 encoding on the 16-bit scale, rounded.
- "camera": list of 14-bit samples: the 16-bit scaling round(v * 65535 / 16383), at most 65535.
- "hues": list of [r, g, b] 8-bit colours: the colorsys HSV hue in degrees (0 for greys).
- "placement": {"area": [x, y, w, h], "side", "moves": [[x, y], ...], "smooth": [bool, ...]}:
  the window's top-left for each pointer position by the dropper's rule, and the angle.
"""

import colorsys
import json
import math
import sys

import numpy as np


def means(case):
    pad = case["pad"]
    reach = case["side"] // 2
    out = []
    for plane in case["planes"]:
        a = np.array(plane, dtype=np.int64)
        x, y = case["x"] + pad, case["y"] + pad
        block = a[y - reach:y + reach + 1, x - reach:x + reach + 1]
        out.append(int(block.sum() // block.size))
    return out


def srgb(v):
    c = v / 65535.0
    e = 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
    return int(round(e * 65535.0))


def placement(case):
    ax, ay, aw, ah = case["area"]
    w = h = case["side"]
    ox, oy = ax + aw // 2, ay + ah // 2
    r0 = w + 20
    inner = (ax + r0, ay + r0, aw - 2 * r0, ah - 2 * r0)
    offset = None
    angle = 0.0
    out = []
    for (cx, cy), smooth in zip(case["moves"], case["smooth"]):
        ix, iy, iw, ih = inner
        inside = False
        if iw > 0 and ih > 0:
            # Qt's ellipse region: the pixel centres inside the ellipse inscribed in the box.
            rx, ry = iw / 2.0, ih / 2.0
            ex, ey = cx + 0.5 - (ix + rx), cy + 0.5 - (iy + ry)
            inside = (ex / rx) ** 2 + (ey / ry) ** 2 <= 1.0
        if inside and offset is not None:
            out.append([cx + offset[0], cy + offset[1], angle])
            continue
        d = math.hypot(ox - cx, oy - cy)
        r = r0 - 0.5 * w
        if d > 0:
            px = cx + int(math.floor((ox - cx) * r / d + 0.5)) if (ox - cx) >= 0 else cx - int(math.floor((cx - ox) * r / d + 0.5))
            py = cy + int(math.floor((oy - cy) * r / d + 0.5)) if (oy - cy) >= 0 else cy - int(math.floor((cy - oy) * r / d + 0.5))
            theta = math.degrees(math.atan2(py - cy, px - cx))
            if theta < 0:
                theta += 360
        else:
            theta = angle
            px, py = int(cx + r * math.cos(math.radians(theta))), int(cy + r * math.sin(math.radians(theta)))
        if smooth:
            if angle > 270 and theta < 90:
                theta += 360
            elif angle < 90 and theta > 270:
                theta -= 360
            delta = max(-3.0, min(3.0, theta - angle))
            nxt = angle + delta
            if nxt > 360:
                nxt -= 360
            elif nxt < 0:
                nxt += 360
            angle = nxt
            px = int(cx + r * math.cos(math.radians(nxt)))
            py = int(cy + r * math.sin(math.radians(nxt)))
        else:
            angle = theta
        tx, ty = px - w // 2, py - h // 2
        offset = (tx - cx, ty - cy)
        out.append([tx, ty, angle])
    return out


def main():
    request = json.load(sys.stdin)
    answer = {}
    if "means" in request:
        answer["means"] = [means(case) for case in request["means"]]
    if "srgb" in request:
        answer["srgb"] = [srgb(v) for v in request["srgb"]]
    if "camera" in request:
        answer["camera"] = [min(65535, int(math.floor(v * 65535 / 16383 + 0.5))) for v in request["camera"]]
    if "hues" in request:
        answer["hues"] = [colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)[0] * 360.0 for r, g, b in request["hues"]]
    if "placement" in request:
        answer["placement"] = placement(request["placement"])
    json.dump(answer, sys.stdout)


if __name__ == "__main__":
    main()
