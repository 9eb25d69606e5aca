#!/bin/bash
# Save File As in the running program, under Xvfb on a fresh home: two corpus JPEGs are opened and
# selected, Ctrl+S shows the batch output settings dialog of the built-in Save As queue, a fixed
# destination is chosen in it, OK sends both, and djpeg reads the two files written.
# Screenshots go to build/screenshots.
# Usage: scripts/try-save-file-as.sh [build folder]
set -eu
TRY_BUILD=${1:-build}
. "$(dirname "$0")/try-home.sh" 160
mkdir -p "$T/out"
try_program_with_two_jpegs
xdotool mousemove 293 205 click 1; sleep 1
xdotool key ctrl+a; sleep 1
xdotool key ctrl+s; sleep 3
import -window root "$SHOTS/try-save-file-as-dialog.png"
DIALOG=$(xdotool search --onlyvisible --name '^Batch Output Settings' | head -1 || true)
echo "dialog window: ${DIALOG:-none}"
if [ -n "$DIALOG" ]; then
    # Fixed, then the folder typed into the destination field (positions of a 1600 x 1000 screen).
    xdotool windowfocus --sync "$DIALOG"
    xdotool mousemove 422 157 click 1; sleep 0.5
    xdotool mousemove 726 184 click 1; sleep 0.5
    xdotool type --delay 20 "$T/out"; sleep 0.5
    import -window root "$SHOTS/try-save-file-as-fixed.png"
    xdotool key Return
fi
for i in $(seq 1 60); do
    [ "$(ls "$T/out" | wc -l)" -ge 2 ] && break
    sleep 1
done
sleep 2
import -window root "$SHOTS/try-save-file-as-done.png"
echo "written:"; ls -l "$T/out"
for f in "$T/out"/*; do
    djpeg -pnm "$f" | head -c 20 | head -2 | tr '\n' ' '; echo " <- $(basename "$f")"
done
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=
grep -i "batch\|error\|warn" "$T/program.log" | tail -15
