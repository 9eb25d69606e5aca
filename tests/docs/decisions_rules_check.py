#!/usr/bin/env python3
"""The decisions check (tools/decisions/tidy.py --check) names each way a layer's "Rules in force"
can go wrong, and passes a sound one.

    decisions_rules_check.py <source tree>

Each case writes a small decisions folder (a layer file, another layer's file and the index) into
a temporary folder and runs the check on it. Prints the cases that failed and exits 1.
"""

import pathlib
import subprocess
import sys
import tempfile

OTHER = """# Decisions of the other layer

## Rules in force

- Other rule (7).

## 7. Other decision
Text.
"""

DECISIONS = """## 10. First
> Replaced by decision 12.
Text.

## 11. Second
Text.

## 12. Third replaces decision 10
Text.
"""


def layer(rules, before=""):
    return "# Decisions of the demo layer\n\nsrc/demo.\n\n" + before + rules + "\n" + DECISIONS


SOUND = "## Rules in force\n\n- A rule (11, 12).\n- Another, resting elsewhere (12; 7 in other.md).\n"

CASES = [
    ("a sound section", layer(SOUND), None),
    ("no section", layer(""), "demo.md: its first section is not \"## Rules in force\""),
    ("a section below a branch heading", layer(SOUND, "# h1\n\n"),
     "demo.md: \"## Rules in force\" stands below a branch's heading"),
    ("a number the file lacks", layer("## Rules in force\n\n- A rule (11, 99).\n"),
     "demo.md: a rule cites decision 99, which is not in demo.md"),
    ("a replaced decision", layer("## Rules in force\n\n- A rule (10).\n"),
     "demo.md: a rule cites decision 10, which a later one replaced"),
    ("another file named wrongly", layer("## Rules in force\n\n- A rule (11 in other.md).\n"),
     "demo.md: a rule cites decision 11, which is not in other.md"),
    ("a rule without numbers", layer("## Rules in force\n\n- A rule resting on nothing.\n"),
     "demo.md: a rule names no decision"),
    ("words among the numbers", layer("## Rules in force\n\n- A rule (see 11).\n"),
     "demo.md: \"see 11\" is not a decision number"),
    ("more than a screen", layer("## Rules in force\n\n" + "- A rule (11).\n" * 31),
     "demo.md: \"## Rules in force\" has 31 lines, more than a screen (30)"),
    ("a rule wrapped onto two lines", layer(
        "## Rules in force\n\n- A rule long enough to be wrapped\n  onto a second line (11,\n  12).\n"), None),
]


def main(tree):
    tidy = pathlib.Path(tree) / "tools" / "decisions" / "tidy.py"
    failed = []
    for what, text, expected in CASES:
        with tempfile.TemporaryDirectory() as folder:
            top = pathlib.Path(folder)
            (top / "README.md").write_text("# Decisions\n", encoding="utf-8")
            (top / "other.md").write_text(OTHER, encoding="utf-8")
            (top / "demo.md").write_text(text, encoding="utf-8")
            run = subprocess.run([sys.executable, str(tidy), "--check", str(top)],
                                 capture_output=True, text=True)
            if expected is None:
                if run.returncode != 0:
                    failed.append(f"{what}: the check failed a sound folder: {run.stdout.strip()}")
            elif run.returncode != 1 or expected not in run.stdout:
                failed.append(f"{what}: expected \"{expected}\", got ({run.returncode}) {run.stdout.strip()}")
    for line in failed:
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
