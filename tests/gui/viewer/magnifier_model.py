#!/usr/bin/env python3
"""A slow model of where the magnifier places its HUD beside the pointer.

Reads one JSON object on standard input: {"available": [x, y, w, h], "size": [w, h],
"circular": bool, "moves": [[x, y, smooth], ...]}. Writes one JSON list: per move [x, y, angle]
of the HUD's top-left corner and the direction kept afterwards. The inner region is the ellipse
inscribed in the available area shrunk by the keep-out distance; a pointer within 3 px of its
border is refused (exit 2), since the program's region is a polygon of that ellipse.
"""
import json
import math
import sys


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def qround(d):
    return int(d + 0.5) if d >= 0 else int(d - 0.5)


def main():
    case = json.load(sys.stdin)
    ax, ay, aw, ah = case["available"]
    w, h = case["size"]
    circular = case["circular"]
    mx, my = ax + tdiv(aw, 2), ay + tdiv(ah, 2)
    diagonal = math.sqrt(float(w * w + h * h))
    keep = (w + 60) if circular else diagonal + 60
    ix, iy = int(ax + keep), int(ay + keep)
    iw, ih = int(aw - 2 * keep), int(ah - 2 * keep)
    reach = (keep - 0.5 * w) if circular else keep - 0.5 * diagonal
    offset = None
    angle = 0.0
    out = []
    for cx, cy, smooth in case["moves"]:
        inside = False
        if iw > 0 and ih > 0:
            rx, ry = iw / 2.0, ih / 2.0
            ex, ey = ix + rx, iy + ry
            # Distance from the border along the ray from the centre, in pixels.
            norm = math.hypot((cx - ex) / rx, (cy - ey) / ry)
            gap = abs(1.0 - norm) * min(rx, ry)
            if gap < 3:
                sys.stderr.write("pointer %d,%d lies on the border\n" % (cx, cy))
                sys.exit(2)
            inside = norm < 1.0
        if inside and offset is not None:
            out.append([cx + offset[0], cy + offset[1], angle])
            continue
        vx, vy = mx - cx, my - cy
        dist = math.hypot(vx, vy)
        if dist > 0:
            tx, ty = cx + qround(vx * (reach / dist)), cy + qround(vy * (reach / dist))
            a = math.degrees(math.atan2(ty - cy, tx - cx))
            if a < 0:
                a += 360
        else:
            a = angle
            tx, ty = int(cx + math.cos(math.radians(a)) * reach), int(cy + math.sin(math.radians(a)) * reach)
        if smooth:
            if angle > 270 and a < 90:
                a += 360
            elif angle < 90 and a > 270:
                a -= 360
            step = max(-3.0, min(3.0, a - angle))
            angle = angle + step
            if angle > 360:
                angle -= 360
            elif angle < 0:
                angle += 360
            tx = int(cx + math.cos(math.radians(angle)) * reach)
            ty = int(cy + math.sin(math.radians(angle)) * reach)
        else:
            angle = a
        x, y = tx - tdiv(w, 2), ty - tdiv(h, 2)
        offset = (x - cx, y - cy)
        out.append([x, y, angle])
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
