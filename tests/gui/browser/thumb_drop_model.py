#!/usr/bin/env python3
"""A slow, literal model of the thumbnail view's insertion marker and of where a drop lands.

Reads JSON cases on standard input: a list of {"w": cell width, "h": cell height, "s": spacing,
"columns": n (1 a vertical list, -1 the horizontal strip), "cells": [stack id, 0 for an entry of
the shown container, -1 for an empty cell, per layout position], "points": [[x, y], ...] in scene
coordinates, and for the drops "hids": [hid or 0 per position], "stackOf": {"hid": stack},
"first": {"stack": hid}, "stackRows": {"stack": hid of its own row}, "container": id, "drops":
[[shift, position], ...]}.

Writes one JSON list: per case {"markers": [[x, y, horizontal, shift, position], ...] per point,
"plans": [[target, [hid, ...], insertion index], ...] per drop}.

Integer divisions and conversions truncate towards zero, as the view's do; positions follow
32-bit unsigned arithmetic (the strip's column count is 2**32 - 1).
"""
import json
import math
import sys

STRIP = 2**32 - 1
NO_SHIFT, BEFORE, AFTER = 0, 1, 2


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def trunc(x):
    return int(math.trunc(x))


def int32(u):
    u %= 2**32
    return u - 2**32 if u >= 2**31 else u


def neighbour(cells, position):
    if position < 0 or position >= len(cells) or cells[position] <= 0:
        return None
    return cells[position]


def marker(case, point):
    w, h, s = case["w"], case["h"], case["s"]
    columns = STRIP if case["columns"] == -1 else case["columns"]
    cells = case["cells"]
    n = len(cells)
    listed = columns == 1
    x, y = point
    y_half = trunc(y / (h / 2 + s))
    x_half = trunc(x / (w / 2 + s))
    if listed:
        row = tdiv(y_half + 1, 2)
        column = tdiv(x_half, 2)
        shift = BEFORE if y_half % 2 != 0 else AFTER
        in_gap = s > abs(trunc(row * (h + 2 * s) - y))
    else:
        row = tdiv(y_half, 2)
        column = tdiv(x_half + 1, 2)
        shift = BEFORE if x_half % 2 != 0 else AFTER
        in_gap = s > abs(trunc(column * (w + 2 * s) - x))
    position = int32((row % 2**32) * columns + (column % 2**32))
    if position > n:
        position = n
        column = int32(n % columns)
        row = int32(n // columns)
        shift = AFTER
    while position > 0 and cells[position - 1] < 0 and column > 0:
        position -= 1
        column -= 1
        shift = AFTER
    if listed:
        column = 0
    if in_gap:
        shift = NO_SHIFT
    before = neighbour(cells, position - 1)
    after = neighbour(cells, position)
    if before == after or (before is None and shift == BEFORE) or (after is None and shift == AFTER):
        shift = NO_SHIFT
    if before is not None and before == after:
        if column == 0:
            shift = AFTER
        elif column % 2**32 == columns:
            shift = BEFORE
    if listed:
        at = [trunc(column * (w + 2 * s) + s + w / 2), trunc(row * (h + 2 * s))]
    else:
        at = [trunc(column * (w + 2 * s)), trunc(row * (h + 2 * s) + s + h / 2)]
    return at + [listed, shift, position]


def plan(case, shift, position):
    cells = case["cells"]
    hids = case["hids"]
    n = len(cells)
    stack_of = {int(k): v for k, v in case["stackOf"].items()}
    first = {int(k): v for k, v in case["first"].items()}
    rows = {int(k): v for k, v in case["stackRows"].items()}
    positions = {hid: i for i, hid in enumerate(hids) if hid}
    before = neighbour(cells, position - 1)
    after = neighbour(cells, position)
    target = None
    if before == after:
        target = before
    elif position >= 1 and shift == BEFORE:
        target = before
    elif position < n and shift == AFTER:
        target = after
    order = []
    if target is not None:
        start = positions.get(first.get(target, 0), 0)
        index = position - start
        for i in range(start, n):
            if cells[i] >= 0 and cells[i] != target:
                break
            if hids[i]:
                order.append(hids[i])
        return [target, order, index]
    index = -1
    for i in range(n):
        hid = hids[i]
        if hid and hid not in stack_of:
            order.append(hid)
        elif hid:
            stack = cells[i]
            if first.get(stack) == hid and stack in rows:
                order.append(rows[stack])
        if i == position:
            index = len(order) - 1 if hid else len(order)
    if index == -1:
        index = len(order)
    return [case["container"], order, index]


def main():
    out = []
    for case in json.load(sys.stdin):
        out.append({
            "markers": [marker(case, p) for p in case["points"]],
            "plans": [plan(case, d[0], d[1]) for d in case.get("drops", [])],
        })
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
