#!/bin/bash
# Starts the program under Xvfb on a fresh home whose "Plugins" folder holds the plug-in kit's
# fixture plug-in with its tool form, opens the corpus DNG and shows the fixture's tab of the tools
# dock; screenshots go to build/screenshots (plugin-tools-*.png). The tab and the control are
# reached by the coordinates given (found on the first screenshot).
# Usage: [TRY_THUMB=x,y TRY_TAB=x,y TRY_CONTROL=x,y] scripts/try-plugin-tools.sh [build folder]
# At 1600 x 1000: TRY_THUMB=285,205 TRY_TAB=1531,455 TRY_CONTROL=1428,131 (the thumbnail, the
# "Plugins 1" tab, the mode box).
set -eu
TRY_BUILD=${1:-build}
. "$(dirname "$0")/try-home.sh" 170
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
B=$T/user/Plugins/SdkFixture.lmplugin
mkdir -p "$B/lib" "$B/ui"
cp "$BUILD/tests/liblumora_sdk_fixture_plugin.so" "$B/lib/libsdkfixture.so"
cp "$SOURCE/tests/plugin_fixture/ui/SdkFixture.ui" "$B/ui/"
printf '<!DOCTYPE PropertyScribe>\n<PropertyScribe version="1"><PluginFileData name="SdkFixture" identifier="com.example.sdkfixture" linuxLibFile="lib/libsdkfixture.so" majorVersion="1"/></PropertyScribe>\n' > "$B/Info.lmpxml"
mkdir -p "$T/pictures"
cp "$SOURCE/../shared/testimages/raw/MagicLantern_Canon550D_colorchart.dng" "$T/pictures/chart.dng"
try_display
"$BUILD/LumoraPro" "$T/pictures/chart.dng" >"$T/out.log" 2>&1 &
PROGRAM=$!
sleep ${TRY_WAIT:-20}
import -window root "$SHOTS/plugin-tools-start.png"
if [ -n "${TRY_THUMB:-}" ]; then
    xdotool mousemove ${TRY_THUMB/,/ } click 1
    sleep 6
fi
if [ -n "${TRY_TAB:-}" ]; then
    xdotool mousemove ${TRY_TAB/,/ } click 1
    sleep 2
    import -window root "$SHOTS/plugin-tools-tab.png"
fi
if [ -n "${TRY_CONTROL:-}" ]; then
    xdotool mousemove ${TRY_CONTROL/,/ } click 1
    sleep 1
    xdotool key ctrl+a; xdotool type 1; xdotool key Tab
    sleep 6
    import -window root "$SHOTS/plugin-tools-changed.png"
fi
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=
grep -e "Registering Lumora plugin" -e "SdkFixture" -e "Plug-in seams" "$T/user/LumoraPro.log" | head -20 || true
