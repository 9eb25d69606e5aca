#!/usr/bin/env python3
"""A slow model of the widget animator's glide.

Reads JSON cases on standard input: a list of {"start": [x, y, w, h], "end": [x, y, w, h],
"ticks": [ms, ...]} where each tick comes that many milliseconds after the one before (the first
after the start). Writes one JSON list: per case, per tick, [x, y, w, h, finished] with finished
true at the tick that reaches the target (no rectangle follows it).
"""
import json
import sys

STEPS = 14
INTERVAL = 20
# The S-curve in thousandths at 31 evenly spaced points.
CURVE = [0, 1, 5, 12, 23, 38, 58, 84, 116, 155, 199, 251, 307, 368, 433, 500,
         566, 631, 692, 748, 799, 844, 883, 915, 941, 961, 976, 987, 994, 998, 1000]


def tdiv(a, b):
    """Integer division truncating toward zero, as C++ divides."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def between(start, stop, step):
    if start == stop:
        return stop
    if step == 0:
        return start
    if step == STEPS:
        return stop
    x = tdiv(step * 31, STEPS + 1)
    return start + tdiv((stop - start) * CURVE[x], 1000)


def glide(case):
    out = []
    step = 0
    for ms in case["ticks"]:
        step = min(step + tdiv(ms + 1, INTERVAL), STEPS)
        rect = [between(a, b, step) for a, b in zip(case["start"], case["end"])]
        out.append(rect + [step == STEPS])
        if step == STEPS:
            break
    return out


def main():
    cases = json.load(sys.stdin)
    json.dump([glide(case) for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
