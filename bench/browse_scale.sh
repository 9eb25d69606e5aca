#!/usr/bin/env bash
# The browsing yardstick: the program browses folders of small generated JPEGs as a user does
# (under Xvfb, the folder tree driven by the keyboard through xdotool), with import previews on,
# on a fresh home. It reports, in order:
#
#   1. each folder's import: files per second, from the folder's selection until its last version
#      is in the catalog (sqlite3 counts the Version rows ten times a second);
#   2. the previews: the peak resident memory (VmHWM) of the program while it imports and while
#      it makes the previews, and whether every version got its preview (the preview files and
#      the ImportPreview queue, counted with find and sqlite3);
#   3. SIGTERM at random moments while the previews are made (BROWSE_ROUNDS, 5): how long the
#      program took to end, its clean-exit mark, PRAGMA integrity_check of the root database and
#      the four catalog files, and whether the next start asked anything; every round's next start
#      goes on with the previews, until all are made;
#   4. the catalog's size per 10,000 versions (its files' pages in use, and the preview files),
#      split into the thumbnails file and the rest;
#   5. a start under the cache's limit and one 20 % over it (Cache\sizeLimit set from the measured
#      cache): the seconds until the window shows, the cleaning behind the window (its time, and
#      how long its batches held the catalog's writer: their number, the longest and the median,
#      from the program's log), the cache measured after it, and whether the folders it kept are
#      unchanged (a digest of their versions' rows before and after).
#
# Part 1 then gives the CPU seconds the program spent (all threads, and the GUI thread) and ends
# with the decode floor: the first folder's files decoded by parallel `djpeg -scale 1/8`,
# one process a file, as many at once as there are cores, and the first folder's rate beside it.
#
# With darktable installed (BROWSE_DARKTABLE=0 leaves it out), part 4 is followed by the same folders
# imported into a fresh darktable library (see beside_darktable below), and a closing table of the
# program's figures beside darktable's and the decode floor.
#
# BROWSE_FILES (20000) pictures in BROWSE_FOLDERS (10) folders of the home; BROWSE_SIZE (320x240)
# pixels each, made by ImageMagick from a few dozen plasma pictures and copied as hard links, so
# the disk holds only the few dozen; BROWSE_SOURCE=<folder>[:<folder>...] takes the folders' JPEGs,
# TIFFs and raws the program reads (camera files, say: the corpus's jpeg/camera and raw) in their place, in turn, each
# keeping its suffix; the decode floor of part 1 then decodes only the JPEGs among them. LUMORA_PROGRAM runs another build of the program (an older
# one, for figures before a change); BROWSE_IMPORT_ONLY=1 stops after the import and the catalog's
# size (parts 1 and 4); BROWSE_KEEP=1 keeps the home for a look afterwards. BROWSE_PREVIEWS=0 turns
# the import previews off (the program then makes none behind a later start).
#
# BROWSE_STARTS=N (with BROWSE_IMPORT_ONLY=1) ends with N pairs of starts over the whole catalog,
# the program's and darktable's with its library of the same folders alternately (the program's
# alone without darktable): the seconds from each start until its window shows, and for the
# program its GUI thread's processor seconds until then and, in the 5 s after its
# window showed, how often its log says "Adding master versions" (a folder read again) and its
# CPU seconds. The program shows at its start the folder it showed last, which nothing changed.
# BROWSE_REUSE=<folder> (one such run left with BROWSE_KEEP=1, "home kept in ...") runs only the
# starts again on it, LUMORA_PROGRAM's build perhaps.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${LUMORA_PROGRAM:-$top/build/LumoraPro}"
files="${BROWSE_FILES:-20000}"
folders="${BROWSE_FOLDERS:-10}"
size="${BROWSE_SIZE:-320x240}"
rounds="${BROWSE_ROUNDS:-5}"
per=$((files / folders))
for tool in Xvfb xdotool sqlite3 convert bc; do
  command -v "$tool" > /dev/null || { echo "browse_scale.sh: $tool is needed" >&2; exit 1; }
done
[ -x "$program" ] || { echo "browse_scale.sh: no program at $program (build it first)" >&2; exit 1; }

scratch="${BROWSE_REUSE:-$(mktemp -d)}"
xvfb_pid=""
program_pid=""
dt_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2> /dev/null || true
  [ -n "$dt_pid" ] && kill -9 "$dt_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  if [ "${BROWSE_KEEP:-0}" = 1 ] || [ -n "${BROWSE_REUSE:-}" ]; then echo "home kept in $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

source "$top/bench/BenchHome.sh"
if [ -n "${BROWSE_REUSE:-}" ]; then
  bench_reuse_home "$scratch"
elif [ "${BROWSE_PREVIEWS:-1}" = 0 ]; then
  bench_fresh_home "$scratch" 'Cache\makeImportPreviews=false'
else
  bench_fresh_home "$scratch"
fi

[ -z "${BROWSE_REUSE:-}" ] && mkdir -p "$scratch/bases"
suffixes=()
if [ -n "${BROWSE_REUSE:-}" ]; then
  :
elif [ -n "${BROWSE_SOURCE:-}" ]; then
  echo "Making $files pictures from the files of $BROWSE_SOURCE in $folders folders..."
  n=0
  IFS=: read -r -a source_folders <<< "$BROWSE_SOURCE"
  while IFS= read -r source; do
    suffix="${source##*.}"
    suffixes[n]="${suffix,,}"
    cp "$source" "$scratch/bases/base_$n.${suffixes[n]}"
    n=$((n + 1))
  done < <(find "${source_folders[@]}" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.tif' \
    -o -iname '*.tiff' -o -iname '*.dng' -o -iname '*.cr2' -o -iname '*.crw' -o -iname '*.nef' -o -iname '*.arw' \
    -o -iname '*.orf' -o -iname '*.raf' -o -iname '*.rw2' -o -iname '*.pef' \) | sort)
  [ "$n" -gt 0 ] || { echo "browse_scale.sh: no picture in $BROWSE_SOURCE" >&2; exit 1; }
else
  echo "Making $files pictures of $size in $folders folders..."
  n=50
  for i in $(seq 0 $((n - 1))); do
    convert -size "$size" -seed "$i" plasma:fractal -quality 85 "$scratch/bases/base_$i.jpg"
  done
fi
for f in $(seq 0 $((folders - 1))); do
  [ -n "${BROWSE_REUSE:-}" ] && break
  d="$HOME/$(printf 'f%02d' "$f")"
  mkdir -p "$d"
  for i in $(seq 0 $((per - 1))); do
    b=$(((f * per + i) % n))
    suffix="${suffixes[b]:-jpg}"
    ln "$scratch/bases/base_$b.$suffix" "$d/IMG_$(printf %06d "$i").$suffix"
  done
done

bench_start_xvfb 1600x1000x24

versions() { sqlite3 "file:$cache/base?mode=ro" "SELECT count(*) FROM Version" 2> /dev/null || echo 0; }
waiting() { sqlite3 "file:$root?mode=ro" "SELECT count(*) FROM ImportPreview" 2> /dev/null || echo 0; }
previews() { find "$cache/assets" -name '*.prv.noindex' 2> /dev/null | wc -l; }
peak() { bench_peak_mb "$program_pid"; }
seconds() { date +%s.%N; }

start_program() { bench_start_program "$program"; }

# Ends the program with SIGTERM; prints the seconds it took (or "hung" after 60 s).
end_program() {
  local t0
  t0=$(seconds)
  kill -TERM "$program_pid"
  for _ in $(seq 1 600); do
    if ! kill -0 "$program_pid" 2> /dev/null; then
      wait "$program_pid" 2> /dev/null || true
      program_pid=""
      echo "$(echo "$(seconds) - $t0" | bc)"
      return
    fi
    sleep 0.1
  done
  kill -9 "$program_pid"
  wait "$program_pid" 2> /dev/null || true
  program_pid=""
  echo "hung"
}

integrity() {
  local out=""
  for f in "$root" "$cache/base" "$cache/thumbs" "$cache/settings" "$cache/meta"; do
    out="$out $(sqlite3 "$f" 'PRAGMA integrity_check' | head -1)"
  done
  echo "$out"
}

# The catalog's bytes in use (pages less free pages), of the files named (all four unless told).
catalog_bytes() {
  local bytes=0 f
  for f in ${1:-base thumbs settings meta}; do
    bytes=$((bytes + ($(sqlite3 "$cache/$f" 'PRAGMA page_count') - $(sqlite3 "$cache/$f" 'PRAGMA freelist_count')) \
      * $(sqlite3 "$cache/$f" 'PRAGMA page_size')))
  done
  echo "$bytes"
}
# The catalog per 10,000 versions split as it compares: the thumbnails file (beside darktable's
# thumbnail cache, kept outside its library) and the rest (beside darktable's library).
catalog_split() {
  local n=$1
  printf 'thumbnails %.1f MB and the rest %.1f MB per 10,000' \
    "$(echo "$(catalog_bytes thumbs) * 10000 / $n / 1048576" | bc -l)" \
    "$(echo "$(catalog_bytes 'base settings meta') * 10000 / $n / 1048576" | bc -l)"
}
measured_mb() { echo $((($(catalog_bytes) + $(du -sb "$cache/assets" | cut -f1)) / 1048576)); }

# Per folder: its version count and a digest of its versions' rows.
folder_digests() {
  for f in $(sqlite3 "$cache/base" "SELECT DISTINCT P.nodeName FROM Container C JOIN ContainerInfo CI ON CI.id = C.id
                                     JOIN Paths P ON P.id = CI.pathID WHERE C.type = 2 ORDER BY 1"); do
    sqlite3 "$cache/base" "ATTACH '$cache/settings' AS s; ATTACH '$cache/thumbs' AS t;
      CREATE TEMP TABLE vs AS SELECT C.childID AS id FROM Container C JOIN ContainerInfo CI ON CI.id = C.id
        JOIN Paths P ON P.id = CI.pathID WHERE C.type = 2 AND P.nodeName = '$f';
      SELECT * FROM Version WHERE id IN (SELECT id FROM vs) ORDER BY id;
      SELECT settingsID, layer, name, value FROM s.NewSettings WHERE settingsID IN (SELECT settingID FROM Version
        WHERE id IN (SELECT id FROM vs) UNION SELECT importSettingID FROM Version WHERE id IN (SELECT id FROM vs))
        ORDER BY settingsID, name, layer;
      SELECT id, hex(thumb) FROM t.Thumb WHERE id IN (SELECT thumbID FROM Version WHERE id IN (SELECT id FROM vs)) ORDER BY id;
      SELECT * FROM Master WHERE id IN (SELECT masterID FROM Version WHERE id IN (SELECT id FROM vs)) ORDER BY id;" \
      | md5sum | sed "s/ .*/ $f/"
  done
}

# The rendered thumbnails: versions whose thumbnail row changed since the import ended (its quick
# thumbnail replaced), against a snapshot of every version's thumbID taken then.
snapshot_thumbs() {
  rm -f "$scratch/thumbs.snap"
  sqlite3 "$scratch/thumbs.snap" "ATTACH 'file:$cache/base?mode=ro' AS c;
    CREATE TABLE s AS SELECT id, thumbID FROM c.Version"
}
rendered() {
  sqlite3 "$scratch/thumbs.snap" "ATTACH 'file:$cache/base?mode=ro' AS c;
    SELECT count(*) FROM c.Version V JOIN s ON s.id = V.id WHERE V.thumbID IS NOT s.thumbID" 2> /dev/null || echo 0
}

# --- Beside darktable -----------------------------------------------------------------------------
# The same folders imported by darktable 4.2 into a fresh library (its own configuration, cache and
# library; sidecars off), every folder named on its command line under the same Xvfb, as a user
# opening them does: darktable has no import without its window. Its library is counted (sqlite3,
# reading without locks) ten times a second until it lists every file, then darktable is ended and
# its library measured as the catalog is (pages in use; its data.db of tags and styles beside it).
# Its peak resident memory is polled as the program's. Then the closing table: the program's
# figures with their ratios to darktable's and to the decode floor. Thumbnails are the program's
# alone: darktable makes its thumbnails only as its light table shows them.
db_pages_bytes() {
  local pages free size
  pages=$(sqlite3 "$1" 'PRAGMA page_count')
  free=$(sqlite3 "$1" 'PRAGMA freelist_count')
  size=$(sqlite3 "$1" 'PRAGMA page_size')
  echo $(((pages - free) * size))
}
beside_darktable() {
  if [ "${BROWSE_DARKTABLE:-1}" = 0 ] || ! command -v darktable > /dev/null; then
    echo "   (darktable left out: BROWSE_DARKTABLE=0 or darktable not installed)"
    return
  fi
  echo
  echo "6. Beside darktable $(darktable --version 2> /dev/null | sed -n 's/^this is darktable //p' | head -1)"
  local dt="$scratch/darktable" library start first="" end count=0 dt_peak=1 p
  mkdir -p "$dt/home" "$dt/config" "$dt/cache"
  library="$dt/library.db"
  local dirs=()
  for f in $(seq 0 $((folders - 1))); do dirs+=("$HOME/$(printf 'f%02d' "$f")"); done
  start=$(seconds)
  HOME="$dt/home" darktable --configdir "$dt/config" --cachedir "$dt/cache" --library "$library" \
    --conf write_sidecar_files=never "${dirs[@]}" > "$dt/log" 2>&1 &
  dt_pid=$!
  # An hour at most.
  for _ in $(seq 1 36000); do
    sleep 0.1
    count=$(sqlite3 "file:$library?mode=ro&nolock=1" "SELECT count(*) FROM images" 2> /dev/null || true)
    count=${count:-0}
    if [ -z "$first" ] && [ "$count" -gt 0 ]; then first=$(seconds); fi
    p=$(bench_peak_mb "$dt_pid")
    [ "$p" -gt "$dt_peak" ] && dt_peak=$p
    [ "$count" -ge "$files" ] && break
    kill -0 "$dt_pid" 2> /dev/null || break
  done
  end=$(seconds)
  # A few seconds for its last writes, then it is ended (darktable saves nothing more for an
  # import) and its library read as it stands.
  sleep 3
  kill -TERM "$dt_pid" 2> /dev/null || true
  for _ in $(seq 1 100); do kill -0 "$dt_pid" 2> /dev/null || break; sleep 0.1; done
  kill -9 "$dt_pid" 2> /dev/null || true
  wait "$dt_pid" 2> /dev/null || true
  dt_pid=""
  if [ "$count" -lt "$files" ] || [ -z "$first" ]; then
    echo "   darktable listed $count of $files files: no comparison (its log: $dt/log)"
    return
  fi
  local dt_library dt_data=0 dt_rate dt_start_rate lumora_rate
  dt_library=$(db_pages_bytes "$library")
  [ -f "$dt/config/data.db" ] && dt_data=$(db_pages_bytes "$dt/config/data.db")
  dt_rate=$(echo "$files / ($end - $first)" | bc -l)
  dt_start_rate=$(echo "$files / ($end - $start)" | bc -l)
  lumora_rate=$(echo "$files / ($import_end - $import_start)" | bc -l)
  printf '   darktable: %d files in its library, %.1f files/s from its first file (%.1f from its start), library %.1f MB (data.db %.1f MB), peak %d MB\n' \
    "$count" "$dt_rate" "$dt_start_rate" "$(echo "$dt_library / 1048576" | bc -l)" "$(echo "$dt_data / 1048576" | bc -l)" "$dt_peak"
  echo
  printf '   %-44s %14s %14s %8s\n' "$files files in $folders folders" "lumora" "beside" "ratio"
  printf '   %-44s %14.1f %14.1f %8.2f\n' "catalog MB, previews aside (darktable library)" \
    "$(echo "$lumora_catalog / 1048576" | bc -l)" "$(echo "$dt_library / 1048576" | bc -l)" \
    "$(echo "$lumora_catalog / $dt_library" | bc -l)"
  printf '   %-44s %14.1f %14.1f %8.2f\n' "catalog MB, thumbnails aside (darktable library)" \
    "$(echo "$lumora_rest / 1048576" | bc -l)" "$(echo "$dt_library / 1048576" | bc -l)" \
    "$(echo "$lumora_rest / $dt_library" | bc -l)"
  printf '   %-44s %14.1f %14.1f %8.2f\n' "import files/s, all folders (darktable)" "$lumora_rate" "$dt_rate" \
    "$(echo "$lumora_rate / $dt_rate" | bc -l)"
  if [ -n "${thumb_rate:-}" ] && [ -n "${floor:-}" ]; then
    printf '   %-44s %14.1f %14.1f %8.2f\n' "rendered thumbnails/s (parallel djpeg floor)" "$thumb_rate" "$floor" \
      "$(echo "$thumb_rate / $floor" | bc -l)"
  fi
  printf '   %-44s %14d %14d %8.2f\n' "peak MB, import (darktable's import)" "$import_peak" "$dt_peak" \
    "$(echo "$import_peak / $dt_peak" | bc -l)"
  if [ -n "${preview_peak:-}" ]; then
    printf '   %-44s %14d %14s %8s\n' "peak MB, previews and thumbnails" "$preview_peak" "-" "-"
  fi
  echo "   (load $(cut -d' ' -f1-3 /proc/loadavg))"
}

# --- Starts beside darktable ----------------------------------------------------------------------
# BROWSE_STARTS pairs of starts over the imported catalog and darktable's library of the same
# folders (left by beside_darktable), alternately, each until its window shows on the Xvfb.
# darktable's window is found by its class; its start gets its own configuration and cache again,
# as the import made them, and no folder on its command line.
window_after() {
  local t0=$1 pattern=$2 kind=$3
  for _ in $(seq 1 3000); do
    if xdotool search --onlyvisible "$kind" "$pattern" > /dev/null 2>&1; then
      echo "$(seconds) - $t0" | bc
      return
    fi
    sleep 0.02
  done
  echo failed
}
starts_beside_darktable() {
  local rounds=${BROWSE_STARTS:-0} dt="$scratch/darktable" round t0 shown dt_shown adds cpu gui peer=1
  [ "$rounds" -gt 0 ] || return 0
  echo
  if ! command -v darktable > /dev/null || [ ! -f "$dt/library.db" ]; then
    peer=0
    echo "7. Starts with $(versions) versions (darktable left out: no darktable library)"
  else
    echo "7. Starts with $(versions) versions beside darktable with its library of $(sqlite3 "file:$dt/library.db?mode=ro" 'SELECT count(*) FROM images') images"
  fi
  local ours=() theirs=()
  for round in $(seq 1 "$rounds"); do
    rm -f "$log"
    t0=$(seconds)
    "$program" > "$home/stdout.log" 2>&1 &
    program_pid=$!
    shown=$(window_after "$t0" '^Lumora Pro$' --name)
    # The GUI thread's processor time up to its window, the start's own work there.
    gui=$(bench_cpu_seconds "/proc/$program_pid/task/$program_pid/stat")
    sleep 5
    adds=$(grep -c "Adding master versions" "$log" 2> /dev/null || true)
    cpu=$(bench_cpu_seconds "/proc/$program_pid/stat")
    end_program > /dev/null
    if [ "$peer" = 0 ]; then
      printf '   round %d: lumora window after %s s, %s s of it on the GUI thread (then in 5 s: "Adding master versions" %s times, %s CPU s) (load %s)\n' \
        "$round" "$shown" "$gui" "${adds:-0}" "$cpu" "$(cut -d' ' -f1-3 /proc/loadavg)"
      continue
    fi
    t0=$(seconds)
    HOME="$dt/home" darktable --configdir "$dt/config" --cachedir "$dt/cache" --library "$dt/library.db" \
      --conf write_sidecar_files=never > "$dt/start.log" 2>&1 &
    dt_pid=$!
    dt_shown=$(window_after "$t0" '^darktable$' --class)
    sleep 2
    kill -TERM "$dt_pid" 2> /dev/null || true
    for _ in $(seq 1 100); do kill -0 "$dt_pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$dt_pid" 2> /dev/null || true
    wait "$dt_pid" 2> /dev/null || true
    dt_pid=""
    printf '   round %d: lumora window after %s s, %s s of it on the GUI thread (then in 5 s: "Adding master versions" %s times, %s CPU s); darktable window after %s s; ratio %s (load %s)\n' \
      "$round" "$shown" "$gui" "${adds:-0}" "$cpu" "$dt_shown" \
      "$( [ "$shown" != failed ] && [ "$dt_shown" != failed ] && echo "scale=2; $shown / $dt_shown" | bc || echo -)" \
      "$(cut -d' ' -f1-3 /proc/loadavg)"
  done
}

if [ -n "${BROWSE_REUSE:-}" ]; then
  starts_beside_darktable
  exit 0
fi

echo
echo "1. Browsing"
start_program
# The home folder opened in the folder tree; each Down below browses its next folder.
bench_open_home_folder
import_peak=0
for f in $(seq 0 $((folders - 1))); do
  xdotool key Down
  t0=$(seconds)
  want=$(((f + 1) * per))
  until [ "$(versions)" -ge "$want" ]; do
    sleep 0.1
    import_peak=$(peak)
  done
  t1=$(seconds)
  rate=$(echo "$per / ($t1 - $t0)" | bc -l)
  [ "$f" = 0 ] && first_rate=$rate && import_start=$t0
  import_end=$t1
  printf '   folder %2d: %6d versions in the catalog, %6.1f files/s\n' "$f" "$want" "$rate"
done
# The CPU the program spent up to here (start-up included), less disturbed by the machine's load
# than the rates: all its threads, and the GUI thread alone.
printf '   CPU after the import: %s s in all threads, %s s on the GUI thread\n' \
  "$(bench_cpu_seconds "/proc/$program_pid/stat")" "$(bench_cpu_seconds "/proc/$program_pid/task/$program_pid/stat")"
# The decode floor beside it, in the same minutes: the first folder's files each decoded at an
# eighth of their size by its own djpeg, as many at once as there are cores.
if command -v djpeg > /dev/null; then
  t0=$(seconds)
  find "$HOME/f00" -name '*.jpg' -print0 | xargs -0 -P "$(nproc)" -n 1 sh -c 'djpeg -scale 1/8 "$0" > /dev/null'
  t1=$(seconds)
  floor=$(echo "$per / ($t1 - $t0)" | bc -l)
  printf '   floor: %d parallel djpeg -scale 1/8 over folder 0: %.1f files/s; folder 0 at %.2fx the floor (load %s)\n' \
    "$(nproc)" "$floor" "$(echo "$first_rate / $floor" | bc -l)" "$(cut -d' ' -f1-3 /proc/loadavg)"
else
  echo "   floor: left out, djpeg is not installed (libjpeg-turbo-progs)"
fi

if [ "${BROWSE_IMPORT_ONLY:-0}" = 1 ]; then
  n=$(versions)
  echo "4. Catalog: $(($(catalog_bytes) / 1048576)) MB in use for $n versions, $(($(catalog_bytes) * 10000 / n / 1048576)) MB per 10,000: $(catalog_split "$n") (import peak ${import_peak} MB)"
  lumora_catalog=$(catalog_bytes)
  lumora_rest=$(catalog_bytes 'base settings meta')
  end_program > /dev/null
  beside_darktable
  starts_beside_darktable
  exit 0
fi

echo
echo "2. Previews (import peak ${import_peak} MB)"
snapshot_thumbs
thumbs_start=$(seconds)
thumbs_last=$thumbs_start
thumbs_count=0
# Polled with the previews' loop: the time of the last new rendered thumbnail.
poll_thumbs() {
  local now
  now=$(rendered)
  if [ "$now" -gt "$thumbs_count" ]; then
    thumbs_count=$now
    thumbs_last=$(seconds)
  fi
}
mkdir -p "$scratch/marks"
preview_peak=0
round=0
while [ "$(waiting)" -gt 0 ] || [ "$(previews)" -lt "$files" ]; do
  if [ "$round" -lt "$rounds" ] && [ "$(previews)" -gt 0 ]; then
    sleep "$(echo "scale=2; ($RANDOM % 600) / 100" | bc)"
    p=$(peak)
    [ "$p" -gt "$preview_peak" ] && preview_peak=$p
    before=$(previews)
    took=$(end_program)
    clean=$(grep -c 'CleanExit=true' "$settings" || true)
    echo "3. SIGTERM round $((round + 1)) at $before previews: ended after ${took} s, clean exit $clean, integrity:$(integrity)"
    round=$((round + 1))
    start_program
    if grep -q "A problem occurred" "$log"; then echo "   the next start asked"; fi
    continue
  fi
  sleep 1
  poll_thumbs
  p=$(peak)
  [ "$p" -gt "$preview_peak" ] && preview_peak=$p
done
# The rendered thumbnails may come after the last preview: polled until every version has one or
# none came for ten seconds (ten minutes at most).
for _ in $(seq 1 600); do
  poll_thumbs
  [ "$thumbs_count" -ge "$(versions)" ] && break
  [ "$(echo "$(seconds) - $thumbs_last > 10" | bc)" = 1 ] && break
  sleep 1
  p=$(peak)
  [ "$p" -gt "$preview_peak" ] && preview_peak=$p
done
thumb_rate=0
if [ "$thumbs_count" -gt 0 ]; then
  thumb_rate=$(echo "$thumbs_count / ($thumbs_last - $thumbs_start)" | bc -l)
fi
printf '   rendered thumbnails: %d of %d versions after the import, %.1f a second (import end to the last one)%s\n' \
  "$thumbs_count" "$(versions)" "$thumb_rate" "$([ "$round" -gt 0 ] && echo ', SIGTERM rounds and restarts included')"
echo "   peak resident memory while the previews were made: $preview_peak MB (after the last restart's start)"
echo "   versions $(versions), preview files $(previews), queued $(waiting)"

echo
n=$(versions)
echo "4. Catalog: $(($(catalog_bytes) / 1048576)) MB in use for $n versions, $(($(catalog_bytes) * 10000 / n / 1048576)) MB per 10,000: $(catalog_split "$n"); previews $(($(du -sb "$cache/assets" | cut -f1) / 1048576)) MB"
lumora_catalog=$(catalog_bytes)
lumora_rest=$(catalog_bytes 'base settings meta')
took=$(end_program)
beside_darktable

echo
echo "5. Starts with the cache under and over its limit"
limit=$(($(measured_mb) * 10 / 12))
folder_digests > "$scratch/before.sum"
for case in under over; do
  if [ "$case" = over ]; then sed -i "s/^Cache\\\\sizeLimit=.*/Cache\\\\sizeLimit=$limit/" "$settings"; fi
  rm -f "$log"
  t0=$(seconds)
  "$program" > "$home/stdout.log" 2>&1 &
  program_pid=$!
  until xdotool search --onlyvisible --name '^Lumora Pro$' > /dev/null 2>&1; do sleep 0.02; done
  shown=$(echo "$(seconds) - $t0" | bc)
  for _ in $(seq 1 1200); do
    grep -q "The cache cleaning took" "$log" 2> /dev/null && break
    sleep 0.5
  done
  echo "   $case the limit: the window showed after $shown s; $(grep -o 'The cache cleaning took.*' "$log" || true)"
  end_program > /dev/null
done
folder_digests > "$scratch/after.sum"
echo "   limit $limit MB, measured after the cleaning $(measured_mb) MB; folders kept $(wc -l < "$scratch/after.sum") of $(wc -l < "$scratch/before.sum"), changed: $(comm -13 <(sort "$scratch/before.sum") <(sort "$scratch/after.sum") | wc -l)"
