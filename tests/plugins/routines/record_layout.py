#!/usr/bin/python3
"""The records' layout as compiled: reads the DWARF struct sizes and member offsets of routine
plug-ins built with -g and compares them with every offsetof and sizeof the records' header
asserts. Usage: record_layout.py HEADER LIBRARY... Exit 0 when all agree, 1 on a difference or an
assertion the libraries do not show, 77 when pyelftools is missing."""

import re
import sys

try:
    from elftools.elf.elffile import ELFFile
except ImportError:
    print("pyelftools not installed")
    sys.exit(77)


def asserted(header):
    text = open(header, encoding="utf-8").read()
    offsets = [(s, m, int(n)) for s, m, n in
               re.findall(r"MPLUGIN_LAYOUT\(offsetof\((\w+),\s*(\w+)\)\s*==\s*(\d+)\)", text)]
    sizes = [(s, int(n)) for s, n in re.findall(r"MPLUGIN_LAYOUT\(sizeof\((\w+)\)\s*==\s*(\d+)\)", text)]
    return offsets, sizes


def member_offset(die):
    location = die.attributes.get("DW_AT_data_member_location")
    if location is None:
        return 0
    if isinstance(location.value, int):
        return location.value
    # An expression: DW_OP_plus_uconst with its operand.
    return location.value[1] if location.value and location.value[0] == 0x23 else None


def byte_size(die):
    while die is not None:
        if "DW_AT_byte_size" in die.attributes:
            return die.attributes["DW_AT_byte_size"].value
        if "DW_AT_type" not in die.attributes:
            return None
        die = die.get_DIE_from_attribute("DW_AT_type")
    return None


def layouts(paths):
    structs = {}
    typedefs = {}
    for path in paths:
        with open(path, "rb") as stream:
            elf = ELFFile(stream)
            if not elf.has_dwarf_info():
                print(f"{path}: no debugging information")
                sys.exit(1)
            for unit in elf.get_dwarf_info().iter_CUs():
                for die in unit.iter_DIEs():
                    name = die.attributes.get("DW_AT_name")
                    if name is None:
                        continue
                    name = name.value.decode()
                    if die.tag == "DW_TAG_structure_type" and "DW_AT_byte_size" in die.attributes:
                        members = {}
                        for child in die.iter_children():
                            if child.tag == "DW_TAG_member" and "DW_AT_name" in child.attributes:
                                members[child.attributes["DW_AT_name"].value.decode()] = member_offset(child)
                        structs[name] = (die.attributes["DW_AT_byte_size"].value, members)
                    elif die.tag == "DW_TAG_typedef":
                        typedefs[name] = byte_size(die)
    return structs, typedefs


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    offsets, sizes = asserted(sys.argv[1])
    structs, typedefs = layouts(sys.argv[2:])
    faults = []
    for struct, member, expected in offsets:
        found = structs.get(struct, (None, {}))[1].get(member)
        if found != expected:
            faults.append(f"offsetof({struct}, {member}): header {expected}, compiled {found}")
    for name, expected in sizes:
        found = structs[name][0] if name in structs else typedefs.get(name)
        if found != expected:
            faults.append(f"sizeof({name}): header {expected}, compiled {found}")
    for fault in faults:
        print(fault)
    print(f"{len(offsets)} offsets and {len(sizes)} sizes compared, {len(faults)} differ")
    return 1 if faults or not offsets else 0


if __name__ == "__main__":
    sys.exit(main())
