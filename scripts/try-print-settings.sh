#!/bin/bash
# A print queue's settings dialog in the running program, under Xvfb on a fresh home: the
# Printing pane's New... makes a queue and opens its dialog; "Print to file" asks for the PDF
# (typed into the chooser); "Browse..." of the profile list, cancelled, says the profile is not
# valid and keeps sRGB; the two corpus JPEGs dragged onto the queue's row show in the dialog's
# list and preview (Settings...); Print writes the page, which pdfinfo counts. Screenshots go to
# build/screenshots.
# Usage: scripts/try-print-settings.sh [build folder]
set -eu
TRY_BUILD=${1:-build}
. "$(dirname "$0")/try-home.sh" 181
try_program_with_two_jpegs
# Positions are those of a 1600 x 1000 screen. The Output tab of the organize tool box, then
# New... from the Printing pane's menu: the new queue's dialog opens.
xdotool mousemove 289 288 click 1; sleep 2
xdotool mousemove 144 403 click 3; sleep 1
xdotool mousemove 185 415 click 1; sleep 3
import -window root "$SHOTS/try-print-settings-new.png"
# Print to file: the chooser takes the name typed.
xdotool mousemove 663 248 click 1; sleep 2
xdotool type --delay 20 "$T/sheet"; xdotool key Return; sleep 2
echo "queue file:"; grep -E "^(fileoutput|filename)=" "$T/user/layouts/"*.queue
# Browse... of the profile list, cancelled: the information box, then sRGB again.
xdotool mousemove 1053 699 click 1; sleep 1
xdotool mousemove 960 722 click 1; sleep 2
xdotool key Escape; sleep 1.5
import -window root "$SHOTS/try-print-settings-profile.png"
xdotool key Return; sleep 1
# Close, both thumbnails dragged onto the queue's row, and Settings... again.
xdotool mousemove 1173 747 click 1; sleep 1
xdotool mousemove 365 205 click 1; sleep 0.5
xdotool key ctrl+a; sleep 0.5
xdotool mousemove 365 205 mousedown 1; sleep 0.3
for point in "340 250" "250 300" "120 340" "80 355"; do xdotool mousemove $point; sleep 0.3; done
xdotool mouseup 1; sleep 2
xdotool mousemove 70 355 click 3; sleep 1
xdotool mousemove 120 366 click 1; sleep 6
import -window root "$SHOTS/try-print-settings-items.png"
# Print: the page goes into the PDF.
xdotool mousemove 1113 748 click 1; sleep 10
import -window root "$SHOTS/try-print-settings-printed.png"
echo "pages:"; pdfinfo "$T/sheet.pdf" | grep '^Pages'
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=
