#!/usr/bin/env python3
"""A slow, literal model of the thumbnail view's layout pass and its cell arithmetic.

Reads JSON cases on standard input: a list of {"entries": [[type, hid, parent], ...],
"container": id, "stacks": {"id": open, ...}, "columns": n or -1 for the horizontal strip,
"w": item width, "h": item height, "s": spacing}. Writes one JSON list: per case
{"positions": [entry index or -1, ...], "hids": [hid or 0, ...], "stackPositions": {"id": p},
"points": [[x, y], ...] per position}.

Row and column follow 32-bit unsigned division: the strip's column count is 2**32 - 1, so every
position is in row 0.
"""
import json
import sys

STRIP = 2**32 - 1


def lay_out(case):
    columns = STRIP if case["columns"] == -1 else case["columns"]
    stacks = {int(k): v for k, v in case["stacks"].items()}
    entries = case["entries"]
    positions, hids, stack_positions = [], [], {}
    seen = set()
    i = 0
    while i < len(entries):
        kind, hid, parent = entries[i]
        if kind != 1:
            i += 1
            continue
        shown = True
        if parent != case["container"] and parent in stacks:
            first = parent not in seen
            is_open = stacks[parent]
            if is_open and first and columns != STRIP:
                run = 0
                while i + run < len(entries) and entries[i + run][2] == parent:
                    run += 1
                k = len(positions) % columns
                if k != 0 and k + run > columns:
                    for _ in range(columns - k):
                        positions.append(-1)
                        hids.append(0)
            shown = is_open or first
            if first:
                stack_positions[str(parent)] = len(positions)
            seen.add(parent)
        if shown:
            positions.append(i)
            hids.append(hid)
        i += 1
    pitch_x = case["w"] + 2 * case["s"]
    pitch_y = case["h"] + 2 * case["s"]
    points = []
    for p in range(len(positions)):
        row, column = p // columns, p % columns
        points.append([pitch_x * column + case["s"], pitch_y * row + case["s"]])
    return {"positions": positions, "hids": hids, "stackPositions": stack_positions, "points": points}


def main():
    cases = json.load(sys.stdin)
    json.dump([lay_out(case) for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
