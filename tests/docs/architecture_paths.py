#!/usr/bin/env python3
"""Every folder and file docs/ARCHITECTURE.md names under the tree exists.

    architecture_paths.py <source tree>

A path with a placeholder (<Name>, *) is checked up to the folder before it; paths outside the
tree (../shared) are not checked. Prints what is missing and exits 1.
"""

import pathlib
import re
import sys

ROOTS = ("src/", "tests/", "supportfiles/", "docs/", "fuzz/", "bench/", "scripts/", "tools/")


def main(tree):
    top = pathlib.Path(tree)
    text = (top / "docs" / "ARCHITECTURE.md").read_text(encoding="utf-8")
    missing = []
    checked = 0
    for token in re.findall(r"[A-Za-z0-9_./<>*-]+", text):
        token = token.rstrip(".,;:)")
        # "Name.h/.cpp" names the pair: the header stands for both.
        token = re.sub(r"\.h/\.cpp$", ".h", token)
        if not token.startswith(ROOTS) or token.startswith("../"):
            continue
        parts = token.split("/")
        kept = []
        for part in parts:
            if "<" in part or "*" in part:
                break
            kept.append(part)
        path = top.joinpath(*kept)
        checked += 1
        if not path.exists():
            missing.append(token)
    for token in missing:
        print("docs/ARCHITECTURE.md names " + token + ", which is not in the tree")
    if checked == 0:
        print("docs/ARCHITECTURE.md names no folder of the tree: the check read nothing")
        return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
