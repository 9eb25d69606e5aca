#!/usr/bin/python3
"""The noise engine on real high-ISO pictures, with its automatic profile, beside G'MIC and
ImageMagick set to leave the same noise (dcraw, python3-numpy, python3-tifffile, python3-imageio,
gmic, imagemagick).

No clean reference exists, so the script measures:
- sigma: the noise left in flat windows, the median over 24 windows of 32 x 32 pixels that the
  noisy picture's low gradient picks, each window's standard deviation of G after a plane fit;
- on the chart (a ColorChecker photographed by the Olympus D-450, profiled as a chart): PSNR of
  those windows against their own means;
- edge width: the median 10-90 % rise, in pixels, across the 40 strongest isolated horizontal
  steps of the noisy picture (each between two flat runs of 6 pixels);
- MP/s per core: each tool on one thread on the same crop (the peers timed as whole runs,
  reading and writing their files; the engine's denoise alone).

Pictures: the Canon 30D CR2 (ISO 640) and 6D DNG (ISO 1000) rendered by `dcraw -w -4 -T`, the
Nikon S3100 JPEG (ISO 400) and the Olympus D-450 TIFF (ISO 320), each cropped to its middle
1024 x 768 at most (the crops, noisy and denoised, stay in --work for review).

  noise_real.py --engine build/bench/quietrix_denoise --images ../shared/testimages --work DIR
"""
import argparse
import os
import subprocess
import time

import imageio
import numpy as np
import tifffile

FULL = 65535.0
CONVERT = "/usr/bin/convert"
PICTURES = [
    ("Canon 30D CR2, ISO 640", "raw/Canon_EOS_30D_IMG_5952.CR2", "dcraw", False),
    ("Canon 6D DNG, ISO 1000", "raw/ACR_lossy_Canon_EOS_6D.dng", "dcraw", False),
    ("Nikon S3100 JPEG, ISO 400", "jpeg/camera/Nikon_CoolPix_S3100_DSCN0138.JPG", "8bit", False),
    ("Olympus D-450 TIFF, ISO 320 (chart)", "tiff/Olympus_D450Z_P3110005.TIF", "8bit", True),
]
WINDOW = 32


def load(args, path, how):
    full = os.path.join(args.images, path)
    if how == "dcraw":
        data = subprocess.run(["dcraw", "-w", "-4", "-T", "-c", full], check=True, capture_output=True).stdout
        out = os.path.join(args.work, "rendered.tiff")
        with open(out, "wb") as f:
            f.write(data)
        image = tifffile.imread(out).astype(np.uint16)
    else:
        image = (imageio.imread(full)[..., :3].astype(np.uint32) * 257).astype(np.uint16)
    h, w = image.shape[:2]
    ch, cw = min(h, 768), min(w, 1024)
    top, left = (h - ch) // 2, (w - cw) // 2
    return np.ascontiguousarray(image[top:top + ch, left:left + cw, :3])


def flat_windows(image, count=24):
    """The windows of least gradient energy in G, apart from each other."""
    g = image[..., 1].astype(float)
    energy = np.abs(np.diff(g, axis=0))[:, :-1] + np.abs(np.diff(g, axis=1))[:-1, :]
    h, w = energy.shape
    scores = []
    for y in range(0, h - WINDOW, WINDOW // 2):
        for x in range(0, w - WINDOW, WINDOW // 2):
            block = g[y:y + WINDOW, x:x + WINDOW]
            # Neither clipped nor black.
            if block.max() >= FULL - 1 or block.mean() < 0.02 * FULL:
                continue
            scores.append((energy[y:y + WINDOW, x:x + WINDOW].mean(), y, x))
    scores.sort()
    chosen = []
    for _, y, x in scores:
        if all(abs(y - cy) >= WINDOW or abs(x - cx) >= WINDOW for cy, cx in chosen):
            chosen.append((y, x))
        if len(chosen) == count:
            break
    return chosen


def plane_residual(block):
    h, w = block.shape
    yy, xx = np.mgrid[0:h, 0:w]
    a = np.column_stack([np.ones(h * w), yy.ravel(), xx.ravel()])
    coef, *_ = np.linalg.lstsq(a, block.ravel(), rcond=None)
    return block.ravel() - a @ coef


def sigma(image, windows):
    return float(np.median([plane_residual(image[y:y + WINDOW, x:x + WINDOW, 1].astype(float)).std()
                            for y, x in windows]) / FULL)


def window_psnr(image, windows):
    errors = []
    for y, x in windows:
        block = image[y:y + WINDOW, x:x + WINDOW].astype(float)
        errors.append(((block - block.mean(axis=(0, 1))) ** 2).ravel())
    mse = np.concatenate(errors).mean()
    return 10 * np.log10(FULL * FULL / mse)


def find_edges(image, count=40):
    """Strong isolated horizontal steps of G: (row, column of the step)."""
    g = image[..., 1].astype(float)
    left = np.stack([g[:, i:g.shape[1] - 12 + i] for i in range(6)]).mean(axis=0)
    right = np.stack([g[:, 6 + i:g.shape[1] - 6 + i] for i in range(6)]).mean(axis=0)
    step = np.abs(right - left)
    found = []
    for idx in np.argsort(step, axis=None)[::-1]:
        y, x = np.unravel_index(idx, step.shape)
        if all(abs(y - fy) > 4 or abs(x - fx) > 12 for fy, fx in found):
            found.append((y, x + 6))
        if len(found) == count:
            break
    return found


def edge_width(image, edges):
    widths = []
    for y, x in edges:
        profile = image[y, x - 8:x + 8, 1].astype(float)
        low, high = profile[:4].mean(), profile[-4:].mean()
        if abs(high - low) < 1:
            continue
        t = (profile - low) / (high - low)
        t = np.maximum.accumulate(t)  # rising, monotone for the crossing search
        ten, ninety = np.interp(0.1, t, np.arange(16)), np.interp(0.9, t, np.arange(16))
        widths.append(ninety - ten)
    return float(np.median(widths))


def run_engine(args, src, dst, chart):
    command = [args.engine, "--auto" if chart else "--auto-photo", src, "--threads", "0", src, dst]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    # The denoise alone, as the engine times it (the profile build is timed on its own line).
    words = out.splitlines()[-1].split()
    return float(words[words.index("seconds") + 1]), out


def gmic(src, dst, strength):
    env = dict(os.environ, OMP_NUM_THREADS="1")
    start = time.perf_counter()
    subprocess.run(["gmic", "-v", "-1", src, "denoise", "3,%g,5,6,1,1" % strength, "-o", dst + ",ushort"],
                   check=True, env=env)
    return time.perf_counter() - start


def magick(src, dst, strength):
    start = time.perf_counter()
    subprocess.run([CONVERT, "-limit", "thread", "1", src, "-wavelet-denoise", "%g%%" % strength, dst], check=True)
    return time.perf_counter() - start


def matched(run, src, base, target, windows, grid):
    """The setting of grid whose result's sigma is nearest target (searched by halving)."""
    best = None
    for strength in grid:
        dst = "%s-%g.tif" % (base, strength)
        seconds = run(src, dst, strength)
        result = tifffile.imread(dst)[..., :3]
        s = sigma(result, windows)
        if best is None or abs(s - target) < abs(best[1] - target):
            best = (strength, s, seconds, result, dst)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--images", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    print("| picture | sigma noisy | tool (setting) | sigma after | edge width noisy / after (px) | window PSNR "
          "noisy / after (dB) | MP/s per core |")
    print("|---|---|---|---|---|---|---|")
    for name, path, how, chart in PICTURES:
        image = load(args, path, how)
        tag = name.split(",")[0].replace(" ", "_")
        src = os.path.join(args.work, tag + "-noisy.tif")
        tifffile.imwrite(src, image, photometric="rgb")
        windows = flat_windows(image)
        edges = find_edges(image)
        s0, e0, p0 = sigma(image, windows), edge_width(image, edges), window_psnr(image, windows)
        megapixels = image.shape[0] * image.shape[1] / 1e6
        dst = os.path.join(args.work, tag + "-engine.tif")
        seconds, _ = run_engine(args, src, dst, chart)
        engine = tifffile.imread(dst)[..., :3]
        target = sigma(engine, windows)
        rows = [("engine, automatic profile", target, engine, seconds)]
        for label, run, grid in (("G'MIC denoise 3,s,5,6,1,1", gmic, [s0 * FULL * k for k in (0.5, 1, 1.5, 2, 3, 4)]),
                                 ("ImageMagick -wavelet-denoise s%", magick, [s0 * 100 * k for k in (0.5, 1, 2, 3, 4, 6)])):
            strength, s, secs, result, _ = matched(run, src, os.path.join(args.work, tag + "-" + run.__name__), target,
                                                  windows, grid)
            rows.append(("%s, s=%.4g" % (label, strength), s, result, secs))
        for label, s, result, secs in rows:
            print("| %s | %.4f | %s | %.4f | %.2f / %.2f | %.2f / %.2f | %.2f |" % (
                name, s0, label, s, e0, edge_width(result, edges), p0, window_psnr(result, windows), megapixels / secs))


if __name__ == "__main__":
    main()
