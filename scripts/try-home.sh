# Sourced by the try scripts: a fresh home for one run of the program under Xvfb. Sets BUILD (the
# build folder, the script's first argument or "build"), T (the run's temporary folder), SHOTS
# (build/screenshots), the home and XDG folders under T, the display :$TRY_DISPLAY (else the
# default given as $1 here), and the preferences that put the user folder and the catalogs in T.
BUILD=$(cd "${TRY_BUILD:-build}" && pwd)
T=$(mktemp -d)
SHOTS=$BUILD/screenshots
mkdir -p "$SHOTS"
export HOME=$T/home XDG_CONFIG_HOME=$T/config XDG_DATA_HOME=$T/data XDG_RUNTIME_DIR=$T/runtime DISPLAY=:${TRY_DISPLAY:-$1}
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Lumora" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$T/user" "$T/catalogs"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[Preferences]\nGeneral\\UserFolder=%s\nGeneral\\CatalogFolder=%s\nGeneral\\DoCheckForUpdatesOnStartup=false\n' \
    "$T/user" "$T/catalogs" > "$XDG_CONFIG_HOME/Lumora/Lumora Pro.conf"

# Starts Xvfb on the display, and a clean-up at exit that ends the program ($PROGRAM, once set)
# and the server.
try_display() {
    Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB=$!
    PROGRAM=
    trap 'kill ${PROGRAM:+"$PROGRAM"} "$XVFB" 2>/dev/null || true' EXIT
    sleep 1
}

# The program on a display of its own with two corpus camera JPEGs opened ($T/pictures/first.jpg
# and second.jpg), its log in $T/program.log, and its window focused once it has had
# $TRY_WAIT seconds (15) to start. Sets WINDOW.
try_program_with_two_jpegs() {
    local images=${LUMORA_TEST_IMAGES:-$(cd "$BUILD/../.." && pwd)/shared/testimages}
    mkdir -p "$T/pictures"
    cp "$images/jpeg/camera/Canon_EOS_RP__MG_0635.JPG" "$T/pictures/first.jpg"
    cp "$images/jpeg/camera/Canon_PowerShot_G2_IMG_0308.JPG" "$T/pictures/second.jpg"
    try_display
    "$BUILD/LumoraPro" "$T/pictures/first.jpg" "$T/pictures/second.jpg" >"$T/program.log" 2>&1 &
    PROGRAM=$!
    sleep "${TRY_WAIT:-15}"
    WINDOW=$(xdotool search --onlyvisible --name '^Lumora Pro' | head -1)
    xdotool windowfocus --sync "$WINDOW"
}
