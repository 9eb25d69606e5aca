#!/usr/bin/env bash
# The print yardstick: bench/lumora_printbench prints four raw files as one 4-up Letter page at
# 300 dpi into a PDF through the program's print controller, page assets and notices (the GUI
# resource served on its thread in 20 ms slices, as the event loop serves it), then writes the
# same images, from fresh copies, through the batch controller as sRGB JPEGs fitted to the
# page's cells: the same develop and scaling without the drawing. The four are the corpus's
# Magic Lantern DNG twice and the 24-MP lossless DNG of the raw fixture script twice (as
# bench/develop.sh makes it; the corpus's CR2, CRW, KDC and lossy DNG are not supported yet).
#
# Prints each run's figures and the medians (3 runs unless PRINT_RUNS says otherwise) of the
# page's wall time, the batch's wall time, the page's longest run on the GUI thread (target below
# 16 ms, one frame) and the longest serving of the GUI resource (one event-loop slice). Builds
# the yardstick with 3 jobs; installs nothing.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/bench/BenchPeers.sh"
runs="${PRINT_RUNS:-3}"
cmake --build "$build" --target lumora_printbench -- -j3 >/dev/null
program="$build/bench/lumora_printbench"
dng="$(bench_lossless_dng)"
ml="$images/raw/MagicLantern_Canon550D_colorchart.dng"
for f in "$ml" "$dng"; do
  [ -r "$f" ] || { echo "print.sh: $f is missing (set LUMORA_TEST_IMAGES)" >&2; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/input"
cp "$ml" "$scratch/input/1_ml.dng"
cp "$dng" "$scratch/input/2_lossless.dng"
cp "$ml" "$scratch/input/3_ml.dng"
cp "$dng" "$scratch/input/4_lossless.dng"

: >"$scratch/figures"
for ((r = 1; r <= runs; ++r)); do
  out="$("$program" "$scratch/out$r" "$scratch"/input/*.dng 2>/dev/null)"
  echo "run $r:"
  echo "$out" | sed 's/^/  /'
  page="$(echo "$out" | sed -n 's/^page wall \([0-9.]*\) s.*/\1/p')"
  slice="$(echo "$out" | sed -n 's/.*longest page run \([0-9.]*\) ms.*/\1/p')"
  serving="$(echo "$out" | sed -n 's/.*longest GUI serving \([0-9.]*\) ms.*/\1/p')"
  batch="$(echo "$out" | sed -n 's/^batch wall \([0-9.]*\) s.*/\1/p')"
  echo "$page $batch $slice $serving" >>"$scratch/figures"
  rm -rf "$scratch/out$r"
done
col() { awk -v c="$1" '{ print $c }' "$scratch/figures" | median; }
echo "median of $runs: page $(col 1) s, batch $(col 2) s, longest page run $(col 3) ms, longest GUI serving $(col 4) ms"
