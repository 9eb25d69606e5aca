#!/usr/bin/env python3
"""Keeps docs/decisions readable: wraps prose at 100 columns, marks each decision that a later one
amends or replaces under its heading, and keeps the index (README.md) in number order.

    tools/decisions/tidy.py [--check] [folder]

Run it after adding decisions. --check changes nothing and exits 1 when a file would change (the
tests run it so). Tables, headings and code blocks are left as they are; a decision's marks are
recomputed from the later decisions' own words ("amends decision N", "replaces decision N",
"supersedes decision N", and a title ending "(to decision N)"), so running it twice changes nothing.

Every layer's file opens (its first "## " heading) with "## Rules in force": one screen of short
items, each ending with the decisions it rests on in brackets, "(130, 3601)", a decision of another
file named with it, "(3600 in assets.md)". Both runs exit 1 when that section is missing, longer
than a screen, or cites a decision that is not where it says or that a later one replaced: a rule
must rest on a decision in force, and the summary is kept by hand, so this says where it drifted.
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


RULES = "## Rules in force"
RULES_LINES = 30
CITATION = re.compile(r"^(\d+)(?:\s+in\s+([\w.-]+\.md))?$")


def rules_faults(path, text, decisions, changes):
    """What is wrong with the file's "Rules in force" section, one line each; none when sound."""
    name = path.name
    lines = text.split("\n")
    headings = [i for i, line in enumerate(lines) if line.startswith("## ")]
    if not headings or lines[headings[0]] != RULES:
        return [f"{name}: its first section is not \"{RULES}\""]
    if any(line.startswith("# ") for line in lines[1:headings[0]]):
        return [f"{name}: \"{RULES}\" stands below a branch's heading, not at the top"]
    start = headings[0] + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("#")), len(lines))
    section = [line for line in lines[start:end] if line.strip()]
    faults = []
    if len(section) > RULES_LINES:
        faults.append(f"{name}: \"{RULES}\" has {len(section)} lines, more than a screen ({RULES_LINES})")
    items = []
    for line in section:
        if line.startswith("- "):
            items.append(line[2:].strip())
        elif line.startswith("  ") and items:
            items[-1] += " " + line.strip()
        else:
            items.append(line.strip())
    if not items:
        faults.append(f"{name}: \"{RULES}\" lists no rule")
    for item in items:
        cited = re.search(r"\(([^()]*)\)\.?$", item)
        if not cited:
            faults.append(f"{name}: a rule names no decision: {item[:60]}")
            continue
        for part in re.split(r"[,;]\s*", cited.group(1).strip()):
            match = CITATION.match(part.strip())
            if not match:
                faults.append(f"{name}: \"{part}\" is not a decision number in: {item[:60]}")
                continue
            number, where = int(match.group(1)), match.group(2) or name
            if number not in decisions or decisions[number][0] != where:
                faults.append(f"{name}: a rule cites decision {number}, which is not in {where}")
            elif any(kind == "Replaced" for _, kind, _ in changes.get(number, [])):
                faults.append(f"{name}: a rule cites decision {number}, which a later one replaced")
    return faults


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    folder = pathlib.Path(args[0]) if args else pathlib.Path(__file__).resolve().parents[2] / "docs" / "decisions"
    files = {p: p.read_text(encoding="utf-8") for p in sorted(folder.glob("*.md"))}
    decisions = decisions_of(files)
    changes = later_changes(decisions)
    faults = []
    for path, text in files.items():
        if path.name != "README.md":
            faults.extend(rules_faults(path, text, decisions, changes))
    stale = []
    for path, text in files.items():
        new = sorted_index(text) if path.name == "README.md" else wrap(mark(text, path.name, changes))
        if new != text:
            stale.append(path.name)
            if not check:
                path.write_text(new, encoding="utf-8")
    for fault in faults:
        print(fault)
    if check and stale:
        print("not tidy (run tools/decisions/tidy.py): " + ", ".join(stale))
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
