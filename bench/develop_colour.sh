#!/usr/bin/env bash
# The colour yardstick: the corpus DNG's colour chart (a ColorChecker Passport under warm light)
# as the program shows and stores it, beside darktable-cli's develop, both against dcraw's matrix
# render of the same raw data (`dcraw -w -W -4 -T`: linear sRGB through the DNG's colour matrix
# at the camera's white balance), in one run:
#   - lumora's develop (the JPEG lumora_develop writes), the same 8-bit tiles as an 8-bit TIFF
#     and the same develop at 16 bits: the JPEG's coding and the 8-bit encoding apart,
#   - the thumbnail the version's writer stores in the catalog and the preview file it keeps, and
#     the preview's develop at 16 bits before the writer codes it,
#   - darktable-cli's default develop (JPEG quality 90, as bench/develop.sh runs it) and its
#     16-bit TIFF.
# bench/chart_colour.py takes each picture through its embedded profile to linear sRGB, brings it
# to dcraw's tone with one monotone curve for the three channels (fitted on blocks 8 pixels a
# side, in which the sensor noise the two share averages out) and gives the median and largest
# CIEDE2000 over the classic chart's 24 patches (then the 24 differences).
# The pictures stay in the output folder's colour folder (BENCH_OUT), to be viewed.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/bench/BenchPeers.sh"
bench_prepare lumora_outputs
for tool in dcraw darktable-cli; do
  command -v "$tool" >/dev/null || { echo "develop_colour.sh: $tool is needed" >&2; exit 1; }
done
/usr/bin/python3 -c 'import numpy, tifffile, PIL, skimage' 2>/dev/null ||
  { echo "develop_colour.sh: bench/chart_colour.py needs python3 with NumPy, tifffile, Pillow and scikit-image" >&2; exit 1; }

dng="$images/raw/MagicLantern_Canon550D_colorchart.dng"
[ -r "$dng" ] || { echo "develop_colour.sh: $dng is missing (set LUMORA_TEST_IMAGES)" >&2; exit 1; }
keep="$bench_out/colour"
rm -rf "$keep"
mkdir -p "$keep"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

dcraw -w -W -4 -T -c "$dng" >"$keep/dcraw.tiff"
# The program's start makes its catalog in the home it finds: a fresh one.
mkdir -p "$scratch/home"
HOME="$scratch/home" "$build/bench/lumora_outputs" "$dng" "$keep" >"$scratch/lumora.log" 2>&1 ||
  { tail -n 5 "$scratch/lumora.log" >&2; exit 1; }
# darktable reads a copy (no sidecar beside the corpus file) with fresh configuration.
cp "$dng" "$scratch/chart.dng"
for output in darktable.jpg darktable16.tif; do
  rm -rf "$scratch/dt"
  mkdir -p "$scratch/dt/config" "$scratch/dt/cache"
  darktable-cli "$scratch/chart.dng" "$keep/$output" --core --configdir "$scratch/dt/config" \
    --cachedir "$scratch/dt/cache" --conf write_sidecar_files=never --conf plugins/imageio/format/jpeg/quality=90 \
    --conf plugins/imageio/format/tiff/bpp=16 >"$scratch/darktable.log" 2>&1 ||
    { tail -n 5 "$scratch/darktable.log" >&2; exit 1; }
done

echo "Colour of the corpus DNG's chart against dcraw's matrix render, tone-normalised:"
echo "CIEDE2000 median and largest over the 24 patches, then each patch"
/usr/bin/python3 "$top/bench/chart_colour.py" "$keep/dcraw.tiff" \
  "lumora-develop=$keep/develop.jpg" "lumora-develop-8-bit=$keep/develop8.tif" \
  "lumora-develop-16-bit=$keep/develop16.tif" "lumora-thumbnail=$keep/thumbnail.jpg" \
  "lumora-preview=$keep/preview.jpg" "lumora-preview-16-bit=$keep/preview16.tif" \
  "darktable=$keep/darktable.jpg" "darktable-16-bit=$keep/darktable16.tif" |
  awk '{ printf "%-22s %6s %6s   ", $1, $2, $3; for (i = 4; i <= NF; ++i) printf " %s", $i; printf "\n" }'
