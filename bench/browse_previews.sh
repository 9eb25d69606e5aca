#!/usr/bin/env bash
# The rendered-thumbnail yardstick: the program browses one folder of camera JPEGs as a user does
# (under Xvfb, the folder tree driven by the keyboard through xdotool), with import previews on,
# on a fresh home, and states in one run, each from the folder's selection:
#
#   - the first thumbnails: the seconds until every file has its version in the catalog, with the
#     quick thumbnail the browser shows first (sqlite3 counts the Version rows);
#   - the rendered thumbnails the catalog keeps: until every version's row names a Thumb row
#     rendered through its develop settings (tagged with the working space's ICC profile, which
#     the quick thumbnail is not);
#   - the previews: until every version has its preview file (counted with find);
#   - the previews after the import's pass: those not yet made when every version was there,
#     over the seconds from then to the last preview. The previews wait for the pass, so this is
#     their own phase; the rates above also pay for the pass's catalog writes before it;
#   - the floor: the same files each decoded at an eighth of their size by its own
#     `djpeg -scale 1/8`, as many at once as there are processors, in the same minutes;
#   - the preview floor: the same files each through its own `djpeg -scale 1/4 | cjpeg -quality 90
#     -sample 1x1` (the decode and encode a preview needs, nothing else), as many at once;
#   - beside it, the same at each file's own preview scale: a preview is at least 512 pixels wide
#     where its picture is, so a small file's is made at a half or whole, not a quarter;
#
# each as files per second and as a share of the floor, then the CPU seconds of all the
# program's threads and of its GUI thread, and its peak resident memory.
#
# PREVIEWS_FILES (3000) files; PREVIEWS_SOURCE "camera" (the corpus's camera JPEGs in turn, up to
# the 24-MP Sony, hard links of one copy each) or "small" (320x240 plasma pictures made by
# ImageMagick, as bench/browse_scale.sh makes them). LUMORA_PROGRAM runs another build;
# PREVIEWS_PREFERENCES adds lines to the [Preferences] group of its settings (Devel\batchFlight=6).
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${LUMORA_PROGRAM:-$top/build/LumoraPro}"
files="${PREVIEWS_FILES:-3000}"
source_kind="${PREVIEWS_SOURCE:-camera}"
images="${LUMORA_TEST_IMAGES:-$top/../shared/testimages}"
for tool in Xvfb xdotool sqlite3 djpeg cjpeg identify bc; do
  command -v "$tool" > /dev/null || { echo "browse_previews.sh: $tool is needed" >&2; exit 1; }
done
[ -x "$program" ] || { echo "browse_previews.sh: no program at $program (build it first)" >&2; exit 1; }

scratch="$(mktemp -d)"
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

source "$top/bench/BenchHome.sh"
bench_fresh_home "$scratch" "${PREVIEWS_PREFERENCES:-}"

mkdir -p "$scratch/bases" "$HOME/f00"
case "$source_kind" in
  camera)
    for f in "$images"/jpeg/camera/*.JPG; do cp "$f" "$scratch/bases/"; chmod u+w "$scratch/bases/$(basename "$f")"; done
    ;;
  small)
    command -v convert > /dev/null || { echo "browse_previews.sh: convert is needed" >&2; exit 1; }
    for i in $(seq 0 49); do convert -size 320x240 -seed "$i" plasma:fractal -quality 85 "$scratch/bases/base_$i.jpg"; done
    ;;
  *) echo "browse_previews.sh: PREVIEWS_SOURCE is camera or small" >&2; exit 2 ;;
esac
bases=("$scratch"/bases/*)
[ "${#bases[@]}" -gt 0 ] || { echo "browse_previews.sh: no source pictures (set LUMORA_TEST_IMAGES)" >&2; exit 1; }
# The scale each base's preview takes, as the program picks it: the smallest of a quarter, a half
# and whole at which the picture is at least 512 pixels wide (as stored: the corpus's turned
# pictures take the same scale either way).
scales=()
for base in "${bases[@]}"; do
  width=$(identify -format '%w' "$base" 2> /dev/null || echo 0)
  scale=4
  while [ "$scale" -gt 1 ] && [ $((width / scale)) -lt 512 ]; do scale=$((scale / 2)); done
  scales+=("$scale")
done
for ((i = 0; i < files; ++i)); do
  link="$HOME/f00/IMG_$(printf %06d "$i").jpg"
  ln "${bases[$((i % ${#bases[@]}))]}" "$link"
  printf '%s\0%s\0' "${scales[$((i % ${#bases[@]}))]}" "$link" >> "$scratch/own_scales"
done

bench_start_xvfb 1600x1000x24

versions() { sqlite3 "file:$cache/base?mode=ro" "SELECT count(*) FROM Version" 2> /dev/null || echo 0; }
# A rendered thumbnail carries the working space's ICC profile; the quick one the import stores
# does not.
rendered() {
  sqlite3 "file:$cache/base?mode=ro" "ATTACH 'file:$cache/thumbs?mode=ro' AS t; SELECT count(*) FROM Version V
    JOIN t.Thumb T ON T.id = V.thumbID WHERE instr(substr(T.thumb, 1, 4096), CAST('ICC_PROFILE' AS BLOB)) > 0" 2> /dev/null || echo 0
}
previews() { find "$cache/assets" -name '*.prv.noindex' 2> /dev/null | wc -l; }
seconds() { date +%s.%N; }

bench_start_program "$program"
# The home folder opened in the folder tree, and its one folder selected.
bench_open_home_folder
xdotool key Down
t0=$(seconds)
t_first="" t_rendered="" t_previews="" peak=0 previews_at_first=0
for _ in $(seq 1 6000); do
  now=$(seconds)
  [ -z "$t_first" ] && [ "$(versions)" -ge "$files" ] && t_first=$now && previews_at_first=$(previews)
  [ -z "$t_rendered" ] && [ "$(rendered)" -ge "$files" ] && t_rendered=$now
  [ -z "$t_previews" ] && [ "$(previews)" -ge "$files" ] && t_previews=$now
  p=$(bench_peak_mb "$program_pid")
  [ "$p" -gt "$peak" ] && peak=$p
  [ -n "$t_first" ] && [ -n "$t_rendered" ] && [ -n "$t_previews" ] && break
  if ! kill -0 "$program_pid" 2> /dev/null; then
    echo "browse_previews.sh: the program ended during the run; its log ends:" >&2
    tail -n 3 "$log" >&2
    break
  fi
  sleep 0.1
done
cpu_all=$(bench_cpu_seconds "/proc/$program_pid/stat")
cpu_gui=$(bench_cpu_seconds "/proc/$program_pid/task/$program_pid/stat")
got_rendered=$(rendered)
got_previews=$(previews)
kill -TERM "$program_pid" 2> /dev/null || true
wait "$program_pid" 2> /dev/null || true
program_pid=""

t1=$(seconds)
find "$HOME/f00" -name '*.jpg' -print0 | xargs -0 -P "$(nproc)" -n 1 sh -c 'djpeg -scale 1/8 "$0" > /dev/null'
floor=$(echo "$files / ($(seconds) - $t1)" | bc -l)
# The preview's own floor: libjpeg's part of a preview alone, each file decoded at a quarter and
# encoded at the preview's quality with full chroma, as many at once as there are processors.
t2=$(seconds)
find "$HOME/f00" -name '*.jpg' -print0 | xargs -0 -P "$(nproc)" -n 1 sh -c 'djpeg -scale 1/4 "$0" | cjpeg -quality 90 -sample 1x1 > /dev/null'
preview_floor=$(echo "$files / ($(seconds) - $t2)" | bc -l)
t3=$(seconds)
xargs -0 -P "$(nproc)" -n 2 sh -c 'djpeg -scale "1/$0" "$1" | cjpeg -quality 90 -sample 1x1 > /dev/null' < "$scratch/own_scales"
own_floor=$(echo "$files / ($(seconds) - $t3)" | bc -l)

echo
echo "Browsing $files $source_kind JPEGs in one folder, import previews on ($(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
line() {
  if [ -z "$2" ]; then
    printf '  %-24s not all within the time (%s of %d)\n' "$1" "$3" "$files"
  else
    local rate
    rate=$(echo "$files / ($2 - $t0)" | bc -l)
    printf '  %-24s %7.2f s %9.1f files/s  %5.2fx the floor  %5.2fx the preview floor\n' "$1" "$(echo "$2 - $t0" | bc -l)" \
      "$rate" "$(echo "$rate / $floor" | bc -l)" "$(echo "$rate / $preview_floor" | bc -l)"
  fi
}
line "first thumbnails" "$t_first" "$(versions)"
line "rendered thumbnails" "$t_rendered" "$got_rendered"
line "previews" "$t_previews" "$got_previews"
if [ -n "$t_first" ] && [ -n "$t_previews" ] && [ "$(echo "$t_previews > $t_first" | bc -l)" = 1 ]; then
  after=$(echo "($files - $previews_at_first) / ($t_previews - $t_first)" | bc -l)
  printf '  %-24s %7.2f s %9.1f files/s  %5.2fx the floor  %5.2fx the preview floor  (%d there when every version was)\n' \
    "previews after the pass" "$(echo "$t_previews - $t_first" | bc -l)" "$after" "$(echo "$after / $floor" | bc -l)" \
    "$(echo "$after / $preview_floor" | bc -l)" "$previews_at_first"
fi
printf '  %-24s %9s %9.1f files/s  (%d parallel djpeg -scale 1/8)\n' "floor" "" "$floor" "$(nproc)"
printf '  %-24s %9s %9.1f files/s  (%d parallel djpeg -scale 1/4 | cjpeg -quality 90 -sample 1x1)\n' "preview floor" "" \
  "$preview_floor" "$(nproc)"
own_share="-"
[ -n "$t_previews" ] && own_share=$(printf '%.2fx' "$(echo "$files / ($t_previews - $t0) / $own_floor" | bc -l)")
printf '  %-24s %9s %9.1f files/s  (the same at each file'"'"'s own preview scale; the previews at %s)\n' \
  "own-scale floor" "" "$own_floor" "$own_share"
echo "  CPU $cpu_all s in all threads, $cpu_gui s on the GUI thread; peak resident memory $peak MB"
