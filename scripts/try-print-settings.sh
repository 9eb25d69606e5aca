#!/bin/bash
# A print queue's settings dialog in the running program, under Xvfb on a fresh home: the
# Printing pane's New... makes a queue and opens its dialog; "Print to file" asks for the PDF
# (typed into the chooser); "Browse..." of the profile list, cancelled, says the profile is not
# valid and keeps sRGB; the two corpus JPEGs dragged onto the queue's row show in the dialog's
# list and preview (Settings...); Print writes the page, which pdfinfo counts. Screenshots go to
# build/screenshots.
# Usage: scripts/try-print-settings.sh [build folder]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
T=$(mktemp -d)
SHOTS=$BUILD/screenshots
mkdir -p "$SHOTS"
export HOME=$T/home XDG_CONFIG_HOME=$T/config XDG_DATA_HOME=$T/data XDG_RUNTIME_DIR=$T/runtime DISPLAY=:${TRY_DISPLAY:-181}
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Lumora" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$T/user" "$T/catalogs" "$T/pictures"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[Preferences]\nGeneral\\UserFolder=%s\nGeneral\\CatalogFolder=%s\nGeneral\\DoCheckForUpdatesOnStartup=false\n' \
    "$T/user" "$T/catalogs" > "$XDG_CONFIG_HOME/Lumora/Lumora Pro.conf"
IMAGES=${LUMORA_TEST_IMAGES:-$(cd "$BUILD/../.." && pwd)/shared/testimages}
cp "$IMAGES/jpeg/camera/Canon_EOS_RP__MG_0635.JPG" "$T/pictures/first.jpg"
cp "$IMAGES/jpeg/camera/Canon_PowerShot_G2_IMG_0308.JPG" "$T/pictures/second.jpg"
Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
PROGRAM=
cleanup() { [ -n "$PROGRAM" ] && kill "$PROGRAM" 2>/dev/null; kill "$XVFB" 2>/dev/null; true; }
trap cleanup EXIT
sleep 1
"$BUILD/LumoraPro" "$T/pictures/first.jpg" "$T/pictures/second.jpg" >"$T/program.log" 2>&1 &
PROGRAM=$!
sleep ${TRY_WAIT:-15}
WINDOW=$(xdotool search --onlyvisible --name '^Lumora Pro' | head -1)
xdotool windowfocus --sync "$WINDOW"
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
