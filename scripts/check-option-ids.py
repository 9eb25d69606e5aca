#!/usr/bin/env python3
"""Fails when a source file names a built-in option by a number of its own.

Every built-in option's id is defined once, in src/options/OptionIds.h, under the option's name
in the factory table (optionid::exposureval), so that a search for an option finds every line that
reads or writes it. This check reads the ids from that header and reports, in the folders given:

- a local integer constant whose value is an option id and which is used as one: its name says
  so (kExposureOption, kOptionLens), it is the id argument of an option call in group 0
  (getDouble(kExposure, 0, found)) or it is handed to a helper that reads an option
  (intOption(options, kCropStyle, 0), holds(kKelvin)); for a constant in a header, the uses in
  the files that include it count;
- an option call in group 0 whose id argument is an integer literal (setBool(97, 0, true, false)).

The EXIF field table shares the option lists' calls and numbers its own fields: a call on a list
named exif... reads a field, constants named kExif..., k...Field or k...Tag are fields, and the
files of the allow-list below hold numbers that are not the factory table's.

Usage: check-option-ids.py ROOT FOLDER_OR_FILE...   (ROOT holds src/options/OptionIds.h; a file
named on its own is checked even when the allow-list names it; exit 0 when clean, 1 with each
offending line listed)
"""

import pathlib
import re
import sys

# Files whose numbers are not the factory table's options, each with the reason.
ALLOWED = {
    # The one definition of the ids.
    "src/options/OptionIds.h": "the option ids themselves",
    # The factory table's rows carry the ids the header is checked against.
    "src/options/FactoryOptions.cpp": "the factory table's own rows",
    # Ids of the EXIF field table (GPS and CFA fields of an image's field list), not options.
    "src/metadata/ExifReading.h": "EXIF field ids",
    # Tests of the option list and table mechanics over tables they build themselves, whose
    # ids are the test tables' own.
    "tests/options/test_OptionList.cpp": "ids of the tests' own tables",
    "tests/options/test_OptionTable.cpp": "ids of the tests' own tables",
    "tests/options/OptionTestTables.h": "ids of the tests' own tables",
    # The EXIF field list's own field ids.
    "tests/library/test_ExifAsset.cpp": "EXIF field ids",
    # A plug-in's own option ids, in the plug-in's group.
    "tests/plugin_fixture/SdkFixturePlugin.cpp": "a plug-in's own options",
    "tests/plugins/PluginVersionTest.h": "a plug-in's own options",
    # The check's own example of what it refuses, checked when named on its own.
    "tests/fixtures/option_ids/LocalOptionId.cpp": "the check's failing example",
}

SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
# The option list's calls by (id, group): those that take more after the group, and those that end
# with it (so that MImage::clear(0, 0, 0) is no option call). The group is 0, written so or as a
# constant of the file whose name says group and whose value is 0 (kExposureGroup).
VALUE_CALLS = (r"setInt|setDouble|setBool|setString|setVariant|getInt|getDouble|getBool|getString|"
               r"getVariant|getType|getDescription|getMetaType|fromMainLayer")
KEY_CALLS = (r"contains|clear|add|isVariableSize|getName|getDisplayName|getGroup|layered|global|"
             r"metaData|persists|noDisplay|mainLayerZero|lookUp|getMetaItem|getMetaName")
ZERO_GROUP = re.compile(r"\b(?:constexpr|const)\s+int\s+(k\w*Group\w*)\s*=\s*0\s*;")
# Helpers that read an option of a list they are given: intOption(options, id, ...),
# quietrixFlag(options, id), holds(id).
HELPER = (r"\b(?:\w*(?:Option|Flag|Value|Array|Int|Double|Bool|String)\s*\(\s*[^,()]+,\s*%s\s*[,)]"
          r"|(?:has|holds|held|mayWrite)\s*\(\s*(?:[^,()]+,\s*)?%s\s*\))")
# The EXIF field list of an image shares the option list's calls; a call on a list named so
# (exif.getString(0, 0, found), exifList()->getInt(48, 0, found)) reads a field.
EXIF_RECEIVER = re.compile(r"exif\w*(?:\(\))?\s*(?:\.|->)\s*$", re.I)
CONSTANT = re.compile(r"\b(?:constexpr|const)\s+(?:unsigned\s+)?int\s+([A-Za-z_]\w*)\s*=\s*(\d+)\s*[;,]")
ENUMERATOR = re.compile(r"^\s*([A-Za-z_]\w*)\s*=\s*(\d+)\s*,?\s*$", re.M)
NAMED_OPTION = re.compile(r"^kOption|Option(?:Id|ID)?$")
FIELD_NAME = re.compile(r"^k?Exif|Field$|Tag$|Group")
COMMENT = re.compile(r"//.*?$|/\*.*?\*/", re.S | re.M)


def option_call(argument, code):
    """A call of the option list with the argument as its id, in group 0, in this file's terms."""
    group = "(?:%s)" % "|".join(["0"] + ZERO_GROUP.findall(code))
    return re.compile(r"\b(?:(?:%s)\s*\(\s*%s\s*,\s*%s\s*,|(?:%s)\s*\(\s*%s\s*,\s*%s\s*\))"
                      % (VALUE_CALLS, argument, group, KEY_CALLS, argument, group))


def option_ids(root):
    header = (root / "src/options/OptionIds.h").read_text(encoding="utf-8")
    return {int(number): name for name, number in
            re.findall(r"^inline constexpr int (\w+) = (\d+);$", header, re.M)}


def without_comments(text):
    return COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def main(root, folders):
    root = pathlib.Path(root).resolve()
    ids = option_ids(root)
    if not ids:
        print(f"{root}/src/options/OptionIds.h defines no option id")
        return 1
    files = {}
    named = set()
    for folder in folders:
        given = pathlib.Path(folder).resolve()
        if given.is_file():
            named.add(given)
        for path in [given] if given.is_file() else sorted(given.rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                files[path] = without_comments(path.read_text(encoding="utf-8", errors="replace"))
    # Includes are read from the text as written; comments are blanked only for the search.
    texts = {path: path.read_text(encoding="utf-8", errors="replace") for path in files}

    def relative(path):
        try:
            return path.relative_to(root).as_posix()
        except ValueError:
            return path.as_posix()

    def called(name, code):
        escaped = re.escape(name)
        return option_call(escaped, code).search(code) or re.search(HELPER % (escaped, escaped), code)

    found = []
    for path, code in files.items():
        if relative(path) in ALLOWED and path not in named:
            continue
        lines = code.splitlines()
        definitions = [(m.start(), m.group(1), int(m.group(2))) for m in CONSTANT.finditer(code)]
        definitions += [(m.start(), m.group(1), int(m.group(2))) for m in ENUMERATOR.finditer(code)]
        for start, name, value in definitions:
            if value not in ids or FIELD_NAME.search(name):
                continue
            users = [code]
            if path.suffix != ".cpp":
                include = '#include "%s"' % path.name
                users += [files[user] for user, text in texts.items() if include in text]
            if NAMED_OPTION.search(name) or any(called(name, user) for user in users):
                number = code.count("\n", 0, start) + 1
                found.append((path, number, f"{name} = {value} is option {ids[value]}: "
                                            f"use optionid::{ids[value]}"))
        literal_call = option_call(r"(\d+)", code)
        for number, line in enumerate(lines, 1):
            for m in literal_call.finditer(line):
                literal = int(m.group(1) or m.group(2))
                if literal in ids and not EXIF_RECEIVER.search(line[:m.start()]):
                    found.append((path, number, f"option {literal} by its number: use optionid::{ids[literal]}"))
    for path, number, message in sorted(found):
        print(f"{relative(path)}:{number}: {message}")
    if found:
        print(f"{len(found)} option ids outside src/options/OptionIds.h")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
