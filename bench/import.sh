#!/usr/bin/env bash
# The import yardstick: the program's folder import (bench_FolderImport's reference import: 1,000
# corpus camera JPEGs, the cameras in turn, into a new catalog in place, import previews off)
# beside darktable importing the same folder into a new library, in one run, IMPORT_ROUNDS times
# (3) each, alternating.
#
# darktable (installed on demand, as bench/develop.sh installs its peers) opens the folder from
# its command line under Xvfb with fresh configuration, cache and library, sidecars off; its
# library is counted (sqlite3, reading without locks, so the count never holds darktable's writer
# up) every 20 ms until it lists every file. Its figures: files per second from its start (its
# start-up included) and from its first listed file. The program's: files per second of the job
# from its start, and the milliseconds until its first files were complete. The table gives the
# median of the rounds; the machine's load average is printed before and after.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$top/bench/BenchPeers.sh"
rounds="${IMPORT_ROUNDS:-3}"
files=1000
for tool in Xvfb sqlite3 bc; do
  command -v "$tool" > /dev/null || { echo "import.sh: $tool is needed" >&2; exit 1; }
done
bench_prepare lumora_bench
# Installed on demand by bench_prepare; without it every round would wait two minutes for nothing.
command -v darktable > /dev/null || { echo "import.sh: darktable is needed (its install failed)" >&2; exit 1; }
corpus="$images/jpeg/camera"
[ -d "$corpus" ] || { echo "import.sh: $corpus is missing (set LUMORA_TEST_IMAGES)" >&2; exit 1; }

scratch="$(mktemp -d)"
xvfb_pid=""
dt_pid=""
cleanup() {
  [ -n "$dt_pid" ] && kill -9 "$dt_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The folder bench_FolderImport makes for itself: the corpus's camera JPEGs in name order, in turn,
# as IMG_0000.JPG, DSC_0001.JPG, ...
folder="$scratch/jpegs"
mkdir -p "$folder"
mapfile -t cameras < <(find "$corpus" -maxdepth 1 -name '*.JPG' | LC_ALL=C sort)
for i in $(seq 0 $((files - 1))); do
  prefix=IMG
  [ $((i % 2)) = 1 ] && prefix=DSC
  cp "${cameras[$((i % ${#cameras[@]}))]}" "$folder/$(printf '%s_%04d.JPG' "$prefix" "$i")"
done

source "$top/bench/BenchHome.sh"
bench_start_xvfb 1280x1024x24

# One darktable import; prints "from_start_per_s from_first_per_s", or "failed".
darktable_once() {
  local home="$scratch/dt" library
  rm -rf "$home"
  mkdir -p "$home/config" "$home/cache"
  library="$home/library.db"
  local start first="" end count=0
  start=$(date +%s.%N)
  HOME="$home" darktable --configdir "$home/config" --cachedir "$home/cache" --library "$library" \
    --conf write_sidecar_files=never "$folder" > "$home/log" 2>&1 &
  dt_pid=$!
  for _ in $(seq 1 6000); do
    sleep 0.02
    count=$(sqlite3 "file:$library?mode=ro&nolock=1" "SELECT count(*) FROM images" 2> /dev/null || true)
    count=${count:-0}
    if [ -z "$first" ] && [ "$count" -gt 0 ]; then first=$(date +%s.%N); fi
    [ "$count" -ge "$files" ] && break
  done
  end=$(date +%s.%N)
  kill -9 "$dt_pid" 2> /dev/null || true
  wait "$dt_pid" 2> /dev/null || true
  dt_pid=""
  if [ "$count" -lt "$files" ]; then
    echo failed
    return
  fi
  echo "$(echo "$files / ($end - $start)" | bc -l) $(echo "$files / ($end - $first)" | bc -l)"
}

# One import by the program; prints "files_per_s first_progress_ms", or "failed".
lumora_once() {
  local out
  # The JSON output: the console's counters are rounded and suffixed ("1.7k"), which a pattern
  # would read as 1.7.
  out=$(LUMORA_IMPORT_FOLDER="$folder" QT_QPA_PLATFORM=offscreen "$build/bench/lumora_bench" \
    --benchmark_filter='BM_FolderImport_Reference' --benchmark_format=json 2> "$scratch/lumora.log" || true)
  /usr/bin/python3 -c '
import json, sys
try:
    runs = [b for b in json.loads(sys.stdin.read())["benchmarks"]
            if b["name"].startswith("BM_FolderImport_Reference") and not b.get("error_occurred")]
    print("%r %r" % (runs[0]["files_per_s"], runs[0]["first_progress_ms"]))
except (ValueError, KeyError, IndexError):
    print("failed")
' <<< "$out"
}

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
lumora_rates=() lumora_firsts=() dt_starts=() dt_firsts=()
for round in $(seq 1 "$rounds"); do
  read -r rate first <<< "$(lumora_once)"
  [ "$rate" = failed ] && { echo "import.sh: the program's import failed; its benchmark's messages end:" >&2; tail -n 5 "$scratch/lumora.log" >&2; exit 1; }
  lumora_rates+=("$rate") lumora_firsts+=("$first")
  read -r fromStart fromFirst <<< "$(darktable_once)"
  [ "$fromStart" = failed ] && { echo "import.sh: darktable did not list every file" >&2; exit 1; }
  dt_starts+=("$fromStart") dt_firsts+=("$fromFirst")
  printf 'round %d: lumora %.1f files/s (first files %.0f ms); darktable %.1f files/s from its start, %.1f from its first file\n' \
    "$round" "$rate" "$first" "$fromStart" "$fromFirst"
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

med() { printf '%s\n' "$@" | median; }
lumora_rate=$(med "${lumora_rates[@]}")
dt_first=$(med "${dt_firsts[@]}")
echo
echo "Import of $files camera JPEGs into a new catalog ($(nproc) cores; load $load_before before, $load_after after)"
printf '%-44s %10s\n' "" "files/s"
printf '%-44s %10.1f\n' "lumora (job start to last file)" "$lumora_rate"
printf '%-44s %10.1f\n' "darktable (its start to last file)" "$(med "${dt_starts[@]}")"
printf '%-44s %10.1f\n' "darktable (its first file to last file)" "$dt_first"
printf 'lumora / darktable from its first file: %.2f; lumora first files complete after %.0f ms (median)\n' \
  "$(echo "$lumora_rate / $dt_first" | bc -l)" "$(med "${lumora_firsts[@]}")"
