#!/usr/bin/env python3
"""A slow, literal model of the stack outline: the corner points round the members' rectangles
and the rounded corners drawn through them.

Reads JSON cases on standard input: a list of {"members": [[x, y, w, h], ...], "expanded": bool},
the members in outline order, rectangles in scene coordinates. Writes one JSON list: per case
{"pos": [x, y], "points": [[x, y], ...], "corners": [[sx, sy, cx, cy, ex, ey], ...]}, points and
corners relative to the item's position, or {"pos": null} for a case without members.
"""
import json
import sys

MARGIN = 3
LINE_WIDTH = 1
RADIUS = 6


def qround(value):
    """Qt's rounding of a coordinate to an integer: halves away from zero."""
    return int(value + 0.5) if value >= 0 else int(value - 0.5)


def grown(rect):
    x, y, w, h = rect
    by = MARGIN - LINE_WIDTH
    return (x - by, y - by, w + 2 * by, h + 2 * by)


def corners_of(rect):
    x, y, w, h = rect
    return {"tl": (x, y), "tr": (x + w, y), "bl": (x, y + h), "br": (x + w, y + h)}


def outline(members, expanded):
    if not members:
        return {"pos": None}
    points = []
    at = 0
    previous = None
    row_changed = False
    origin = None

    def insert(point):
        points.insert(at, (point[0] - origin[0], point[1] - origin[1]))

    for index, member in enumerate(members):
        m = grown(member)
        c = corners_of(m)
        if index == 0:
            origin = (qround(m[0]) + qround(m[2]) // 2, qround(m[1]) + qround(m[3]) // 2)
            points = [(c["tl"][0] - origin[0], c["tl"][1] - origin[1]),
                      (c["bl"][0] - origin[0], c["bl"][1] - origin[1])]
            at = 1
            if not expanded:
                break
        if previous is not None and previous[1] != m[1]:
            row_changed = True
            p = corners_of(previous)
            insert(p["br"])
            insert(p["tr"])
            at += 2
            insert(c["tl"])
            insert(c["bl"])
        previous = m
    last = corners_of(grown(members[-1] if expanded else members[0]))
    insert(last["br"])
    tr = last["tr"]
    insert((tr[0], tr[1] - (2 if row_changed else 0)))

    corners = []
    count = len(points)
    for i, c in enumerate(points):
        p = points[i - 1]
        n = points[(i + 1) % count]
        if p[0] == n[0] and p[1] != n[1]:
            continue
        right = n[0] > p[0]
        up = n[1] < p[1]
        across = c[0] != p[0]
        table = {
            (True, True, True): ((-RADIUS, 0), (0, -RADIUS)),
            (True, True, False): ((0, RADIUS), (RADIUS, 0)),
            (True, False, True): ((-RADIUS, 0), (0, RADIUS)),
            (True, False, False): ((0, -RADIUS), (RADIUS, 0)),
            (False, True, True): ((RADIUS, 0), (0, -RADIUS)),
            (False, True, False): ((0, RADIUS), (-RADIUS, 0)),
            (False, False, True): ((RADIUS, 0), (0, RADIUS)),
            (False, False, False): ((0, -RADIUS), (-RADIUS, 0)),
        }
        d1, d2 = table[(right, up, across)]
        corners.append([c[0] + d1[0], c[1] + d1[1], c[0], c[1], c[0] + d2[0], c[1] + d2[1]])
    return {"pos": list(origin), "points": [list(p) for p in points], "corners": corners}


def main():
    cases = json.load(sys.stdin)
    json.dump([outline(case["members"], case["expanded"]) for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
