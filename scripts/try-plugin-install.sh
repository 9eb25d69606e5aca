#!/bin/bash
# Installs the fixture plug-in into a fresh home under Xvfb, by keyboard only: once from the
# command line (".lmzplug" given to the program) and once through File > Install Plugin (Alt+F,
# the menu entry, Return in the chooser). Screenshots of the questions go to build/screenshots.
# Usage: scripts/try-plugin-install.sh [build folder]
set -eu
TRY_BUILD=${1:-build}
. "$(dirname "$0")/try-home.sh" 169
python3 - "$BUILD/tests/liblumora_fixture_plugin.so" "$T" <<'PY'
import sys, zipfile
library, folder = sys.argv[1], sys.argv[2]
for name in ("Fixture", "Second"):
    with zipfile.ZipFile("%s/%s.lmzplug" % (folder, name.lower()), "w") as z:
        d = name + ".lmplugin/"
        z.writestr(d + "Info.lmpxml", '<!DOCTYPE PropertyScribe>\n<PropertyScribe version="1"><PluginFileData name="%s" '
                   'identifier="org.lumora.%s" author="Lumora tests" website="https://example.org" '
                   'linuxLibFile="lib/libfixture.so" minorVersion="2"/></PropertyScribe>\n' % (name, name.lower()))
        z.write(library, d + "lib/libfixture.so")
        z.writestr(d + "lib/fixture.ini", "name=%s\n" % name)
PY
try_display

"$BUILD/LumoraPro" "$T/fixture.lmzplug" >/dev/null 2>&1 &
PROGRAM=$!
sleep 12
import -window root "$SHOTS/plugin-install-question.png"
xdotool key Return   # Install
sleep 2
import -window root "$SHOTS/plugin-install-success.png"
xdotool key Return   # Restart Later
sleep 2
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=

"$BUILD/LumoraPro" >/dev/null 2>&1 &
PROGRAM=$!
sleep 15
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Lumora Pro$' | head -1)"
xdotool key --clearmodifiers alt+f
sleep 1
# From the menu's end up: Exit, Preferences, Print, Install Plugin.
for i in 1 2 3 4; do xdotool key Up; sleep 0.2; done
xdotool key Return
sleep 2
xdotool type --delay 30 "$T/second.lmzplug"
xdotool key Return
sleep 2
import -window root "$SHOTS/plugin-install-question-menu.png"
xdotool key Return
sleep 2
xdotool key Return
sleep 2
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=
grep -e "Registering Lumora plugin" -e "tileSize" "$T/user/LumoraPro.log" || true
ls "$T/user/Plugins"
