#!/usr/bin/env python3
"""Keeps docs/decisions readable: wraps prose at 100 columns, marks each decision that a later one
amends or replaces under its heading, and keeps the index (README.md) in number order.

    tools/decisions/tidy.py [--check] [folder]

Run it after adding decisions. --check changes nothing and exits 1 when a file would change (the
tests run it so). Tables, headings and code blocks are left as they are; a decision's marks are
recomputed from the later decisions' own words ("amends decision N", "replaces decision N",
"supersedes decision N", and a title ending "(to decision N)"), so running it twice changes nothing.
"""

import pathlib
import re
import sys

WIDTH = 100
HEADING = re.compile(r"^## (\d+)\. (.*)$")
MARK = re.compile(r"^> (Amended|Replaced) by decision")
# A line that would change the Markdown it belongs to if a wrap put it at a line's start.
RISKY_START = re.compile(r"^(\d+[.)]\s|[-*+]\s|#|>|\||=+$|```)")
REFERENCE = re.compile(r"\b(amends|replaces|supersedes)\s+decisions?\s+(\d+(?:(?:,\s+|\s+and\s+|,\s+and\s+)\d+)*)", re.I)
TITLE_TO = re.compile(r"\(to decisions?\s+(\d+(?:(?:,\s+|\s+and\s+)\d+)*)\)")


def numbers(text):
    return [int(n) for n in re.findall(r"\d+", text)]


def wrap_paragraph_line(line):
    """One Markdown source line of prose or a list item, wrapped; its meaning kept."""
    if len(line) <= WIDTH:
        return [line]
    item = re.match(r"^(\s*(?:[-*+]|\d+[.)])\s+)", line)
    indent = re.match(r"^(\s*)", line).group(1)
    first = item.group(1) if item else indent
    rest = " " * len(first) if item else indent
    words = line[len(first):].split()
    out = []
    current = first
    at_start = True
    for index, word in enumerate(words):
        candidate = current + ("" if at_start else " ") + word
        # Never break before a word that would start a continuation like a list item, heading
        # or quote (that would change the Markdown): it stays on the line before.
        risky = RISKY_START.match(" ".join(words[index:index + 2]) + " ")
        if len(candidate) <= WIDTH or at_start or risky:
            current = candidate
            at_start = False
            continue
        out.append(current)
        current = rest + word
    out.append(current)
    return out


def wrap(text):
    lines = text.split("\n")
    out = []
    in_code = False
    for line in lines:
        if line.startswith("```"):
            in_code = not in_code
            out.append(line)
            continue
        if in_code or line.startswith("|") or line.startswith("#") or not line.strip():
            out.append(line)
            continue
        out.extend(wrap_paragraph_line(line))
    return "\n".join(out)


def decisions_of(files):
    """Number -> (file name, title, body text) of every decision."""
    found = {}
    for path, text in files.items():
        current = None
        body = []
        for line in text.split("\n") + ["## 0. end"]:
            match = HEADING.match(line)
            if match or line.startswith("# "):
                if current is not None:
                    found[current[0]] = (path.name, current[1], "\n".join(body))
                current = (int(match.group(1)), match.group(2)) if match else None
                body = []
            elif current is not None:
                body.append(line)
    return found


def later_changes(decisions):
    """Number -> sorted list of (later number, verb, file) of the decisions that change it."""
    changes = {}
    for number, (name, title, body) in decisions.items():
        seen = set()
        for verb, listed in REFERENCE.findall(title + "\n" + body):
            kind = "Replaced" if verb.lower() in ("replaces", "supersedes") else "Amended"
            for old in numbers(listed):
                if old < number and old in decisions and (old, kind) not in seen:
                    seen.add((old, kind))
                    changes.setdefault(old, []).append((number, kind, name))
        for listed in TITLE_TO.findall(title):
            for old in numbers(listed):
                if old < number and old in decisions and (old, "Amended") not in seen:
                    seen.add((old, "Amended"))
                    changes.setdefault(old, []).append((number, "Amended", name))
    return changes


def mark(text, own_name, changes):
    out = []
    for line in text.split("\n"):
        if MARK.match(line):
            continue
        out.append(line)
        match = HEADING.match(line)
        if not match:
            continue
        for kind in ("Replaced", "Amended"):
            later = sorted({(n, f) for n, k, f in changes.get(int(match.group(1)), []) if k == kind})
            if later:
                refs = ", ".join(str(n) if f == own_name else f"{n} ({f})" for n, f in later)
                plural = "s" if len(later) > 1 else ""
                out.append(f"> {kind} by decision{plural} {refs}.")
    return "\n".join(out)


def sorted_index(text):
    """The index's rows in number order (branches append theirs at the end, and merges interleave
    them); every other line stays where it is."""
    lines = text.split("\n")
    rows = [i for i, line in enumerate(lines) if re.match(r"^\| *\d+ *\|", line)]
    ordered = sorted((lines[i] for i in rows), key=lambda line: int(line.split("|")[1]))
    for i, line in zip(rows, ordered):
        lines[i] = line
    return "\n".join(lines)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    folder = pathlib.Path(args[0]) if args else pathlib.Path(__file__).resolve().parents[2] / "docs" / "decisions"
    files = {p: p.read_text(encoding="utf-8") for p in sorted(folder.glob("*.md"))}
    changes = later_changes(decisions_of(files))
    stale = []
    for path, text in files.items():
        new = sorted_index(text) if path.name == "README.md" else wrap(mark(text, path.name, changes))
        if new != text:
            stale.append(path.name)
            if not check:
                path.write_text(new, encoding="utf-8")
    if check and stale:
        print("not tidy (run tools/decisions/tidy.py): " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
