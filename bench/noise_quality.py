#!/usr/bin/python3
"""Scores the noise engine beside G'MIC and ImageMagick (python3-skimage, python3-tifffile,
gmic, imagemagick).

Clean images: 16-bit renditions of two ISO 100 corpus JPEGs scaled down 4x (area mean), and a
chart of the engine's 72 palette colours. Gaussian noise of sigma 1, 2 and 4 % of full scale is
added per channel. The engine (quietrix_denoise, default settings) profiles flat patches of the
noisy chart, and again with the profile its automatic profiler builds from that chart; the peers' parameters scale with sigma by factors picked once, on a small grid, by
PSNR on the Nikon picture at 2 %. Prints one table of PSNR and SSIM gains.

  noise_quality.py --engine build/bench/quietrix_denoise --images ../shared/testimages --work DIR
  noise_quality.py ... --speed    # 24-MP timings instead (engine and peers)
"""
import argparse
import os
import subprocess
import time

import imageio
import numpy as np
import tifffile
from skimage.metrics import peak_signal_noise_ratio, structural_similarity

FULL = 65535.0
PHOTOS = {"Sony A6400": "jpeg/camera/Sony_A6400_DSC00007.JPG", "Nikon D3100": "jpeg/camera/Nikon_D3100_DSC_0008.JPG"}
CONVERT = "/usr/bin/convert"


def palette_rgb():
    """The engine's 72 palette colours as RGB, by its recipe (rows of 12)."""
    base = [(1, 0, 0), (1, .5, 0), (1, 1, 0), (.7, 1, 0), (0, 1, 0), (0, 1, .7), (0, 1, 1), (0, .5, 1), (0, 0, 1),
            (1, 0, 1), (1, 0, .5), (.5, .5, .5)]
    recipe = [[("s", .3), ("s", .4), ("s", .1)], [("s", .7), ("t", .3), ("s", .5)], [("t", .3), ("s", .8), ("s", .9)],
              [("s", 1.1), ("s", 1.0), ("s", 1.2)], [("s", 1.5), ("s", 1.5), ("s", 1.6)],
              [("s", 1.7), ("s", 1.8), ("s", 1.9)]]
    rows = []
    for row in recipe:
        colours = []
        for col, c in enumerate(base):
            op, k = row[0 if col == 0 else 2 if col == 11 else 1]
            c = np.array(c, float)
            if op == "t":
                colours.append(np.float32(1 - k) * 0.5 + k * c)
            elif k <= 1:
                colours.append(k * c)
            else:
                t = np.float32(k - 1)
                colours.append(t + np.float32(1 - t) * c)
        rows.append(colours)
    return rows


def chart(patch=96):
    rows = palette_rgb()
    image = np.zeros((6 * patch, 12 * patch, 3))
    rects = []
    for r, colours in enumerate(rows):
        for c, rgb in enumerate(colours):
            image[r * patch:(r + 1) * patch, c * patch:(c + 1) * patch] = rgb
            # The flat middle of each patch, 64 pixels square, is measured.
            rects.append((c * patch + 16, r * patch + 16, c * patch + 80, r * patch + 80))
    return image, rects


def photo(path, factor=4):
    pixels = imageio.imread(path)[..., :3].astype(float) / 255.0
    h, w = (pixels.shape[0] // factor) * factor, (pixels.shape[1] // factor) * factor
    return pixels[:h, :w].reshape(h // factor, factor, w // factor, factor, 3).mean(axis=(1, 3))


def to16(image):
    return np.clip(np.round(image * FULL), 0, FULL).astype(np.uint16)


def noisy(clean16, sigma, seed):
    rng = np.random.default_rng(seed)
    return to16(clean16 / FULL + rng.normal(0.0, sigma, clean16.shape))


def save(path, image16):
    tifffile.imwrite(path, image16, photometric="rgb")
    return path


def scores(clean16, image16):
    return (peak_signal_noise_ratio(clean16, image16, data_range=FULL),
            structural_similarity(clean16, image16, data_range=FULL, channel_axis=-1))


def gmic(src, dst, sigma, k, threads=None):
    env = dict(os.environ)
    if threads:
        env["OMP_NUM_THREADS"] = str(threads)
    # Non-local means: spatial sigma 3, photometric sigma k x noise, patches 5, look-up 6.
    subprocess.run(["gmic", "-v", "-1", src, "denoise", "3,%g,5,6,1,1" % (k * sigma * FULL), "-o", dst + ",ushort"],
                   check=True, env=env)


def magick(src, dst, sigma, k, threads=None):
    limit = ["-limit", "thread", str(threads)] if threads else []
    subprocess.run([CONVERT] + limit + [src, "-wavelet-denoise", "%g%%" % (k * sigma * 100), dst], check=True)


def engine(args, chart_path, rects_path, pairs, extra=()):
    """The engine with the profile of the chart's patches, or (rects_path None) the profile its
    automatic profiler builds from the chart."""
    source = ["--patches", chart_path, rects_path] if rects_path else ["--auto", chart_path]
    command = [args.engine] + source + list(extra)
    for src, dst in pairs:
        command += [src, dst]
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def quality(args):
    clean_chart, rects = chart()
    rects_path = os.path.join(args.work, "rects.txt")
    with open(rects_path, "w") as f:
        f.writelines("%d %d %d %d\n" % r for r in rects)
    cleans = {name: to16(photo(os.path.join(args.images, path))) for name, path in PHOTOS.items()}
    cleans["palette chart"] = to16(clean_chart)

    # The peers' factors, picked once by PSNR on the Nikon picture at 2 %.
    calibration = cleans["Nikon D3100"]
    src = save(os.path.join(args.work, "calibration.tif"), noisy(calibration, 0.02, 1))
    picked = {}
    for name, run, grid in (("gmic", gmic, (0.5, 0.75, 1.0, 1.5)), ("magick", magick, (0.25, 0.5, 1.0, 2.0))):
        best = None
        for k in grid:
            dst = os.path.join(args.work, "cal-%s-%g.tif" % (name, k))
            run(src, dst, 0.02, k)
            psnr = scores(calibration, tifffile.imread(dst))[0]
            print("calibration %s k=%g PSNR %.2f" % (name, k, psnr))
            if best is None or psnr > best[0]:
                best = (psnr, k)
        picked[name] = best[1]
    print("picked: G'MIC denoise 3,%g*sigma,5,6,1,1; ImageMagick -wavelet-denoise %g*sigma" %
          (picked["gmic"], picked["magick"]))

    print("| image | sigma | noisy PSNR / SSIM | engine gain | engine gain, automatic profile | G'MIC gain |"
          " ImageMagick gain |")
    print("|---|---|---|---|---|---|---|")
    for sigma in (0.01, 0.02, 0.04):
        tag = "%g" % (sigma * 100)
        chart_path = save(os.path.join(args.work, "chart-%s.tif" % tag), noisy(cleans["palette chart"], sigma, 7))
        pairs, inputs = [], {}
        for i, (name, clean) in enumerate(cleans.items()):
            base = os.path.join(args.work, "%s-%s" % (name.replace(" ", "_"), tag))
            inputs[name] = save(base + "-noisy.tif", noisy(clean, sigma, 100 + i))
            pairs.append((inputs[name], base + "-engine.tif"))
        engine(args, chart_path, rects_path, pairs, ["--threads", "8"])
        engine(args, chart_path, None, [(src, dst.replace("-engine.tif", "-auto.tif")) for src, dst in pairs],
               ["--threads", "8"])
        for name, clean in cleans.items():
            base = os.path.join(args.work, "%s-%s" % (name.replace(" ", "_"), tag))
            gmic(inputs[name], base + "-gmic.tif", sigma, picked["gmic"])
            magick(inputs[name], base + "-magick.tif", sigma, picked["magick"])
            p0, s0 = scores(clean, tifffile.imread(inputs[name]))
            cells = []
            for which in ("engine", "auto", "gmic", "magick"):
                p, s = scores(clean, tifffile.imread(base + "-%s.tif" % which))
                cells.append("%+.2f dB / %+.3f" % (p - p0, s - s0))
            print("| %s | %s %% | %.2f / %.3f | %s |" % (name, tag, p0, s0, " | ".join(cells)))


def timed(command_runner):
    start = time.perf_counter()
    command_runner()
    return time.perf_counter() - start


def speed(args):
    clean_chart, rects = chart()
    rects_path = os.path.join(args.work, "rects.txt")
    with open(rects_path, "w") as f:
        f.writelines("%d %d %d %d\n" % r for r in rects)
    chart_path = save(os.path.join(args.work, "speed-chart.tif"), noisy(to16(clean_chart), 0.02, 7))
    full = to16(photo(os.path.join(args.images, PHOTOS["Sony A6400"]), 1))
    big = save(os.path.join(args.work, "speed-24mp.tif"), noisy(full, 0.02, 3))
    out = os.path.join(args.work, "speed-out.tif")
    print("| threads | path | turbo | levels | MP/s | MP/s per core | peak memory before / after (MB) |")
    print("|---|---|---|---|---|---|---|")
    runs = [(0, "sse", True, 4), (0, "sse", False, 4), (0, "sse", True, 5), (0, "sse", False, 5),
            (0, "scalar", True, 4), (0, "scalar", False, 4), (0, "scalar", True, 5), (0, "scalar", False, 5),
            (args.threads, "sse", True, 4), (args.threads, "sse", False, 5), (args.threads, "scalar", True, 4)]
    for threads, path, turbo, levels in runs:
        extra = ["--threads", str(threads), "--levels", str(levels)]
        extra += [] if path == "sse" else ["--scalar"]
        extra += [] if turbo else ["--no-turbo"]
        line = engine(args, chart_path, rects_path, [(big, out)], extra).splitlines()[-1].split()
        rate = float(line[line.index("MP/s") + 1])
        before, after = int(line[-3]) / 1024, int(line[-1]) / 1024
        cores = max(threads, 1)
        print("| %d | %s | %s | %d | %.2f | %.2f | %.0f / %.0f |" % (cores, path, "on" if turbo else "off", levels,
                                                                    rate, rate / cores, before, after))
    # The peers on one thread, on the middle 6 MP of the same picture.
    crop = tifffile.imread(big)[1000:3000, 1500:4500]
    crop_path = save(os.path.join(args.work, "speed-6mp.tif"), crop)
    megapixels = crop.shape[0] * crop.shape[1] / 1e6
    for name, run, k in (("G'MIC denoise", gmic, args.gmic_k), ("ImageMagick -wavelet-denoise", magick, args.magick_k)):
        seconds = timed(lambda: run(crop_path, out, 0.02, k, threads=1))
        print("| 1 | %s (6 MP) | | | %.3f | %.3f | |" % (name, megapixels / seconds, megapixels / seconds))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--images", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--speed", action="store_true")
    parser.add_argument("--threads", type=int, default=os.cpu_count())
    parser.add_argument("--gmic-k", type=float, default=1.5)
    parser.add_argument("--magick-k", type=float, default=2.0)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    speed(args) if args.speed else quality(args)


if __name__ == "__main__":
    main()
