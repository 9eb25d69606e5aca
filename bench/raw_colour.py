#!/usr/bin/python3
"""Colour of a develop beside dcraw's matrix render of the same raw file.

    raw_colour.py OURS.jpg DCRAW.tiff DX DY

OURS.jpg is the program's develop (sRGB, its tone curve applied); DCRAW.tiff is
`dcraw -w -W -4 -T` of the same file: linear 16-bit sRGB through the camera's matrix, at the
camera's white balance, without brightening. (DX, DY) is where our picture's corner lies in
dcraw's (the two crop the sensor's border differently).

The two differ in tone by design (our tone curve and exposure bias), so ours is first brought to
dcraw's tone: one monotone curve, fitted over the picture's three channels together (medians of
our linear values in 128 bins of dcraw's) and applied to each channel, as a tone curve acts.
Then both are averaged over blocks of a 24 x 16 grid; blocks that are not flat (an edge
runs through them), clipped or near black are left out. The figures are the median and maximum
CIEDE2000 of the blocks' Lab colours (D65), as "median max blocks".
"""
import sys

import numpy as np
import tifffile
from imageio import imread
from skimage.color import deltaE_ciede2000, rgb2lab


def srgb_to_linear(v):
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def luminance(rgb):
    return rgb @ np.array([0.2126, 0.7152, 0.0722])


def main():
    ours_path, dcraw_path, dx, dy = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    ours = srgb_to_linear(imread(ours_path).astype(np.float64)[..., :3] / 255.0)
    theirs = tifffile.imread(dcraw_path).astype(np.float64)[..., :3] / 65535.0
    h = min(ours.shape[0], theirs.shape[0] - dy)
    w = min(ours.shape[1], theirs.shape[1] - dx)
    ours = ours[:h, :w]
    theirs = theirs[dy:dy + h, dx:dx + w]

    y_theirs = luminance(theirs)
    valid = (y_theirs > 0.002) & (theirs.max(axis=2) < 0.98) & (ours.max(axis=2) < 0.98)
    # A tone curve acts on each channel alike: one curve, fitted over all three channels' pairs.
    a, b = ours[valid].ravel(), theirs[valid].ravel()
    edges = np.quantile(b, np.linspace(0, 1, 129))
    centres, targets = [], []
    for lo, hi in zip(edges[:-1], edges[1:]):
        sel = (b >= lo) & (b <= hi)
        if sel.sum() > 50:
            centres.append(np.median(a[sel]))
            targets.append(np.median(b[sel]))
    centres = np.maximum.accumulate(np.array(centres))
    targets = np.maximum.accumulate(np.array(targets))
    ours = np.interp(ours, centres, targets)

    rows, cols = 16, 24
    bh, bw = h // rows, w // cols
    lab_ours, lab_theirs = [], []
    for r in range(rows):
        for c in range(cols):
            # The inner half of the block: patch edges and borders stay out.
            sl = (slice(r * bh + bh // 4, (r + 1) * bh - bh // 4), slice(c * bw + bw // 4, (c + 1) * bw - bw // 4))
            a, b, v = ours[sl], theirs[sl], valid[sl]
            if v.mean() < 0.95:
                continue
            yb = luminance(b)
            if yb.std() > 0.08 * yb.mean() + 0.002:
                continue
            lab_ours.append(a.reshape(-1, 3).mean(axis=0))
            lab_theirs.append(b.reshape(-1, 3).mean(axis=0))
    if not lab_ours:
        print("no flat blocks")
        return 1

    def to_lab(linear):
        rgb = np.clip(np.array(linear), 0, 1)
        encoded = np.where(rgb <= 0.0031308, rgb * 12.92, 1.055 * rgb ** (1 / 2.4) - 0.055)
        return rgb2lab(encoded[None, :, :])[0]

    de = deltaE_ciede2000(to_lab(lab_ours), to_lab(lab_theirs))
    print(f"{np.median(de):.2f} {de.max():.2f} {len(de)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
