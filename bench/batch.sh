#!/usr/bin/env bash
# The batch yardstick: bench/lumora_batch beside darktable-cli and rawtherapee-cli, each writing
# a folder of 100 corpus files with its default processing at full size, once as JPEG quality 90
# and once as 16-bit TIFF. The 100 files are the corpus's camera JPEGs (up to the 24-MP Sony
# ILCE-6400), its camera TIFF, the Magic Lantern DNG and a 24-MP lossless-JPEG DNG written by the
# raw fixture script (as bench/develop.sh makes it), taken in turn and copied under numbered names
# until there are 100 (the lossy DNG, the CR2, CRW and KDC files are not supported yet). The
# Panasonic DS JPEG is left out: rawtherapee-cli 5.9 aborts on it (munmap_chunk(): invalid
# pointer), which ends its whole batch.
#
# Every run starts from fresh configuration, cache and output folders and runs under
# /usr/bin/time -v. The first table gives, per program and format, the median of the runs (3
# unless BATCH_RUNS says otherwise) of each figure on its own: wall time, CPU time (user + system),
# peak resident memory, and the busy share CPU / (wall x processors). The second gives lumora's
# JPEG wall time with CORES at 1, 2, 4 and 8 and with the batch flight from 2 to 6 (one run each),
# and lumora_batch's own figures for the batch run alone (from the first item queued to the last
# retired, without opening the catalog; each item is queued as soon as its version is made, so the
# making of the later versions falls inside it), where the busy share is over its worker threads.
# LUMORA_BATCH_PHASES=1 makes lumora_batch print on stderr when each phase of its process ended.
#
# The 16-bit TIFF run writes about 20 times the JPEG run's bytes and syncs every file, so beside
# the peers it has a floor of its own: the same number of files of the same sizes, written by dd
# and synced, four at once (lumora's flight), which is what the disk needs for those bytes alone.
# A summary line then sets lumora's TIFF wall time and busy share beside its JPEG run's.
#
# BATCH_SOURCES=camera-jpeg takes the corpus's camera JPEGs alone (the Panasonic DS too), and the
# JPEG run then has a floor of its own beside it: each file decoded by djpeg and encoded by cjpeg
# at quality 90 and 4:4:4, one pipe a file, as many at once as there are processors; a summary
# line sets lumora's wall time (whole process, and its batch run alone) beside it.
#
# The peers are only needed here, so they are installed on demand (not by scripts/deps.sh).
# BATCH_FORMATS (jpeg tiff16) and BATCH_PROGRAMS (lumora darktable rawtherapee) choose a part;
# BATCH_SCANS=0 leaves out lumora's CORES and flight table.
# Their JPEG settings as in bench/develop.sh: darktable 4.2 subsamples chroma 2 x 2 at quality 90
# and has no option for it; rawtherapee-cli is given 4:4:4 (-js3), which lumora writes at 90.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/bench/BenchPeers.sh"
runs="${BATCH_RUNS:-3}"
count=100
flight_default=4
bench_prepare lumora_batch
lumora="$build/bench/lumora_batch"
sources=()
camera_jpegs=0
[ "${BATCH_SOURCES:-corpus}" = camera-jpeg ] && camera_jpegs=1
if [ "$camera_jpegs" = 1 ]; then
  for tool in djpeg cjpeg; do
    command -v "$tool" >/dev/null || { echo "batch.sh: $tool is needed for the camera-JPEG floor (libjpeg-turbo-progs)" >&2; exit 1; }
  done
fi
for f in "$images"/jpeg/camera/*.JPG; do
  case "$f" in *Panasonic_DS_CAMERA*) [ "$camera_jpegs" = 1 ] || continue ;; esac
  sources+=("$f")
done
if [ "$camera_jpegs" = 0 ]; then
  dng="$(bench_lossless_dng)"
  sources+=("$images/tiff/Olympus_D450Z_P3110005.TIF"
    "$images/raw/MagicLantern_Canon550D_colorchart.dng" "$dng")
fi
for f in "${sources[@]}"; do
  [ -r "$f" ] || { echo "batch.sh: $f is missing (set LUMORA_TEST_IMAGES)" >&2; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
input="$scratch/input"
mkdir -p "$input"
for ((i = 0; i < count; ++i)); do
  f="${sources[$((i % ${#sources[@]}))]}"
  cp "$f" "$input/$(printf '%03d' "$i")_$(basename "$f")"
done
inputs=("$input"/*)
cores="$(nproc)"

# One run; prints "wall cpu rss_kb busy%" from GNU time's report, or "failed".
# $1 program, $2 format (jpeg or tiff16), then for lumora the flight; CORES as exported.
run_once() {
  local program="$1" format="$2" flight="${3:-$flight_default}"
  local home="$scratch/home" out="$scratch/out" report="$scratch/time.txt" log="$scratch/log.txt"
  rm -rf "$home" "$out"
  mkdir -p "$home/config" "$home/cache" "$out"
  local status=0 expected="$count"
  case "$program" in
    lumora)
      /usr/bin/time -v -o "$report" "$lumora" "$flight" "$format" "$out" "${inputs[@]}" >"$log" 2>&1 || status=$?
      ;;
    darktable)
      # Options of darktable-cli go before --core, the core's configuration after it.
      local ext=jpg cli=() conf=(--conf plugins/imageio/format/jpeg/quality=90)
      if [ "$format" = tiff16 ]; then
        ext=tif
        cli=(--bpp 16)
        conf=(--conf plugins/imageio/format/tiff/compress=0)
      fi
      # A folder as input: one darktable process develops all of it.
      /usr/bin/time -v -o "$report" darktable-cli "$input" "$out/\$(FILE_NAME).$ext" "${cli[@]}" --core \
        --configdir "$home/config" --cachedir "$home/cache" "${conf[@]}" \
        --conf write_sidecar_files=never >"$log" 2>&1 || status=$?
      ;;
    rawtherapee)
      local opts=(-j90 -js3)
      [ "$format" = tiff16 ] && opts=(-t -b16)
      XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        /usr/bin/time -v -o "$report" rawtherapee-cli -d "${opts[@]}" -Y -o "$out" -c "${inputs[@]}" >"$log" 2>&1 || status=$?
      ;;
  esac
  local written
  written="$(find "$out" -type f | wc -l)"
  if [ "$status" -ne 0 ] || [ "$written" -lt "$expected" ]; then
    echo "batch.sh: $program ($format) failed (exit $status, $written of $expected files):" >&2
    tail -n 5 "$log" >&2
    echo failed
    return
  fi
  # The batch run's own figures, the last run's and each format's (the camera-JPEG summary takes the
  # JPEG runs', which a TIFF run after them would otherwise overwrite).
  if [ "$program" = lumora ]; then
    grep '^batch wall' "$log" >"$scratch/lumora-own.txt" || true
    cp "$scratch/lumora-own.txt" "$scratch/lumora-own-$format.txt"
  fi
  [ "$program" = lumora ] && [ "$format" = tiff16 ] && find "$out" -type f -printf '%s\n' >"$scratch/tiff16-sizes.txt"
  bench_time_figures "$report" | awk -v cores="$cores" '{ printf "%s %s %s %.1f\n", $1, $2, $3, ($1 > 0) ? 100 * $2 / ($1 * cores) : 0 }'
}

# The floor of the camera-JPEG run: each input through djpeg | cjpeg -quality 90 -sample 1x1, as
# many pipes at once as there are processors; prints "wall cpu rss_kb busy%" or "failed".
jpeg_floor_once() {
  local out="$scratch/out" report="$scratch/time.txt"
  rm -rf "$out"
  mkdir -p "$out"
  cat >"$scratch/jpeg-floor.sh" <<'FLOOR'
#!/usr/bin/env bash
# $1 the output folder, then the inputs.
out="$1"
shift
# pipefail: a file djpeg cannot decode fails its pipe (and so xargs and the run), rather than
# leaving cjpeg's success over an empty stream.
printf '%s\0' "$@" | xargs -0 -P "$(nproc)" -n 1 bash -c 'set -o pipefail; djpeg "$1" | cjpeg -quality 90 -sample 1x1 > "$0/$(basename "$1")"' "$out"
FLOOR
  if ! /usr/bin/time -v -o "$report" bash "$scratch/jpeg-floor.sh" "$out" "${inputs[@]}"; then
    echo failed
    return
  fi
  bench_time_figures "$report" | awk -v cores="$cores" '{ printf "%s %s %s %.1f\n", $1, $2, $3, ($1 > 0) ? 100 * $2 / ($1 * cores) : 0 }'
}

# The disk's floor for the 16-bit TIFF run: files of the sizes lumora's last TIFF run wrote, each
# written by dd and synced, four at once; prints "wall cpu rss_kb busy%" or "failed".
floor_once() {
  [ "${1:-tiff16}" = jpeg ] && { jpeg_floor_once; return; }
  local out="$scratch/out" report="$scratch/time.txt" sizes="$scratch/tiff16-sizes.txt"
  [ -s "$sizes" ] || { echo failed; return; }
  rm -rf "$out"
  mkdir -p "$out"
  cat >"$scratch/floor.sh" <<'FLOOR'
#!/usr/bin/env bash
# $1 the sizes, one a line; $2 the folder.
n=0
while read -r size; do
  n=$((n + 1))
  echo "$n $size"
done <"$1" | xargs -P 4 -n 2 bash -c 'head -c "$2" /dev/zero | dd of="$0/$1.bin" bs=1M iflag=fullblock conv=fsync status=none' "$2"
FLOOR
  if ! /usr/bin/time -v -o "$report" bash "$scratch/floor.sh" "$sizes" "$out"; then
    echo failed
    return
  fi
  bench_time_figures "$report" | awk -v cores="$cores" '{ printf "%s %s %s %.1f\n", $1, $2, $3, ($1 > 0) ? 100 * $2 / ($1 * cores) : 0 }'
}

declare -A fig
programs=(${BATCH_PROGRAMS:-lumora darktable rawtherapee})
formats=(${BATCH_FORMATS:-jpeg tiff16})
failed=0
for fmt in "${formats[@]}"; do
  rows=("${programs[@]}")
  # The floor follows lumora's runs, whose files it takes the sizes of.
  [ "$fmt" = tiff16 ] && [[ " ${programs[*]} " == *" lumora "* ]] && rows+=(floor)
  [ "$fmt" = jpeg ] && [ "$camera_jpegs" = 1 ] && rows+=(floor)
  for p in "${rows[@]}"; do
    results=()
    for ((r = 1; r <= runs; ++r)); do
      echo "  $p, $count files to $fmt, run $r of $runs ..." >&2
      if [ "$p" = floor ]; then
        results+=("$(floor_once "$fmt")")
      else
        results+=("$(run_once "$p" "$fmt")")
      fi
    done
    if printf '%s\n' "${results[@]}" | grep -q failed; then
      for k in 1 2 3 4; do fig[$fmt,$p,$k]=failed; done
      failed=1
      continue
    fi
    for k in 1 2 3 4; do
      fig[$fmt,$p,$k]=$(printf '%s\n' "${results[@]}" | awk -v k="$k" '{ print $k }' | median)
    done
  done
done

echo
echo "Batch yardstick: $count corpus files, default processing, full size, JPEG q90 / 16-bit TIFF; median of $runs runs"
echo "($cores processors, lumora flight $flight_default, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
printf '%-8s %-12s %9s %9s %13s %8s\n' "format" "program" "wall s" "CPU s" "peak RSS MB" "busy %"
for fmt in "${formats[@]}"; do
  rows=("${programs[@]}")
  [ -n "${fig[$fmt,floor,1]:-}" ] && rows+=(floor)
  for p in "${rows[@]}"; do
    if [ "${fig[$fmt,$p,1]}" = failed ]; then
      printf '%-8s %-12s %9s %9s %13s %8s\n' "$fmt" "$p" failed failed failed failed
    else
      printf '%-8s %-12s %9.2f %9.2f %13.0f %8.1f\n' "$fmt" "$p" "${fig[$fmt,$p,1]}" "${fig[$fmt,$p,2]}" \
        "$(awk -v k="${fig[$fmt,$p,3]}" 'BEGIN { print k / 1024 }')" "${fig[$fmt,$p,4]}"
    fi
  done
  # The aims: half the faster peer's wall time, less memory than the leaner peer.
  ratio=()
  for k in 1 3; do
    ratio+=("$(bench_ratio "${fig[$fmt,lumora,$k]:-failed}" "${fig[$fmt,darktable,$k]:-failed}" "${fig[$fmt,rawtherapee,$k]:-failed}")")
  done
  printf '%-8s %-12s %9s %9s %13s\n' "" "lumora/best" "${ratio[0]}" "" "${ratio[1]}"
done

if [ -n "${fig[jpeg,lumora,1]:-}" ] && [ -n "${fig[tiff16,lumora,1]:-}" ]; then
  echo
  echo "lumora, 16-bit TIFF beside JPEG: wall ${fig[tiff16,lumora,1]} s against ${fig[jpeg,lumora,1]} s," \
    "busy ${fig[tiff16,lumora,4]} % against ${fig[jpeg,lumora,4]} % of the $cores processors;" \
    "the disk alone takes ${fig[tiff16,floor,1]:-?} s for the TIFF run's files"
fi

if [ -n "${fig[jpeg,floor,1]:-}" ] && [ "${fig[jpeg,floor,1]}" != failed ] && [ -n "${fig[jpeg,lumora,1]:-}" ] \
  && [ "${fig[jpeg,lumora,1]}" != failed ]; then
  own="$(awk '{ print $3 }' "$scratch/lumora-own-jpeg.txt" 2>/dev/null)"
  echo
  echo "lumora, $count camera JPEGs to JPEG beside $cores parallel djpeg | cjpeg:" \
    "$(awk -v l="${fig[jpeg,lumora,1]}" -v f="${fig[jpeg,floor,1]}" -v c="$count" \
      'BEGIN { printf "%.1f files/s against %.1f, %.2fx the floor'"'"'s time", c / l, c / f, l / f }')" \
    "$( [ -n "$own" ] && awk -v o="$own" -v f="${fig[jpeg,floor,1]}" -v c="$count" \
      'BEGIN { printf "(the batch run alone, last JPEG run: %.1f files/s, %.2fx)", c / o, o / f }')"
fi

if [ "${BATCH_SCANS:-1}" != 0 ]; then
  echo
  echo "lumora, $count files to JPEG, one run each: wall (whole process) and the batch run alone"
  printf '%-16s %9s   %s\n' "setting" "wall s" "batch run"
  for c in 1 2 4 8; do
    line="$(CORES=$c run_once lumora jpeg)"
    printf '%-16s %9s   %s\n' "CORES=$c" "$(echo "$line" | awk '{ print $1 }')" "$(cat "$scratch/lumora-own.txt" 2>/dev/null)"
  done
  for f in 2 3 4 5 6; do
    line="$(run_once lumora jpeg "$f")"
    printf '%-16s %9s   %s\n' "batchFlight $f" "$(echo "$line" | awk '{ print $1 }')" "$(cat "$scratch/lumora-own.txt" 2>/dev/null)"
  done
fi
exit "$failed"
