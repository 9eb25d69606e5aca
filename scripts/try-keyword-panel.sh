#!/bin/bash
# The keyword panel and the metadata HUD in the running program, under Xvfb on a fresh home: two
# corpus JPEGs are opened and selected, a keyword typed into the Keywords tab and committed with
# Tab goes to both (sqlite3 reads the catalogue), Ctrl+Z takes it off again, and the EXIF viewer
# shows the metadata HUD by the pointer. Screenshots go to build/screenshots.
# Usage: scripts/try-keyword-panel.sh [build folder]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
T=$(mktemp -d)
SHOTS=$BUILD/screenshots
mkdir -p "$SHOTS"
export HOME=$T/home XDG_CONFIG_HOME=$T/config XDG_DATA_HOME=$T/data XDG_RUNTIME_DIR=$T/runtime DISPLAY=:${TRY_DISPLAY:-171}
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
# Both thumbnails selected, the Metadata tab of the tools dock (its Keywords panel below the
# metadata panel), a keyword typed and committed with Tab. Positions are those of a 1600 x 1000
# screen.
xdotool mousemove 293 205 click 1; sleep 1
xdotool key ctrl+a; sleep 1
xdotool mousemove 1531 380 click 1; sleep 2
import -window root "$SHOTS/try-keywords-selected.png"
xdotool mousemove 1353 806 click 1; sleep 0.5
xdotool type --delay 50 "Harbour"; sleep 0.5
xdotool key Tab; sleep 2
import -window root "$SHOTS/try-keywords-committed.png"
CATALOG=$T/user/cache
rows() { sqlite3 "file:$CATALOG/settings?mode=ro" "SELECT v.name || '=' || s.value FROM NewSettingsMulti s JOIN base.Version v ON v.settingID = s.settingsID WHERE s.name = 'keywordlist' AND s.value != '' ORDER BY v.name" -cmd "ATTACH 'file:$CATALOG/base?mode=ro' AS base"; }
echo "after Tab:"; rows
xdotool key ctrl+z; sleep 2
echo "after Ctrl+Z:"; rows
# The EXIF viewer (E) shows the metadata HUD at the pointer plus (20, 20).
xdotool mousemove 600 500; sleep 0.3
xdotool key e; sleep 1
xdotool mousemove 620 520; sleep 1
import -window root "$SHOTS/try-metadata-hud.png"
xdotool getmouselocation
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=
