#!/usr/bin/env bash
# The develop yardstick: bench/lumora_develop beside darktable-cli, rawtherapee-cli and (for the
# rendered files) vips, each developing a file with its default processing into a full-size JPEG
# of quality 90, on
#   - the corpus's 24-MP camera JPEG (Sony ILCE-6400, 6000 x 4000),
#   - the corpus's Magic Lantern DNG (2.2 MP) and its Canon EOS 30D CR2 (8.2 MP, lossless JPEG
#     slices),
#   - a 24-MP lossless-JPEG DNG (6000 x 4000, 14 bits, 256-pixel tiles) written by the raw
#     fixture script tests/fixtures/ljpeg_encoder.py, kept in the bench's output folder (BENCH_OUT),
#   - a 100-MP 8-bit RGB TIFF (12240 x 8160, strips, uncompressed), the camera JPEG enlarged by
#     vips, kept there too.
# vips runs "sharpen" into the JPEG (its nearest to a default develop of a rendered file);
# darktable and RawTherapee skip the 100-MP TIFF, which takes each of them many seconds.
# The floor of a rendered file is decoding and encoding it with nothing in between: djpeg | cjpeg
# for the JPEG, vips copy for the TIFF; every program's wall time is also given over it.
# Every run starts from fresh configuration and cache folders and runs under /usr/bin/time -v.
# The table gives, per program and file, the median of the runs (3 unless DEVELOP_RUNS says
# otherwise) of each figure on its own: wall time, CPU time (user + system) and peak resident
# memory. The JPEGs of the last run stay in the output folder's develop folder, to be viewed.
# The machine's load average is printed before and after: the machine may be shared.
#
# The peers are only needed here, so they are installed on demand (not by scripts/deps.sh).
# Their JPEG settings: darktable 4.2 subsamples chroma 2 x 2 at quality 90 and has no option for
# it; rawtherapee-cli is given 4:4:4 (-js3), which is what lumora_develop writes at quality 90, as
# vips does by itself at quality 90 and cjpeg with -sample 1x1.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/bench/BenchPeers.sh"
runs="${DEVELOP_RUNS:-3}"
# vips is a peer for the rendered files, and djpeg/cjpeg their floor.
BENCH_EXTRA_PACKAGES=(libvips-tools libjpeg-turbo-progs)
bench_prepare lumora_develop
lumora="$build/bench/lumora_develop"

jpeg="$images/jpeg/camera/Sony_A6400_DSC00007.JPG"
raw="$images/raw/MagicLantern_Canon550D_colorchart.dng"
cr2="$images/raw/Canon_EOS_30D_IMG_5952.CR2"
for f in "$jpeg" "$raw" "$cr2"; do
  [ -r "$f" ] || { echo "develop.sh: $f is missing (set LUMORA_TEST_IMAGES)" >&2; exit 1; }
done
dng="$(bench_lossless_dng)"

tiff="$bench_out/rgb100.tif"
if [ ! -f "$tiff" ]; then
  echo "Writing the 100-MP TIFF $tiff ..."
  # Twice and a little: 12240 x 8160. Strips, no compression, no orientation to turn.
  vips resize "$jpeg" "$tiff.part.tif[compression=none,strip]" 2.04
  mv "$tiff.part.tif" "$tiff"
fi

keep="$bench_out/develop"
mkdir -p "$keep"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One run of a program on a file; prints "wall cpu rss_kb" from GNU time's report, or "failed".
# $1 program, $2 input, $3 output JPEG.
run_once() {
  local program="$1" input="$2" output="$3"
  local home="$scratch/home" report="$scratch/time.txt" log="$scratch/log.txt"
  rm -rf "$home" "$output"
  mkdir -p "$home/config" "$home/cache"
  local status=0
  case "$program" in
    lumora)
      /usr/bin/time -v -o "$report" "$lumora" "$input" "$output" >"$log" 2>&1 || status=$?
      ;;
    darktable)
      # No sidecar beside the input: the next run would read it.
      /usr/bin/time -v -o "$report" darktable-cli "$input" "$output" --core \
        --configdir "$home/config" --cachedir "$home/cache" \
        --conf plugins/imageio/format/jpeg/quality=90 --conf write_sidecar_files=never >"$log" 2>&1 || status=$?
      ;;
    rawtherapee)
      XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        /usr/bin/time -v -o "$report" rawtherapee-cli -d -j90 -js3 -Y -o "$output" -c "$input" >"$log" 2>&1 || status=$?
      ;;
    vips)
      HOME="$home" /usr/bin/time -v -o "$report" vips sharpen "$input" "$output[Q=90]" >"$log" 2>&1 || status=$?
      ;;
    floor)
      case "$input" in
        *.JPG | *.jpg)
          /usr/bin/time -v -o "$report" bash -c 'djpeg "$1" | cjpeg -quality 90 -sample 1x1 >"$2"' floor "$input" "$output" \
            >"$log" 2>&1 || status=$?
          ;;
        *)
          HOME="$home" /usr/bin/time -v -o "$report" vips copy "$input" "$output[Q=90]" >"$log" 2>&1 || status=$?
          ;;
      esac
      ;;
  esac
  if [ "$status" -ne 0 ] || [ ! -s "$output" ]; then
    echo "develop.sh: $program failed on $input (exit $status):" >&2
    tail -n 5 "$log" >&2
    echo failed
    return
  fi
  bench_time_figures "$report"
}

declare -A wall cpu rss
files=(jpeg raw cr2 dng tiff)
declare -A input=([jpeg]="$jpeg" [raw]="$raw" [cr2]="$cr2" [dng]="$dng" [tiff]="$tiff")
declare -A label=([jpeg]="24-MP camera JPEG" [raw]="corpus DNG (2.2 MP)" [cr2]="corpus CR2 (8.2 MP)"
                  [dng]="24-MP lossless DNG" [tiff]="100-MP RGB TIFF")
# The programs of each file; the floor first where there is one.
declare -A programs=([jpeg]="floor lumora vips darktable rawtherapee" [raw]="lumora darktable rawtherapee"
                     [cr2]="lumora darktable rawtherapee"
                     [dng]="lumora darktable rawtherapee" [tiff]="floor lumora vips")
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
failed=0
for f in "${files[@]}"; do
  for p in ${programs[$f]}; do
    results=()
    for ((r = 1; r <= runs; ++r)); do
      echo "  $p on ${label[$f]}, run $r of $runs ..." >&2
      results+=("$(run_once "$p" "${input[$f]}" "$keep/$f-$p.jpg")")
    done
    if printf '%s\n' "${results[@]}" | grep -q failed; then
      wall[$f,$p]=failed; cpu[$f,$p]=failed; rss[$f,$p]=failed
      failed=1
      continue
    fi
    wall[$f,$p]=$(printf '%s\n' "${results[@]}" | awk '{ print $1 }' | median)
    cpu[$f,$p]=$(printf '%s\n' "${results[@]}" | awk '{ print $2 }' | median)
    rss[$f,$p]=$(printf '%s\n' "${results[@]}" | awk '{ print $3 }' | median)
  done
done

echo
echo "Develop yardstick: default processing, JPEG quality 90, full size; median of $runs runs"
echo "($(nproc) processors${CORES:+, CORES=$CORES}; load average $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
printf '%-22s %-12s %9s %9s %13s %10s\n' "file" "program" "wall s" "CPU s" "peak RSS MB" "/ floor"
for f in "${files[@]}"; do
  for p in ${programs[$f]}; do
    if [ "${wall[$f,$p]}" = failed ]; then
      printf '%-22s %-12s %9s %9s %13s %10s\n' "${label[$f]}" "$p" failed failed failed -
      continue
    fi
    over=-
    if [ -n "${wall[$f,floor]:-}" ] && [ "${wall[$f,floor]}" != failed ]; then
      over=$(awk -v w="${wall[$f,$p]}" -v b="${wall[$f,floor]}" 'BEGIN { if (b + 0 > 0) printf "%.2f", w / b; else print "-" }')
    fi
    printf '%-22s %-12s %9.2f %9.2f %13.0f %10s\n' "${label[$f]}" "$p" "${wall[$f,$p]}" "${cpu[$f,$p]}" \
      "$(awk -v k="${rss[$f,$p]}" 'BEGIN { print k / 1024 }')" "$over"
  done
  # The goal is half the peers' time and memory: lumora's figure over the best peer's.
  ratio=()
  for m in wall cpu rss; do
    declare -n figure=$m
    best=failed
    for p in ${programs[$f]}; do
      case "$p" in lumora | floor) continue ;; esac
      v="${figure[$f,$p]}"
      [ "$v" = failed ] && continue
      if [ "$best" = failed ] || awk -v a="$v" -v b="$best" 'BEGIN { exit !(a + 0 < b + 0) }'; then best="$v"; fi
    done
    ratio+=("$(awk -v l="${figure[$f,lumora]}" -v b="$best" 'BEGIN {
      if (l == "failed" || b == "failed" || b + 0 == 0) print "-"; else printf "%.2f", l / b }')")
  done
  printf '%-22s %-12s %9s %9s %13s\n' "" "lumora/best" "${ratio[0]}" "${ratio[1]}" "${ratio[2]}"
done
exit "$failed"
