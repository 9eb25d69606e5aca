#!/usr/bin/env python3
"""Noise profile streams written byte by byte with struct, without the engine's code, for the
profile loader's tests.

  profile_fixtures.py OUTDIR

writes into OUTDIR:
  ae04.qzp, ae03.qzp, ae02.qzp   one profile in each stream version: the header HEADER below and
                                 the two samples SAMPLES, then a filter-settings block (magic
                                 4664) with the values SETTINGS and one colour sample with two
                                 further colours
  ae05.qzp, ae01.qzp             ae04.qzp with another version word
  records-none.qzp               0xAE04 with the record count 0
  records-id40-tag2.qzp          0xAE04 whose records are: iso 800, id 40 tag 2 (a 4-byte value),
                                 comment "after"
  records-id40-tag7.qzp          the same with id 40 tag 7 (no value)
  v1.qzp                         a version 1 profile (little-endian): Y with n = 2 decay values
                                 0.8, 0.4; Cr with five; Cb with one; 512 grid values each
  v1-n0.qzp, v1-n6.qzp           v1.qzp with the Y decay count 0 and 6
  v1-expected.bin                the 512 x 15 noise values the version 1 profile must give, as
                                 float32 little-endian, sample by sample (Y, Cr, Cb; levels 0-4)
"""
import os
import struct
import sys

HEADER = dict(maker="Maker <A>", model="Model", film=None, iso=400, multisampling=None, shutterspeed=0.004,
              exposurecomp=-0.5, megapixels=24, quality=2, sharpness=None, illuminant=21, contrast=None,
              saturation=4, temperature=5500.0, colorspace="", author=None, comment="a & b")
FIELDS = [("maker", "s", 0), ("model", "s", 0), ("film", "s", 0), ("iso", "i", 1), ("multisampling", "i", 1),
          ("shutterspeed", "f", 2), ("exposurecomp", "f", 2), ("megapixels", "i", 2), ("quality", "i", 1),
          ("sharpness", "i", 1), ("illuminant", "i", 1), ("contrast", "i", 1), ("saturation", "i", 1),
          ("temperature", "f", 2), ("colorspace", "s", 0), ("author", "s", 0), ("comment", "s", 0)]
SAMPLES = [((52.5, -3.25, 7.0), [0.02, 0.011, 0.006, 0.003, -1.0, 0.01, 0.005, 0.002, 0.001, -1.0,
                                  0.012, 0.006, 0.003, 0.0015, -1.0]),
           ((80.0, 10.0, -20.0), [0.015, 0.009, 0.004, 0.002, 0.001, 0.008, 0.004, 0.002, 0.001, 0.0005,
                                  0.009, 0.0045, 0.002, 0.001, 0.0005])]
# strengths, smoothness and contrast per channel (Y, Cr, Cb), sharpening amount and radius,
# halo suppression, low frequency, reserved.
SETTINGS = dict(channels=[(0.4, 2.5, 1.25), (0.6, 3.5, 0.75), (0.7, 4.0, 1.0)], usm=(1.1, 0.9), halos=0, low=1,
                reserved=7, colour=((50.0, 5.0, -5.0), (1.5, 0.5, 2.0), (1.0, 1.0, 1.0), [(40.0, 1.0, 2.0),
                                                                                          (60.0, -1.0, -2.0)]))


def u32(v):
    return struct.pack(">I", v)


def i32(v):
    return struct.pack(">i", v)


def f32(v):
    return struct.pack(">f", v)


def string(text):
    """The data stream's string: length + 1, bytes and a NUL; empty: the length 0 alone."""
    if not text:
        return u32(0)
    data = text.encode()
    return u32(len(data) + 1) + data + b"\0"


def value(kind, v):
    return {"s": lambda: string(v), "i": lambda: i32(v), "f": lambda: f32(v)}[kind]()


def absent(kind):
    return u32(1) + b"\0" if kind == "s" else value(kind, 0)


def text_header():
    text = b"<profilehdr>made by a test</profilehdr>"
    return u32(len(text)) + text


def records(header):
    out = i32(len(FIELDS))
    for field_id, (name, kind, tag) in enumerate(FIELDS):
        v = header[name]
        out += i32(field_id) + i32(tag)
        out += i32(1) + value(kind, v) if v is not None else i32(0) + absent(kind)
    return out


def pairs(header):
    """0xAE03: a present flag and a value per field, none for exposurecomp."""
    out = b""
    for name, kind, _ in FIELDS:
        if name == "exposurecomp":
            continue
        v = header[name]
        out += i32(1) + value(kind, v) if v is not None else i32(0) + value(kind, "" if kind == "s" else 0)
    return out


def bare(header):
    """0xAE02: sixteen bare values, with an ignored number after multisampling and an ignored
    string after author."""
    def v(name, kind):
        x = header[name]
        return value(kind, x if x is not None else ("" if kind == "s" else 0))
    return (v("maker", "s") + v("model", "s") + v("film", "s") + v("iso", "i") + v("multisampling", "i") + i32(99) +
            v("megapixels", "i") + v("quality", "i") + v("sharpness", "i") + v("illuminant", "i") +
            v("contrast", "i") + v("saturation", "i") + v("colorspace", "s") + v("author", "s") + string("ignored") +
            v("comment", "s"))


def samples():
    out = u32(len(SAMPLES))
    for lab, noise in SAMPLES:
        out += b"".join(f32(x) for x in lab) + b"".join(f32(x) for x in noise)
    return out


def settings():
    out = u32(4664) + u32(20)
    for channel in SETTINGS["channels"]:
        out += b"".join(f32(x) for x in channel)
    out += f32(SETTINGS["usm"][0]) + f32(SETTINGS["usm"][1])
    out += u32(SETTINGS["halos"]) + u32(SETTINGS["low"]) + i32(SETTINGS["reserved"])
    lab, strengths, spares, extra = SETTINGS["colour"]
    out += u32(1) + b"".join(f32(x) for x in lab)
    for s, t in zip(strengths, spares):
        out += f32(s) + f32(t)
    out += u32(len(extra)) + b"".join(f32(x) for colour in extra for x in colour)
    return out


def stream(version, header_part, with_text=True):
    return u32(version) + u32(20) + (text_header() if with_text else b"") + header_part + samples() + settings()


def record_case(extra_record):
    part = i32(3) + i32(3) + i32(1) + i32(1) + i32(800) + extra_record + i32(16) + i32(0) + i32(1) + string("after")
    return stream(0xAE04, part)


def v1_profile(counts):
    """Three channel blocks; returns the bytes and the expected noise of the 512 grid samples."""
    decays = {0: [0.8, 0.4], 1: [0.5, 0.3, 0.2, 0.1, 0.05], 2: [0.6]}
    refs = {0: 100, 1: 0, 2: 511}
    out = b""
    expected = [[0.0] * 15 for _ in range(512)]

    def single(x):
        return struct.unpack("<f", struct.pack("<f", x))[0]

    for c in range(3):
        d = [single(x) for x in decays[c]]
        n = counts.get(c, len(d))
        cell = refs[c]
        centre = [((cell >> shift) & 7) * 0.125 + 0.0625 for shift in (6, 3, 0)]
        grid = [single(0.002 + 0.00003 * ((i * 37 + c * 11) % 512)) for i in range(512)]
        out += struct.pack("<I", 0x00CA149A) + struct.pack("<3f", *centre) + struct.pack("<i", n)
        out += b"".join(struct.pack("<f", x) for x in d[:max(n, 0)])
        out += struct.pack("<i", 2) + struct.pack("<4f", 1.0, 2.0, 3.0, 4.0)
        out += b"".join(struct.pack("<f", x) for x in grid)
        full = d + [single(d[-1] * 0.5)] * (5 - len(d))
        for i in range(512):
            # float32 division and product: exact in double, then rounded once.
            ratio = single(grid[i] / grid[cell])
            for level in range(5):
                expected[i][c * 5 + level] = single(ratio * full[level])
    return out + b"trailing bytes are ignored", expected


def main():
    out = sys.argv[1]
    files = {
        "ae04.qzp": stream(0xAE04, records(HEADER)),
        "ae03.qzp": stream(0xAE03, pairs(HEADER)),
        "ae02.qzp": stream(0xAE02, bare(HEADER), with_text=False),
        "ae05.qzp": stream(0xAE05, records(HEADER)),
        "ae01.qzp": stream(0xAE01, records(HEADER)),
        "records-none.qzp": stream(0xAE04, i32(0)),
        "records-id40-tag2.qzp": record_case(i32(40) + i32(2) + i32(1) + f32(123.0)),
        "records-id40-tag7.qzp": record_case(i32(40) + i32(7) + i32(1)),
    }
    v1, expected = v1_profile({})
    files["v1.qzp"] = v1
    files["v1-n0.qzp"] = v1_profile({0: 0})[0]
    files["v1-n6.qzp"] = v1_profile({0: 6})[0] + struct.pack("<4f", 0, 0, 0, 0)
    files["v1-expected.bin"] = b"".join(struct.pack("<f", x) for row in expected for x in row)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
