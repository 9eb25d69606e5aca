#!/usr/bin/python3
"""Colour of pictures of the corpus DNG's colour chart beside dcraw's matrix render of it.

    chart_colour.py [--fit-block=N] DCRAW.tiff NAME=PICTURE [NAME=PICTURE ...]

DCRAW.tiff is `dcraw -w -W -4 -T` of the DNG: linear 16-bit sRGB through the camera's matrix,
at the camera's white balance, without brightening. Each PICTURE is a JPEG or TIFF of the same
frame (1734 x 1156) or of the frame halved any number of times (a preview, a thumbnail), in the
colour space of the ICC profile it embeds (sRGB without one). A picture is taken to linear sRGB
through its profile's matrix and curves (read here from the file's profile, adapted from the
profile connection space's D50 to sRGB's D65 with the Bradford transform, as Little CMS's sRGB
profile is made), and dcraw's render is averaged over blocks of the same size.

The two differ in tone by design (the developer's tone curve and exposure), so each picture is
first brought to dcraw's tone: one monotone curve, fitted over the picture's three channels
together (the means of its linear values in 128 bins of dcraw's) and applied to each channel, as
a tone curve acts. bench/raw_colour.py fits medians, which on 8-bit pictures jump from one code
to the next: a change of 0.0002 in the decoding moved its median difference from 0.4 to 0.6. The
curve is fitted on the means of blocks 8 pixels a side at full size (fewer at a smaller picture's
level, each block whole inside the picture's valid pixels), not on single pixels: the develop and
dcraw's render carry the same sensor noise (their pixels' deviations in a patch correlate by 0.8
on the corpus DNG), so a bin of dcraw's noisy values gathers the picture's pixels that share that
noise, and the curve follows however much of dcraw's noise a picture keeps. A JPEG replaces part
of it by its own quantisation error (0.6), which moved the develop JPEG's median from 0.40 with
the 16-bit develop's own curve to 0.52 with one fitted to it, although its patches lie 0.07 from
the 16-bit develop's. A block's mean holds an eighth of the noise. --fit-block=N fits on blocks
N pixels a side at full size instead (1: single pixels, as the figures before were made). The figures
are the median and the largest CIEDE2000 over the chart's 24 patches (boxes 40 pixels a side
inside each patch at full size, the ones tests/output/ChartPatches.h names), in Lab of D65:
"NAME median max", then the 24 differences.
"""
import struct
import sys

import numpy as np
import tifffile
from PIL import Image
from skimage.color import deltaE_ciede2000, rgb2lab

FULL_WIDTH, FULL_HEIGHT = 1734, 1156
# The classic chart's 24 patches by rows, at full size (x, y of each box's centre).
PATCHES = [(710 + 109 * column, 620 + 101 * row + (9 if row == 3 else 0)) for row in range(4) for column in range(6)]

BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])
D50 = np.array([0.9642, 1.0, 0.8249])
D65 = np.array([0.95047, 1.0, 1.08883])
# sRGB's linear values to XYZ (D65), IEC 61966-2-1.
SRGB_TO_XYZ = np.array([[0.4124, 0.3576, 0.1805], [0.2126, 0.7152, 0.0722], [0.0193, 0.1192, 0.9505]])


def srgb_decode(v):
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def srgb_encode(v):
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * np.maximum(v, 0) ** (1 / 2.4) - 0.055)


def s15(data, offset):
    return struct.unpack(">i", data[offset:offset + 4])[0] / 65536.0


class MatrixProfile:
    """An ICC matrix/TRC RGB profile: colorants and the three tone curves."""

    def __init__(self, data):
        count = struct.unpack(">I", data[128:132])[0]
        tags = {}
        for k in range(count):
            signature, offset, size = struct.unpack(">4sII", data[132 + 12 * k:144 + 12 * k])
            tags[signature.decode("latin1")] = data[offset:offset + size]
        self.matrix = np.array([[s15(tags[n], 8 + 4 * i) for n in ("rXYZ", "gXYZ", "bXYZ")] for i in range(3)])
        self.curves = [self.curve(tags[n]) for n in ("rTRC", "gTRC", "bTRC")]

    @staticmethod
    def curve(tag):
        kind = tag[:4]
        if kind == b"curv":
            n = struct.unpack(">I", tag[8:12])[0]
            if n == 0:
                return lambda v: v
            if n == 1:
                gamma = struct.unpack(">H", tag[12:14])[0] / 256.0
                return lambda v: np.maximum(v, 0) ** gamma
            table = np.array(struct.unpack(">%dH" % n, tag[12:12 + 2 * n])) / 65535.0
            return lambda v: np.interp(v, np.linspace(0, 1, n), table)
        if kind == b"para":
            function = struct.unpack(">H", tag[8:10])[0]
            p = [s15(tag, 12 + 4 * i) for i in range({0: 1, 1: 3, 2: 4, 3: 5, 4: 7}[function])]
            g, a, b, c, d, e, f = (p + [0.0] * 7)[:7]
            if function == 0:
                return lambda v: np.maximum(v, 0) ** g
            if function in (1, 2):
                # Below -b / a the curve is 0 (type 1) or c (type 2); c is 0 for type 1.
                return lambda v: np.where(v >= -b / a, np.maximum(a * v + b, 0) ** g + c, c)
            if function == 3:
                return lambda v: np.where(v >= d, np.maximum(a * v + b, 0) ** g, c * v)
            return lambda v: np.where(v >= d, np.maximum(a * v + b, 0) ** g + e, c * v + f)
        raise ValueError("unsupported curve type %r" % kind)

    def to_linear_srgb(self, encoded):
        linear = np.stack([self.curves[c](encoded[..., c]) for c in range(3)], axis=-1)
        xyz50 = linear @ self.matrix.T
        adapt = np.linalg.inv(BRADFORD) @ np.diag((BRADFORD @ D65) / (BRADFORD @ D50)) @ BRADFORD
        return xyz50 @ (np.linalg.inv(SRGB_TO_XYZ) @ adapt).T


def read_picture(path):
    """Linear sRGB of the picture, through its embedded profile."""
    if path.lower().endswith((".tif", ".tiff")):
        with tifffile.TiffFile(path) as tif:
            page = tif.pages[0]
            pixels = page.asarray()[..., :3].astype(np.float64)
            pixels /= 65535.0 if page.bitspersample == 16 else 255.0
            tag = page.tags.get(34675)
            icc = bytes(tag.value) if tag is not None else None
    else:
        image = Image.open(path)
        icc = image.info.get("icc_profile")
        pixels = np.asarray(image.convert("RGB"), dtype=np.float64) / 255.0
    if not icc:
        return srgb_decode(pixels)
    return MatrixProfile(icc).to_linear_srgb(pixels)


def luminance(rgb):
    return rgb @ np.array([0.2126, 0.7152, 0.0722])


def binned(picture, mip):
    """The picture at 1 / 2^mip of its size, each pixel the mean of its block."""
    f = 1 << mip
    h, w = picture.shape[0] // f, picture.shape[1] // f
    return picture[:h * f, :w * f].reshape(h, f, w, f, 3).mean(axis=(1, 3))


# The side, in full-size pixels, of the blocks the tone curve is fitted on.
FIT_BLOCK = 8


def tone_normalised(ours, theirs, mip, fit_block=FIT_BLOCK):
    valid = (luminance(theirs) > 0.002) & (theirs.max(axis=2) < 0.98) & (ours.max(axis=2) < 0.98)
    block = max(fit_block >> mip, 1)
    h, w = valid.shape[0] // block, valid.shape[1] // block
    whole = valid[:h * block, :w * block].reshape(h, block, w, block).all(axis=(1, 3))
    level = block.bit_length() - 1
    a, b = binned(ours, level)[whole].ravel(), binned(theirs, level)[whole].ravel()
    edges = np.quantile(b, np.linspace(0, 1, 129))
    centres, targets = [], []
    for lo, hi in zip(edges[:-1], edges[1:]):
        sel = (b >= lo) & (b <= hi)
        if sel.sum() > 50:
            centres.append(a[sel].mean())
            targets.append(b[sel].mean())
    return np.interp(ours, np.maximum.accumulate(np.array(centres)), np.maximum.accumulate(np.array(targets)))


def patch_means(picture, mip):
    half = max(2, 20 >> mip)
    means = []
    for x, y in PATCHES:
        x, y = x >> mip, y >> mip
        means.append(picture[y - half:y + half, x - half:x + half].reshape(-1, 3).mean(axis=0))
    return np.array(means)


def lab(linear):
    return rgb2lab(srgb_encode(np.clip(linear, 0, 1))[None])[0]


def main():
    arguments = sys.argv[1:]
    fit_block = FIT_BLOCK
    if arguments and arguments[0].startswith("--fit-block="):
        value = arguments.pop(0).partition("=")[2]
        if not value.isdigit() or int(value) < 1 or int(value) & (int(value) - 1):
            print("chart_colour.py: --fit-block takes a power of two", file=sys.stderr)
            return 2
        fit_block = int(value)
    if len(arguments) < 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    reference = tifffile.imread(arguments[0]).astype(np.float64)[..., :3] / 65535.0
    if reference.shape[:2] != (FULL_HEIGHT, FULL_WIDTH):
        print("chart_colour.py: dcraw's render is %dx%d, not the DNG's frame" % reference.shape[1::-1], file=sys.stderr)
        return 1
    status = 0
    for argument in arguments[1:]:
        name, _, path = argument.partition("=")
        picture = read_picture(path)
        mip = 0
        while (FULL_WIDTH >> mip) > picture.shape[1] and mip < 4:
            mip += 1
        if picture.shape[:2] != (FULL_HEIGHT >> mip, FULL_WIDTH >> mip):
            print("%s: %dx%d is no halving of the DNG's frame" % (name, picture.shape[1], picture.shape[0]), file=sys.stderr)
            status = 1
            continue
        theirs = binned(reference, mip)
        ours = tone_normalised(picture, theirs, mip, fit_block)
        de = deltaE_ciede2000(lab(patch_means(ours, mip)), lab(patch_means(theirs, mip)))
        print("%s %.2f %.2f %s" % (name, np.median(de), de.max(), " ".join("%.1f" % d for d in de)))
    return status


if __name__ == "__main__":
    sys.exit(main())
