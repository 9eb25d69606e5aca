#!/bin/bash
# Opens the Help menu's dialogs of the real program under Xvfb, by keyboard only, against the
# stand-in redirect service of the tests on 127.0.0.1: the start-up update check (news shown),
# Help > Check For Updates... and Help > System Info...; then quits. Screenshots go to
# build/screenshots, the stand-in's request log is printed.
# Usage: scripts/try-help-dialogs.sh [build folder]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
T=$(mktemp -d)
SHOTS=$BUILD/screenshots
mkdir -p "$SHOTS"
export HOME=$T/home XDG_CONFIG_HOME=$T/config XDG_DATA_HOME=$T/data XDG_RUNTIME_DIR=$T/runtime DISPLAY=:${TRY_DISPLAY:-178}
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Lumora" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$T/user" "$T/catalogs"
chmod 700 "$XDG_RUNTIME_DIR"

python3 "$SOURCE/tests/data/update/redirect_server.py" "$T/requests.log" > "$T/port" &
SERVER=$!
Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
PROGRAM=
cleanup() { [ -n "$PROGRAM" ] && kill "$PROGRAM" 2>/dev/null; kill "$XVFB" "$SERVER" 2>/dev/null; true; }
trap cleanup EXIT
sleep 1
PORT=$(head -1 "$T/port")
printf '[Preferences]\nGeneral\\UserFolder=%s\nGeneral\\CatalogFolder=%s\nGeneral\\DoCheckForUpdatesOnStartup=true\n[LearningCenter]\naddress=http://127.0.0.1:%s/news/redirect\nlicenseid=TRY-1\n' \
    "$T/user" "$T/catalogs" "$PORT" > "$XDG_CONFIG_HOME/Lumora/Lumora Pro.conf"

"$BUILD/LumoraPro" >/dev/null 2>&1 &
PROGRAM=$!
sleep 15
import -window root "$SHOTS/try-update-at-start.png"
xdotool key Return   # OK of the start-up answer
sleep 1
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Lumora Pro$' | head -1)"
xdotool key --clearmodifiers alt+h
sleep 1
xdotool key Down Return   # Check For Updates...
sleep 3
import -window root "$SHOTS/try-update-asked.png"
xdotool key Return
sleep 1
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Lumora Pro$' | head -1)"
xdotool key --clearmodifiers alt+h
sleep 1
xdotool key Down Down Return   # System Info...
sleep 3
import -window root "$SHOTS/try-system-info.png"
xdotool key Return
sleep 1
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=
cat "$T/requests.log"
