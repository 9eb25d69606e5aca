#!/usr/bin/env bash
# The region memory yardstick: bench/lumora_develop developing a picture with one region record of
# bench/region_records.py in a layer of its own, under /usr/bin/time -v, beside the same develop
# without the region (the floor: the picture's own cost) and, for the brush, beside a plain NumPy
# model of the same mask over the picture (bench/brush_mask_model.py, the peer):
#   - a triangle 12,000 px across over a 512-px picture,
#   - a triangle with corners at the coordinate limit over the same picture,
#   - 100 strokes over the corpus's 24-MP camera JPEG (6000 x 4000).
# The 512-px picture is the camera JPEG scaled down by ImageMagick, kept in the build tree's
# bench folder with the records. The table gives each run's peak resident memory, its wall time
# and whether it ended well; the machine's load average is printed before and after.
#
#   LUMORA_BUILD_DIR=... bench/region_memory.sh
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMORA_BUILD_DIR:-$top/build}"
images="${LUMORA_TEST_IMAGES:-$top/../shared/testimages}"
[ -d "$images" ] || images="$top/../../shared/testimages"
lumora="$build/bench/lumora_develop"
jpeg="$images/jpeg/camera/Sony_A6400_DSC00007.JPG"
for f in "$lumora" "$jpeg" /usr/bin/time; do
  [ -e "$f" ] || { echo "region_memory.sh: $f is missing (build lumora_develop; set LUMORA_TEST_IMAGES)" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "region_memory.sh: ImageMagick's convert is missing" >&2; exit 1; }

keep="$build/bench/regions"
mkdir -p "$keep"
small="$keep/picture512.jpg"
[ -f "$small" ] || convert "$jpeg" -resize '512x512!' -quality 92 "$small"
/usr/bin/python3 "$top/bench/region_records.py" "$keep" >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One run; prints "peak_MB wall_s status". $@ the command.
measure() {
  local status=0
  HOME="$scratch/home" /usr/bin/time -v -o "$scratch/time.txt" "$@" >"$scratch/log.txt" 2>&1 || status=$?
  rm -rf "$scratch/home"
  awk -F': ' -v status="$status" '
    /Elapsed \(wall clock\) time/ { n = split($2, p, ":"); wall = 0; for (i = 1; i <= n; ++i) wall = wall * 60 + p[i] }
    /Maximum resident set size/ { rss = $2 }
    END { printf "%.1f %.2f %s\n", rss / 1024, wall, status == 0 ? "ok" : "failed" }' "$scratch/time.txt"
  if [ "$status" -ne 0 ]; then
    tail -n 3 "$scratch/log.txt" | sed 's/^/    /' >&2
  fi
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %10s %8s  %s\n' "run" "peak MB" "wall s" "result"
row() { printf '%-44s %10s %8s  %s\n' "$1" $2; }
row "512-px picture, no region (floor)" "$(measure "$lumora" "$small" "$scratch/out.jpg")"
row "512-px picture, triangle 12,000 px across" "$(measure "$lumora" "$small" "$scratch/out.jpg" "$keep/polygon_12000.xmp")"
row "512-px picture, triangle at the limits" "$(measure "$lumora" "$small" "$scratch/out.jpg" "$keep/polygon_limits.xmp")"
row "24-MP JPEG, no region (floor)" "$(measure "$lumora" "$jpeg" "$scratch/out.jpg")"
row "24-MP JPEG, 100 brush strokes" "$(measure "$lumora" "$jpeg" "$scratch/out.jpg" "$keep/brush_100.xmp")"
row "NumPy model of the 100 strokes' mask (peer)" "$(measure /usr/bin/python3 "$top/bench/brush_mask_model.py" "$keep/brush_100.xmp" 6000 4000)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
