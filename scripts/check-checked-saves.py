#!/usr/bin/env python3
"""Fails when a source file commits a QSaveFile itself instead of through checkedsave.

Qt 6.4's QSaveFile::commit() renames its temporary file over the target even after a failed
flush, so on a full disk a direct commit empties the file and answers true. Every QSaveFile is
finished by checkedsave::commit, checkedsave::writeWhole or given up by checkedsave::discard; only
CheckedSave.cpp itself calls QSaveFile::commit().

Usage: check-checked-saves.py FOLDER...   (exit 0 when clean, 1 with each offending line listed)
"""

import pathlib
import re
import sys

ALLOWED = {"CheckedSave.cpp"}
SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}

# A QSaveFile object, pointer or reference being declared: "QSaveFile out(path)", "QSaveFile *f",
# "std::unique_ptr<QSaveFile> f", "QSaveFile m_file;".
DECLARATION = re.compile(r"\bQSaveFile\s*(?:>\s*)?[&*]?\s*([A-Za-z_]\w*)\s*[({;=,)]")
COMMENT = re.compile(r"//.*?$|/\*.*?\*/", re.S | re.M)


def offences(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    if "QSaveFile" not in text:
        return []
    code = COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    names = set(DECLARATION.findall(code))
    found = []
    # A temporary committed at once, or a commit through the class's own name.
    patterns = [re.compile(r"\bQSaveFile\s*\([^;]*\)\s*\.\s*commit\s*\("),
                re.compile(r"\bQSaveFile\s*::\s*commit\s*\(")]
    patterns += [re.compile(r"\b%s\s*(?:\.|->)\s*commit\s*\(" % re.escape(name)) for name in names]
    for number, line in enumerate(code.splitlines(), 1):
        if any(p.search(line) for p in patterns):
            found.append((number, text.splitlines()[number - 1].strip()))
    return found


def main(folders):
    bad = 0
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix not in SUFFIXES or path.name in ALLOWED or not path.is_file():
                continue
            for number, line in offences(path):
                print(f"{path}:{number}: a QSaveFile is committed outside checkedsave: {line}")
                bad += 1
    if bad:
        print(f"commit through checkedsave::commit or checkedsave::writeWhole (CheckedSave.h) instead")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["src"]))
