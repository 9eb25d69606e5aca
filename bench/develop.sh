#!/usr/bin/env bash
# The develop yardstick: bench/lumora_develop beside darktable-cli and rawtherapee-cli, each
# developing a file with its default processing into a full-size JPEG of quality 90, on
#   - the corpus's 24-MP camera JPEG (Sony ILCE-6400, 6000 x 4000),
#   - the largest corpus raw the program develops (the Magic Lantern DNG; the CR2, CRW and KDC
#     files and the lossy DNG are not supported yet),
#   - a 24-MP lossless-JPEG DNG (6000 x 4000, 14 bits, 256-pixel tiles) written by the raw
#     fixture script tests/fixtures/ljpeg_encoder.py, kept in the build tree's bench folder.
# Every run starts from fresh configuration and cache folders and runs under /usr/bin/time -v.
# The table gives, per program and file, the median of the runs (3 unless DEVELOP_RUNS says
# otherwise) of each figure on its own: wall time, CPU time (user + system) and peak resident
# memory. The JPEGs of the last run stay in the build tree's bench/develop folder, to be viewed.
#
# The peers are only needed here, so they are installed on demand (not by scripts/deps.sh).
# Their JPEG settings: darktable 4.2 subsamples chroma 2 x 2 at quality 90 and has no option for
# it; rawtherapee-cli is given 4:4:4 (-js3), which is what lumora_develop writes at quality 90.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/bench/BenchPeers.sh"
runs="${DEVELOP_RUNS:-3}"
bench_prepare lumora_develop
lumora="$build/bench/lumora_develop"

jpeg="$images/jpeg/camera/Sony_A6400_DSC00007.JPG"
raw="$images/raw/MagicLantern_Canon550D_colorchart.dng"
for f in "$jpeg" "$raw"; do
  [ -r "$f" ] || { echo "develop.sh: $f is missing (set LUMORA_TEST_IMAGES)" >&2; exit 1; }
done
dng="$(bench_lossless_dng)"

keep="$build/bench/develop"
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
files=(jpeg raw dng)
declare -A input=([jpeg]="$jpeg" [raw]="$raw" [dng]="$dng")
declare -A label=([jpeg]="24-MP camera JPEG" [raw]="corpus DNG (2.2 MP)" [dng]="24-MP lossless DNG")
programs=(lumora darktable rawtherapee)
failed=0
for f in "${files[@]}"; do
  for p in "${programs[@]}"; do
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
echo "($(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
printf '%-22s %-12s %9s %9s %13s\n' "file" "program" "wall s" "CPU s" "peak RSS MB"
for f in "${files[@]}"; do
  for p in "${programs[@]}"; do
    if [ "${wall[$f,$p]}" = failed ]; then
      printf '%-22s %-12s %9s %9s %13s\n' "${label[$f]}" "$p" failed failed failed
    else
      printf '%-22s %-12s %9.2f %9.2f %13.0f\n' "${label[$f]}" "$p" "${wall[$f,$p]}" "${cpu[$f,$p]}" \
        "$(awk -v k="${rss[$f,$p]}" 'BEGIN { print k / 1024 }')"
    fi
  done
  # The goal is half the peers' time and memory: lumora's figure over the better peer's.
  ratio=()
  for m in wall cpu rss; do
    declare -n figure=$m
    ratio+=("$(bench_ratio "${figure[$f,lumora]}" "${figure[$f,darktable]}" "${figure[$f,rawtherapee]}")")
  done
  printf '%-22s %-12s %9s %9s %13s\n' "" "lumora/best" "${ratio[0]}" "${ratio[1]}" "${ratio[2]}"
done
exit "$failed"
