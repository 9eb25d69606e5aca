#!/bin/bash
# The keyword panel and the metadata HUD in the running program, under Xvfb on a fresh home: two
# corpus JPEGs are opened and selected, a keyword typed into the Keywords tab and committed with
# Tab goes to both (sqlite3 reads the catalogue), Ctrl+Z takes it off again, and the EXIF viewer
# shows the metadata HUD by the pointer. Screenshots go to build/screenshots.
# Usage: scripts/try-keyword-panel.sh [build folder]
set -eu
TRY_BUILD=${1:-build}
. "$(dirname "$0")/try-home.sh" 171
try_program_with_two_jpegs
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
