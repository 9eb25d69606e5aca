#!/usr/bin/env python3
"""Builds the shipped lens profile folder from the distribution's lensfun database.

  lensfun_profiles.py LENSFUN_DIR CAMERA_NAMES_TSV OUTDIR

Reads every *.xml of LENSFUN_DIR (Debian's liblensfun-data-v1 installs them in
/usr/share/lensfun/version_1) and writes OUTDIR/profile.txt, naming one profile file per
lensfun file ("lensfun-<name>.txt") in the profile text format the lens database reads.

- A camera is written when the camera-name table knows its EXIF make and model (compared
  without regard to letter case and runs of blanks): under the table's menu make and model, with
  its crop factor to one decimal as the multiplier and a group for its mount and every mount
  lensfun names compatible with it. Other bodies could never be matched from a picture's EXIF
  and would only lengthen the lists.
- A lens is written for each of its mounts when it has a ptlens or poly3 distortion calibration
  (poly3's k1 is ptlens's b with a = c = 0); poly5 has a term the profile rows cannot hold.
  Its widest f-number comes from its name ("f/3.5-5.6" or "F3.5-5.6" gives 3.5) or else 0. Rows of the same
  focal length keep the first. Names the reader would not take whole (a "#", which marks a
  comment line, or a line past 254 bytes) are left out.

The lensfun database is CC-BY-SA 3.0; the folder written is a converted copy of it, under the
same licence.
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

MAX_LINE = 254


def group_of(mount):
    """A lens group name made of a mount name: small letters and digits only."""
    return re.sub(r"[^a-z0-9]", "", mount.lower())


def folded(text):
    return " ".join(text.split()).casefold()


def plain_text(element, tag):
    """The text of the first child without a language attribute (lensfun's own name)."""
    for child in element.findall(tag):
        if child.get("lang") is None and child.text:
            return child.text.strip()
    return None


def one_decimal(value):
    # Profiles list multipliers to one decimal (1.6 for the crop factor 1.611 of Canon's APS-C).
    return f"{round(float(value), 1):g}"


def read_camera_names(path):
    names = {}
    with open(path, encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            key, make, model = line.rstrip("\n").split("\t")
            names.setdefault(folded(key), (make, model))
    return names


def calibration_rows(lens):
    rows = {}
    calibration = lens.find("calibration")
    if calibration is None:
        return []
    for d in calibration.findall("distortion"):
        model = d.get("model")
        focal = d.get("focal")
        if focal is None:
            continue
        if model == "ptlens":
            row = (d.get("a", "0"), d.get("b", "0"), d.get("c", "0"))
        elif model == "poly3":
            row = ("0", d.get("k1", "0"), "0")
        else:
            continue
        rows.setdefault(float(focal), (focal,) + row)
    return [rows[f] for f in sorted(rows)]


def fits(line):
    return "#" not in line and len(line.encode("utf-8")) + 1 <= MAX_LINE


def convert(lensfun_dir, names_path, outdir):
    names = read_camera_names(names_path)
    files = sorted(f for f in os.listdir(lensfun_dir) if f.endswith(".xml"))
    roots = {f: ET.parse(os.path.join(lensfun_dir, f)).getroot() for f in files}

    compatible = {}
    for root in roots.values():
        for mount in root.findall("mount"):
            name = plain_text(mount, "name")
            if name:
                compatible.setdefault(name, []).extend(c.text.strip() for c in mount.findall("compat") if c.text)

    os.makedirs(outdir, exist_ok=True)
    index = ["# The lens profiles converted from the lensfun database (CC-BY-SA 3.0)"]
    cameras = lenses = 0
    written = set()
    for name in files:
        root = roots[name]
        out = []
        for camera in root.findall("camera"):
            maker, model = plain_text(camera, "maker"), plain_text(camera, "model")
            mount, crop = plain_text(camera, "mount"), camera.findtext("cropfactor")
            if not (maker and model and mount and crop):
                continue
            menu = names.get(folded(maker + model))
            # Bodies sold under several names share one menu entry; the first stands for them.
            if not menu or menu in written:
                continue
            block = ["begin camera", f"menu_make: {menu[0]}", f"menu_model: {menu[1]}",
                     f"multiplier: {one_decimal(crop)}"]
            groups = []
            for m in [mount] + compatible.get(mount, []):
                if group_of(m) and group_of(m) not in groups:
                    groups.append(group_of(m))
            block += [f"group: {g}" for g in groups]
            if all(fits(line) for line in block):
                out += block + ["end", ""]
                written.add(menu)
                cameras += 1
        for lens in root.findall("lens"):
            model, crop = plain_text(lens, "model"), lens.findtext("cropfactor")
            rows = calibration_rows(lens)
            if not (model and crop and rows):
                continue
            widest = re.search(r"(?:f/|\bF)\s*([0-9]+(?:\.[0-9]+)?)", model)
            aperture = widest.group(1) if widest else "0"
            mounts = [m.text.strip() for m in lens.findall("mount") if m.text and group_of(m.text)]
            for mount in dict.fromkeys(mounts):
                block = ["begin lens", f"group: {group_of(mount)}", f"menu_lens: {model}",
                         f"multiplier: {one_decimal(crop)}", f"aperture: {aperture}"]
                block += [f"cal_abc: {f} {a} {b} {c}" for f, a, b, c in rows]
                if all(fits(line) for line in block):
                    out += block + ["end", ""]
                    lenses += 1
        if out:
            profile = "lensfun-" + name[:-len(".xml")] + ".txt"
            with open(os.path.join(outdir, profile), "w", encoding="utf-8") as f:
                f.write("\n".join(out))
            index.append(f"file: {profile}")
    with open(os.path.join(outdir, "profile.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(index) + "\n")
    print(f"lens profiles: {cameras} cameras, {lenses} lenses from {len(files)} lensfun files")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    convert(sys.argv[1], sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
